// Windows path handling of the stand-in: GetFullPathNameA, the current
// directory, and the way from a Windows path to the host's file system.
#include <unistd.h>

#include <climits>
#include <cwchar>
#include <string>
#include <vector>

#include "standin/kernel/code_page.h"
#include "temp_drive.h"

namespace {

// Checks path handling in two stages: the textual one, where GetFullPathName and the current
// directory turn any spelling into a full Windows path, and the mapping of such a path to a host
// path by ResolvePath and the drive table. The fixture builds a small tree on C: and makes
// C:\Daten\Bilder current, and the relative rows of the tables count on that. Drive mappings and
// current directories are state that outlasts a single call, so tests needing another start call
// ResetDrives, MapDrive or SetCurrentDirectoryA first. The table of full paths serves both the
// ANSI and the wide call.
class PathsTest : public TempDriveTest {
 protected:
  // The base class goes first, as the folders are made in what it sets up, and each parent folder
  // is made before its child. A failed ASSERT here keeps the test body from running with the wrong
  // current directory.
  void SetUp() override {
    TempDriveTest::SetUp();
    MakeFolder("Daten");
    MakeFolder("Daten/Bilder");
    MakeFile("Daten/a.txt", "a");
    ASSERT_TRUE(SetCurrentDirectoryA("C:\\Daten\\Bilder"));
  }

