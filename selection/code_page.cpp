/*
 * One 32-entry table serves both directions for the bytes 0x80 to 0x9F; elsewhere byte and code
 * point are equal. The text functions convert one unit at a time through the single-character
 * functions and write as they go, so a failed call can leave an unterminated beginning of the text
 * in `out`.
 */
#include "selection/code_page.h"

namespace {

// The characters of the bytes 0x80 to 0x9F; the rest of the upper half is
// Latin-1 (the byte is the character). Zero: undefined.
const uint16_t kUpperControls[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

}  // namespace

uint32_t CodePointOfWindows1252(unsigned char byte) {
  if (byte >= 0x80 && byte < 0xA0 && kUpperControls[byte - 0x80] != 0) return kUpperControls[byte - 0x80];
  return byte;
}

bool Windows1252ByteOf(uint32_t codePoint, unsigned char* byte) {
  if (codePoint < 0x80 || (codePoint >= 0xA0 && codePoint <= 0xFF)) {
    *byte = static_cast<unsigned char>(codePoint);
    return true;
  }
  // U+20AC is found at i = 0 and gives 0x80. U+0081 matches no slot and is refused, although the
  // byte 0x81 converts to it.
  for (int i = 0; i < 32; ++i) {
    if (kUpperControls[i] != 0 && kUpperControls[i] == codePoint) {
      *byte = static_cast<unsigned char>(0x80 + i);
      return true;
    }
  }
  return false;
}

NameFit Windows1252FromWide(const wchar_t* wide, char* out, size_t size) {
  size_t used = 0;
  for (const wchar_t* p = wide; *p != 0; ++p) {
    unsigned char byte;
    if (!Windows1252ByteOf(static_cast<uint32_t>(*p), &byte)) return NameFit::NotInCodePage;
    // Keeps one byte for the zero: with size 4, a fourth character is refused.
    if (used + 1 >= size) return NameFit::TooLong;
    out[used++] = static_cast<char>(byte);
  }
  // Only an empty text gets here with size 0.
  if (size == 0) return NameFit::TooLong;
  out[used] = '\0';
  return NameFit::Fits;
}

bool WideFromWindows1252(const char* text, wchar_t* out, size_t size) {
  size_t used = 0;
  for (const char* p = text; *p != '\0'; ++p) {
    if (used + 1 >= size) return false;
    out[used++] = static_cast<wchar_t>(CodePointOfWindows1252(static_cast<unsigned char>(*p)));
  }
  if (size == 0) return false;
  out[used] = L'\0';
  return true;
}
