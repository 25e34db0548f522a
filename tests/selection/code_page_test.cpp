// Names between their wide form and Windows-1252: exact both ways, and a
// character that the code page lacks is refused, never replaced by a
// look-alike.
#include "selection/code_page.h"

#include <gtest/gtest.h>

#include <string>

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