  std::string CurrentDirectory() {
    char buffer[MAX_PATH];
    const DWORD length = GetCurrentDirectoryA(sizeof(buffer), buffer);
    // On success the call returns the length without the terminating zero, hence the match with
    // strlen. EXPECT is used because ASSERT would need a function returning void.
    EXPECT_EQ(length, strlen(buffer));
    return buffer;
  }
};

// One row for both the ANSI and the wide test: the input, the exact full path and the text that
// the file part pointer must lead to.
struct FullPathCase {
  const char* path;
  const char* full;
  const char* filePart;  // nullptr: the result names a folder (ends in a backslash)
};

// The current directory is C:\Daten\Bilder; D: has no current directory.
const FullPathCase kFullPathCases[] = {
    // relative, rooted and drive-relative forms
    {"a.txt", "C:\\Daten\\Bilder\\a.txt", "a.txt"},
    {"..\\x.txt", "C:\\Daten\\x.txt", "x.txt"},
    {"..\\..\\..\\..\\x", "C:\\x", "x"},
    {".", "C:\\Daten\\Bilder", "Bilder"},
    {".\\", "C:\\Daten\\Bilder\\", nullptr},
    {"\\x\\y", "C:\\x\\y", "y"},
    {"/x/y", "C:\\x\\y", "y"},
    {"C:x", "C:\\Daten\\Bilder\\x", "x"},
    {"c:x", "C:\\Daten\\Bilder\\x", "x"},
    {"C:", "C:\\Daten\\Bilder", "Bilder"},
    {"D:y", "D:\\y", "y"},
    {"D:", "D:\\", nullptr},
    // separators, "." and ".."
    {"C:\\a\\\\\\b//c", "C:\\a\\b\\c", "c"},
    {"C:/a/b/", "C:\\a\\b\\", nullptr},
    {"C:\\a\\.\\b\\..\\c", "C:\\a\\c", "c"},
    {"C:\\a\\b\\..", "C:\\a", "a"},
    {"C:\\..", "C:\\", nullptr},
    {"C:\\a\\..\\..\\..\\b", "C:\\b", "b"},
    {"c:\\Mixed\\Case", "c:\\Mixed\\Case", "Case"},
    // trailing dots and spaces
    {"C:\\a\\b.", "C:\\a\\b", "b"},
    {"C:\\a\\b. . .", "C:\\a\\b", "b"},
    {"C:\\a\\b  ", "C:\\a\\b", "b"},
    {"C:\\a.\\b", "C:\\a\\b", "b"},
    {"C:\\Ende.\\d.txt", "C:\\Ende\\d.txt", "d.txt"},
    {"C:\\a \\b", "C:\\a \\b", "b"},
    {"C:\\...\\b", "C:\\...\\b", "b"},
    {"C:\\a\\...", "C:\\a\\", nullptr},
    // network and device paths
    {"\\\\server\\share\\a\\..\\..\\b", "\\\\server\\share\\b", "b"},
    {"\\\\server\\share//x\\\\y", "\\\\server\\share\\x\\y", "y"},
    {"//server/share/x", "\\\\server\\share\\x", "x"},
    {"\\\\?\\C:\\a\\..\\b", "\\\\?\\C:\\b", "b"},
    {"\\\\.\\COM1", "\\\\.\\COM1", "COM1"},
    // DOS device names as the last component
    {"NUL", "\\\\.\\NUL", "NUL"},
    {"C:\\Daten\\con.txt", "\\\\.\\con", "con"},
    {"lpt1  ", "\\\\.\\lpt1", "lpt1"},
    {"com9.log", "\\\\.\\com9", "com9"},
    {"CONOUT$", "\\\\.\\CONOUT$", "CONOUT$"},
    {"Aux .txt", "\\\\.\\Aux", "Aux"},
    {"console", "C:\\Daten\\Bilder\\console", "console"},
    {"COM0", "C:\\Daten\\Bilder\\COM0", "COM0"},
    {"nul\\x", "C:\\Daten\\Bilder\\nul\\x", "x"},
    // bytes of the ANSI code page pass unchanged
    {"Bücher\\Übersicht.txt", "C:\\Daten\\Bilder\\Bücher\\Übersicht.txt", "Übersicht.txt"},
};

TEST_F(PathsTest, FullPathNameResolvesAndNormalises) {
  for (const FullPathCase& c : kFullPathCases) {
    SCOPED_TRACE(c.path);
    char buffer[MAX_PATH];
    // Starts as an invalid non-null pointer, so a call that forgets to write nullptr for a folder
    // result is noticed.
    LPSTR filePart = reinterpret_cast<LPSTR>(1);
    const DWORD length = GetFullPathNameA(c.path, sizeof(buffer), buffer, &filePart);
    // The comparison is exact, case included: "c:\Mixed\Case" keeps its small drive letter, while
    // "c:x" takes the capital C from the current directory.
    EXPECT_EQ(std::string(buffer), c.full);
    EXPECT_EQ(length, strlen(c.full));
    if (c.filePart == nullptr) {
      EXPECT_EQ(filePart, nullptr);
    } else {
      ASSERT_NE(filePart, nullptr);
      // The file part must point into the output buffer, not into the input path; the range is
      // checked before the text is read through the pointer.
      ASSERT_GE(filePart, buffer);
      ASSERT_LT(filePart, buffer + sizeof(buffer));
      EXPECT_STREQ(filePart, c.filePart);
    }
  }
}

// The wide call resolves as the ANSI one does, and keeps the characters
// that Windows-1252 lacks as they stand.
TEST_F(PathsTest, WideFullPathNameResolvesAsTheAnsiOneAndKeepsEveryCharacter) {
  for (const FullPathCase& c : kFullPathCases) {
    SCOPED_TRACE(c.path);
    wchar_t buffer[MAX_PATH];
    LPWSTR filePart = reinterpret_cast<LPWSTR>(1);
    // The row is widened for the call and the result narrowed again, so one table does for both.
    // Lengths agree too, since Windows-1252 has one byte per character.
    const std::wstring path = standin::WideFromAnsi(c.path);
    const DWORD length = GetFullPathNameW(path.c_str(), MAX_PATH, buffer, &filePart);
    EXPECT_EQ(standin::AnsiFromWide(buffer), c.full);
    EXPECT_EQ(length, strlen(c.full));
    if (c.filePart == nullptr) {
      EXPECT_EQ(filePart, nullptr);
    } else {
      ASSERT_NE(filePart, nullptr);
      EXPECT_EQ(standin::AnsiFromWide(filePart), c.filePart);
    }
  }
  // Rows with characters outside Windows-1252, which a detour through the ANSI call would lose.
  // The first drops a folder by "..", the second loses its trailing dot, and the third is
  // drive-relative: no backslash follows "C:", so its wide letters name a folder below
  // C:\Daten\Bilder.
  const struct {
    const wchar_t* path;
    const wchar_t* full;
  } beyond[] = {
      {L"\u010De\u0161tina\\..\\\u65E5\u672C.txt", L"C:\\Daten\\Bilder\\\u65E5\u672C.txt"},
      {L"..\\\u010Ce\u0161tina.", L"C:\\Daten\\\u010Ce\u0161tina"},
      {L"C:\uFF41\uFF42\\x", L"C:\\Daten\\Bilder\\\uFF41\uFF42\\x"},
  };
  for (const auto& c : beyond) {
    wchar_t buffer[MAX_PATH];
    EXPECT_EQ(GetFullPathNameW(c.path, MAX_PATH, buffer, nullptr), std::wcslen(c.full));
    EXPECT_EQ(std::wstring(buffer), c.full);
  }
  // C:\a has 4 characters, so a length of 4 leaves no room for the zero and the call asks for 5.
  EXPECT_EQ(GetFullPathNameW(L"C:\\a", 4, nullptr, nullptr), 5u) << "the size needed, with its zero";
  // Clears the last error, so that a value left by an earlier call cannot satisfy the check below.
  SetLastError(0);
  EXPECT_EQ(GetFullPathNameW(L"", MAX_PATH, nullptr, nullptr), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_NAME));
}

