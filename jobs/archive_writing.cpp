/*
 * Carries a source file from its path into an open archive: a stored name is cut from the path,
 * the file is opened and measured, and its bytes are transformed and written block by block.
 * OpenSourceFile compares file identities to keep the archive from being stored in itself, and the
 * size it reports is the exact byte count that StoreFileData then writes. A failed write shows in
 * StoreFileData's result or, at the latest, in CloseArchive's.
 */
#include "jobs/archive_writing.h"

#include <cstring>

// "C:\docs\a.txt" and "C:a.txt" both give "a.txt"; a path that ends in a separator gives an empty
// name and still returns true.
bool SingleFileStoredName(const char* path, char* name) {
  const char* component = path;
  for (const char* p = path; *p != '\0'; ++p) {
    if (*p == '\\' || *p == '/') component = p + 1;
  }
  if (component == path && path[0] != '\0' && path[1] == ':') component = path + 2;
  name[0] = '\0';
  if (std::strlen(component) > kSingleNameSize - 1) return false;
  std::strcpy(name, component);
  return true;
}

bool IdentifyFile(const char* path, FileIdentity* identity, uint64_t* size) {
  // No access asked for: the information alone, also of a file that another
  // program holds open for writing.
  HANDLE file = CreateFileA(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION information;
  const bool asked = GetFileInformationByHandle(file, &information) != FALSE;
  CloseHandle(file);
  if (!asked) return false;
  identity->known = true;
  identity->volume = information.dwVolumeSerialNumber;
  identity->indexHigh = information.nFileIndexHigh;
  identity->indexLow = information.nFileIndexLow;
  *size = (static_cast<uint64_t>(information.nFileSizeHigh) << 32) | information.nFileSizeLow;
  return true;
}

// Two identities that could not be asked may hold the same zeros; without the `known` tests they
// would pass for one file.
bool SameFile(const FileIdentity& a, const FileIdentity& b) {
  return a.known && b.known && a.volume == b.volume && a.indexHigh == b.indexHigh &&
         a.indexLow == b.indexLow;
}

SourceState OpenSourceFile(const char* path, const char* archivePath, const FileIdentity& archive,
                           SourceFile* source) {
  // The plain comparison catches the archive even when no identity can be had; other spellings of
  // its path are left to SameFile.
  if (std::strcmp(path, archivePath) == 0) return SourceState::IsArchive;
  FileIdentity identity = {};
  uint64_t knownSize = 0;
  const bool identified = IdentifyFile(path, &identity, &knownSize);
  if (identified && SameFile(identity, archive)) return SourceState::IsArchive;

  FILE* stream = fopen(path, "rb");
  if (stream == nullptr) return SourceState::CannotOpen;
  UnbufferStream(stream);
  // The stream's position at the end is the size. Where the stream's
  // positions are 32 bits wide, a file of 4 GiB or more can seem small: the
  // 64-bit size that the file system gives decides first.
  long size = -1;
  if (std::fseek(stream, 0, SEEK_END) == 0) size = std::ftell(stream);
  if (std::fseek(stream, 0, SEEK_SET) != 0) size = -1;
  if (identified && knownSize > static_cast<uint64_t>(kLargestStoredFile)) size = -1;
  // A failed seek or tell above left -1 and ends here too, so the later cast to int32_t loses
  // nothing.
  if (size < 0 || static_cast<int64_t>(size) > kLargestStoredFile) {
    std::fclose(stream);
    return SourceState::TooLarge;
  }
  if (size == 0) {
    std::fclose(stream);
    return SourceState::Empty;
  }
  source->stream = stream;
  source->size = static_cast<int32_t>(size);
  return SourceState::Opened;
}

StoreResult StoreFileData(FILE* archive, uint64_t dataOffset, FILE* source, int32_t size, const Keystream& key,
                          const StoreProgress& progress, bool* readFailed) {
  unsigned char block[kDataBlockSize];
  const uint32_t total = static_cast<uint32_t>(size);
  uint32_t index = 0;
  // The first block ends where the archive reaches a multiple of
  // kWriteAlignment, so that every later one starts there.
  size_t nextBlock = kDataBlockSize - static_cast<size_t>(dataOffset % kWriteAlignment);
  // With dataOffset 5000 the remainder is 904: a full-length first block is cut by 904 bytes and
  // ends at 4096 + kDataBlockSize, which is aligned as long as kDataBlockSize is a multiple of
  // 4096.
  while (index < total) {
    const size_t count = total - index < nextBlock ? total - index : nextBlock;
    nextBlock = kDataBlockSize;
    const size_t got = std::fread(block, 1, count, source);
    if (got < count) {
      // The loop goes on after a short read, filling up with zeros until `size` bytes are out.
      // `readFailed` is only ever set here, so the caller starts it as false.
      std::memset(block + got, 0, count - got);
      *readFailed = true;
    }
    if (!WriteTransformedData(archive, key, index, block, count)) return StoreResult::WriteFailed;
    index += static_cast<uint32_t>(count);
    // A stop asked for after the last block gives Stopped, not Stored, although every byte is
    // written.
    if (progress.afterBlock != nullptr && progress.afterBlock(progress.context, index - 1)) {
      return StoreResult::Stopped;
    }
  }
  return StoreResult::Stored;
}

bool CloseArchive(FILE* archive) {
  // ferror still reports a write that failed long before this flush. The stream is closed in
  // either case, so the caller must not use it again, even after false.
  bool written = std::fflush(archive) == 0 && std::ferror(archive) == 0;
  if (std::fclose(archive) != 0) written = false;
  return written;
}
