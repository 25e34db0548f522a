// The encryption job's data-moving part, without a dialog: stored names of
// single files, the opening of collected files (left out when missing,
// empty, too large, or the archive itself however it is spelled), the blocks
// of one file's data against the independent writer, stops after a block,
// short reads and write errors. Runs on both builds: on Windows the file
// identity and sizes come from the real system.
#include "archiving/block_streams.h"
#include "archiving/entry_writing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "kryvon_win32.h"
#include "tests/archive/reference/reference_archive.h"
#include "tests/support/bytes.h"
#include "tests/support/test_folder.h"

namespace {

const char kKey[] = "Schlüssel 7";

Keystream TestKey() {
  Keystream key;
  EXPECT_TRUE(PrepareKeystream(&key, reinterpret_cast<const unsigned char*>(kKey), sizeof(kKey) - 1));
  return key;
}

// The data run of a one-file archive by the independent writer: what the
// entry's data bytes must be.
Bytes ReferenceData(const Bytes& data) {
  Bytes archive = reference::WriteArchive({{"x", data}}, 1, kKey, reinterpret_cast<const char*>(kArchiveTypeTag));
  return Bytes(archive.begin() + 16 + 264, archive.end());
}

// ---- stored names of single files ------------------------------------------------

struct NameCase {
  const char* path;
  const char* stored;
};

class SingleFileNameTest : public testing::TestWithParam<NameCase> {};

TEST_P(SingleFileNameTest, IsTheLastComponentAsItStands) {
  char name[kSingleNameSize];
  std::memset(name, '#', sizeof(name));
  EXPECT_TRUE(SingleFileStoredName(GetParam().path, name));
  EXPECT_STREQ(name, GetParam().stored);
}

INSTANTIATE_TEST_SUITE_P(Paths, SingleFileNameTest,
                         testing::Values(NameCase{"C:\\Daten\\bericht.2006.txt", "bericht.2006.txt"},
                                         NameCase{"C:\\Daten/Bilder/b.jpg", "b.jpg"}, NameCase{"C:/Daten\\c", "c"},
                                         NameCase{"C:x.txt", "x.txt"}, NameCase{"x.txt", "x.txt"},
                                         NameCase{"\\\\server\\share\\größe.doc", "größe.doc"}, NameCase{"C:", ""},
                                         NameCase{"C:\\Daten\\", ""}, NameCase{"", ""}));

TEST(SingleFileName, HoldsAtMost254CharactersAndRefusesLongerOnes) {
  char name[kSingleNameSize];
  const std::string longest(254, 'n');
  EXPECT_TRUE(SingleFileStoredName(("C:\\" + longest).c_str(), name));
  EXPECT_EQ(name, longest);
  EXPECT_FALSE(SingleFileStoredName(("C:\\" + longest + "x").c_str(), name));
  EXPECT_STREQ(name, "");
}

// ---- a test folder -------------------------------------------------------------------

class ArchiveWritingTest : public testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(MakeTestFolder(&folder_, &error)) << error;
  }
  void TearDown() override { RemoveTestFolder(folder_); }

  std::string Path(const std::string& relative) const { return folder_.path + relative; }

  // Writes `data` as the file's bytes, opens it and stores it through
  // StoreFileData into a fresh archive whose length so far counts as
  // `dataOffset`; returns the archive's bytes.
  Bytes Store(const Bytes& data, int32_t size, const StoreProgress& progress, StoreResult* result, bool* readFailed,
              uint64_t dataOffset = 0) {
    EXPECT_TRUE(WriteTestFile(Path("quelle.bin"), Text(data)));
    HANDLE source = OpenForReading(Path("quelle.bin"));
    FILE* archive = fopen(Path("archiv.kvn").c_str(), "wb");
    EXPECT_TRUE(source != INVALID_HANDLE_VALUE && archive != nullptr);
    if (source == INVALID_HANDLE_VALUE || archive == nullptr) return Bytes();
    UnbufferStream(archive);
    std::unique_ptr<ArchiveOutput> output(new ArchiveOutput);
    BeginArchiveOutput(output.get(), archive, dataOffset);
    std::unique_ptr<SourceFile> file(new SourceFile);
    file->file = source;
    file->size = size;
    file->headLength = 0;
    *result = StoreFileData(output.get(), file.get(), TestKey(), progress, readFailed);
    CloseHandle(source);
    EXPECT_TRUE(FlushArchiveOutput(output.get()));
    EXPECT_TRUE(CloseArchive(archive));
    std::string written;
    EXPECT_TRUE(ReadTestFile(Path("archiv.kvn"), &written));
    return Bytes(written.begin(), written.end());
  }

  static HANDLE OpenForReading(const std::string& path) {
    return CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                       nullptr);
  }

  TestFolder folder_;
};

