// The published Windows-1252 table of the tests (tests/support/
// windows1252_table.h) against the system's own conversions of code page
// 1252 (Windows build, run under Wine): MultiByteToWideChar for every byte,
// WideCharToMultiByte without best fit for every UTF-16 unit. The system maps
// each of the five undefined bytes to the control character of its own value
// and back; the program's CodePointOfWindows1252 does the same, while its
// Windows1252ByteOf refuses those characters in a name (its own rule, tested
// in code_page_test.cpp).
#include "platform/kryvon_win32.h"

#include <gtest/gtest.h>

#include <map>

#include "tests/support/windows1252_table.h"

namespace {

TEST(CodePageTable, EveryByteIsTheSystemsCodePage1252) {
  for (unsigned byte = 0; byte < 256; ++byte) {
    const char in = static_cast<char>(byte);
    wchar_t out[4] = {};
    const int converted = MultiByteToWideChar(1252, MB_ERR_INVALID_CHARS, &in, 1, out, 4);
    ASSERT_EQ(converted, 1) << "byte 0x" << std::hex << byte << ", error " << std::dec << GetLastError();
    const uint32_t expected = IsUndefinedInWindows1252(byte) ? byte : kWindows1252[byte];
    EXPECT_EQ(static_cast<uint32_t>(out[0]), expected) << "byte 0x" << std::hex << byte;
  }
}

TEST(CodePageTable, EveryCharacterOfTheSystemsCodePage1252IsInTheTableAndNoOther) {
  const std::map<uint32_t, unsigned char> bytes = Windows1252Bytes();
  int found = 0;
  for (uint32_t unit = 0; unit <= 0xFFFF; ++unit) {
    const wchar_t in = static_cast<wchar_t>(unit);
    char out[4] = {};
    BOOL usedDefault = FALSE;
    const int converted = WideCharToMultiByte(1252, WC_NO_BEST_FIT_CHARS, &in, 1, out, 4, nullptr, &usedDefault);
    ASSERT_EQ(converted, 1) << "U+" << std::hex << unit << ", error " << std::dec << GetLastError();
    const auto published = bytes.find(unit);
    if (published != bytes.end()) {
      EXPECT_FALSE(usedDefault) << "U+" << std::hex << unit;
      EXPECT_EQ(static_cast<unsigned char>(out[0]), published->second) << "U+" << std::hex << unit;
      ++found;
    } else if (unit < 256 && IsUndefinedInWindows1252(unit)) {
      EXPECT_FALSE(usedDefault) << "U+" << std::hex << unit;
      EXPECT_EQ(static_cast<unsigned char>(out[0]), unit) << "the undefined byte of its own value";
    } else {
      EXPECT_TRUE(usedDefault) << "U+" << std::hex << unit << " became byte 0x"
                               << static_cast<unsigned>(static_cast<unsigned char>(out[0]));
    }
  }
  EXPECT_EQ(found, 251);
}

}  // namespace
