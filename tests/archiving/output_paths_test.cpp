// The output path of a stored name below the output folder and its check,
// and the folders made along a path: on the stand-in and, in the Windows
// build, with the real path resolution, so that both are held to the same
// table of names, ordinary and hostile.
#include "archiving/output_paths.h"

#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "tests/support/test_folder.h"

namespace {

// ---- the output path ---------------------------------------------------------------

struct PathCase {
  const char* folder;
  std::string name;
  OutputPath result;
  std::string path;  // when Inside
};

void PrintTo(const PathCase& c, std::ostream* out) {
  *out << c.folder << " + " << (c.name.size() > 40 ? std::to_string(c.name.size()) + " characters" : c.name);
}

class OutputPathTest : public ::testing::TestWithParam<PathCase> {};

// Nothing here touches the disk.
TEST_P(OutputPathTest, ResolvesInsideTheOutputFolderOrNotAtAll) {
  const PathCase& c = GetParam();
  char path[MAX_PATH];
  std::memset(path, '#', sizeof(path));
  EXPECT_EQ(MakeOutputPath(c.folder, c.name.c_str(), path), c.result) << c.name;
  EXPECT_EQ(std::string(path), c.result == OutputPath::Inside ? c.path : "") << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Names, OutputPathTest,
    ::testing::Values(
        PathCase{"C:\\out\\", "a.txt", OutputPath::Inside, "C:\\out\\a.txt"},
        PathCase{"C:\\out\\", "sub\\deeper\\a.txt", OutputPath::Inside, "C:\\out\\sub\\deeper\\a.txt"},
        PathCase{"C:\\out\\", "sub/x.txt", OutputPath::Inside, "C:\\out\\sub\\x.txt"},
        PathCase{"C:\\out", "a.txt", OutputPath::Inside, "C:\\out\\a.txt"},
        // ".." that stays inside is resolved away: no folder "a" is made for it
        PathCase{"C:\\out\\", "a\\..\\b.txt", OutputPath::Inside, "C:\\out\\b.txt"},
        // out and back in, also spelled in another case: the folder's own bytes are kept
        PathCase{"C:\\out\\", "..\\out\\x.txt", OutputPath::Inside, "C:\\out\\x.txt"},
        PathCase{"C:\\out\\", "..\\OUT\\x.txt", OutputPath::Inside, "C:\\out\\x.txt"},
        PathCase{"C:\\Äpfel\\", "..\\äPFEL\\x.txt", OutputPath::Inside, "C:\\Äpfel\\x.txt"},
        PathCase{"C:\\out\\", "..\\x.txt", OutputPath::Outside, ""},
        PathCase{"C:\\out\\", "..\\..\\x", OutputPath::Outside, ""},
        PathCase{"C:\\out\\", "sub/../../x", OutputPath::Outside, ""},
        PathCase{"C:\\a\\out\\", "sub\\..\\..\\..\\x", OutputPath::Outside, ""},
        // a sibling that begins with the folder's letters
        PathCase{"C:\\out\\", "..\\outside\\x.txt", OutputPath::Outside, ""},
        PathCase{"C:\\out", "..\\outside\\x.txt", OutputPath::Outside, ""},
        PathCase{"C:\\out\\", "..\\out.txt", OutputPath::Outside, ""},
        // names that are not relative
        PathCase{"C:\\out\\", "C:\\x.txt", OutputPath::Outside, ""},
        PathCase{"C:\\out\\", "C:x.txt", OutputPath::Outside, ""},
        PathCase{"C:\\out\\", "\\x.txt", OutputPath::Outside, ""},
        PathCase{"C:\\out\\", "/x.txt", OutputPath::Outside, ""},
        PathCase{"C:\\out\\", "\\\\server\\share\\x", OutputPath::Outside, ""},
        // 7 + 252 = 259 characters fit; one more does not
        PathCase{"C:\\out\\", std::string(252, 'n'), OutputPath::Inside, "C:\\out\\" + std::string(252, 'n')},
        PathCase{"C:\\out\\", std::string(253, 'n'), OutputPath::TooLong, ""},
        PathCase{"C:\\out", std::string(252, 'n'), OutputPath::Inside, "C:\\out\\" + std::string(252, 'n')},
        PathCase{"C:\\out", std::string(253, 'n'), OutputPath::TooLong, ""},
        // "." and doubled separators go
        PathCase{"C:\\Burg\\Hof\\", "a\\.\\b//c", OutputPath::Inside, "C:\\Burg\\Hof\\a\\b\\c"},
        // trailing dots and blanks: the last component loses all, the others one dot
        PathCase{"C:\\Burg\\Hof\\", "x.", OutputPath::Inside, "C:\\Burg\\Hof\\x"},
        PathCase{"C:\\Burg\\Hof\\", "x...", OutputPath::Inside, "C:\\Burg\\Hof\\x"},
        PathCase{"C:\\Burg\\Hof\\", "x ", OutputPath::Inside, "C:\\Burg\\Hof\\x"},
        PathCase{"C:\\Burg\\Hof\\", "x. .", OutputPath::Inside, "C:\\Burg\\Hof\\x"},
        PathCase{"C:\\Burg\\Hof\\", "ordner.\\x", OutputPath::Inside, "C:\\Burg\\Hof\\ordner\\x"},
        PathCase{"C:\\Burg\\Hof\\", "ordner \\x", OutputPath::Inside, "C:\\Burg\\Hof\\ordner \\x"},
        // a colon stays in the name
        PathCase{"C:\\Burg\\Hof\\", "strom.txt:x", OutputPath::Inside, "C:\\Burg\\Hof\\strom.txt:x"},
        // DOS devices as the last component, with an extension or trailing blanks
        PathCase{"C:\\Burg\\Hof\\", "CON", OutputPath::Outside, ""},
        PathCase{"C:\\Burg\\Hof\\", "NUL", OutputPath::Outside, ""},
        PathCase{"C:\\Burg\\Hof\\", "nul.txt", OutputPath::Outside, ""},
        PathCase{"C:\\Burg\\Hof\\", "COM1.txt", OutputPath::Outside, ""},
        PathCase{"C:\\Burg\\Hof\\", "COM1 ", OutputPath::Outside, ""},
        PathCase{"C:\\Burg\\Hof\\", "LPT9", OutputPath::Outside, ""},
        PathCase{"C:\\Burg\\Hof\\", "CONIN$", OutputPath::Outside, ""},
        PathCase{"C:\\Burg\\Hof\\", "CONOUT$", OutputPath::Outside, ""},
        PathCase{"C:\\Burg\\Hof\\", "unter\\aux", OutputPath::Outside, ""},
        // ... and names that only look like one
        PathCase{"C:\\Burg\\Hof\\", "nul\\x", OutputPath::Inside, "C:\\Burg\\Hof\\nul\\x"},
        PathCase{"C:\\Burg\\Hof\\", "console", OutputPath::Inside, "C:\\Burg\\Hof\\console"},
        PathCase{"C:\\Burg\\Hof\\", "COM10", OutputPath::Inside, "C:\\Burg\\Hof\\COM10"},
        // the output folder itself
        PathCase{"C:\\Burg\\Hof\\", ".", OutputPath::Outside, ""},
        PathCase{"C:\\Burg\\Hof\\", "a\\..", OutputPath::Outside, ""},
        PathCase{"C:\\Burg\\Hof\\", "sub\\..\\", OutputPath::Inside, "C:\\Burg\\Hof\\"},
        PathCase{"C:\\Burg\\Hof\\", "", OutputPath::Inside, "C:\\Burg\\Hof\\"},
        PathCase{"C:\\Burg\\Hof\\", "...", OutputPath::Inside, "C:\\Burg\\Hof\\"},
        // not relative at all
        PathCase{"C:\\Burg\\Hof\\", "\\\\\\\\", OutputPath::Outside, ""},
        PathCase{"C:\\Burg\\Hof\\", "\\\\?\\C:\\x", OutputPath::Outside, ""},
        PathCase{"C:\\Burg\\Hof\\", "\\\\.\\C:\\x", OutputPath::Outside, ""},
        PathCase{"C:\\Burg\\Hof\\", "Z:\\x", OutputPath::Outside, ""}));

// Components of three dots and more, or of dots and blanks: one resolution
// keeps them as names, another takes a dot off before a separator and leaves
// "..", which the opening of the file would resolve again. Whichever it is, the result is
// outside, or inside without a component of one or two dots.
TEST(OutputPathOfDots, ComponentsOfDotsNeverLeaveAParentStepInThePath) {
  for (const char* name : {"...\\x", "...\\...\\x", "a\\...\\...\\...\\x", "..../x", "a\\...\\", "...\\..\\x", ".. \\x",
                           ". .\\x", ".. .\\.. .\\x", "...  \\x"}) {
    SCOPED_TRACE(name);
    char path[MAX_PATH];
    const OutputPath result = MakeOutputPath("C:\\Burg\\Hof\\", name, path);
    if (result == OutputPath::Outside) continue;
    ASSERT_EQ(result, OutputPath::Inside);
    const std::string folder = "C:\\Burg\\Hof\\";
    ASSERT_EQ(std::string(path).substr(0, folder.size()), folder);
    const std::string rest = std::string(path).substr(folder.size());
    for (size_t start = 0; start <= rest.size();) {
      size_t end = rest.find('\\', start);
      if (end == std::string::npos) end = rest.size();
      const std::string component = rest.substr(start, end - start);
      EXPECT_TRUE(component != "." && component != "..") << path;
      start = end + 1;
    }
  }
}

// ---- folders along a path ------------------------------------------------------------

// Paths below the test folder; "/" stands for a forward slash kept as it is.
struct FolderCase {
  const char* made;  // made first, "" for nothing
  const char* path;
  bool result;
  std::vector<std::string> exist;  // afterwards
};

void PrintTo(const FolderCase& c, std::ostream* out) { *out << c.path; }

class CreateDirectoryPathTest : public ::testing::TestWithParam<FolderCase> {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(MakeTestFolder(&folder_, &error)) << error;
  }
  void TearDown() override { RemoveTestFolder(folder_); }
  bool IsFolder(const std::string& relative) {
    const DWORD attributes = GetFileAttributesA((folder_.path + relative).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  }
  TestFolder folder_;
};

TEST_P(CreateDirectoryPathTest, MakesEveryFolderAndSaysWhetherTheLastWasNew) {
  const FolderCase& c = GetParam();
  if (*c.made) {
    ASSERT_TRUE(CreateDirectoryPath((folder_.path + c.made).c_str()));
  }
  EXPECT_EQ(CreateDirectoryPath((folder_.path + c.path).c_str()), c.result);
  for (const std::string& folder : c.exist) EXPECT_TRUE(IsFolder(folder)) << folder;
}

INSTANTIATE_TEST_SUITE_P(Paths, CreateDirectoryPathTest,
                         ::testing::Values(FolderCase{"", "a\\b\\c", true, {"a", "a\\b", "a\\b\\c"}},
                                           // ends in a separator: made by the loop, so the last creation fails
                                           FolderCase{"", "a\\b\\", false, {"a", "a\\b"}},
                                           FolderCase{"", "a/b", true, {"a", "a\\b"}},
                                           FolderCase{"", "a\\\\b", true, {"a", "a\\b"}},
                                           FolderCase{"a", "a", false, {"a"}},
                                           FolderCase{"a", "a\\b", true, {"a", "a\\b"}},
                                           FolderCase{"", "", false, {}}));  // the test folder itself, which exists

// The drive and a network path's two backslashes are passed over.
TEST(CreateDirectoryPathRoots, ADriveRootOrAServerNameSimplyFails) {
  EXPECT_FALSE(CreateDirectoryPath("C:\\"));
  EXPECT_FALSE(CreateDirectoryPath(""));
}

}  // namespace
