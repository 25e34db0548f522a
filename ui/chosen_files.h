// The files chosen in the multi-select open dialog, one full path at a time.
//
// The dialog's buffer holds zero-terminated texts closed by an empty one:
// "path\0\0" when one file was chosen (the full path as the dialog gives it),
// otherwise "folder\0name\0name\0...\0\0". Each name is joined to the folder
// with a backslash, whether or not the folder already ends in one: a drive's
// root folder ("C:\") thus gives "C:\\name", as the dialog gives the root.
// A joined path of more than 259 characters does not fit a path field: it is
// reported as too long, never cut. The buffer is the wide dialog's; a path
// becomes Windows-1252 only when the code page holds it exactly, and is
// reported otherwise.
//
// A result whose closing empty text is not inside the buffer did not fit:
// Wine's dialog answers so (chosen, the buffer filled to its last character)
// where Windows fails with FNERR_BUFFERTOOSMALL. Nothing of it is read
// beyond the buffer, and none of it is taken: its last name may be cut.
#pragma once

#include <cstddef>

struct ChosenFiles {
  const wchar_t* buffer;
  size_t size;       // characters of `buffer` that may be read
  size_t folderEnd;  // offset of the zero behind the first text
  size_t next;       // offset of the next name (0: the single path); `size` at the end
  bool single;       // the first text is the one chosen file's full path
};

enum class ChosenPath { Fits, TooLong, NotInCodePage, End };

// Starts a walk over the dialog's result in `buffer` (`size` characters).
// False, with a walk that gives nothing, when the result did not fit.
bool StartChosenFiles(ChosenFiles* walk, const wchar_t* buffer, size_t size);

// The next chosen file: its full path into `path` (kPathFieldSize bytes,
// Windows-1252) when it fits (Fits), nothing usable written when it is too
// long (TooLong) or has a character that the code page lacks
// (NotInCodePage), or End after the last.
ChosenPath NextChosenFile(ChosenFiles* walk, char* path);
