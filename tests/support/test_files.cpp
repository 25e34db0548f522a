/*
 * Each call opens, transfers and closes on its own, so no stream stays open between calls, and
 * failure comes back only as false.
 */
#include <cstdio>

#include "kryvon_win32.h"
#include "tests/support/test_folder.h"

bool WriteTestFile(const std::string& path, const std::string& contents) {
  FILE* file = fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  bool ok = std::fwrite(contents.data(), 1, contents.size(), file) == contents.size();
  // fclose stands first so that the file is closed even after a short write; it also flushes, so a
  // write error that shows only then still gives false.
  return std::fclose(file) == 0 && ok;
}

bool ReadTestFile(const std::string& path, std::string* contents) {
  FILE* file = fopen(path.c_str(), "rb");
  if (file == nullptr) return false;
  contents->clear();
  char block[4096];
  size_t n;
  while ((n = std::fread(block, 1, sizeof(block), file)) > 0) contents->append(block, n);
  std::fclose(file);
  return true;
}

bool MakeTestSubfolder(const std::string& path) { return CreateDirectoryA(path.c_str(), nullptr) != 0; }
