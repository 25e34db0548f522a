// The output path that each hostile stored name resolves to below the
// output folder, exactly: on the stand-in and, in the Windows build, with the
// real path resolution, so that both are held to the same table. Nothing
// here touches the disk.
#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>

#include "archiving/output_paths.h"

namespace {

struct HostileCase {
  const char* name;
  OutputPath result;
  const char* path;  // when Inside
};

void PrintTo(const HostileCase& c, std::ostream* out) { *out << "\"" << c.name << "\""; }

class HostileOutputPathTest : public ::testing::TestWithParam<HostileCase> {};

TEST_P(HostileOutputPathTest, ResolvesInsideTheFolderOrNotAtAll) {
  const HostileCase& c = GetParam();
  char path[MAX_PATH];
  std::memset(path, '#', sizeof(path));
  EXPECT_EQ(MakeOutputPath("C:\\Burg\\Hof\\", c.name, path), c.result);
  EXPECT_EQ(std::string(path), c.result == OutputPath::Inside ? c.path : "");
}

INSTANTIATE_TEST_SUITE_P(
    Names, HostileOutputPathTest,
    ::testing::Values(
        // climbing out and back in
        HostileCase{"..\\x", OutputPath::Outside, ""}, HostileCase{"a\\..\\..\\x", OutputPath::Outside, ""},
        HostileCase{"..\\Hofmauer\\x", OutputPath::Outside, ""},
        HostileCase{"..\\Hof\\x", OutputPath::Inside, "C:\\Burg\\Hof\\x"},
        HostileCase{"..\\HOF\\x", OutputPath::Inside, "C:\\Burg\\Hof\\x"},
        HostileCase{"a\\.\\b//c", OutputPath::Inside, "C:\\Burg\\Hof\\a\\b\\c"},
        // trailing dots and blanks: the last component loses all, the others one dot
        HostileCase{"x.", OutputPath::Inside, "C:\\Burg\\Hof\\x"},
        HostileCase{"x...", OutputPath::Inside, "C:\\Burg\\Hof\\x"},
        HostileCase{"x ", OutputPath::Inside, "C:\\Burg\\Hof\\x"},
        HostileCase{"x. .", OutputPath::Inside, "C:\\Burg\\Hof\\x"},
        HostileCase{"ordner.\\x", OutputPath::Inside, "C:\\Burg\\Hof\\ordner\\x"},
        HostileCase{"ordner \\x", OutputPath::Inside, "C:\\Burg\\Hof\\ordner \\x"},
        // a colon stays in the name
        HostileCase{"strom.txt:x", OutputPath::Inside, "C:\\Burg\\Hof\\strom.txt:x"},
        // DOS devices as the last component, with an extension or trailing blanks
        HostileCase{"CON", OutputPath::Outside, ""}, HostileCase{"NUL", OutputPath::Outside, ""},
        HostileCase{"nul.txt", OutputPath::Outside, ""}, HostileCase{"COM1.txt", OutputPath::Outside, ""},
        HostileCase{"COM1 ", OutputPath::Outside, ""}, HostileCase{"LPT9", OutputPath::Outside, ""},
        HostileCase{"CONIN$", OutputPath::Outside, ""}, HostileCase{"CONOUT$", OutputPath::Outside, ""},
        HostileCase{"unter\\aux", OutputPath::Outside, ""},
        // ... and names that only look like one
        HostileCase{"nul\\x", OutputPath::Inside, "C:\\Burg\\Hof\\nul\\x"},
        HostileCase{"console", OutputPath::Inside, "C:\\Burg\\Hof\\console"},
        HostileCase{"COM10", OutputPath::Inside, "C:\\Burg\\Hof\\COM10"},
        // the output folder itself
        HostileCase{".", OutputPath::Outside, ""}, HostileCase{"a\\..", OutputPath::Outside, ""},
        HostileCase{"sub\\..\\", OutputPath::Inside, "C:\\Burg\\Hof\\"},
        HostileCase{"", OutputPath::Inside, "C:\\Burg\\Hof\\"},
        HostileCase{"...", OutputPath::Inside, "C:\\Burg\\Hof\\"},
        // not relative at all
        HostileCase{"\\\\\\\\", OutputPath::Outside, ""}, HostileCase{"\\\\?\\C:\\x", OutputPath::Outside, ""},
        HostileCase{"\\\\.\\C:\\x", OutputPath::Outside, ""}, HostileCase{"Z:\\x", OutputPath::Outside, ""}));

// Components of three dots and more, or of dots and blanks: one resolution
// keeps them as names, another takes a dot off before a separator and leaves
// "..", which the opening of the file would resolve again. Whichever it is, the result is
// outside, or inside without a component of one or two dots.
TEST(HostileOutputPath, ComponentsOfDotsNeverLeaveAParentStepInThePath) {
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

}  // namespace