TEST_F(PathsTest, FullPathNameReportsTheSizeNeededWhenTheBufferIsShort) {
  const char* path = "C:\\a\\b.txt";  // 10 characters
  // The result means two things: the length without the zero when the path fits, the size with it
  // when it does not. For 10 characters a buffer of 10 is still one short and yields 11, while 11
  // is the smallest that works and yields 10.
  struct {
    DWORD bufferLength;
    DWORD result;
    bool filled;
  } cases[] = {{0, 11, false}, {1, 11, false}, {10, 11, false}, {11, 10, true}, {MAX_PATH, 10, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bufferLength);
    // The real buffer is MAX_PATH long whatever length the row claims, and its 'x' filling shows
    // whether a refused call wrote to it.
    std::vector<char> buffer(MAX_PATH, 'x');
    LPSTR filePart = nullptr;
    EXPECT_EQ(GetFullPathNameA(path, c.bufferLength, buffer.data(), &filePart), c.result);
    if (c.filled) {
      EXPECT_STREQ(buffer.data(), path);
      // The file part starts after the 5 characters of "C:\a\".
      EXPECT_EQ(filePart, buffer.data() + 5);
    } else {
      EXPECT_EQ(buffer[0], 'x') << "a short buffer is left as it was";
      EXPECT_EQ(filePart, nullptr);
    }
  }
  EXPECT_EQ(GetFullPathNameA(path, 0, nullptr, nullptr), 11u);
}

TEST_F(PathsTest, FullPathNameOfAnEmptyPathFails) {
  char buffer[MAX_PATH];
  SetLastError(0);
  EXPECT_EQ(GetFullPathNameA("", sizeof(buffer), buffer, nullptr), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_NAME));
}

