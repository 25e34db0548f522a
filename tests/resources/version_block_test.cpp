// The version block, read from this test program, which links the same
// compiled resources as kryvon.exe, through the version API as Explorer's
// properties page reads it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kryvon_win32.h"
#include "resources/version.h"

#include <winver.h>

namespace {

// Loads the version resource of the running executable into memory for each test of the fixture,
// then checks its binary fixed part, its translation table and its strings. SetUp fills the
// buffer, Query looks up one value in it, and German builds on Query to fetch one string. Query
// gives out pointers into the buffer, so they hold only while the fixture object lives. The last
// test needs no resource and compares the macros of version.h with each other.
class VersionBlock : public testing::Test {
 protected:
  void SetUp() override {
    char path[MAX_PATH] = "";
    ASSERT_NE(GetModuleFileNameA(nullptr, path, sizeof(path)), 0u);
    DWORD handle = 0;
    DWORD size = GetFileVersionInfoSizeA(path, &handle);
    ASSERT_NE(size, 0u) << "no version block in " << path;
    block_.resize(size);
    // A fatal failure in SetUp keeps the test body from running, so Query is not called on a block
    // that failed to load.
    ASSERT_TRUE(GetFileVersionInfoA(path, 0, size, block_.data()));
  }

  bool Query(const char* subBlock, void** value, UINT* length) {
    return VerQueryValueA(block_.data(), subBlock, value, length) != FALSE;
  }

  // A string of the German block, as the ANSI API gives it: Windows-1252.
  std::string German(const char* name) {
    // The key is two hexadecimal numbers: language 0407 and code page 04b0, which is 1200, the
    // same pair that the translation test reads as numbers.
    std::string subBlock = std::string("\\StringFileInfo\\040704b0\\") + name;
    void* value = nullptr;
    UINT length = 0;
    // ASSERT macros need a function returning void, so the failure is recorded by hand and an
    // empty string returned.
    if (!Query(subBlock.c_str(), &value, &length) || value == nullptr) {
      ADD_FAILURE() << "no value " << subBlock;
      return "";
    }
    return static_cast<const char*>(value);
  }

  std::vector<char> block_;
};

TEST_F(VersionBlock, FixedPartIsVersion1010OfAnApplication) {
  void* value = nullptr;
  UINT length = 0;
  ASSERT_TRUE(Query("\\", &value, &length));
  ASSERT_GE(length, sizeof(VS_FIXEDFILEINFO));
  const VS_FIXEDFILEINFO* fixed = static_cast<const VS_FIXEDFILEINFO*>(value);
  EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
  // The high word is 1 and the low word 0; the LS half says the same, which together gives
  // 1.0.1.0.
  EXPECT_EQ(fixed->dwFileVersionMS, 0x00010000u);
  EXPECT_EQ(fixed->dwFileVersionLS, 0x00010000u);
  EXPECT_EQ(fixed->dwProductVersionMS, 0x00010000u);
  EXPECT_EQ(fixed->dwProductVersionLS, 0x00010000u);
  // Only flag bits that are also set in the mask are valid, so the others are ignored.
  EXPECT_EQ(fixed->dwFileFlags & fixed->dwFileFlagsMask, 0u) << "no debug or pre-release flag";
  EXPECT_EQ(fixed->dwFileOS, DWORD(VOS_NT_WINDOWS32));
  EXPECT_EQ(fixed->dwFileType, DWORD(VFT_APP));
}

TEST_F(VersionBlock, OnlyTranslationIsGermanUnicode) {
  void* value = nullptr;
  UINT length = 0;
  ASSERT_TRUE(Query("\\VarFileInfo\\Translation", &value, &length));
  // A translation is two 16-bit words; a second one would make the length 8.
  ASSERT_EQ(length, 4u) << "exactly one language and code page";
  const WORD* pair = static_cast<const WORD*>(value);
  EXPECT_EQ(pair[0], 0x0407);
  EXPECT_EQ(pair[1], 1200);
}

TEST_F(VersionBlock, GermanStrings) {
  struct Case {
    const char* name;
    const char* text;
  } cases[] = {
      {"FileDescription", "Verschlüsselungstool für Text- und Binärdateien"},
      {"ProductName", "Kryvon"},
      {"FileVersion", "1, 0, 1, 0"},
      {"ProductVersion", "1, 0, 1, 0"},
      {"InternalName", "kryvon"},
      {"OriginalFilename", "kryvon.exe"},
  };
  for (const Case& c : cases) EXPECT_EQ(German(c.name), c.text) << c.name;
  EXPECT_NE(German("LegalCopyright"), "");
}

// The numbers and the text of version.h must say the same version.
TEST(VersionHeader, TextAndNumbersAgree) {
  std::string text = std::to_string(KRYVON_VERSION_MAJOR) + ", " + std::to_string(KRYVON_VERSION_MINOR) + ", " +
                     std::to_string(KRYVON_VERSION_RELEASE) + ", " + std::to_string(KRYVON_VERSION_BUILD);
  EXPECT_EQ(text, KRYVON_VERSION_TEXT);
}

}  // namespace
