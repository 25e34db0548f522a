// Saving under a temporary name beside the chosen path (archiving/replacement_file.h),
// on both builds: which temporary name each length of folder gets, up to the
// folder that leaves room for none (refused, nothing made), and that a
// previous file at the path stays as it was until the new one is put in its
// place.
#include "archiving/replacement_file.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "kryvon_win32.h"
#include "tests/support/test_folder.h"

namespace {

class ReplacementFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(MakeTestFolder(&folder_, &error)) << error;
  }
  void TearDown() override { RemoveTestFolder(folder_); }

  // A folder below the test folder whose path, its separator included, is
  // `length` characters long (relative to the test folder in `relative`).
  bool MakeFolderOfLength(size_t length, std::string* path) {
    const size_t name = length - folder_.path.size() - 1;
    const std::string relative(name, 'o');
    *path = folder_.path + relative + "\\";
    return path->size() == length && MakeExactFolder(folder_, relative);
  }

  // The names in the folder `path` (ending in a backslash), sorted.
  static std::vector<std::string> NamesIn(const std::string& path) {
    std::vector<std::string> names;
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((path + "*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return names;
    do {
      const std::string name = found.cFileName;
      if (name != "." && name != "..") names.push_back(name);
    } while (FindNextFileA(search, &found));
    FindClose(search);
    return names;
  }

  TestFolder folder_;
};

const char* NameOf(const char* path) {
  const char* name = path;
  for (const char* c = path; *c != '\0'; ++c) {
    if (*c == '\\') name = c + 1;
  }
  return name;
}

bool IsShortName(const std::string& name, size_t digits) {
  if (name.size() != digits + 1 || name[0] != '~') return false;
  for (size_t i = 1; i < name.size(); ++i) {
    if (!std::isxdigit(static_cast<unsigned char>(name[i])) || std::islower(static_cast<unsigned char>(name[i]))) {
      return false;
    }
  }
  return true;
}

bool IsSystemName(const std::string& name) {
  return name.size() >= 8 && name.size() <= 11 && name.compare(0, 3, "kvn") == 0 &&
         (name.compare(name.size() - 4, 4, ".TMP") == 0 || name.compare(name.size() - 4, 4, ".tmp") == 0);
}

// Each folder length with the name its temporary file gets, for the chosen
// file "a" in it (a path of length + 1 characters): GetTempFileNameA's where
// the folder leaves it room, ours with as many hex digits as fit a path of
// 259 characters, none where not even one fits. The previous file "a" keeps
// its bytes until the new one is in its place.
TEST_F(ReplacementFileTest, EachFolderLengthGetsATemporaryNameThatFitsOrIsRefusedBeforeAnythingChanges) {
  struct Case {
    size_t folderLength;
    int digits;  // of our own name; -1: GetTempFileNameA's; 0: none fits
  };
  const Case cases[] = {{100, -1}, {MAX_PATH - 14, -1}, {MAX_PATH - 13, 4}, {254, 4},
                        {255, 3},  {256, 2},            {257, 1},           {258, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE("a folder of " + std::to_string(c.folderLength) + " characters");
    std::string folder;
    ASSERT_TRUE(MakeFolderOfLength(c.folderLength, &folder));
    const std::string path = folder + "a";
    ASSERT_TRUE(MakeExactFile(folder_, path.substr(folder_.path.size()), "alt"));

    char temporary[MAX_PATH] = "unberührt";
    ReplacementOpening opening = ReplacementOpening::Opened;
    FILE* file = OpenReplacementFile(path.c_str(), "wb", temporary, &opening);
    if (c.digits == 0) {
      EXPECT_EQ(file, nullptr);
      EXPECT_EQ(opening, ReplacementOpening::NoTemporaryName);
      EXPECT_STREQ(temporary, "");
      EXPECT_EQ(NamesIn(folder), std::vector<std::string>{"a"}) << "nothing made";
    } else {
      ASSERT_NE(file, nullptr);
      EXPECT_EQ(opening, ReplacementOpening::Opened);
      EXPECT_EQ(std::string(temporary).rfind(folder, 0), 0u) << temporary << ": beside the chosen file";
      EXPECT_LE(std::string(temporary).size(), static_cast<size_t>(MAX_PATH - 1));
      const std::string name = NameOf(temporary);
      EXPECT_TRUE(c.digits < 0 ? IsSystemName(name) : IsShortName(name, static_cast<size_t>(c.digits))) << name;
      ASSERT_GE(std::fputs("neu", file), 0);
      ASSERT_TRUE(CloseReplacementFile(file));
      std::string text;
      ASSERT_TRUE(ReadTestFile(path, &text));
      EXPECT_EQ(text, "alt") << "the previous file until the new one is in place";
      ASSERT_TRUE(PutReplacementInPlace(temporary, path.c_str()));
      ASSERT_TRUE(ReadTestFile(path, &text));
      EXPECT_EQ(text, "neu");
      EXPECT_EQ(NamesIn(folder), std::vector<std::string>{"a"}) << "the temporary name is gone";
    }
  }
}

// Room for one hex digit: sixteen names. Those taken are counted past, and
// the chosen file's own name is never the temporary one, even while it does
// not exist yet; with every other name taken there is no temporary name.
TEST_F(ReplacementFileTest, TakenNamesAreCountedPastAndTheChosenNameIsNeverTheTemporaryOne) {
  std::string folder;
  ASSERT_TRUE(MakeFolderOfLength(257, &folder));
  const std::string relative = folder.substr(folder_.path.size());
  const char digits[] = "0123456789ABCDEF";
  for (int i = 0; i < 16; ++i) {
    if (digits[i] == '3' || digits[i] == 'F') continue;
    ASSERT_TRUE(MakeExactFile(folder_, relative + "~" + digits[i], "belegt"));
  }
  char temporary[MAX_PATH];
  ReplacementOpening opening = ReplacementOpening::Opened;
  FILE* file = OpenReplacementFile((folder + "~F").c_str(), "wb", temporary, &opening);
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(std::string(temporary), folder + "~3") << "the one free name that is not the chosen one";
  ASSERT_TRUE(CloseReplacementFile(file));
  ASSERT_TRUE(PutReplacementInPlace(temporary, (folder + "~F").c_str()));

  ASSERT_TRUE(MakeExactFile(folder_, relative + "~3", "belegt"));
  ASSERT_TRUE(DeleteFileA((folder + "~F").c_str()));
  EXPECT_EQ(OpenReplacementFile((folder + "~F").c_str(), "wb", temporary, &opening), nullptr);
  EXPECT_EQ(opening, ReplacementOpening::NoTemporaryName);
  EXPECT_EQ(NamesIn(folder).size(), 15u) << "nothing made";
  EXPECT_EQ(GetFileAttributesA((folder + "~F").c_str()), INVALID_FILE_ATTRIBUTES);
}

}  // namespace