// ---- one file's data in blocks ------------------------------------------------------

struct BlockLog {
  std::vector<uint32_t> lastIndexes;
  size_t stopAfterCall = 0;  // 0: never stop
};

bool LogBlock(void* context, uint32_t lastIndex) {
  BlockLog& log = *static_cast<BlockLog*>(context);
  log.lastIndexes.push_back(lastIndex);
  return log.lastIndexes.size() == log.stopAfterCall;
}

class StoreSizeTest : public ArchiveWritingTest, public testing::WithParamInterface<int32_t> {};

TEST_P(StoreSizeTest, WritesTheIndependentWritersBytesAndReportsEveryBlock) {
  const int32_t size = GetParam();
  const Bytes data = Pattern(static_cast<size_t>(size), static_cast<unsigned>(size));
  BlockLog log;
  StoreResult result = StoreResult::WriteFailed;
  bool readFailed = false;
  const Bytes archive = Store(data, size, {LogBlock, &log}, &result, &readFailed);
  EXPECT_EQ(result, StoreResult::Stored);
  EXPECT_FALSE(readFailed);
  EXPECT_TRUE(archive == ReferenceData(data)) << "the data run differs from the independent writer's";

  // A poll after every block, none longer than a block, the last one at the
  // file's last byte.
  ASSERT_FALSE(log.lastIndexes.empty());
  EXPECT_EQ(log.lastIndexes.back(), static_cast<uint32_t>(size - 1));
  EXPECT_LT(log.lastIndexes.front(), kDataBlockSize);
  for (size_t i = 1; i < log.lastIndexes.size(); ++i) {
    EXPECT_GT(log.lastIndexes[i], log.lastIndexes[i - 1]);
    EXPECT_LE(log.lastIndexes[i] - log.lastIndexes[i - 1], kDataBlockSize);
  }
}

