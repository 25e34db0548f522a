// Flushing behind the writer (archiving/flush_behind.h), on both builds: the
// flusher's own handle opens beside the archive's stream as the system
// shares it, is gone before the archive takes its place, and an archive
// written with flushes behind it is the independent writer's byte for byte.
#include "archiving/flush_behind.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "archive/archive_format.h"
#include "archive/keyed_transform.h"
#include "archiving/archive_creation.h"
#include "kryvon_win32.h"
#include "tests/archive/reference/reference_archive.h"
#include "tests/support/bytes.h"
#include "tests/archiving/keyed_folder_desk.h"
#include "tests/support/test_folder.h"

namespace {

const char kKey[] = "Hinterher";

class FlushBehindTest : public KeyedFolderDesk {
 protected:
  FlushBehindTest() : KeyedFolderDesk(kKey) {}
};

// Below the step nothing starts; at the step the flusher's handle opens
// beside the writer's stream (which the C runtime opened, sharing as it
// does) and its thread runs; after its end the archive takes the place of
// the previous file, which Windows refuses while another handle that does
// not share deleting is open on it.
TEST_F(FlushBehindTest, TheFlusherStartsAtItsStepBesideTheStreamAndIsGoneBeforeThePlacing) {
  const std::string path = folder_.path + "archiv.kvn";
  ASSERT_TRUE(WriteTestFile(path, "vorher"));
  ArchiveTarget target;
  FILE* archive = OpenArchiveTarget(path.c_str(), &target);
  ASSERT_NE(archive, nullptr);
  FlushBehind* behind = BeginFlushBehind(target.temporaryPath);
  ASSERT_NE(behind, nullptr);
  const std::string block = PatternText(kDataBlockSize, 3);
  std::string written;
  const auto write = [&](uint64_t upTo) {
    while (written.size() < upTo) {
      ASSERT_EQ(std::fwrite(block.data(), 1, block.size(), archive), block.size());
      written += block;
      ASSERT_TRUE(NoteWritten(behind, block.size()));
    }
  };
  write(kFlushStep - kDataBlockSize);
  EXPECT_FALSE(FlushingBehind(behind)) << "nothing before the step";
  write(kFlushStep);
  EXPECT_TRUE(FlushingBehind(behind)) << "its handle and its thread at the step";
  write(3 * kFlushStep + kDataBlockSize);
  EXPECT_TRUE(EndFlushBehind(behind));

  EXPECT_EQ(EndCreation(archive, target, CreationEnd::Written, false, CreationCounts{}), CreationOutcome::Placed);
  std::string contents;
  ASSERT_TRUE(ReadTestFile(path, &contents));
  EXPECT_TRUE(contents == written) << "the archive as written, " << contents.size() << " bytes";
  EXPECT_EQ(GetFileAttributesA(target.temporaryPath), INVALID_FILE_ATTRIBUTES);
}

// A creation of several steps' bytes, a file larger than the step among
// smaller ones, is what the independent writer writes.
TEST_F(FlushBehindTest, AnArchiveOfSeveralStepsIsTheReferenceWritersByteForByte) {
  const std::vector<reference::File> stored = {
      {"klein.txt", AsBytes("klein")},
      {"gross.bin", Pattern(2 * kFlushStep + 12345, 7)},
      {"mittel.bin", Pattern(kFlushStep / 2 + 1, 8)},
  };
  FileList files;
  for (const reference::File& file : stored) {
    const std::string path = folder_.path + file.storedName;
    ASSERT_TRUE(WriteTestFile(path, Text(file.data)));
    ASSERT_NE(files.Append(path.c_str(), file.storedName.c_str()), nullptr);
  }
  const std::string path = folder_.path + "archiv.kvn";
  ArchiveTarget target;
  FILE* archive = OpenArchiveTarget(path.c_str(), &target);
  ASSERT_NE(archive, nullptr);
  CreationCounts counts;
  const CreationEnd end = WriteArchive(archive, target.temporaryPath, target.temporary, files, key_, CreationSteps(),
                                       &counts, &target.previous);
  EXPECT_EQ(end, CreationEnd::Written);
  EXPECT_EQ(EndCreation(archive, target, end, false, counts), CreationOutcome::Placed);
  std::string contents;
  ASSERT_TRUE(ReadTestFile(path, &contents));
  EXPECT_TRUE(AsBytes(contents) == reference::WriteArchive(stored, static_cast<int32_t>(stored.size()), kKey,
                                                           reinterpret_cast<const char*>(kArchiveTypeTag)));
}

}  // namespace
