// kryvon_bench [MiB]: the archive code measured against its baselines, in the
// same run and on the same data: the keyed transform in place against memcpy,
// and a plain copy of a file through C streams in 64 KiB blocks (what `cat`
// does).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "archive/keyed_transform.h"
#include "bench/bench_clock.h"

namespace {

using bench::Clock;
using bench::Seconds;

// The seed is fixed, so every run of the benchmark copies the same bytes.
bool WriteTestFile(const std::string& path, size_t bytes) {
  FILE* out = std::fopen(path.c_str(), "wb");
  if (!out) return false;
  std::vector<unsigned char> block(64 * 1024);
  unsigned state = 12345;
  for (size_t written = 0; written < bytes; written += block.size()) {
    // Takes the top byte of a generator that wraps modulo 2^32, since its low bits repeat after
    // very short periods.
    for (unsigned char& b : block) b = static_cast<unsigned char>((state = state * 1103515245u + 12345u) >> 24);
    size_t n = std::min(block.size(), bytes - written);
    if (std::fwrite(block.data(), 1, n, out) != n) {
      std::fclose(out);
      return false;
    }
  }
  // Closing flushes what the stream still buffers, so a full disk may show only here.
  return std::fclose(out) == 0;
}

bool CopyFile(const std::string& from, const std::string& to) {
  FILE* in = std::fopen(from.c_str(), "rb");
  FILE* out = std::fopen(to.c_str(), "wb");
  // Either open may have failed alone, which is why each stream is tested again before it is
  // closed.
  bool ok = in && out;
  std::vector<unsigned char> block(64 * 1024);
  while (ok) {
    size_t n = std::fread(block.data(), 1, block.size(), in);
    if (n == 0) break;
    ok = std::fwrite(block.data(), 1, n, out) == n;
  }
  if (in) std::fclose(in);
  if (out && std::fclose(out) != 0) ok = false;
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  size_t mib = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 256;
  size_t bytes = mib * 1024 * 1024;
  std::string dir = std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp";
  std::string source = dir + "/kryvon_bench_source";
  std::string copy = dir + "/kryvon_bench_copy";

  // Both vectors are filled here, so their pages are already in memory and the memcpy timing
  // carries no first-touch cost.
  std::vector<unsigned char> a(bytes, 0x5a), b(bytes);
  Clock::time_point start = Clock::now();
  std::memcpy(b.data(), a.data(), bytes);
  double memcpySeconds = Seconds(start);
  std::printf("memcpy          %8.2f GB/s\n", bytes / memcpySeconds / 1e9);

  Keystream key;
  const unsigned char keyBytes[] = "benchmark key, 30 bytes long!";
  // Drops the literal's terminating zero, which leaves L = 29; the pattern then holds 141 whole
  // Keys, 4089 bytes.
  PrepareKeystream(&key, keyBytes, sizeof(keyBytes) - 1);
  start = Clock::now();
  for (size_t at = 0; at < bytes; at += 64 * 1024) {
    // Passing `at` as the run index joins the blocks into one run: the second starts at 65536,
    // which is 25 bytes into the Key (65536 mod 29).
    TransformBlock(key, static_cast<uint32_t>(at), b.data() + at, std::min<size_t>(64 * 1024, bytes - at));
  }
  double transformSeconds = Seconds(start);
  // The ratio compares times, so 2.00 means that the transform took twice as long as memcpy.
  std::printf("transform       %8.2f GB/s  (%.2f x memcpy time)\n", bytes / transformSeconds / 1e9,
              transformSeconds / memcpySeconds);

  if (!WriteTestFile(source, bytes)) {
    std::fprintf(stderr, "cannot write %s\n", source.c_str());
    return 1;
  }
  start = Clock::now();
  bool copied = CopyFile(source, copy);
  double copySeconds = Seconds(start);
  // Both files go before the result is looked at, so a failed copy leaves nothing behind either;
  // the clock has already been read.
  std::remove(source.c_str());
  std::remove(copy.c_str());
  if (!copied) {
    std::fprintf(stderr, "copy failed\n");
    return 1;
  }
  std::printf("file copy 64KiB %8.2f GB/s  (%zu MiB in %.3f s)\n", bytes / copySeconds / 1e9, mib, copySeconds);
  return 0;
}
