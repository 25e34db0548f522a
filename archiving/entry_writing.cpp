#include "archiving/entry_writing.h"

#include <cstring>

#include "archiving/flush_behind.h"
#include "selection/path_rules.h"

bool SingleFileStoredName(const char* path, char* name) {
  const char* component = LastComponent(path);
  if (component == path && path[0] != '\0' && path[1] == ':') component = path + 2;
  name[0] = '\0';
  if (std::strlen(component) > kSingleNameSize - 1) return false;
  std::strcpy(name, component);
  return true;
}

namespace {

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Whether a file of `size` bytes with `identity` is the archive itself or
// the file it replaces. Only a file as large as either can be; that is
// decided first, since asking a file which file it is is slow on some
// systems (`identify` asks only then).
bool IsArchiveFile(uint64_t size, const FileIdentity& archive, uint64_t archiveOnDisk,
                   const PreviousArchive* previous, bool (*identify)(void* context, FileIdentity* identity),
                   void* context) {
  const bool maybePrevious = previous != nullptr && previous->identity.known && size == previous->size;
  if (!(archive.known && size == archiveOnDisk) && !maybePrevious) return false;
  FileIdentity identity = {};
  return identify(context, &identity) &&
         (SameFile(identity, archive) || (maybePrevious && SameFile(identity, previous->identity)));
}

bool IdentifyOpenFile(void* context, FileIdentity* identity) {
  uint64_t ignored = 0;
  return IdentifyHandle(static_cast<HANDLE>(context), identity, &ignored);
}

bool KnownIdentity(void* context, FileIdentity* identity) {
  *identity = *static_cast<const FileIdentity*>(context);
  return true;
}

}  // namespace

