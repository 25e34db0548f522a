// The data-moving core of decryption on its own: blocks and their indices,
// the progress and stop after every block, an archive that ends early, and
// an output that refuses its bytes. Streams on files of a fresh test folder.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "archive/keyed_transform.h"
#include "archiving/entry_reading.h"
#include "kryvon_win32.h"
#include "tests/support/bytes.h"
#include "tests/archiving/keyed_folder_desk.h"
#include "tests/support/test_folder.h"

namespace {

const std::string kKey = "Schl\xfcssel-7";  // 11 bytes: no period of the data lines up with a block

// The stored form, byte at a time: (NOT b) XOR Key[i mod L].
Bytes Stored(const Bytes& data) {
  Bytes stored(data.size());
  for (size_t i = 0; i < data.size(); ++i) {
    stored[i] = static_cast<unsigned char>(~data[i] ^ static_cast<unsigned char>(kKey[i % kKey.size()]));
  }
  return stored;
}

struct Recorder {
  std::vector<int32_t> reported;
  size_t stopAfter = static_cast<size_t>(-1);  // blocks
};

void Record(void* context, int32_t lastIndex) { static_cast<Recorder*>(context)->reported.push_back(lastIndex); }

bool StopWhenDue(void* context) {
  Recorder* recorder = static_cast<Recorder*>(context);
  return recorder->reported.size() >= recorder->stopAfter;
}

class RestoreDataTest : public KeyedFolderDesk {
 protected:
  RestoreDataTest() : KeyedFolderDesk(kKey) {}

  // The archive holds `stored` and then `after`; restores `size` bytes from
  // it into out.bin (opened with `outputMode`), and reads what follows.
  RestoredData Restore(const Bytes& stored, int32_t size, Recorder* recorder, const std::string& after = "",
                       const char* outputMode = "wb") {
    std::string archiveBytes(stored.begin(), stored.end());
    archiveBytes += after;
    EXPECT_TRUE(WriteTestFile(folder_.path + "archive.kvn", archiveBytes));
    if (std::string(outputMode) != "wb") {
      EXPECT_TRUE(WriteTestFile(folder_.path + "out.bin", ""));
    }
    FILE* archive = fopen((folder_.path + "archive.kvn").c_str(), "rb");
    FILE* output = fopen((folder_.path + "out.bin").c_str(), outputMode);
    EXPECT_NE(archive, nullptr);
    EXPECT_NE(output, nullptr);
    RestoredData result;
    if (archive != nullptr && output != nullptr) {
      Bytes block(kDataBlockSize);
      const DataProgress progress = {recorder, Record, StopWhenDue};
      std::unique_ptr<ArchiveInput> input(new ArchiveInput);
      BeginArchiveInput(input.get(), archive);
      result = RestoreData(input.get(), output, key_, size, block.data(), progress);
      char rest[64] = {};
      following_ = std::string(rest, TakeBytes(input.get(), rest, sizeof(rest)));
    }
    if (archive != nullptr) std::fclose(archive);
    if (output != nullptr) std::fclose(output);
    EXPECT_TRUE(ReadTestFile(folder_.path + "out.bin", &restored_));
    return result;
  }

  std::string restored_;
  std::string following_;  // what the archive supplied after the data
};

class BlockSizeTest : public RestoreDataTest, public ::testing::WithParamInterface<size_t> {};

// Every byte transformed with its offset in the file as index, across the
// block edges; progress after each block with the last index written.
TEST_P(BlockSizeTest, RestoresEveryByteAndReportsEachBlock) {
  const size_t size = GetParam();
  const Bytes data = Pattern(size, 99);
  Recorder recorder;
  const RestoredData result = Restore(Stored(data), static_cast<int32_t>(size), &recorder, "NEXT");
  EXPECT_FALSE(result.stopped || result.archiveEnded || result.writeFailed);
  EXPECT_TRUE(restored_ == Text(data));
  std::vector<int32_t> expected;
  for (size_t end = kDataBlockSize; end < size + kDataBlockSize; end += kDataBlockSize) {
    expected.push_back(static_cast<int32_t>((end < size ? end : size) - 1));
  }
  EXPECT_EQ(recorder.reported, expected);
  EXPECT_EQ(following_, "NEXT") << "the archive stands right after the data";
}

INSTANTIATE_TEST_SUITE_P(Sizes, BlockSizeTest,
                         ::testing::Values(1u, 102399u, 65535u, 65536u, 65537u, 3 * 65536u + 11u));

TEST_F(RestoreDataTest, NoDataNoCall) {
  Recorder recorder;
  const RestoredData result = Restore({}, 0, &recorder, "NEXT");
  EXPECT_FALSE(result.stopped || result.archiveEnded || result.writeFailed);
  EXPECT_TRUE(recorder.reported.empty());
  EXPECT_EQ(restored_, "");
  EXPECT_EQ(following_, "NEXT");
}

// A stop after the second block: the two blocks are written, nothing more
// is read.
TEST_F(RestoreDataTest, AStopEndsAfterTheBlockJustWritten) {
  const Bytes data = Pattern(5 * kDataBlockSize, 99);
  Recorder recorder;
  recorder.stopAfter = 2;
  const RestoredData result = Restore(Stored(data), static_cast<int32_t>(data.size()), &recorder);
  EXPECT_TRUE(result.stopped);
  EXPECT_EQ(restored_.size(), 2 * kDataBlockSize);
  EXPECT_TRUE(restored_ == Text(data).substr(0, 2 * kDataBlockSize));
  EXPECT_EQ(recorder.reported.back(), static_cast<int32_t>(2 * kDataBlockSize - 1));
  EXPECT_EQ(following_, Text(Stored(data)).substr(2 * kDataBlockSize, 64));
}

// The archive ends 1000 bytes into the second block: the file still gets
// its full size, zeros standing in, and the progress goes to its end.
TEST_F(RestoreDataTest, AnArchiveThatEndsEarlyStillGivesTheFullSize) {
  const Bytes data = Pattern(3 * kDataBlockSize, 99);
  const Bytes stored = Stored(data);
  const size_t kept = kDataBlockSize + 1000;
  Recorder recorder;
  const RestoredData result =
      Restore(Bytes(stored.begin(), stored.begin() + kept), static_cast<int32_t>(data.size()), &recorder);
  EXPECT_TRUE(result.archiveEnded);
  EXPECT_FALSE(result.writeFailed);
  std::string expected = Text(data).substr(0, kept);
  expected.resize(data.size(), '\0');
  EXPECT_TRUE(restored_ == expected);
  EXPECT_EQ(recorder.reported.back(), static_cast<int32_t>(data.size() - 1));
}

// An output that takes no byte (opened for reading): nothing is written,
// and the rest of the data is still read past, to the next entry.
TEST_F(RestoreDataTest, AFailedWriteIsReportedAndTheDataIsStillReadPast) {
  const Bytes data = Pattern(2 * kDataBlockSize + 5, 99);
  Recorder recorder;
  const RestoredData result = Restore(Stored(data), static_cast<int32_t>(data.size()), &recorder, "NEXT", "rb");
  EXPECT_TRUE(result.writeFailed);
  EXPECT_FALSE(result.archiveEnded);
  EXPECT_EQ(restored_, "");
  EXPECT_EQ(following_, "NEXT");
  EXPECT_EQ(recorder.reported.size(), 3u);
}

}  // namespace
