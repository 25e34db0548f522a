#include "selection/file_list.h"

#include <cstring>
#include <new>

namespace {

bool CopyText(char* field, const char* text) {
  size_t length = std::strlen(text);
  if (length >= static_cast<size_t>(kPathFieldSize)) return false;
  std::memcpy(field, text, length + 1);
  return true;
}

}  // namespace

FileList::~FileList() { Clear(); }

FileListEntry* FileList::Append(const char* path, const char* storedName) {
  FileListEntry* entry = new (std::nothrow) FileListEntry;
  if (entry == nullptr) return nullptr;
  if (!CopyText(entry->path, path) || !CopyText(entry->storedName, storedName ? storedName : "")) {
    delete entry;
    return nullptr;
  }
  entry->next = nullptr;
  if (head == nullptr) {
    head = entry;
  } else {
    FileListEntry* last = head;
    while (last->next != nullptr) last = last->next;
    last->next = entry;
  }
  return entry;
}

void FileList::Remove(FileListEntry* entry) {
  if (entry == nullptr) return;
  if (entry == head) {
    head = entry->next;
  } else {
    FileListEntry* before = head;
    while (before != nullptr && before->next != entry) before = before->next;
    if (before == nullptr) return;
    before->next = entry->next;
  }
  if (cursor == entry) cursor = entry->next;
  delete entry;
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
    FileListEntry* next = entry->next;
    delete entry;
    entry = next;
  }
  head = nullptr;
  cursor = nullptr;
}
