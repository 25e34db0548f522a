/*
 * Converts between Windows-1252, UTF-8 and the system's wide characters, by way of single code
 * points. DecodeOne is the one strict UTF-8 reader that the functions for UTF-8 input share, and
 * AppendUtf8 the one writer. Malformed input is refused when a text is checked or turned into
 * Windows-1252, but becomes U+FFFD in the wide conversions.
 */
#include "kvn/text.h"

#include <cstdint>
#include <cstring>

#include "selection/code_page.h"

namespace {

uint32_t CodePointOf(unsigned char byte) { return CodePointOfWindows1252(byte); }

// A Key may hold the five bytes that Windows-1252 leaves undefined, as the
// dialog program takes them: each stands for its control character.
bool ByteOf(uint32_t codePoint, unsigned char* byte) {
  if (codePoint == 0x81 || codePoint == 0x8D || codePoint == 0x8F || codePoint == 0x90 || codePoint == 0x9D) {
    *byte = static_cast<unsigned char>(codePoint);
    return true;
  }
  return Windows1252ByteOf(codePoint, byte);
}

// The ranges give one to four bytes. U+00E4 takes two: 0xC0 | 3 and 0x80 | 0x24, that is C3 A4.
void AppendUtf8(std::string* out, uint32_t codePoint) {
  if (codePoint < 0x80) {
    out->push_back(static_cast<char>(codePoint));
  } else if (codePoint < 0x800) {
    out->push_back(static_cast<char>(0xC0 | (codePoint >> 6)));
    out->push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
  } else if (codePoint < 0x10000) {
    out->push_back(static_cast<char>(0xE0 | (codePoint >> 12)));
    out->push_back(static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
  } else {
    out->push_back(static_cast<char>(0xF0 | (codePoint >> 18)));
    out->push_back(static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
  }
}

// Decodes one character at `at`; false for a malformed sequence (overlong
// forms, surrogates and code points past U+10FFFF included).
bool DecodeOne(const unsigned char* bytes, size_t length, size_t* at, uint32_t* codePoint) {
  // `at` must be below `length`. On failure neither `at` nor `codePoint` is changed, so the caller
  // has to step on by itself.
  const unsigned char lead = bytes[*at];
  size_t extra;
  uint32_t value;
  uint32_t least;
  if (lead < 0x80) {
    *codePoint = lead;
    *at += 1;
    return true;
  } else if ((lead & 0xE0) == 0xC0) {
    // `least` is the smallest value that needs this many bytes. C0 AF decodes to 0x2F, which is
    // below 0x80, and is refused further down as overlong.
    extra = 1, value = lead & 0x1F, least = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    extra = 2, value = lead & 0x0F, least = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    extra = 3, value = lead & 0x07, least = 0x10000;
  } else {
    // A continuation byte without a lead, or a byte from F8 up.
    return false;
  }
  // *at + extra is the index of the sequence's last byte. Without this test a text cut off in
  // mid-character would be read past its end.
  if (*at + extra >= length) return false;
  for (size_t i = 1; i <= extra; ++i) {
    const unsigned char next = bytes[*at + i];
    if ((next & 0xC0) != 0x80) return false;
    value = (value << 6) | (next & 0x3F);
  }
  if (value < least || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return false;
  *codePoint = value;
  *at += 1 + extra;
  return true;
}

}  // namespace

std::string Utf8FromWindows1252(const char* text) {
  std::string out;
  for (const char* p = text; *p != '\0'; ++p) AppendUtf8(&out, CodePointOf(static_cast<unsigned char>(*p)));
  return out;
}

// An empty text counts as UTF-8. Whether Windows-1252 has the characters is not asked here.
bool IsUtf8(const char* bytes, size_t length) {
  const unsigned char* data = reinterpret_cast<const unsigned char*>(bytes);
  size_t at = 0;
  uint32_t codePoint;
  while (at < length) {
    if (!DecodeOne(data, length, &at, &codePoint)) return false;
  }
  return true;
}

// Works in place and sets `length` to the new, never greater, length. No terminating zero is
// written, and the bytes past the new length keep their old content.
bool Windows1252FromUtf8(char* bytes, size_t* length) {
  const unsigned char* data = reinterpret_cast<const unsigned char*>(bytes);
  // First only check, so that a refused text is left as it was.
  size_t at = 0;
  size_t count = 0;
  uint32_t codePoint;
  unsigned char byte;
  while (at < *length) {
    if (!DecodeOne(data, *length, &at, &codePoint) || !ByteOf(codePoint, &byte)) return false;
    ++count;
  }
  at = 0;
  // Overwriting the input works because each character takes at least one byte of it and gives
  // exactly one. C3 A4 E2 82 AC becomes E4 80: the second byte is written when all five have been
  // read. The results need no test, as the first pass accepted the same bytes.
  for (size_t i = 0; i < count; ++i) {
    DecodeOne(data, *length, &at, &codePoint);
    ByteOf(codePoint, &byte);
    bytes[i] = static_cast<char>(byte);
  }
  *length = count;
  return true;
}

std::wstring WideFromUtf8(const char* text) {
  const unsigned char* data = reinterpret_cast<const unsigned char*>(text);
  const size_t length = std::strlen(text);
  std::wstring wide;
  size_t at = 0;
  while (at < length) {
    uint32_t codePoint;
    if (!DecodeOne(data, length, &at, &codePoint)) {
      codePoint = 0xFFFD;
      // Steps over one byte only, so the bytes after it get a chance of their own. A text ending
      // in the cut-off sequence E2 82 yields two U+FFFD.
      ++at;
    }
    // Where wchar_t has 16 bits, a code point past U+FFFF becomes a surrogate pair: U+1F600 less
    // 0x10000 is 0xF600, which gives D83D and DE00.
    if (sizeof(wchar_t) == 2 && codePoint >= 0x10000) {
      codePoint -= 0x10000;
      wide.push_back(static_cast<wchar_t>(0xD800 + (codePoint >> 10)));
      wide.push_back(static_cast<wchar_t>(0xDC00 + (codePoint & 0x3FF)));
    } else {
      wide.push_back(static_cast<wchar_t>(codePoint));
    }
  }
  return wide;
}

std::string Utf8FromWide(const wchar_t* text) {
  std::string out;
  for (const wchar_t* p = text; *p != 0; ++p) {
    uint32_t codePoint = static_cast<uint32_t>(*p);
    // Looking at p[1] stays within the text: at the last character it is the terminating zero,
    // which is no low surrogate.
    if (sizeof(wchar_t) == 2 && codePoint >= 0xD800 && codePoint < 0xDC00 && p[1] >= 0xDC00 && p[1] < 0xE000) {
      codePoint = 0x10000 + ((codePoint - 0xD800) << 10) + (static_cast<uint32_t>(p[1]) - 0xDC00);
      ++p;
    } else if ((codePoint >= 0xD800 && codePoint < 0xE000) || codePoint > 0x10FFFF) {
      // Half a pair, or a value that is no code point, has no valid UTF-8 form and is replaced.
      codePoint = 0xFFFD;
    }
    AppendUtf8(&out, codePoint);
  }
  return out;
}
