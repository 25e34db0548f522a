// Names between their wide form and Windows-1252: exact both ways, and a
// character that the code page lacks is refused, never replaced by a
// look-alike.
#include "selection/code_page.h"

#include <gtest/gtest.h>

#include <cwchar>
#include <map>
#include <string>

#include "tests/support/windows1252_table.h"

namespace {

TEST(CodePage, WideNamesConvertExactlyOrAreRefused) {
  struct Case {
    const wchar_t* wide;
    NameFit fit;
    const char* bytes;  // Windows-1252, as this file's narrow literals are
  };
  const Case cases[] = {
      {L"ceština.txt", NameFit::Fits, "ceština.txt"},
      {L"Größe.txt", NameFit::Fits, "Größe.txt"},
      {L"€uro „zitiert“ – Œuvre ™ Ÿ", NameFit::Fits, "€uro „zitiert“ – Œuvre ™ Ÿ"},
      {L"", NameFit::Fits, ""},
      {L"čeština.txt", NameFit::NotInCodePage, nullptr},  // no "c" for "č"
      {L"ａｂ.txt", NameFit::NotInCodePage, nullptr},     // no "ab" for fullwidth letters
      {L"日本.txt", NameFit::NotInCodePage, nullptr},
      {L"\U0001F600.txt", NameFit::NotInCodePage, nullptr},  // a pair of surrogates on Windows
      {L"a\u0081b", NameFit::NotInCodePage, nullptr},        // the five undefined bytes
      {L"a\u008Db", NameFit::NotInCodePage, nullptr},
      {L"a\u008Fb", NameFit::NotInCodePage, nullptr},
      {L"a\u0090b", NameFit::NotInCodePage, nullptr},
      {L"a\u009Db", NameFit::NotInCodePage, nullptr},
  };
  for (const Case& each : cases) {
    char out[32];
    EXPECT_EQ(Windows1252FromWide(each.wide, out, sizeof(out)), each.fit) << testing::PrintToString(each.bytes);
    if (each.fit == NameFit::Fits) {
      EXPECT_STREQ(out, each.bytes);
    }
  }
}

// Both ways against the published code page (tests/support/
// windows1252_table.h), not against the program's own table: a wrong entry
// there would go there and back unnoticed.
TEST(CodePage, EveryByteHasThePublishedCharacter) {
  for (unsigned byte = 0; byte < 256; ++byte) {
    SCOPED_TRACE(testing::Message() << "byte 0x" << std::hex << byte);
    // An undefined byte stands for the control character of its own value.
    const uint32_t expected = IsUndefinedInWindows1252(byte) ? byte : kWindows1252[byte];
    EXPECT_EQ(CodePointOfWindows1252(static_cast<unsigned char>(byte)), expected);
    if (byte == 0) continue;
    const char text[2] = {static_cast<char>(byte), '\0'};
    wchar_t wide[2] = {};
    ASSERT_TRUE(WideFromWindows1252(text, wide, 2));
    EXPECT_EQ(static_cast<uint32_t>(wide[0]), expected);
  }
}

TEST(CodePage, EveryPublishedCharacterHasItsByteAndEveryOtherIsRefused) {
  const std::map<uint32_t, unsigned char> bytes = Windows1252Bytes();
  ASSERT_EQ(bytes.size(), 251u);
  int refused = 0;
  for (uint32_t codePoint = 0; codePoint <= kPastUnicode; ++codePoint) {
    const auto published = bytes.find(codePoint);
    unsigned char byte = 0;
    const bool found = Windows1252ByteOf(codePoint, &byte);
    if (published == bytes.end()) {
      // The control characters of the five undefined bytes are refused too.
      EXPECT_FALSE(found) << "U+" << std::hex << codePoint << " became byte 0x" << static_cast<unsigned>(byte);
      ++refused;
    } else {
      ASSERT_TRUE(found) << "U+" << std::hex << codePoint << " refused";
      EXPECT_EQ(byte, published->second) << "U+" << std::hex << codePoint;
    }
  }
  EXPECT_EQ(refused, static_cast<int>(kPastUnicode + 1 - 251));
  unsigned char byte = 0;
  EXPECT_FALSE(Windows1252ByteOf(0xFFFFFFFFu, &byte));

  // Names, one character each, over every value that wchar_t holds here
  // (UTF-16 units on Windows, whole code points elsewhere).
  const uint32_t lastWide = sizeof(wchar_t) == 2 ? 0xFFFF : kPastUnicode;
  for (uint32_t codePoint = 1; codePoint <= lastWide; ++codePoint) {
    const wchar_t wide[2] = {static_cast<wchar_t>(codePoint), L'\0'};
    char out[2] = {};
    const NameFit fit = Windows1252FromWide(wide, out, sizeof(out));
    const auto published = bytes.find(codePoint);
    if (published == bytes.end()) {
      EXPECT_EQ(fit, NameFit::NotInCodePage) << "U+" << std::hex << codePoint;
    } else {
      ASSERT_EQ(fit, NameFit::Fits) << "U+" << std::hex << codePoint;
      EXPECT_EQ(static_cast<unsigned char>(out[0]), published->second) << "U+" << std::hex << codePoint;
    }
  }
}

TEST(CodePage, EveryDefinedByteGoesThereAndBack) {
  int defined = 0;
  for (int byte = 1; byte < 256; ++byte) {
    const char text[2] = {static_cast<char>(byte), '\0'};
    wchar_t wide[2];
    ASSERT_TRUE(WideFromWindows1252(text, wide, 2));
    char back[2];
    const NameFit fit = Windows1252FromWide(wide, back, sizeof(back));
    const bool undefined = byte == 0x81 || byte == 0x8D || byte == 0x8F || byte == 0x90 || byte == 0x9D;
    if (undefined) {
      EXPECT_EQ(static_cast<int>(wide[0]), byte) << "an undefined byte stands for its control character";
      EXPECT_EQ(fit, NameFit::NotInCodePage) << byte;
    } else {
      ASSERT_EQ(fit, NameFit::Fits) << byte;
      EXPECT_EQ(static_cast<unsigned char>(back[0]), byte);
      ++defined;
    }
  }
  EXPECT_EQ(defined, 250);
  wchar_t euro[2];
  ASSERT_TRUE(WideFromWindows1252("€", euro, 2));
  EXPECT_EQ(static_cast<int>(euro[0]), 0x20AC);
}

TEST(CodePage, TextsThatDoNotFitTheirBufferAreRefused) {
  char out[4];
  EXPECT_EQ(Windows1252FromWide(L"abc", out, sizeof(out)), NameFit::Fits);
  EXPECT_STREQ(out, "abc");
  EXPECT_EQ(Windows1252FromWide(L"abcd", out, sizeof(out)), NameFit::TooLong);
  EXPECT_EQ(Windows1252FromWide(L"", out, 0), NameFit::TooLong);
  wchar_t wide[4];
  EXPECT_TRUE(WideFromWindows1252("äöü", wide, 4));
  EXPECT_FALSE(WideFromWindows1252("äöüß", wide, 4));
}

}  // namespace
