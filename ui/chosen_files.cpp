/*
 * Walks the open dialog's result in two stages. The start call checks that the closing empty text
 * lies within the buffer and tells a lone path from a folder with names. Each later call then
 * builds one path in a local wide buffer and converts it. The walk keeps only a pointer, so the
 * buffer must stay alive and unchanged until the end is reported.
 */
#include "ui/chosen_files.h"

#include <cwchar>

#include "selection/code_page.h"
#include "selection/file_list.h"

namespace {

// The length of the text at `offset`, at most up to the buffer's end.
size_t TextLength(const ChosenFiles& walk, size_t offset) {
  if (offset >= walk.size) return 0;
  const wchar_t* zero = std::wmemchr(walk.buffer + offset, L'\0', walk.size - offset);
  return zero ? static_cast<size_t>(zero - (walk.buffer + offset)) : walk.size - offset;
}

ChosenPath Converted(const wchar_t* wide, char* path) {
  switch (Windows1252FromWide(wide, path, kPathFieldSize)) {
    case NameFit::Fits: return ChosenPath::Fits;
    case NameFit::NotInCodePage: return ChosenPath::NotInCodePage;
    case NameFit::TooLong: break;
  }
  return ChosenPath::TooLong;
}

// Whether the empty text that closes the result lies inside the buffer.
bool Closed(const ChosenFiles& walk) {
  // An unterminated last text runs to the buffer's end, so the offset passes `size` and the loop
  // ends without a match.
  for (size_t offset = 0; offset < walk.size;) {
    const size_t length = TextLength(walk, offset);
    if (length == 0) return true;
    offset += length + 1;
  }
  return false;
}

}  // namespace

bool StartChosenFiles(ChosenFiles* walk, const wchar_t* buffer, size_t size) {
  walk->buffer = buffer;
  walk->size = size;
  if (!Closed(*walk)) {
    walk->folderEnd = 0;
    walk->single = false;
    walk->next = size;
    return false;
  }
  walk->folderEnd = TextLength(*walk, 0);
  if (walk->folderEnd == 0) {
    walk->single = false;
    walk->next = size;
    return true;
  }
  const size_t afterFirst = walk->folderEnd + 1;
  walk->single = TextLength(*walk, afterFirst) == 0;
  // For "C:\a", "x.txt" and the closing empty text, `folderEnd` is 4 and the first name starts at
  // 5.
  walk->next = walk->single ? 0 : afterFirst;
  return true;
}

ChosenPath NextChosenFile(ChosenFiles* walk, char* path) {
  if (walk->next >= walk->size) return ChosenPath::End;
  wchar_t joined[kPathFieldSize];
  if (walk->single) {
    walk->next = walk->size;
    if (walk->folderEnd >= static_cast<size_t>(kPathFieldSize)) return ChosenPath::TooLong;
    std::wmemcpy(joined, walk->buffer, walk->folderEnd);
    joined[walk->folderEnd] = L'\0';
    return Converted(joined, path);
  }
  const size_t name = walk->next;
  const size_t nameLength = TextLength(*walk, name);
  if (nameLength == 0) {
    walk->next = walk->size;
    return ChosenPath::End;
  }
  // Advancing before the length check lets the walk go on after a name that is refused.
  walk->next = name + nameLength + 1;
  const size_t length = walk->folderEnd + 1 + nameLength;
  // Equality is refused too, because the closing zero needs a place in `joined`.
  if (length >= static_cast<size_t>(kPathFieldSize)) return ChosenPath::TooLong;
  std::wmemcpy(joined, walk->buffer, walk->folderEnd);
  joined[walk->folderEnd] = L'\\';
  std::wmemcpy(joined + walk->folderEnd + 1, walk->buffer + name, nameLength);
  joined[length] = L'\0';
  return Converted(joined, path);
}
