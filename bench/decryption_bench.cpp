// kryvon_decryption_bench [MiB]: restoring one large file from an archive
// through the data-moving core of decryption (the job without its prompts),
// against `cat` copying the same archive, in the same run and on the same
// data; the best of five rounds of each. Prints the times, the ratio (the
// bar: at most 1.5) and the peak memory of this process.
#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "archive/archive_format.h"
#include "archiving/block_streams.h"
#include "archiving/entry_reading.h"
#include "bench/bench_clock.h"

namespace {

using bench::Clock;
using bench::Seconds;

const char kKey[] = "benchmark key, 30 bytes long!";

// The generator's state lives with the caller, so the next block continues the sequence instead of
// repeating it.
void FillPattern(unsigned char* block, size_t count, unsigned* state) {
  for (size_t i = 0; i < count; ++i)
    block[i] = static_cast<unsigned char>((*state = *state * 1103515245u + 12345u) >> 24);
}

// FNV-1a, with the running hash passed in and returned: the result depends on the bytes alone, not
// on how they were cut into blocks, so the writer's hash and HashFile's can be compared.
uint64_t Fnv(uint64_t hash, const unsigned char* data, size_t count) {
  for (size_t i = 0; i < count; ++i) hash = (hash ^ data[i]) * 1099511628211ull;
  return hash;
}

// The archive of one entry "bench.bin" of `bytes` bytes; the hash of its data.
bool WriteArchive(const std::string& path, size_t bytes, const Keystream& key, uint64_t* hash) {
  FILE* out = std::fopen(path.c_str(), "wb");
  if (!out) return false;
  ArchiveHeader header;
  FillArchiveHeader(&header, 1, key);
  EntryHeader entry;
  // A name that the Key cuts short is refused as in the program.
  bool ok = FillEntryHeader(&entry, "bench.bin", static_cast<int32_t>(bytes), key) && WriteArchiveHeader(out, header) &&
            WriteEntryHeader(out, entry);
  std::vector<unsigned char> block(kDataBlockSize);
  unsigned state = 12345;
  *hash = 14695981039346656037ull;
  for (size_t written = 0; ok && written < bytes; written += block.size()) {
    const size_t n = std::min(block.size(), bytes - written);
    FillPattern(block.data(), n, &state);
    *hash = Fnv(*hash, block.data(), n);
    ok = WriteTransformedData(out, key, static_cast<uint32_t>(written), block.data(), n);
  }
  return std::fclose(out) == 0 && ok;
}

// As the job reports: the position into an atomic, the stop read from one.
std::atomic<int32_t> filePos{0};
// Stays false for the whole run; it is there so that each poll costs an atomic read.
std::atomic<bool> stopRequested{false};
void Advanced(void*, int32_t lastIndex) { filePos = lastIndex; }
bool Stop(void*) { return stopRequested; }

// One timed restoration, from opening the archive to closing both files. True only if the header
// checks, the data and the closing of the output all succeeded.
bool Decrypt(const std::string& archivePath, const std::string& outputPath, const Keystream& key) {
  FILE* archive = std::fopen(archivePath.c_str(), "rb");
  if (!archive) return false;
  UnbufferStream(archive);  // as the job opens its streams
  ArchiveHeader header;
  EntryHeader entry;
  char name[kNameFieldSize];
  ArchiveInput* input = new ArchiveInput;
  // The chain stops at the first failure, so with a wrong magic firstEntryOffset is not used. On
  // success the stream stands at the first entry when the input is set up on it.
  bool ok = ReadArchiveHeader(archive, &header) && MagicMatches(header, key) && SeekFirstEntry(archive, header);
  BeginArchiveInput(input, archive);
  ok = ok && TakeEntryHeader(input, &entry) == sizeof(entry) && DecodeStoredName(entry, key, name);
  // The decoded name only proves that the field is intact; the data goes to `outputPath`, and no
  // output file is created unless every check before it passed.
  FILE* output = ok ? std::fopen(outputPath.c_str(), "wb") : nullptr;
  if (output) {
    UnbufferStream(output);
    std::vector<unsigned char> block(kDataBlockSize);
    const DataProgress progress = {nullptr, Advanced, Stop};
    const RestoredData data = RestoreData(input, output, key, entry.size, block.data(), progress);
    ok = !data.stopped && !data.archiveEnded && !data.writeFailed;
    // Closes first and combines afterwards, so an earlier failure cannot skip the fclose.
    ok = std::fclose(output) == 0 && ok;
  } else {
    // Reached both when a check failed and when the output could not be opened.
    ok = false;
  }
  delete input;
  std::fclose(archive);
  return ok;
}

bool HashFile(const std::string& path, uint64_t* hash) {
  FILE* in = std::fopen(path.c_str(), "rb");
  if (!in) return false;
  std::vector<unsigned char> block(kDataBlockSize);
  *hash = 14695981039346656037ull;
  size_t n;
  while ((n = std::fread(block.data(), 1, block.size(), in)) > 0) *hash = Fnv(*hash, block.data(), n);
  std::fclose(in);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const size_t mib = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 1024;
  const size_t bytes = mib * 1024 * 1024;
  // The entry's size is an int32: 2047 MiB is 2146435072 bytes and fits, while 2048 MiB is one
  // byte more than 0x7FFFFFFF.
  if (mib == 0 || bytes > 0x7FFFFFFFu) {
    std::fprintf(stderr, "usage: %s [MiB], 1 to 2047\n", argv[0]);
    return 2;
  }
  const std::string dir = std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp";
  const std::string archive = dir + "/kryvon_decryption_bench.kvn";
  const std::string restored = dir + "/kryvon_decryption_bench.out";
  const std::string copy = dir + "/kryvon_decryption_bench.cat";

  Keystream key;
  PrepareKeystream(&key, reinterpret_cast<const unsigned char*>(kKey), sizeof(kKey) - 1);
  uint64_t expected = 0;
  if (!WriteArchive(archive, bytes, key, &expected)) {
    std::fprintf(stderr, "cannot write %s\n", archive.c_str());
    return 1;
  }
  // The quotes keep a directory name with spaces one word for the shell.
  const std::string cat = "cat '" + archive + "' > '" + copy + "'";

  double bestCat = 1e30, bestDecrypt = 1e30;
  bool ok = true;
  for (int round = 0; round < 5 && ok; ++round) {
    // Removed before the clock starts, so cat writes a new file in each round and the deletion is
    // not timed; the restored file is treated alike.
    std::remove(copy.c_str());
    Clock::time_point start = Clock::now();
    ok = std::system(cat.c_str()) == 0;
    bestCat = std::min(bestCat, Seconds(start));

    std::remove(restored.c_str());
    start = Clock::now();
    // After a failed cat the decryption is skipped and its time is meaningless, but `ok` then ends
    // the loop and keeps the figures from being printed.
    ok = ok && Decrypt(archive, restored, key);
    bestDecrypt = std::min(bestDecrypt, Seconds(start));
  }
  uint64_t got = 0;
  // Each round replaces the restored file, so this checks the last round's output, outside both
  // timings.
  ok = ok && HashFile(restored, &got) && got == expected;
  std::remove(archive.c_str());
  std::remove(restored.c_str());
  std::remove(copy.c_str());
  WipeKeystream(&key);
  if (!ok) {
    std::fprintf(stderr, "the run failed or the restored data differs\n");
    return 1;
  }

  struct rusage usage;
  // RUSAGE_SELF leaves out child processes, so cat's memory is not in the peak; writing the test
  // archive and hashing the result are.
  getrusage(RUSAGE_SELF, &usage);
  std::printf("decryption of a %zu MiB file, best of 5 rounds, in %s\n", mib, dir.c_str());
  std::printf("cat of the archive   %8.3f s  %6.2f GB/s\n", bestCat, bytes / bestCat / 1e9);
  std::printf("decryption           %8.3f s  %6.2f GB/s\n", bestDecrypt, bytes / bestDecrypt / 1e9);
  std::printf("ratio decryption/cat %8.2f    (bar: at most 1.5)\n", bestDecrypt / bestCat);
  std::printf("peak memory          %8ld KiB\n", usage.ru_maxrss);
  return 0;
}
