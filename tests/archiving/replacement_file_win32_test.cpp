// The real system's ReplaceFileA and MoveFileExA beneath PutReplacementInPlace
// (archiving/replacement_file.h), in the Windows build (under Wine in the test
// command): a previous file held open as the decryption job holds the
// archive it reads (a C stream, which shares reading and writing but not
// deleting) cannot be replaced, and the finished file stays whole under its
// temporary name; one held open with every share mode, or gone, is replaced.
// The stand-in knows no share modes, so this runs on Windows only.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "archiving/replacement_file.h"
#include "kryvon_win32.h"
#include "tests/support/test_folder.h"

namespace {

enum class Held { ByAStream, WithEveryShareMode, Gone };

TEST(ReplacementFileWin32Test, APreviousFileOpenWithoutDeleteSharingKeepsTheNewOneUnderItsTemporaryName) {
  struct Case {
    const char* name;
    Held held;
    bool placed;
  };
  const Case cases[] = {
      {"held by a C stream", Held::ByAStream, false},
      {"held with every share mode", Held::WithEveryShareMode, true},
      {"gone before the end", Held::Gone, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestFolder folder;
    std::string error;
    ASSERT_TRUE(MakeTestFolder(&folder, &error)) << error;
    const std::string path = folder.path + "archiv.kvn";
    ASSERT_TRUE(WriteTestFile(path, "alt"));
    char temporary[MAX_PATH];
    ReplacementOpening opening;
    FILE* file = OpenReplacementFile(path.c_str(), "wb", temporary, &opening);
    ASSERT_NE(file, nullptr);
    ASSERT_GE(std::fputs("neu", file), 0);
    ASSERT_TRUE(CloseReplacementFile(file));

    FILE* stream = nullptr;
    HANDLE handle = INVALID_HANDLE_VALUE;
    if (c.held == Held::ByAStream) stream = fopen(path.c_str(), "rb");
    if (c.held == Held::WithEveryShareMode) {
      handle = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    }
    if (c.held == Held::Gone) {
      ASSERT_TRUE(DeleteFileA(path.c_str()));
    }
    if (c.held == Held::ByAStream) {
      // What this system answers; every failure falls back to MoveFileExA.
      ASSERT_NE(stream, nullptr);
      SetLastError(0);
      EXPECT_FALSE(ReplaceFileA(path.c_str(), temporary, nullptr,
                                REPLACEFILE_IGNORE_MERGE_ERRORS | REPLACEFILE_IGNORE_ACL_ERRORS, nullptr, nullptr));
      std::printf("figure: ReplaceFileA on a file held by a C stream: error %lu\n",
                  static_cast<unsigned long>(GetLastError()));
    }
    EXPECT_EQ(PutReplacementInPlace(temporary, path.c_str()), c.placed);
    if (stream != nullptr) std::fclose(stream);
    if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
    std::string text;
    ASSERT_TRUE(ReadTestFile(path, &text));
    EXPECT_EQ(text, c.placed ? "neu" : "alt");
    if (!c.placed) {
      ASSERT_TRUE(ReadTestFile(temporary, &text)) << "the finished file is still there";
      EXPECT_EQ(text, "neu");
    } else {
      EXPECT_EQ(GetFileAttributesA(temporary), INVALID_FILE_ATTRIBUTES);
    }
    RemoveTestFolder(folder);
  }
}

}  // namespace
