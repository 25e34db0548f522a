// The file list: an ordered, singly linked list of entries with a read
// cursor. It holds the user's selection (paths only; a folder's path ends in
// a backslash) and the encryption job's expanded list (each file with the
// name under which it is stored).
//
// Entries never move in memory: the reference that Append returns stays
// valid until that entry is removed or the list is cleared or destroyed, so
// the file list editor can keep it as the data of its list box item.
//
// Each entry is one heap block: the record, then its two texts, each as long
// as it is (a list of a million files costs what their names cost, not two
// path fields apiece). The list keeps a link to its last entry, so that
// Append takes the same time however long the list is.
//
// No lock: the user's selection is changed only on the user-interface thread
// while no encryption worker may read it; an expanded list belongs to one
// worker alone.
#pragma once

constexpr int kPathFieldSize = 260;  // 259 characters and the terminating zero

struct FileListEntry {
  const char* path;        // at most 259 characters
  const char* storedName;  // at most 259 characters; empty when appended without one
  FileListEntry* next;
};

class FileList {
 public:
  FileList() = default;
  ~FileList();
  FileList(const FileList&) = delete;
  FileList& operator=(const FileList&) = delete;

  // Appends copies of the texts behind the last entry and returns the new
  // entry. A text of more than 259 characters is refused, never cut: then
  // nothing is appended and the result is null (also when no memory is left).
  FileListEntry* Append(const char* path, const char* storedName = nullptr);

  // Unlinks and frees exactly this entry (by identity). An entry that is not
  // in this list is left alone. A cursor on the removed entry moves on to its
  // successor.
  void Remove(FileListEntry* entry);

  // A walk: Rewind, then Next until it returns null (and keeps returning null
  // until the next Rewind).
  void Rewind();
  FileListEntry* Next();

  int Count() const;

  // Frees every entry; the cursor is then at the end.
  void Clear();

 private:
  FileListEntry* head = nullptr;
  FileListEntry* cursor = nullptr;
  FileListEntry* last = nullptr;  // null exactly when head is
};