SourceState OpenSourceFile(const char* path, const char* archivePath, const FileIdentity& archive,
                           uint64_t archiveOnDisk, size_t headRoom, SourceFile* source,
                           const PreviousArchive* previous) {
  if (std::strcmp(path, archivePath) == 0) return SourceState::IsArchive;
  if (previous != nullptr && std::strcmp(path, previous->path) == 0) return SourceState::IsArchive;
  HANDLE file = CreateFileA(path, GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return SourceState::CannotOpen;
  return TakeOpenedFile(file, archive, archiveOnDisk, headRoom, source, previous);
}

SourceState TakeOpenedFile(HANDLE file, const FileIdentity& archive, uint64_t archiveOnDisk, size_t headRoom,
                           SourceFile* source, const PreviousArchive* previous) {
  if (headRoom == 0 || headRoom > sizeof(source->head)) headRoom = sizeof(source->head);
  DWORD got = 0;
  const bool read = ReadFile(file, source->head, static_cast<DWORD>(headRoom), &got, nullptr) != FALSE;
  if (got > headRoom) got = 0;
  uint64_t size = got;
  SourceState state = SourceState::Opened;
  LARGE_INTEGER fullSize;
  if (!read || got == headRoom) {
    // More may follow (or the read failed): the file system knows the size.
    if (GetFileSizeEx(file, &fullSize) == FALSE || fullSize.QuadPart < 0) {
      state = SourceState::TooLarge;  // its size cannot be found
    } else {
      size = static_cast<uint64_t>(fullSize.QuadPart);
    }
  }
  if (state == SourceState::Opened && IsArchiveFile(size, archive, archiveOnDisk, previous, IdentifyOpenFile, file)) {
    state = SourceState::IsArchive;
  }
  if (state == SourceState::Opened) {
    if (size > static_cast<uint64_t>(kLargestStoredFile)) state = SourceState::TooLarge;
    if (size == 0) state = SourceState::Empty;
  }
  if (state != SourceState::Opened) {
    CloseHandle(file);
    return state;
  }
  source->file = file;
  source->data = nullptr;
  source->blocks = nullptr;
  source->size = static_cast<int32_t>(size);
  // A file that shrank between the read and the size: what it still has.
  source->headLength = got < size ? got : static_cast<size_t>(size);
  return SourceState::Opened;
}

SourceState TakeReadFile(unsigned char* data, int32_t size, const FileIdentity& identity,
                         const FileIdentity& archive, uint64_t archiveOnDisk, size_t headRoom, SourceFile* source,
                         const PreviousArchive* previous) {
  if (IsArchiveFile(static_cast<uint64_t>(size), archive, archiveOnDisk, previous, KnownIdentity,
                    const_cast<FileIdentity*>(&identity))) {
    return SourceState::IsArchive;
  }
  if (headRoom == 0 || headRoom > sizeof(source->head)) headRoom = sizeof(source->head);
  source->file = nullptr;
  source->data = data;
  source->blocks = nullptr;
  source->size = size;
  // The head is the first block as the file's own read would have given it.
  source->headLength = static_cast<size_t>(size) < headRoom ? static_cast<size_t>(size) : headRoom;
  return SourceState::Opened;
}

void CloseSource(SourceFile* source) {
  if (source->file != nullptr) CloseHandle(source->file);
  source->file = nullptr;
}

void BeginArchiveOutput(ArchiveOutput* output, FILE* stream, uint64_t length) {
  output->stream = stream;
  output->length = length;
  output->gathered = 0;
  output->failed = false;
  output->behind = nullptr;
}

namespace {

// Every write of the archive's bytes to its stream, told to the flush behind.
void WriteOut(ArchiveOutput* output, const unsigned char* bytes, size_t count) {
  if (!output->failed && count > 0 &&
      (std::fwrite(bytes, 1, count, output->stream) != count || !NoteWritten(output->behind, count))) {
    output->failed = true;
  }
}

}  // namespace

bool FlushArchiveOutput(ArchiveOutput* output) {
  WriteOut(output, output->buffer, output->gathered);
  output->gathered = 0;
  return !output->failed;
}

namespace {

// Room in the buffer up to the next multiple of kWriteAlignment.
size_t Room(const ArchiveOutput& output) {
  return kWriteAlignment - static_cast<size_t>(output.length % kWriteAlignment);
}

// Counts `count` bytes put at the buffer's end as handed over, and writes
// the buffer when the archive has reached a multiple of kWriteAlignment.
bool Gathered(ArchiveOutput* output, size_t count) {
  output->gathered += count;
  output->length += count;
  return output->length % kWriteAlignment != 0 || FlushArchiveOutput(output);
}

}  // namespace

bool GatherBytes(ArchiveOutput* output, const void* bytes, size_t count) {
  const unsigned char* from = static_cast<const unsigned char*>(bytes);
  while (count > 0 && !output->failed) {
    const size_t part = count < Room(*output) ? count : Room(*output);
    std::memcpy(output->buffer + output->gathered, from, part);
    if (!Gathered(output, part)) return false;
    from += part;
    count -= part;
  }
  return !output->failed;
}

namespace {

// Hands over a block that lies in memory already: written from there when
// it is exactly the next write, else gathered as any bytes are.
bool PutBlock(ArchiveOutput* output, const unsigned char* block, size_t count) {
  if (output->gathered != 0 || count != Room(*output)) return GatherBytes(output, block, count);
  WriteOut(output, block, count);
  output->length += count;
  return !output->failed;
}

}  // namespace

size_t RoomAfter(const ArchiveOutput& output, size_t count) {
  return kWriteAlignment - static_cast<size_t>((output.length + count) % kWriteAlignment);
}

namespace {

// One block of the data after its head, `count` bytes from `index` on: read
// (by the writer or a reader ahead), transformed and handed over. Bytes that
// the read did not give are zeros, and `readFailed` becomes true.
bool StoreBlock(ArchiveOutput* archive, SourceFile* source, const Keystream& key, uint32_t index, size_t count,
                bool* readFailed) {
  const AheadBlocks* ahead = source->blocks;
  unsigned char* own = archive->buffer + archive->gathered;
  unsigned char* block = own;
  DWORD got = static_cast<DWORD>(count);
  bool read = true;
  if (source->data != nullptr) {
    block = source->data + index;
  } else if (ahead != nullptr) {
    block = ahead->next(ahead->context, own, count, &got, &read);
  } else {
    got = 0;
    read = ReadFile(source->file, block, static_cast<DWORD>(count), &got, nullptr) != FALSE;
  }
  const bool inMemory = block != own;
  if (got > count) got = 0;
  if (!read || got < count) {
    std::memset(block + got, 0, count - got);
    *readFailed = true;
  }
  TransformBlock(key, index, block, count);
  if (!inMemory) return Gathered(archive, count);
  const bool handedOver = PutBlock(archive, block, count);
  if (source->data == nullptr) ahead->done(ahead->context);
  return handedOver;
}

StoreResult StoreBlocks(ArchiveOutput* archive, SourceFile* source, const Keystream& key, const StoreProgress& progress,
                        uint32_t index, bool* readFailed) {
  const uint32_t total = static_cast<uint32_t>(source->size);
  while (index < total) {
    if (archive->failed) return StoreResult::WriteFailed;
    const size_t count = total - index < Room(*archive) ? total - index : Room(*archive);
    if (!StoreBlock(archive, source, key, index, count, readFailed)) return StoreResult::WriteFailed;
    index += static_cast<uint32_t>(count);
    if (progress.afterBlock != nullptr && progress.afterBlock(progress.context, index - 1)) {
      return FlushArchiveOutput(archive) ? StoreResult::Stopped : StoreResult::WriteFailed;
    }
  }
  return StoreResult::Stored;
}

}  // namespace

StoreResult StoreFileData(ArchiveOutput* archive, SourceFile* source, const Keystream& key,
                          const StoreProgress& progress, bool* readFailed) {
  uint32_t index = 0;
  if (source->headLength > 0) {
    // Bytes read ahead are the run's own: transformed where they are.
    unsigned char* head = source->data != nullptr ? source->data : source->head;
    TransformBlock(key, 0, head, source->headLength);
    if (!GatherBytes(archive, head, source->headLength)) return StoreResult::WriteFailed;
    index = static_cast<uint32_t>(source->headLength);
    if (progress.afterBlock != nullptr && progress.afterBlock(progress.context, index - 1)) {
      return FlushArchiveOutput(archive) ? StoreResult::Stopped : StoreResult::WriteFailed;
    }
  }
  const AheadBlocks* ahead = source->data == nullptr ? source->blocks : nullptr;
  if (ahead == nullptr || index >= static_cast<uint32_t>(source->size)) {
    return StoreBlocks(archive, source, key, progress, index, readFailed);
  }
  ahead->begin(ahead->context, index, archive->length);
  const StoreResult result = StoreBlocks(archive, source, key, progress, index, readFailed);
  ahead->end(ahead->context);
  return result;
}

bool CloseArchive(FILE* archive) {
  bool written = std::fflush(archive) == 0 && std::ferror(archive) == 0;
  if (std::fclose(archive) != 0) written = false;
  return written;
}
