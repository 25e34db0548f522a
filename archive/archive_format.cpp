#include "archive/archive_format.h"

#include <cstring>

void FillArchiveHeader(ArchiveHeader* header, int32_t fileCount, const Keystream& key) {
  std::memset(header, 0, sizeof(*header));
  std::memcpy(header->magic, kArchiveTypeTag, sizeof(header->magic));
  TransformBlock(key, 0, header->magic, sizeof(header->magic));
  header->fileCount = fileCount;
  header->firstEntryOffset = kFirstEntryOffset;
}

bool FillEntryHeader(EntryHeader* entry, const char* storedName, int32_t size, const Keystream& key) {
  size_t length = std::strlen(storedName);
  if (length == 0 || length > kMaxStoredNameLength) return false;
  std::memset(entry, 0, sizeof(*entry));
  std::memcpy(entry->name, storedName, length);
  TransformBlock(key, 0, entry->name, length);
  entry->size = size;
  // A 0x00 inside the transformed name would end it early for every reader.
  return std::memchr(entry->name, 0, length) == nullptr;
}

size_t KeyCutPosition(const char* storedName, const Keystream& key) {
  // The transform is b XOR pattern[i]: 0x00 exactly where b is pattern[i].
  for (size_t i = 0; storedName[i] != '\0'; ++i) {
    if (static_cast<unsigned char>(storedName[i]) == key.pattern[i % key.keyLength]) return i;
  }
  return kNameNotCut;
}

bool WriteArchiveHeader(FILE* archive, const ArchiveHeader& header) {
  return std::fwrite(&header, sizeof(header), 1, archive) == 1;
}

bool WriteEntryHeader(FILE* archive, const EntryHeader& entry) {
  return std::fwrite(&entry, sizeof(entry), 1, archive) == 1;
}

bool WriteTransformedData(FILE* archive, const Keystream& key, uint32_t firstIndex, unsigned char* data, size_t count) {
  if (count == 0) return true;
  TransformBlock(key, firstIndex, data, count);
  return std::fwrite(data, 1, count, archive) == count;
}

bool ReadArchiveHeader(FILE* archive, ArchiveHeader* header) {
  std::memset(header, 0, sizeof(*header));
  return std::fread(header, 1, sizeof(*header), archive) == sizeof(*header);
}

bool MagicMatches(const ArchiveHeader& header, const Keystream& key) {
  unsigned char magic[4];
  // Works on a copy, because TransformBlock writes in place and the caller's header is const.
  std::memcpy(magic, header.magic, sizeof(magic));
  TransformBlock(key, 0, magic, sizeof(magic));
  return std::memcmp(magic, kArchiveTypeTag, sizeof(magic)) == 0;
}

bool SeekFirstEntry(FILE* archive, const ArchiveHeader& header) {
  return std::fseek(archive, header.firstEntryOffset, SEEK_SET) == 0;
}

size_t ReadEntryHeader(FILE* archive, EntryHeader* entry) {
  std::memset(entry, 0, sizeof(*entry));
  // An item size of 1 makes fread count bytes; a single 264-byte item would report a header cut
  // short as 0.
  return std::fread(entry, 1, sizeof(*entry), archive);
}

bool DecodeStoredName(const EntryHeader& entry, const Keystream& key, char* name) {
  // The search is bounded by the field, so `length` is at most 259 and the terminator still fits
  // into `name`.
  const void* end = std::memchr(entry.name, 0, sizeof(entry.name));
  if (end == nullptr) return false;
  size_t length = static_cast<const unsigned char*>(end) - entry.name;
  std::memcpy(name, entry.name, length);
  name[length] = '\0';
  TransformBlock(key, 0, reinterpret_cast<unsigned char*>(name), length);
  return true;
}
