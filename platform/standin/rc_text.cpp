// Stand-in: the resource texts' conversion from the scripts' UTF-8 to
// Windows-1252, the code page in which the program reads them.
#include "standin/resource_script.h"

namespace standin {
namespace {

// The characters of Windows-1252 0x80 to 0x9F; 0 where the code page has none.
const uint16_t kHighControls[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 80-87
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,       // 88-8F
    0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90-97
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,  // 98-9F
};

// Reads one UTF-8 sequence at `pos`; false for a malformed or overlong one.
bool DecodeUtf8(const std::string& text, size_t* pos, uint32_t* codePoint) {
  unsigned char lead = static_cast<unsigned char>(text[*pos]);
  int length = lead < 0x80 ? 1 : (lead & 0xE0) == 0xC0 ? 2 : (lead & 0xF0) == 0xE0 ? 3 : (lead & 0xF8) == 0xF0 ? 4 : 0;
  if (length == 0 || *pos + length > text.size()) return false;
  uint32_t value = length == 1 ? lead : lead & (0x7F >> length);
  for (int i = 1; i < length; ++i) {
    unsigned char next = static_cast<unsigned char>(text[*pos + i]);
    if ((next & 0xC0) != 0x80) return false;
    value = value << 6 | (next & 0x3F);
  }
  static const uint32_t kSmallest[5] = {0, 0, 0x80, 0x800, 0x10000};
  if (value < kSmallest[length] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return false;
  *pos += length;
  *codePoint = value;
  return true;
}

bool EncodeCp1252(uint32_t codePoint, char* byte) {
  if (codePoint < 0x80 || (codePoint >= 0xA0 && codePoint <= 0xFF)) {
    *byte = static_cast<char>(codePoint);
    return true;
  }
  for (int i = 0; i < 32; ++i) {
    if (kHighControls[i] != 0 && kHighControls[i] == codePoint) {
      *byte = static_cast<char>(0x80 + i);
      return true;
    }
  }
  return false;
}

}  // namespace

bool Utf8ToCp1252(const std::string& utf8, std::string* cp1252) {
  std::string out;
  out.reserve(utf8.size());
  for (size_t pos = 0; pos < utf8.size();) {
    uint32_t codePoint = 0;
    char byte = 0;
    if (!DecodeUtf8(utf8, &pos, &codePoint) || !EncodeCp1252(codePoint, &byte)) return false;
    out += byte;
  }
  *cp1252 = out;
  return true;
}

}  // namespace standin
