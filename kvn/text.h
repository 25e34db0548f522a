// Texts at kvn's edge. The program's own texts are Windows-1252 bytes (as
// the dialog program's are); a terminal on Linux speaks UTF-8. A Key is
// taken in Windows-1252, as the dialog program gets it on a German Windows,
// so that an archive made by one opens with the same Key typed into the other.
#pragma once

#include <cstddef>
#include <string>

// Every byte of `text` (Windows-1252) as UTF-8. The five bytes that
// Windows-1252 leaves undefined stand for the control characters U+0081 etc.
std::string Utf8FromWindows1252(const char* text);

// Whether `bytes` (`length` of them) are well-formed UTF-8 (ASCII included).
bool IsUtf8(const char* bytes, size_t length);

// Converts well-formed UTF-8 into Windows-1252 in place; false (and `bytes`
// unchanged) when a character has no Windows-1252 byte. `length` is updated.
bool Windows1252FromUtf8(char* bytes, size_t* length);

// Wide text (as this platform's wchar_t holds it) from UTF-8 and back; a
// byte that starts no well-formed sequence becomes U+FFFD, as does a
// character that wchar_t cannot hold (a lone surrogate on the way out).
std::wstring WideFromUtf8(const char* text);
std::string Utf8FromWide(const wchar_t* text);
