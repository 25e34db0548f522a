// List files: the user's selection kept on disk as plain text, one path per
// line, in list order, as the bytes stand in the entries (Windows-1252). No
// header, no count, no stored names. Paths are separated by CR LF (a text
// stream's "\n"); the last path has no line end after it. An empty selection
// is never saved, so a list file that we write has at least one line.
//
// On reading, a line ends at LF or CR LF and a final line end may be there or
// not. A line is read in pieces of at most 259 characters: each piece is one
// entry, and an empty line is an entry with an empty path. The line end that
// follows a piece of exactly 259 characters belongs to that piece (so a path
// of 259 characters comes back as one entry, not followed by an empty one).
//
// The reader and the writer work on an open stream and a FileList and know
// no dialog: the file list editor (ui/list_file_dialogs.h) asks for the file,
// opens it in text mode ("wt", "rt") and reports to the user.
#pragma once

#include <cstdio>

#include "selection/file_list.h"

// Writes the paths of `list` (from its start) to `stream`. False when a
// write failed.
bool WriteListFile(FILE* stream, FileList& list);

// Appends the entries that the lines of `stream` give to `list` (paths only,
// no stored name), to the end of the stream. An entry that the list refuses
// (no memory left) is left out and the reading goes on; returns how many
// were left out.
int ReadListFile(FILE* stream, FileList* list);
