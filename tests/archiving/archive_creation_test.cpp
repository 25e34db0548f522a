// The end of a creation (EndCreation, archiving/archive_creation.h), as both
// front ends take it: for each way that a run can end, what it returns and
// what became of the temporary file and of a previous file at the path.
#include "archiving/archive_creation.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "kryvon_win32.h"
#include "tests/support/test_folder.h"

namespace {

bool Exists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

struct EndCase {
  const char* name;
  CreationEnd end;
  bool stopAsked;
  bool leftOut;  // a file counted as left out
  CreationOutcome outcome;
  bool placed;  // the new bytes at the path; else the previous file as it was
};

const EndCase kEndCases[] = {
    {"Written", CreationEnd::Written, false, false, CreationOutcome::Placed, true},
    {"WrittenWithAFileLeftOut", CreationEnd::Written, false, true, CreationOutcome::PlacedIncomplete, true},
    {"Stopped", CreationEnd::Stopped, false, false, CreationOutcome::Stopped, false},
    // A stop after the last entry is a stop all the same.
    {"StopAskedAfterTheLastEntry", CreationEnd::Written, true, false, CreationOutcome::Stopped, false},
    {"StopAskedAfterAFailedWrite", CreationEnd::WriteFailed, true, false, CreationOutcome::Stopped, false},
    {"WriteFailed", CreationEnd::WriteFailed, false, false, CreationOutcome::WriteFailed, false},
};

class CreationEndTest : public ::testing::TestWithParam<EndCase> {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(MakeTestFolder(&folder_, &error)) << error;
    path_ = folder_.path + "alt.kvn";
  }
  void TearDown() override { RemoveTestFolder(folder_); }

  TestFolder folder_;
  std::string path_;
};

TEST_P(CreationEndTest, SaysHowItEndedAndLeavesTheFilesSo) {
  const EndCase& c = GetParam();
  ASSERT_TRUE(WriteTestFile(path_, "vorher"));
  ArchiveTarget target;
  FILE* archive = OpenArchiveTarget(path_.c_str(), &target);
  ASSERT_NE(archive, nullptr);
  ASSERT_EQ(std::fwrite("neu", 1, 3, archive), 3u);
  CreationCounts counts;
  if (c.leftOut) counts.cannotOpen = 1;

  EXPECT_EQ(EndCreation(archive, target, c.end, c.stopAsked, counts), c.outcome);
  EXPECT_FALSE(Exists(target.temporaryPath)) << "the temporary file, placed or deleted";
  std::string contents;
  ASSERT_TRUE(ReadTestFile(path_, &contents));
  EXPECT_EQ(contents, c.placed ? "neu" : "vorher");
}

INSTANTIATE_TEST_SUITE_P(Ends, CreationEndTest, ::testing::ValuesIn(kEndCases),
                         [](const ::testing::TestParamInfo<EndCase>& info) { return std::string(info.param.name); });

// A complete archive that cannot take the path's place (the previous file
// there has become read-only meanwhile, and another program holds it open
// without letting it be deleted, which Windows refuses and the stand-in
// knows nothing of) is finished work: kept, whole, under its temporary name,
// and the previous file stays as it was.
TEST_F(CreationEndTest, ACompleteArchiveThatCannotBePlacedIsKeptUnderItsTemporaryName) {
  ASSERT_TRUE(WriteTestFile(path_, "vorher"));
  ArchiveTarget target;
  FILE* archive = OpenArchiveTarget(path_.c_str(), &target);
  ASSERT_NE(archive, nullptr);
  ASSERT_EQ(std::fwrite("neu", 1, 3, archive), 3u);
  namespace fs = std::filesystem;
  const fs::path host = fs::path(folder_.hostPath) / "alt.kvn";
  std::error_code error;
  fs::permissions(host, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  fs::perm_options::remove, error);
  ASSERT_FALSE(error) << error.message();
  HANDLE held = CreateFileA(path_.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                            nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);

  EXPECT_EQ(EndCreation(archive, target, CreationEnd::Written, false, CreationCounts{}), CreationOutcome::NotPlaced);
  CloseHandle(held);
  std::string contents;
  EXPECT_TRUE(ReadTestFile(target.temporaryPath, &contents));
  EXPECT_EQ(contents, "neu");
  EXPECT_TRUE(ReadTestFile(path_, &contents));
  EXPECT_EQ(contents, "vorher");
  fs::permissions(host, fs::perms::owner_write, fs::perm_options::add, error);
}

}  // namespace
