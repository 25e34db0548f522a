/*
 * Converts between a FileList and lines of text; both directions carry on after a failure and
 * report it at the end.
 */
#include "selection/list_files.h"

#include <cstring>

bool WriteListFile(FILE* stream, FileList& list) {
  bool written = true;
  bool first = true;
  list.Rewind();
  while (const FileListEntry* entry = list.Next()) {
    // The separator goes before each path but the first, which leaves the last line without an
    // end.
    if (!first && std::fputs("\n", stream) == EOF) written = false;
    if (std::fputs(entry->path, stream) == EOF) written = false;
    first = false;
  }
  return written;
}

int ReadListFile(FILE* stream, FileList* list) {
  int leftOut = 0;
  char line[kPathFieldSize];
  bool pieceWithoutEnd = false;  // the last read filled the buffer: the line goes on
  while (std::fgets(line, sizeof(line), stream) != nullptr) {
    size_t length = std::strlen(line);
    const bool hadEnd = length > 0 && line[length - 1] == '\n';
    if (hadEnd) line[--length] = '\0';
    const bool onlyTheEnd = hadEnd && length == 0;
    if (!(onlyTheEnd && pieceWithoutEnd) && list->Append(line) == nullptr) ++leftOut;
    // A line of 300 characters gives entries of 259 and 41.
    pieceWithoutEnd = !hadEnd && length == sizeof(line) - 1;
  }
  return leftOut;
}
