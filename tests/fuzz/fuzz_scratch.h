// What the fuzz targets share: the end of a run on a broken check, and the
// scratch folder of a target's own, on a RAM disk where there is one.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

// Ends the run as a crash, so that libFuzzer keeps the input.
[[noreturn]] inline void FuzzFail(const char* target, const std::string& what) {
  std::fprintf(stderr, "%s: %s\n", target, what.c_str());
  std::fflush(stderr);
  std::abort();
}

// Where scratch folders go: KRYVON_FUZZ_SCRATCH when it names an absolute
// folder, else /dev/shm (files there cost no disk), else TMPDIR or /tmp.
inline std::string FuzzScratchParent() {
  const char* chosen = std::getenv("KRYVON_FUZZ_SCRATCH");
  if (chosen != nullptr && chosen[0] == '/') return chosen;
  struct stat info;
  if (stat("/dev/shm", &info) == 0 && S_ISDIR(info.st_mode) && access("/dev/shm", W_OK) == 0) return "/dev/shm";
  const char* tmp = std::getenv("TMPDIR");
  return tmp != nullptr && tmp[0] == '/' ? tmp : "/tmp";
}

// A new folder "<parent>/<prefix>-XXXXXX" made for this process; empty when
// it cannot be made.
inline std::string MakeFuzzScratch(const char* prefix) {
  const std::string pattern = FuzzScratchParent() + "/" + prefix + "-XXXXXX";
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  return mkdtemp(buffer.data()) == nullptr ? std::string() : std::string(buffer.data());
}
