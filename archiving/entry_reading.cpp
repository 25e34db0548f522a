#include "archiving/entry_reading.h"

#include <cstring>

void BeginArchiveInput(ArchiveInput* input, FILE* stream) {
  input->stream = stream;
  input->next = 0;
  input->end = 0;
}

size_t TakeBytes(ArchiveInput* input, void* bytes, size_t count) {
  unsigned char* to = static_cast<unsigned char*>(bytes);
  size_t taken = 0;
  while (taken < count) {
    if (input->next == input->end) {
      input->next = 0;
      input->end = std::fread(input->buffer, 1, sizeof(input->buffer), input->stream);
      if (input->end == 0) break;
    }
    const size_t part = count - taken < input->end - input->next ? count - taken : input->end - input->next;
    std::memcpy(to + taken, input->buffer + input->next, part);
    input->next += part;
    taken += part;
  }
  return taken;
}

size_t TakeRun(ArchiveInput* input, void* bytes, size_t count) {
  const size_t buffered = input->end - input->next;
  const size_t part = count < buffered ? count : buffered;
  std::memcpy(bytes, input->buffer + input->next, part);
  input->next += part;
  if (part == count) return count;
  return part + std::fread(static_cast<unsigned char*>(bytes) + part, 1, count - part, input->stream);
}

void SkipBytes(ArchiveInput* input, uint32_t count) {
  const size_t buffered = input->end - input->next;
  if (count <= buffered) {
    input->next += count;
    return;
  }
  input->next = input->end = 0;
  std::fseek(input->stream, static_cast<long>(count - buffered), SEEK_CUR);
}

size_t TakeEntryHeader(ArchiveInput* input, EntryHeader* entry) {
  std::memset(entry, 0, sizeof(*entry));
  return TakeBytes(input, entry, sizeof(*entry));
}

RestoredData RestoreData(ArchiveInput* archive, FILE* output, const Keystream& key, int32_t size, unsigned char* block,
                         const DataProgress& progress) {
  RestoredData result;
  const uint32_t total = size > 0 ? static_cast<uint32_t>(size) : 0;
  uint32_t done = 0;
  while (done < total) {
    const size_t count = total - done < kDataBlockSize ? total - done : kDataBlockSize;
    size_t got = 0;
    if (!result.archiveEnded) {
      // A large run is read straight into `block`, behind what was read
      // ahead with its header, so that nothing of it is read long before it
      // is written; a small one through the buffer, with what follows it.
      got = total - done >= kDataBlockSize / 2 ? TakeRun(archive, block, count) : TakeBytes(archive, block, count);
      if (got < count) result.archiveEnded = true;
    }
    // Nothing is left to do once neither a byte comes in nor one goes out.
    if (result.archiveEnded && (result.writeFailed || output == nullptr)) break;
    if (output != nullptr) {
      TransformBlock(key, done, block, got);
      std::memset(block + got, 0, count - got);
      if (!result.writeFailed && std::fwrite(block, 1, count, output) != count) result.writeFailed = true;
    }
    done += static_cast<uint32_t>(count);
    if (progress.advanced != nullptr) progress.advanced(progress.context, static_cast<int32_t>(done - 1));
    if (progress.stopRequested != nullptr && progress.stopRequested(progress.context)) {
      result.stopped = true;
      break;
    }
  }
  return result;
}

void SkipData(ArchiveInput* archive, int32_t size) {
  if (size > 0) SkipBytes(archive, static_cast<uint32_t>(size));
}