TEST_F(PathsTest, DriveRelativePathUsesTheDrivesLastCurrentDirectory) {
  // C: and D: are both mapped to root_, so the folder made here is visible as D:\Sub.
  ASSERT_EQ(mkdir((root_ + "/Sub").c_str(), 0755), 0);
  ASSERT_TRUE(standin::MapDrive('D', root_));
  // The order matters: D: gets its folder first, then C: becomes current again. The move back to
  // C: must leave D:\Sub remembered, which "D:y" then shows.
  ASSERT_TRUE(SetCurrentDirectoryA("D:\\Sub"));
  ASSERT_TRUE(SetCurrentDirectoryA("C:\\Daten"));
  char buffer[MAX_PATH];
  GetFullPathNameA("D:y", sizeof(buffer), buffer, nullptr);
  EXPECT_STREQ(buffer, "D:\\Sub\\y");
  GetFullPathNameA("d:", sizeof(buffer), buffer, nullptr);
  EXPECT_STREQ(buffer, "D:\\Sub");
  GetFullPathNameA("C:y", sizeof(buffer), buffer, nullptr);
  EXPECT_STREQ(buffer, "C:\\Daten\\y");
  // The wide call keeps the same working folder per drive.
  wchar_t wide[MAX_PATH];
  GetFullPathNameW(L"d:", MAX_PATH, wide, nullptr);
  EXPECT_EQ(std::wstring(wide), L"D:\\Sub");
  GetFullPathNameW(L"C:", MAX_PATH, wide, nullptr);
  EXPECT_EQ(std::wstring(wide), L"C:\\Daten") << "a bare C: is C's working folder, not its root";
}

TEST_F(PathsTest, CurrentDirectoryStartsAsTheProcessDirectoryOnZ) {
  // Gives up the current directory on C: that SetUp chose; the process directory, seen through Z:,
  // takes its place.
  standin::ResetDrives();
  char host[PATH_MAX];
  ASSERT_NE(getcwd(host, sizeof(host)), nullptr);
  std::string expected = "Z:" + std::string(host);
  // Turns the host's form into the Windows one: "Z:/home/a" becomes "Z:\home\a".
  for (char& c : expected) {
    if (c == '/') c = '\\';
  }
  if (expected == "Z:") expected = "Z:\\";
  EXPECT_EQ(CurrentDirectory(), expected);

  char buffer[MAX_PATH];
  // A path with a leading slash but no drive takes the current drive, which is Z: after the reset.
  GetFullPathNameA("/tmp/x", sizeof(buffer), buffer, nullptr);
  EXPECT_STREQ(buffer, "Z:\\tmp\\x");
}

TEST_F(PathsTest, SetCurrentDirectoryAcceptsFoldersOnly) {
  MakeFolder("Daten/Bilder/Alt");
  // Accepted rows show the stored form: full, without a trailing backslash except at a drive root,
  // and with the drive letter as typed. Refused rows tell a missing last folder (file not found)
  // from a missing parent (path not found) and from a path that names a file (directory).
  struct {
    const char* start;
    const char* path;
    DWORD error;  // 0: accepted
    const char* current;
  } cases[] = {
      {"C:\\", "C:\\Daten", 0, "C:\\Daten"},
      {"C:\\", "C:\\Daten\\", 0, "C:\\Daten"},
      {"C:\\Daten", "Bilder", 0, "C:\\Daten\\Bilder"},
      {"C:\\Daten", "Bilder\\Alt\\..\\..", 0, "C:\\Daten"},
      {"C:\\Daten", "C:\\", 0, "C:\\"},
      {"C:\\Daten", "\\", 0, "C:\\"},
      {"C:\\", "c:/Daten/Bilder", 0, "c:\\Daten\\Bilder"},
      {"C:\\Daten", "C:\\Nope", ERROR_FILE_NOT_FOUND, nullptr},
      {"C:\\Daten", "C:\\Nope\\Deeper", ERROR_PATH_NOT_FOUND, nullptr},
      {"C:\\Daten", "a.txt", ERROR_DIRECTORY, nullptr},
      {"C:\\Daten", "Q:\\", ERROR_PATH_NOT_FOUND, nullptr},
      {"C:\\Daten", "\\\\server\\share", ERROR_BAD_NETPATH, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.start) + " then " + c.path);
    // Each row sets its own start, so no row depends on what the one before it left behind.
    ASSERT_TRUE(SetCurrentDirectoryA(c.start));
    SetLastError(0);
    const BOOL set = SetCurrentDirectoryA(c.path);
    if (c.error == 0) {
      EXPECT_TRUE(set);
      EXPECT_EQ(CurrentDirectory(), c.current);
    } else {
      EXPECT_FALSE(set);
      // The error is read before CurrentDirectory makes further calls that might change it.
      EXPECT_EQ(GetLastError(), c.error);
      EXPECT_EQ(CurrentDirectory(), c.start) << "a refused change leaves it";
    }
  }
}

