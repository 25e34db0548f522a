/*
 * Keeps a chain of entries together with its two ends and one read position. Append moves the end,
 * Remove repairs whichever of the three pointers stands on the entry, and Clear resets them all.
 * Rewind and Next share the list's single cursor, so two walks cannot be nested; Count leaves the
 * cursor alone.
 */
#include "selection/file_list.h"

#include <cstring>
#include <new>

namespace {

// The length of a text that fits a path field, or -1.
int FittingLength(const char* text) {
  const size_t length = std::strlen(text);
  return length < static_cast<size_t>(kPathFieldSize) ? static_cast<int>(length) : -1;
}

void FreeEntry(FileListEntry* entry) {
  // The record was built by placement new in raw memory, so ending it and releasing the block are
  // two steps.
  entry->~FileListEntry();
  ::operator delete(entry);
}

}  // namespace

FileList::~FileList() { Clear(); }

FileListEntry* FileList::Append(const char* path, const char* storedName) {
  if (storedName == nullptr) storedName = "";
  const int pathLength = FittingLength(path);
  const int nameLength = FittingLength(storedName);
  if (pathLength < 0 || nameLength < 0) return nullptr;

  // For "a.txt" without a stored name this is the record, 6 bytes of path and 1 byte of empty
  // name.
  void* block = ::operator new(sizeof(FileListEntry) + pathLength + 1 + nameLength + 1, std::nothrow);
  if (block == nullptr) return nullptr;
  char* texts = static_cast<char*>(block) + sizeof(FileListEntry);
  std::memcpy(texts, path, pathLength + 1);
  std::memcpy(texts + pathLength + 1, storedName, nameLength + 1);
  FileListEntry* entry = new (block) FileListEntry{texts, texts + pathLength + 1, nullptr};

  if (last == nullptr) {
    head = entry;
  } else {
    last->next = entry;
  }
  last = entry;
  return entry;
}

void FileList::Remove(FileListEntry* entry) {
  if (entry == nullptr) return;
  FileListEntry* before = nullptr;
  if (entry != head) {
    before = head;
    while (before != nullptr && before->next != entry) before = before->next;
    if (before == nullptr) return;  // not an entry of this list
    before->next = entry->next;
  } else {
    head = entry->next;
  }
  // For the only entry, `before` is null, so both ends become null together.
  if (last == entry) last = before;
  if (cursor == entry) cursor = entry->next;
  FreeEntry(entry);
}

void FileList::Rewind() { cursor = head; }

FileListEntry* FileList::Next() {
  FileListEntry* entry = cursor;
  if (entry != nullptr) cursor = entry->next;
  return entry;
}

int FileList::Count() const {
  int count = 0;
  for (const FileListEntry* entry = head; entry != nullptr; entry = entry->next) ++count;
  return count;
}

void FileList::Clear() {
  FileListEntry* entry = head;
  while (entry != nullptr) {
    // The link must be read before its entry is freed.
    FileListEntry* next = entry->next;
    FreeEntry(entry);
    entry = next;
  }
  head = nullptr;
  last = nullptr;
  cursor = nullptr;
}