TEST_F(ArchiveWritingTest, BlocksAfterTheFirstEndAtMultiplesOfTheWriteAlignmentInTheArchive) {
  const Bytes data = Pattern(300000, 21);
  for (uint64_t dataOffset : {0ull, 280ull, 4095ull, 4096ull + 17, 3000000000ull + 280}) {
    SCOPED_TRACE("data from offset " + std::to_string(dataOffset));
    BlockLog log;
    StoreResult result = StoreResult::WriteFailed;
    bool readFailed = false;
    const Bytes archive = Store(data, 300000, {LogBlock, &log}, &result, &readFailed, dataOffset);
    EXPECT_TRUE(archive == ReferenceData(data)) << "the same bytes, whatever the cut";
    ASSERT_GE(log.lastIndexes.size(), 2u);
    for (size_t i = 0; i + 1 < log.lastIndexes.size(); ++i) {
      EXPECT_EQ((dataOffset + log.lastIndexes[i] + 1) % kWriteAlignment, 0u) << "block " << i;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Sizes, StoreSizeTest,
                         testing::Values(1, 2, 65535, 65536, 65537, 102399, 102400, 102401, 3 * 1024 * 1024 + 7));

TEST_F(ArchiveWritingTest, AStopAfterABlockLeavesExactlyTheBytesUpToThatBlocksLastIndex) {
  const Bytes data = Pattern(300000, 5);
  BlockLog log;
  log.stopAfterCall = 2;
  StoreResult result = StoreResult::Stored;
  bool readFailed = false;
  const Bytes archive = Store(data, 300000, {LogBlock, &log}, &result, &readFailed);
  EXPECT_EQ(result, StoreResult::Stopped);
  ASSERT_EQ(log.lastIndexes.size(), 2u) << "no block after the stop";
  const Bytes expected = ReferenceData(data);
  ASSERT_EQ(archive.size(), log.lastIndexes.back() + 1) << "the last index reported is the last byte written";
  EXPECT_TRUE(std::equal(archive.begin(), archive.end(), expected.begin()));
}

TEST_F(ArchiveWritingTest, BytesThatCannotBeReadAreWrittenAsZerosSoTheSizeStaysTrue) {
  // The file has shrunk to 1000 bytes since its size of 70000 was taken.
  const Bytes data = Pattern(1000, 9);
  StoreResult result = StoreResult::WriteFailed;
  bool readFailed = false;
  const Bytes archive = Store(data, 70000, {nullptr, nullptr}, &result, &readFailed);
  EXPECT_EQ(result, StoreResult::Stored);
  EXPECT_TRUE(readFailed);
  Bytes padded = data;
  padded.resize(70000, 0);
  EXPECT_TRUE(archive == ReferenceData(padded)) << "exactly 70000 bytes, the missing ones as zeros";
}

TEST_F(ArchiveWritingTest, AFailedWriteIsReportedWhereverItHappens) {
  ASSERT_TRUE(WriteTestFile(Path("quelle.bin"), Text(Pattern(200000, 3))));
  ASSERT_TRUE(WriteTestFile(Path("archiv.kvn"), "schon da"));
  // A stream that cannot be written to stands for a full disk here; the
  // real full disk is the job's test.
  struct Case {
    const char* where;
    int32_t size;
    StoreResult stored;  // a small file's data is only gathered: its write comes with the flush
  } cases[] = {{"a block of a large file", 200000, StoreResult::WriteFailed},
               {"the flush after a small file", 100, StoreResult::Stored}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.where);
    HANDLE source = OpenForReading(Path("quelle.bin"));
    FILE* archive = fopen(Path("archiv.kvn").c_str(), "rb");
    ASSERT_TRUE(source != INVALID_HANDLE_VALUE && archive != nullptr);
    std::unique_ptr<ArchiveOutput> output(new ArchiveOutput);
    BeginArchiveOutput(output.get(), archive, 0);
    bool readFailed = false;
    std::unique_ptr<SourceFile> file(new SourceFile);
    *file = {source, c.size, 0, {}};
    EXPECT_EQ(StoreFileData(output.get(), file.get(), TestKey(), {nullptr, nullptr}, &readFailed), c.stored);
    CloseHandle(source);
    EXPECT_FALSE(FlushArchiveOutput(output.get()));
    EXPECT_FALSE(GatherBytes(output.get(), "x", 1)) << "nothing more is taken after a failed write";
    EXPECT_FALSE(CloseArchive(archive));
  }
}

TEST_F(ArchiveWritingTest, RecordsAndDataAreGatheredIntoWholeBlocks) {
  // Many small pieces, as a tree of small files gives them: the archive
  // holds them in order, and every write but the last fills a whole block.
  FILE* archive = fopen(Path("archiv.kvn").c_str(), "wb");
  ASSERT_NE(archive, nullptr);
  UnbufferStream(archive);
  std::unique_ptr<ArchiveOutput> output(new ArchiveOutput);
  BeginArchiveOutput(output.get(), archive, 0);
  Bytes expected;
  for (int i = 0; i < 500; ++i) {
    const Bytes piece = Pattern(static_cast<size_t>(1 + i * 7 % 700), static_cast<unsigned>(i));
    ASSERT_TRUE(GatherBytes(output.get(), piece.data(), piece.size()));
    expected.insert(expected.end(), piece.begin(), piece.end());
    EXPECT_EQ(output->length, expected.size());
    EXPECT_EQ(output->gathered, expected.size() % kWriteAlignment) << "written exactly at each block's end";
  }
  ASSERT_TRUE(FlushArchiveOutput(output.get()));
  ASSERT_TRUE(CloseArchive(archive));
  std::string written;
  ASSERT_TRUE(ReadTestFile(Path("archiv.kvn"), &written));
  EXPECT_TRUE(Bytes(written.begin(), written.end()) == expected);
}

// ---- collected files ----------------------------------------------------------------

TEST_F(ArchiveWritingTest, AnOpenedFileHasItsHeadReadAndItsSize) {
  // A file shorter than the head room is whole after one read; one that
  // fills it is asked for its size, and the rest is read from the handle.
  const FileIdentity noArchive = {};
  struct Case {
    size_t fileSize, headRoom, headLength;
  } cases[] = {{6, kDataBlockSize, 6},
               {6, 6, 6},
               {6, 5, 5},
               {6, 1, 1},
               {300000, 1000, 1000},
               {300000, kDataBlockSize, kDataBlockSize}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.fileSize) + " bytes, head room " + std::to_string(c.headRoom));
    const Bytes data = Pattern(c.fileSize, 3);
    ASSERT_TRUE(WriteTestFile(Path("a.txt"), Text(data)));
    std::unique_ptr<SourceFile> source(new SourceFile);
    ASSERT_EQ(OpenSourceFile(Path("a.txt").c_str(), Path("archiv.kvn").c_str(), noArchive, 0, c.headRoom, source.get()),
              SourceState::Opened);
    EXPECT_EQ(source->size, static_cast<int32_t>(c.fileSize));
    ASSERT_EQ(source->headLength, c.headLength);
    EXPECT_TRUE(std::equal(source->head, source->head + c.headLength, data.begin()));
    Bytes rest(c.fileSize);
    DWORD got = 0;
    EXPECT_TRUE(ReadFile(source->file, rest.data(), static_cast<DWORD>(rest.size()), &got, nullptr));
    EXPECT_EQ(got, c.fileSize - c.headLength) << "the handle stands behind the head";
    EXPECT_TRUE(std::equal(rest.begin(), rest.begin() + got, data.begin() + c.headLength));
    CloseHandle(source->file);
  }
}

