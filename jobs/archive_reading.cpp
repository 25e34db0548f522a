/*
 * Reads one entry's data block by block, undoes the keystream at the matching offset and writes
 * the result out, or steps over data that is not wanted.
 */
#include "jobs/archive_reading.h"

#include <cstring>

RestoredData RestoreData(FILE* archive, FILE* output, const Keystream& key, int32_t size,
                         unsigned char* block, const DataProgress& progress) {
  RestoredData result;
  const uint32_t total = size > 0 ? static_cast<uint32_t>(size) : 0;
  uint32_t done = 0;
  while (done < total) {
    const size_t count = total - done < kDataBlockSize ? total - done : kDataBlockSize;
    size_t got = 0;
    if (!result.archiveEnded) {
      got = std::fread(block, 1, count, archive);
      if (got < count) result.archiveEnded = true;
    }
    // Nothing is left to do once neither a byte comes in nor one goes out.
    if (result.archiveEnded && (result.writeFailed || output == nullptr)) break;
    if (output != nullptr) {
      TransformBlock(key, done, block, got);
      // If 10 of 16 bytes come in, 6 zeros follow; later blocks are all zeros, so the output keeps
      // its announced size.
      std::memset(block + got, 0, count - got);
      // After a failed write the loop reads on without writing, which brings the archive to the
      // next entry.
      if (!result.writeFailed && std::fwrite(block, 1, count, output) != count) result.writeFailed = true;
    }
    done += static_cast<uint32_t>(count);
    progress.advanced(progress.context, static_cast<int32_t>(done - 1));
    if (progress.stopRequested(progress.context)) {
      result.stopped = true;
      break;
    }
  }
  return result;
}

void SkipData(FILE* archive, int32_t size) {
  if (size > 0) std::fseek(archive, size, SEEK_CUR);
}
