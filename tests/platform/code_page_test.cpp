// The stand-in's ANSI code page against the published Windows-1252 table of
// the tests (tests/support/windows1252_table.h), both ways: it converts as
// the system does (code_page_system_test.cpp compares the table with Wine's
// conversions), the five undefined bytes as the control characters of their
// own values and back, every other character to '?'.
#include "standin/kernel/code_page.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "tests/support/windows1252_table.h"

namespace {

TEST(StandinCodePage, EveryByteHasThePublishedCharacter) {
  std::string everyByte;
  std::wstring expected;
  for (unsigned byte = 0; byte < 256; ++byte) {
    const uint32_t character = IsUndefinedInWindows1252(byte) ? byte : kWindows1252[byte];
    EXPECT_EQ(standin::CharacterOfAnsi(static_cast<unsigned char>(byte)), character) << "byte 0x" << std::hex << byte;
    everyByte.push_back(static_cast<char>(byte));
    expected.push_back(static_cast<wchar_t>(character));
  }
  EXPECT_EQ(standin::WideFromAnsi(everyByte), expected);
  bool exact = false;
  EXPECT_EQ(standin::AnsiFromWide(expected, &exact), everyByte);
  EXPECT_TRUE(exact);
}

TEST(StandinCodePage, EveryPublishedCharacterHasItsByteAndEveryOtherIsRefused) {
  std::map<uint32_t, unsigned char> bytes = Windows1252Bytes();
  for (unsigned byte = 0; byte < 256; ++byte) {
    if (IsUndefinedInWindows1252(byte)) bytes[byte] = static_cast<unsigned char>(byte);
  }
  ASSERT_EQ(bytes.size(), 256u);
  for (uint32_t character = 0; character <= kPastUnicode; ++character) {
    const auto published = bytes.find(character);
    unsigned char byte = 0;
    const bool found = standin::AnsiOfCharacter(character, &byte);
    if (published == bytes.end()) {
      EXPECT_FALSE(found) << "U+" << std::hex << character << " became byte 0x" << static_cast<unsigned>(byte);
    } else {
      ASSERT_TRUE(found) << "U+" << std::hex << character << " refused";
      EXPECT_EQ(byte, published->second) << "U+" << std::hex << character;
    }
  }
  // In a name, each character that the code page lacks is a '?'.
  bool exact = true;
  EXPECT_EQ(standin::AnsiFromWide(L"a\u0150\u20AC\u0160\u010D", &exact), "a?\x80\x8A?");
  EXPECT_FALSE(exact);
}

}  // namespace
