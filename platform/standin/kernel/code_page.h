// Stand-in: the ANSI code page, Windows-1252, between the program and the
// host's UTF-8 names, as Wine has it.
//
// The ANSI calls take and give Windows-1252; the host's file system holds
// UTF-8. A name goes to the host as the UTF-8 of its characters (every byte
// converts; the five undefined ones as the control characters of their
// values, as Windows converts them). A host name comes back to an ANSI call
// with '?' for each character that the code page lacks, and to a wide call
// with its real characters. A host name that is not well-formed UTF-8 keeps
// each stray byte as the lone surrogate U+DC80 + (byte - 0x80), which no
// code page holds and which turns back into the same byte on its way out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace standin {

// The character of a Windows-1252 byte (undefined bytes: their own value).
uint32_t CharacterOfAnsi(unsigned char byte);
// The byte of `character`, undefined bytes included; false when the code
// page lacks it.
bool AnsiOfCharacter(uint32_t character, unsigned char* byte);

// Wide text as this platform's wchar_t holds it: one code point each.
std::wstring WideFromAnsi(const std::string& ansi);
// '?' for each character without a byte; `exact` (when given) says whether
// there was none.
std::string AnsiFromWide(const std::wstring& wide, bool* exact = nullptr);

std::wstring WideFromHost(const std::string& utf8);
// The same, behind what `wide` holds already (`size` bytes of `utf8`).
void AppendWideFromHost(const char* utf8, size_t size, std::wstring* wide);
std::string HostFromWide(const std::wstring& wide);

inline std::string HostFromAnsi(const std::string& ansi) { return HostFromWide(WideFromAnsi(ansi)); }
inline std::string AnsiFromHost(const std::string& utf8) { return AnsiFromWide(WideFromHost(utf8)); }

}  // namespace standin
