#include "ui/chosen_files.h"

#include <cstring>

#include "selection/file_list.h"

namespace {

// The length of the text at `offset`, at most up to the buffer's end.
size_t TextLength(const ChosenFiles& walk, size_t offset) {
  if (offset >= walk.size) return 0;
  const void* zero = std::memchr(walk.buffer + offset, '\0', walk.size - offset);
  return zero ? static_cast<const char*>(zero) - (walk.buffer + offset) : walk.size - offset;
}

}  // namespace

void StartChosenFiles(ChosenFiles* walk, const char* buffer, size_t size) {
  walk->buffer = buffer;
  walk->size = size;
  walk->folderEnd = TextLength(*walk, 0);
  if (walk->folderEnd == 0) {
    walk->single = false;
    walk->next = size;
    return;
  }
  const size_t afterFirst = walk->folderEnd + 1;
  walk->single = TextLength(*walk, afterFirst) == 0;
  walk->next = walk->single ? 0 : afterFirst;
}

ChosenPath NextChosenFile(ChosenFiles* walk, char* path) {
  if (walk->next >= walk->size) return ChosenPath::End;
  if (walk->single) {
    walk->next = walk->size;
    if (walk->folderEnd >= static_cast<size_t>(kPathFieldSize)) return ChosenPath::TooLong;
    std::memcpy(path, walk->buffer, walk->folderEnd);
    path[walk->folderEnd] = '\0';
    return ChosenPath::Fits;
  }
  const size_t name = walk->next;
  const size_t nameLength = TextLength(*walk, name);
  if (nameLength == 0) {
    walk->next = walk->size;
    return ChosenPath::End;
  }
  walk->next = name + nameLength + 1;
  const size_t length = walk->folderEnd + 1 + nameLength;
  if (length >= static_cast<size_t>(kPathFieldSize)) return ChosenPath::TooLong;
  std::memcpy(path, walk->buffer, walk->folderEnd);
  path[walk->folderEnd] = '\\';
  std::memcpy(path + walk->folderEnd + 1, walk->buffer + name, nameLength);
  path[length] = '\0';
  return ChosenPath::Fits;
}
