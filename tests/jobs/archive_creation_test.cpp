// The end of a creation (EndCreation, archiving/archive_creation.h), as both
// front ends take it: for each way that a run can end, what it returns and
// what became of the temporary file and of a previous file at the path.
#include "archiving/archive_creation.h"

#include <gtest/gtest.h>

#include <cstdio>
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

// A complete archive that cannot take the path's place (a folder stands
// there now) is finished work: kept, whole, under its temporary name.
TEST_F(CreationEndTest, ACompleteArchiveThatCannotBePlacedIsKeptUnderItsTemporaryName) {
  ArchiveTarget target;
  FILE* archive = OpenArchiveTarget(path_.c_str(), &target);
  ASSERT_NE(archive, nullptr);
  ASSERT_EQ(std::fwrite("neu", 1, 3, archive), 3u);
  ASSERT_TRUE(MakeTestSubfolder(path_));

  EXPECT_EQ(EndCreation(archive, target, CreationEnd::Written, false, CreationCounts{}), CreationOutcome::NotPlaced);
  std::string contents;
  ASSERT_TRUE(ReadTestFile(target.temporaryPath, &contents));
  EXPECT_EQ(contents, "neu");
}

}  // namespace