TEST_F(ArchiveWritingTest, TheHeadIsTheFirstBlockAndTheRestFollowsAtTheAlignment) {
  const Bytes data = Pattern(300000, 17);
  ASSERT_TRUE(WriteTestFile(Path("a.txt"), Text(data)));
  FILE* archive = fopen(Path("archiv.kvn").c_str(), "wb");
  ASSERT_NE(archive, nullptr);
  UnbufferStream(archive);
  std::unique_ptr<ArchiveOutput> output(new ArchiveOutput);
  const uint64_t dataOffset = 16 + 264;
  BeginArchiveOutput(output.get(), archive, dataOffset);
  const size_t headRoom = RoomAfter(*output, 0);
  EXPECT_EQ(headRoom, kWriteAlignment - dataOffset);
  std::unique_ptr<SourceFile> source(new SourceFile);
  const FileIdentity noArchive = {};
  ASSERT_EQ(OpenSourceFile(Path("a.txt").c_str(), Path("archiv.kvn").c_str(), noArchive, 0, headRoom, source.get()),
            SourceState::Opened);
  BlockLog log;
  bool readFailed = false;
  EXPECT_EQ(StoreFileData(output.get(), source.get(), TestKey(), {LogBlock, &log}, &readFailed), StoreResult::Stored);
  CloseHandle(source->file);
  ASSERT_TRUE(FlushArchiveOutput(output.get()));
  ASSERT_TRUE(CloseArchive(archive));
  EXPECT_FALSE(readFailed);
  std::string written;
  ASSERT_TRUE(ReadTestFile(Path("archiv.kvn"), &written));
  EXPECT_TRUE(Bytes(written.begin(), written.end()) == ReferenceData(data));
  ASSERT_GE(log.lastIndexes.size(), 2u);
  EXPECT_EQ(log.lastIndexes.front(), headRoom - 1) << "the head is the first block";
  for (size_t i = 0; i + 1 < log.lastIndexes.size(); ++i) {
    EXPECT_EQ((dataOffset + log.lastIndexes[i] + 1) % kWriteAlignment, 0u) << "block " << i;
  }
  EXPECT_EQ(log.lastIndexes.back(), data.size() - 1);
}

