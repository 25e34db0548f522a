// Names in the system's ANSI code page, Windows-1252, and their wide form.
//
// The archive stores names in Windows-1252, and the program opens and
// creates files through the ANSI functions, where each defined byte stands
// for exactly one character. Names that come from the system (a folder's
// entries, a dialog's choice, a command line) are taken in their wide form
// and converted here exactly: a character that Windows-1252 lacks is never
// replaced by a look-alike (as the system's own conversion would make "c" of
// "č"), the name is refused instead. The five bytes that Windows-1252 leaves
// undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D) are no characters of a name.
//
// Wide text is what the platform's wchar_t holds: UTF-16 on Windows, where a
// character beyond U+FFFF is a pair of surrogates, or whole code points
// where wchar_t has 32 bits. Neither kind of character is in Windows-1252.
#pragma once

#include <cstddef>
#include <cstdint>

enum class NameFit { Fits, NotInCodePage, TooLong };

// The character of `byte` in Windows-1252; an undefined byte stands for the
// control character of its own value, as the system converts it.
uint32_t CodePointOfWindows1252(unsigned char byte);

// The byte of `codePoint` in Windows-1252; false for a character that the
// code page lacks or leaves undefined.
bool Windows1252ByteOf(uint32_t codePoint, unsigned char* byte);

// `wide` (zero-terminated) as Windows-1252 into `out` (`size` bytes,
// zero-terminated). NotInCodePage when a character has no byte, TooLong when
// the text and its zero do not fit; `out` then holds nothing usable.
NameFit Windows1252FromWide(const wchar_t* wide, char* out, size_t size);

// `text` (Windows-1252, zero-terminated) in its wide form into `out` (`size`
// units, zero-terminated); every byte converts. False when it does not fit.
bool WideFromWindows1252(const char* text, wchar_t* out, size_t size);