TEST_F(PathsTest, GetCurrentDirectoryReportsTheSizeNeeded) {
  // C:\Daten\Bilder: 15 characters
  char buffer[MAX_PATH];
  std::memset(buffer, 'x', sizeof(buffer));
  // 15 characters and the zero need 16: a buffer of 15 gets that size back and stays untouched,
  // and 16 is the first that is filled, returning 15.
  EXPECT_EQ(GetCurrentDirectoryA(15, buffer), 16u);
  EXPECT_EQ(buffer[0], 'x');
  EXPECT_EQ(GetCurrentDirectoryA(0, nullptr), 16u);
  EXPECT_EQ(GetCurrentDirectoryA(16, buffer), 15u);
  EXPECT_STREQ(buffer, "C:\\Daten\\Bilder");
}

// Rows that fail have a null host, so it may be read only where error is 0.
struct ResolveCase {
  const char* path;
  const char* host;  // "@/x": below the fixture's C: folder; else a host path
  DWORD error;       // 0: resolves
};

// Resolving does not ask whether the target exists: b.jpg is never made, yet it resolves. NUL has
// a host counterpart, CON has none. An empty path gives path not found here, where
// GetFullPathNameA reports an invalid name.
const ResolveCase kResolveCases[] = {
    {"C:\\Daten\\Bilder\\b.jpg", "@/Daten/Bilder/b.jpg", 0},
    {"c:/Daten/x", "@/Daten/x", 0},
    {"C:\\", "@", 0},
    {"C:\\Daten\\", "@/Daten/", 0},
    {"b.jpg", "@/Daten/Bilder/b.jpg", 0},
    {"\\etc", "@/etc", 0},
    {"Z:\\tmp\\x", "/tmp/x", 0},
    {"z:\\", "/", 0},
    {"\\\\?\\C:\\Daten", "@/Daten", 0},
    {"NUL", "/dev/null", 0},
    {"C:\\Daten\\Bücher", "@/Daten/Bücher", 0},
    {"Q:\\x", nullptr, ERROR_PATH_NOT_FOUND},
    {"\\\\server\\share\\x", nullptr, ERROR_BAD_NETPATH},
    {"\\\\?\\UNC\\server\\share", nullptr, ERROR_BAD_NETPATH},
    {"CON", nullptr, ERROR_FILE_NOT_FOUND},
    {"C:\\a<b", nullptr, ERROR_INVALID_NAME},
    {"C:\\a|b", nullptr, ERROR_INVALID_NAME},
    {"C:\\a\\x:y", nullptr, ERROR_INVALID_NAME},
    {"C:\\a\\b\x01y", nullptr, ERROR_INVALID_NAME},
    {"C:\\a*b", nullptr, ERROR_INVALID_NAME},
    {"C:\\a?b", nullptr, ERROR_INVALID_NAME},
    {"C:\\a\"b", nullptr, ERROR_INVALID_NAME},
    {"", nullptr, ERROR_PATH_NOT_FOUND},
};

TEST_F(PathsTest, WindowsPathsReachTheHostThroughTheirDrive) {
  for (const ResolveCase& c : kResolveCases) {
    SCOPED_TRACE(c.path);
    standin::ResolvedPath resolved;
    DWORD error = 0;
    const bool ok = standin::ResolvePath(c.path, &resolved, &error);
    if (c.error != 0) {
      EXPECT_FALSE(ok);
      EXPECT_EQ(error, c.error);
      // Leaves before the host text is used, as building a std::string from a null pointer is
      // undefined.
      continue;
    }
    ASSERT_TRUE(ok) << "error " << error;
    std::string expected = c.host;
    // Puts the temporary folder in place of "@": "@/Daten/x" becomes root_ followed by "/Daten/x",
    // and "@" alone becomes root_ itself.
    if (expected[0] == '@') expected = root_ + Utf8Of(expected.substr(1));
    EXPECT_EQ(resolved.host, expected);
    // The flag is set just for the two rows that are a bare drive root; "C:\Daten\" ends in a
    // backslash too but must not set it.
    EXPECT_EQ(resolved.driveRoot, std::string(c.path) == "C:\\" || std::string(c.path) == "z:\\");
  }
}