TEST_F(ArchiveWritingTest, MissingEmptyAndFolderEntriesAreLeftOutWithTheirReason) {
  ASSERT_TRUE(WriteTestFile(Path("leer.txt"), ""));
  ASSERT_TRUE(MakeTestSubfolder(Path("Ordner")));
  const FileIdentity noArchive = {};
  const struct {
    std::string path;
    SourceState state;
  } cases[] = {{Path("fehlt.txt"), SourceState::CannotOpen},
               {Path("leer.txt"), SourceState::Empty},
               {Path("Ordner"), SourceState::CannotOpen},
               {"", SourceState::CannotOpen}};
  for (const auto& c : cases) {
    SourceFile source = {};
    EXPECT_EQ(OpenSourceFile(c.path.c_str(), Path("archiv.kvn").c_str(), noArchive, 0, kDataBlockSize, &source),
              c.state)
        << "\"" << c.path << "\"";
  }
}

// Other spellings of the same path: the drive letter's case, slashes, a
// detour through a sub-folder.
std::vector<std::string> Spellings(const std::string& path) {
  std::string lower = path;
  lower[0] = static_cast<char>(lower[0] ^ 0x20);
  std::string slashes = path;
  for (char& c : slashes) {
    if (c == '\\') c = '/';
  }
  const size_t name = path.find_last_of('\\') + 1;
  std::string detour = path.substr(0, name) + "Unter\\..\\" + path.substr(name);
  return {lower, slashes, detour};
}

TEST_F(ArchiveWritingTest, TheArchiveIsRecognisedByItsPathAndByItsIdentityHoweverItIsSpelled) {
  ASSERT_TRUE(MakeTestSubfolder(Path("Unter")));
  const std::string archivePath = Path("archiv.kvn");
  // As in the job: the archive is open for writing while it is identified
  // and while the collected files are opened.
  FILE* archive = fopen(archivePath.c_str(), "wb");
  ASSERT_NE(archive, nullptr);
  ASSERT_EQ(std::fwrite("KRYV", 1, 4, archive), 4u);
  std::fflush(archive);
  FileIdentity identity = {};
  uint64_t size = 0;
  ASSERT_TRUE(IdentifyFile(archivePath.c_str(), &identity, &size));
  EXPECT_EQ(size, 4u);

  SourceFile source = {};
  EXPECT_EQ(OpenSourceFile(archivePath.c_str(), archivePath.c_str(), identity, 4, kDataBlockSize, &source),
            SourceState::IsArchive);
  for (const std::string& spelling : Spellings(archivePath)) {
    EXPECT_EQ(OpenSourceFile(spelling.c_str(), archivePath.c_str(), identity, 4, kDataBlockSize, &source),
              SourceState::IsArchive)
        << spelling;
  }
  // Without an identity only the same bytes are recognised, and another
  // file is never taken for the archive.
  const FileIdentity unknown = {};
  ASSERT_EQ(OpenSourceFile(Spellings(archivePath)[1].c_str(), archivePath.c_str(), unknown, 4, kDataBlockSize, &source),
            SourceState::Opened);
  CloseHandle(source.file);
  ASSERT_TRUE(WriteTestFile(Path("KRYV.txt"), "KRYV"));
  ASSERT_EQ(OpenSourceFile(Path("KRYV.txt").c_str(), archivePath.c_str(), identity, 4, kDataBlockSize, &source),
            SourceState::Opened);
  CloseHandle(source.file);
  std::fclose(archive);
}

