// kryvon_encryption_bench [MiB]: one file (1 GiB unless told) encrypted into
// an archive by the encryption job's data-moving part (the entry header, the
// data in blocks with the job's progress and poll after every block; not the
// job's fixed pauses), against `cat` copying the same file, in the same run
// and on the same disk ($TMPDIR, else /tmp). Each is run three times,
// alternately, after one `cat` that brings the file into the cache, each
// after a sync and into a fresh output file; the best of each counts. Prints
// both times, their ratio and the process's peak memory.
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "archive/archive_format.h"
#include "archiving/block_streams.h"
#include "archiving/entry_writing.h"
#include "jobs/job_control.h"
#include "kryvon_win32.h"
#include "bench/bench_clock.h"

namespace {

using bench::Clock;
using bench::Seconds;
using bench::WindowsPath;

bool WriteSource(const std::string& path, size_t bytes) {
  FILE* out = fopen(path.c_str(), "wb");
  if (out == nullptr) return false;
  std::vector<unsigned char> block(kDataBlockSize);
  unsigned state = 12345;
  bool written = true;
  for (size_t done = 0; written && done < bytes; done += block.size()) {
    for (unsigned char& b : block) b = static_cast<unsigned char>((state = state * 1103515245u + 12345u) >> 24);
    const size_t n = bytes - done < block.size() ? bytes - done : block.size();
    written = std::fwrite(block.data(), 1, n, out) == n;
  }
  return std::fclose(out) == 0 && written;
}

// What the job does after every block: the file bar's rule, then the poll.
bool AfterBlock(void* context, uint32_t lastIndex) {
  JobControl& job = *static_cast<JobControl*>(context);
  if (lastIndex > 102400) job.filePos = static_cast<int32_t>(lastIndex);
  return StopRequested(job);
}

double Encrypt(const std::string& source, const std::string& archivePath, const Keystream& key, JobControl& job) {
  const Clock::time_point start = Clock::now();
  FILE* archive = fopen(archivePath.c_str(), "wb");
  const FileIdentity archiveIdentity = {};
  SourceFile& file = *new SourceFile;
  if (archive == nullptr || OpenSourceFile(source.c_str(), archivePath.c_str(), archiveIdentity, 0,
                                           kDataBlockSize - 16 - 264, &file) != SourceState::Opened) {
    std::fprintf(stderr, "cannot open %s or %s\n", source.c_str(), archivePath.c_str());
    std::exit(1);
  }
  UnbufferStream(archive);  // as the job does
  ArchiveHeader header;
  FillArchiveHeader(&header, 1, key);
  EntryHeader entry;
  if (!FillEntryHeader(&entry, "quelle.bin", file.size, key)) {
    std::fprintf(stderr, "the key cuts the stored name short\n");
    std::exit(1);
  }
  bool readFailed = false;
  ArchiveOutput* output = new ArchiveOutput;
  BeginArchiveOutput(output, archive, 0);
  const bool written = GatherBytes(output, &header, sizeof(header)) && GatherBytes(output, &entry, sizeof(entry)) &&
                       StoreFileData(output, &file, key, {AfterBlock, &job}, &readFailed) == StoreResult::Stored &&
                       FlushArchiveOutput(output);
  delete output;
  CloseHandle(file.file);
  delete &file;
  if (!CloseArchive(archive) || !written || readFailed) {
    std::fprintf(stderr, "encryption failed\n");
    std::exit(1);
  }
  return Seconds(start);
}

double Cat(const std::string& source, const std::string& copy) {
  const std::string command = "cat '" + source + "' > '" + copy + "'";
  const Clock::time_point start = Clock::now();
  if (std::system(command.c_str()) != 0) {
    std::fprintf(stderr, "%s failed\n", command.c_str());
    std::exit(1);
  }
  return Seconds(start);
}

}  // namespace

int main(int argc, char** argv) {
  const size_t mib = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 1024;
  const size_t bytes = mib * 1024 * 1024;
  if (bytes == 0 || bytes > static_cast<size_t>(kLargestStoredFile)) {
    std::fprintf(stderr, "a size of 1 to 2047 MiB, please\n");
    return 1;
  }
  const std::string dir = std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp";
  const std::string source = dir + "/kryvon_encryption_bench_source";
  const std::string copy = dir + "/kryvon_encryption_bench_copy";
  const std::string archive = dir + "/kryvon_encryption_bench.kvn";

  if (!WriteSource(WindowsPath(source), bytes)) {
    std::fprintf(stderr, "cannot write %s\n", source.c_str());
    return 1;
  }
  Keystream key;
  const unsigned char keyBytes[] = "benchmark key, 30 bytes long!";
  PrepareKeystream(&key, keyBytes, sizeof(keyBytes) - 1);
  JobControl job(kEncryptionStatusSize, nullptr);
  job.idle = false;  // a running job: every poll reads "go on"

  // Before each timing the outputs are removed and the disk has written
  // everything, so that neither pays for the other's write-back.
  const auto settle = [&] {
    std::remove(copy.c_str());
    std::remove(archive.c_str());
    sync();
  };
  settle();
  Cat(source, copy);
  double catBest = 1e30, encryptBest = 1e30;
  for (int round = 0; round < 3; ++round) {
    settle();
    const double catSeconds = Cat(source, copy);
    settle();
    const double encryptSeconds = Encrypt(WindowsPath(source), WindowsPath(archive), key, job);
    std::printf("round %d: cat %.3f s, encrypt %.3f s\n", round + 1, catSeconds, encryptSeconds);
    if (catSeconds < catBest) catBest = catSeconds;
    if (encryptSeconds < encryptBest) encryptBest = encryptSeconds;
  }
  std::remove(source.c_str());
  std::remove(copy.c_str());
  std::remove(archive.c_str());

  struct rusage usage;
  getrusage(RUSAGE_SELF, &usage);
  std::printf("file of %zu MiB: cat %.3f s (%.2f GB/s), encrypt %.3f s (%.2f GB/s)\n", mib, catBest,
              bytes / catBest / 1e9, encryptBest, bytes / encryptBest / 1e9);
  std::printf("encrypt / cat  %.2f  (target: at most 1.5)\n", encryptBest / catBest);
  std::printf("peak memory    %.1f MiB\n", usage.ru_maxrss / 1024.0);
  return 0;
}