TEST_F(PathsTest, PlainHostPathsAreRootedOnTheCurrentDrive) {
  // Test frameworks open files by their Linux path; with the current
  // directory on Z: (the default) such a path reaches the same file.
  standin::ResetDrives();
  standin::ResolvedPath resolved;
  DWORD error = 0;
  // The host path starts with a slash, so it is rooted on Z:, whose root is the host's root, and
  // comes back unchanged.
  const std::string host = root_ + "/Daten/a.txt";
  ASSERT_TRUE(standin::ResolvePath(host.c_str(), &resolved, &error));
  EXPECT_EQ(resolved.host, host);
}

TEST_F(PathsTest, PathLengthIsLimitedToMaxPathLessOne) {
  const std::string folder(200, 'd');  // C:\ddd...: 203 characters
  // The folder has to exist, because it becomes the current directory further down.
  MakeFolder(folder);
  // MAX_PATH is 260 with the terminating zero, so 259 characters are allowed. The first row has 3
  // + 200 + 1 + 55 = 259, the second one more; the third is too long before any folder is put in
  // front of it.
  struct {
    std::string path;
    DWORD error;
  } cases[] = {
      {"C:\\" + folder + "\\" + std::string(55, 'f'), 0},  // 259
      {"C:\\" + folder + "\\" + std::string(56, 'f'), ERROR_FILENAME_EXCED_RANGE},
      {std::string(300, 'r'), ERROR_FILENAME_EXCED_RANGE},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path.size());
    standin::ResolvedPath resolved;
    DWORD error = 0;
    EXPECT_EQ(standin::ResolvePath(c.path.c_str(), &resolved, &error), c.error == 0);
    if (c.error != 0) {
      EXPECT_EQ(error, c.error);
    }
  }
  // A short relative path whose full form passes the limit.
  ASSERT_TRUE(SetCurrentDirectoryA(("C:\\" + folder).c_str()));
  standin::ResolvedPath resolved;
  DWORD error = 0;
  // The 203 characters of the folder, a backslash and 55 more make 259, which passes; 56 make 260.
  // As the path given is itself short, the error is path not found and not the one for an overlong
  // name.
  EXPECT_TRUE(standin::ResolvePath(std::string(55, 'f').c_str(), &resolved, &error));
  EXPECT_FALSE(standin::ResolvePath(std::string(56, 'f').c_str(), &resolved, &error));
  EXPECT_EQ(error, static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
}

TEST_F(PathsTest, DriveMappingAcceptsLettersAndAbsoluteFolders) {
  standin::ResolvedPath resolved;
  DWORD error = 0;
  EXPECT_FALSE(standin::MapDrive('1', "/tmp"));
  EXPECT_FALSE(standin::MapDrive('E', "relative/folder"));
  EXPECT_FALSE(standin::MapDrive('E', ""));
  // The refused mappings must not have left E: half set up.
  EXPECT_FALSE(standin::ResolvePath("E:\\x", &resolved, &error));

  // A small letter and a trailing slash are both accepted: the result below has one slash between
  // folder and file, not two.
  ASSERT_TRUE(standin::MapDrive('e', root_ + "/Daten/"));
  ASSERT_TRUE(standin::ResolvePath("E:\\a.txt", &resolved, &error));
  EXPECT_EQ(resolved.host, root_ + "/Daten/a.txt");

  // Mapping with 'e', removing with 'E' and looking up "e:" all mean the same drive.
  standin::UnmapDrive('E');
  EXPECT_FALSE(standin::ResolvePath("e:\\a.txt", &resolved, &error));
  EXPECT_EQ(error, static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
}

}  // namespace