TEST_F(ArchiveWritingTest, IdentityIsTheSameForTheSameFileAndDiffersBetweenFiles) {
  ASSERT_TRUE(MakeTestSubfolder(Path("Unter")));
  ASSERT_TRUE(WriteTestFile(Path("a.txt"), "gleich"));
  ASSERT_TRUE(WriteTestFile(Path("b.txt"), "gleich"));
  FileIdentity a = {}, b = {}, again = {};
  uint64_t size = 0;
  ASSERT_TRUE(IdentifyFile(Path("a.txt").c_str(), &a, &size));
  EXPECT_EQ(size, 6u);
  ASSERT_TRUE(IdentifyFile(Path("b.txt").c_str(), &b, &size));
  EXPECT_FALSE(SameFile(a, b));
  for (const std::string& spelling : Spellings(Path("a.txt"))) {
    ASSERT_TRUE(IdentifyFile(spelling.c_str(), &again, &size)) << spelling;
    EXPECT_TRUE(SameFile(a, again)) << spelling;
  }
  FileIdentity missing = {};
  EXPECT_FALSE(IdentifyFile(Path("fehlt.txt").c_str(), &missing, &size));
  EXPECT_FALSE(SameFile(missing, missing)) << "an unknown identity matches nothing";
}

// A file of `size` bytes that costs no disk space where the file system
// keeps holes: one byte written at its end. `size` - 1 must fit a long.
bool MakeLargeFile(const std::string& path, long long size) {
  FILE* file = fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  const bool written = std::fseek(file, static_cast<long>(size - 1), SEEK_SET) == 0 && std::fputc(0, file) == 0;
  return std::fclose(file) == 0 && written;
}

TEST_F(ArchiveWritingTest, AFileOf2GiBIsTooLargeAndOneByteLessIsStored) {
  const FileIdentity noArchive = {};
  SourceFile source = {};
  ASSERT_TRUE(MakeLargeFile(Path("gross.bin"), 2147483648LL));
  EXPECT_EQ(
      OpenSourceFile(Path("gross.bin").c_str(), Path("archiv.kvn").c_str(), noArchive, 0, kDataBlockSize, &source),
      SourceState::TooLarge);
  ASSERT_TRUE(MakeLargeFile(Path("passt.bin"), 2147483647LL));
  ASSERT_EQ(
      OpenSourceFile(Path("passt.bin").c_str(), Path("archiv.kvn").c_str(), noArchive, 0, kDataBlockSize, &source),
      SourceState::Opened);
  EXPECT_EQ(source.size, 2147483647);
  CloseHandle(source.file);
}

TEST_F(ArchiveWritingTest, AFileOfMoreThan4GiBIsTooLargeAndNeverTakenForASmallOne) {
  if (sizeof(long) < 8) GTEST_SKIP() << "the test cannot make a file of 4 GiB through 32-bit stream positions";
  const FileIdentity noArchive = {};
  SourceFile source = {};
  // Its size modulo 2^32 is 5: a 32-bit size would look like a small file.
  ASSERT_TRUE(MakeLargeFile(Path("riesig.bin"), 4294967296LL + 5));
  EXPECT_EQ(
      OpenSourceFile(Path("riesig.bin").c_str(), Path("archiv.kvn").c_str(), noArchive, 0, kDataBlockSize, &source),
      SourceState::TooLarge);
}

}  // namespace
