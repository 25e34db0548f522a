/*
 * Converts between Windows-1252 bytes, wide text and the host's UTF-8, with the code point as the
 * common middle form. One pair of functions maps a single byte to its character and back by table,
 * another decodes and encodes one UTF-8 sequence, and the string functions loop over these. Bytes
 * that are not well-formed UTF-8 travel as lone surrogates, so a host name survives the way to
 * wide text and back unchanged. Nothing here keeps state between calls.
 */
#include "standin/kernel/code_page.h"

namespace standin {

namespace {

// The characters of the bytes 0x80 to 0x9F; the rest of the upper half is
// Latin-1. The undefined bytes stand for themselves.
const uint16_t kUpperControls[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 80-87
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  // 88-8F
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90-97
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,  // 98-9F
};

const uint32_t kStrayByteBase = 0xDC00;  // U+DC80..U+DCFF: the bytes 0x80..0xFF

// The stray range has to be tested first: U+DCE4 must give back the single byte 0xE4, while the
// three-byte branch would write ED B3 A4.
void AppendUtf8(std::string* out, uint32_t c) {
  if (c >= kStrayByteBase + 0x80 && c <= kStrayByteBase + 0xFF) {
    out->push_back(static_cast<char>(c - kStrayByteBase));
  } else if (c < 0x80) {
    out->push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out->push_back(static_cast<char>(0xC0 | (c >> 6)));
    out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out->push_back(static_cast<char>(0xE0 | (c >> 12)));
    out->push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out->push_back(static_cast<char>(0xF0 | (c >> 18)));
    out->push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

// The character at `*at`, moving past it; a byte that starts no well-formed
// sequence is one stray byte.
uint32_t DecodeOne(const char* text, size_t size, size_t* at) {
  const unsigned char lead = static_cast<unsigned char>(text[*at]);
  if (lead < 0x80) {
    *at += 1;
    return lead;
  }
  size_t extra = 0;
  uint32_t value = 0, least = 0;
  // 0xC0 and 0xC1 could only start overlong forms and 0xF5 upwards would exceed U+10FFFF; these
  // and lone continuation bytes leave `extra` at 0 and end up as stray bytes.
  if (lead >= 0xC2 && lead < 0xE0) {
    extra = 1, value = lead & 0x1F, least = 0x80;
  } else if (lead >= 0xE0 && lead < 0xF0) {
    extra = 2, value = lead & 0x0F, least = 0x800;
  } else if (lead >= 0xF0 && lead < 0xF5) {
    extra = 3, value = lead & 0x07, least = 0x10000;
  }
  // Keeps the loop inside the text: an 0xE4 as the last byte wants two more and is taken as stray.
  bool wellFormed = extra > 0 && *at + extra < size;
  for (size_t i = 1; wellFormed && i <= extra; ++i) {
    const unsigned char next = static_cast<unsigned char>(text[*at + i]);
    wellFormed = (next & 0xC0) == 0x80;
    value = (value << 6) | (next & 0x3F);
  }
  // `least` refuses overlong forms (E0 80 80 gives 0, below 0x800). Encoded surrogates are refused
  // too, so U+DC80 to U+DCFF can only mean stray bytes. Just one byte is consumed, and the next
  // call tries the one after it afresh.
  if (!wellFormed || value < least || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
    *at += 1;
    return kStrayByteBase + lead;
  }
  *at += 1 + extra;
  return value;
}

}  // namespace

uint32_t CharacterOfAnsi(unsigned char byte) {
  return (byte >= 0x80 && byte < 0xA0) ? kUpperControls[byte - 0x80] : byte;
}

bool AnsiOfCharacter(uint32_t character, unsigned char* byte) {
  if (character < 0x80 || (character >= 0xA0 && character <= 0xFF)) {
    *byte = static_cast<unsigned char>(character);
    return true;
  }
  // U+0081 is found and gives 0x81, but U+0080 is not, because byte 0x80 stands for U+20AC. `byte`
  // stays unset on failure.
  for (int i = 0; i < 32; ++i) {
    if (kUpperControls[i] == character) {
      *byte = static_cast<unsigned char>(0x80 + i);
      return true;
    }
  }
  return false;
}

std::wstring WideFromAnsi(const std::string& ansi) {
  std::wstring wide;
  wide.reserve(ansi.size());
  for (char c : ansi) wide.push_back(static_cast<wchar_t>(CharacterOfAnsi(static_cast<unsigned char>(c))));
  return wide;
}

std::string AnsiFromWide(const std::wstring& wide, bool* exact) {
  std::string ansi;
  ansi.reserve(wide.size());
  bool all = true;
  // One byte per wide character, so a stray byte's surrogate also becomes '?'. A genuine '?' in
  // the text leaves `all` true.
  for (wchar_t c : wide) {
    unsigned char byte;
    if (AnsiOfCharacter(static_cast<uint32_t>(c), &byte)) {
      ansi.push_back(static_cast<char>(byte));
    } else {
      ansi.push_back('?');
      all = false;
    }
  }
  if (exact != nullptr) *exact = all;
  return ansi;
}

std::wstring WideFromHost(const std::string& utf8) {
  std::wstring wide;
  // The byte count is an upper bound, as each character takes at least one byte.
  wide.reserve(utf8.size());
  AppendWideFromHost(utf8.data(), utf8.size(), &wide);
  return wide;
}

void AppendWideFromHost(const char* utf8, size_t size, std::wstring* wide) {
  size_t at = 0;
  while (at < size) wide->push_back(static_cast<wchar_t>(DecodeOne(utf8, size, &at)));
}

std::string HostFromWide(const std::wstring& wide) {
  std::string utf8;
  // Only a lower bound: characters beyond ASCII take two to four bytes, and the string grows for
  // them.
  utf8.reserve(wide.size());
  for (wchar_t c : wide) AppendUtf8(&utf8, static_cast<uint32_t>(c));
  return utf8;
}

}  // namespace standin
