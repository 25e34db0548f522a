// kryvon_win32_floor: what moving a tree of small files costs at least
// through the Win32 calls, for bench/many-files.sh to set kvn.exe against
// under the same Wine. Each direction makes only the calls that it cannot
// do without, and nothing else: no names kept, no list, no checks.
//
//   kryvon_win32_floor c TREE OUTPUT
//       walks TREE with FindFirstFileA/FindNextFileA (every folder below
//       it), opens each file with CreateFileA, reads it with ReadFile in
//       blocks of 64 KiB, appends the blocks to the one file OUTPUT with
//       WriteFile, and closes it with CloseHandle.
//   kryvon_win32_floor x INPUT OUTPUT FILES PER_FOLDER SIZE
//       makes OUTPUT and below it the tree that many-files.sh makes, FILES
//       files of SIZE bytes, PER_FOLDER in each folder (OUTPUT\dK\fI, I
//       counted from 0 over the whole tree, K = I / PER_FOLDER): per folder
//       CreateDirectoryA, per file CreateFileA, WriteFile of SIZE bytes read
//       with ReadFile from the one file INPUT in turn, CloseHandle.
//
// Prints "N files, B bytes". Exit code 0, or 1 with a message.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "kryvon_win32.h"

namespace {

constexpr DWORD kBlockSize = 64 * 1024;

struct Tally {
  long files = 0;
  unsigned long long bytes = 0;
};

bool Fail(const char* what, const std::string& path) {
  std::fprintf(stderr, "kryvon_win32_floor: %s %s (error %lu)\n", what, path.c_str(),
               static_cast<unsigned long>(GetLastError()));
  return false;
}

bool CopyInto(const std::string& path, HANDLE output, std::vector<char>& block, Tally* tally) {
  HANDLE file =
      CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return Fail("cannot open", path);
  DWORD read = 0;
  bool ok = true;
  while (ok && (ok = ReadFile(file, block.data(), kBlockSize, &read, nullptr) != FALSE) && read > 0) {
    DWORD written = 0;
    ok = WriteFile(output, block.data(), read, &written, nullptr) && written == read;
    tally->bytes += read;
  }
  CloseHandle(file);
  if (!ok) return Fail("cannot copy", path);
  ++tally->files;
  return true;
}

bool Walk(const std::string& folder, HANDLE output, std::vector<char>& block, Tally* tally) {
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA((folder + "\\*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return Fail("cannot list", folder);
  bool ok = true;
  do {
    if (std::strcmp(found.cFileName, ".") == 0 || std::strcmp(found.cFileName, "..") == 0) continue;
    const std::string path = folder + "\\" + found.cFileName;
    ok = (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? Walk(path, output, block, tally)
                                                             : CopyInto(path, output, block, tally);
  } while (ok && FindNextFileA(search, &found));
  FindClose(search);
  return ok;
}

bool Collect(const std::string& tree, const std::string& outputPath, Tally* tally) {
  HANDLE output =
      CreateFileA(outputPath.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (output == INVALID_HANDLE_VALUE) return Fail("cannot create", outputPath);
  std::vector<char> block(kBlockSize);
  const bool walked = Walk(tree, output, block, tally);
  return CloseHandle(output) && walked;
}

bool Restore(const std::string& inputPath, const std::string& outputPath, long files, long perFolder, DWORD size,
             Tally* tally) {
  HANDLE input = CreateFileA(inputPath.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
  if (input == INVALID_HANDLE_VALUE) return Fail("cannot open", inputPath);
  bool ok = CreateDirectoryA(outputPath.c_str(), nullptr) || Fail("cannot make", outputPath);
  std::vector<char> data(size);
  std::string folder;
  for (long i = 0; ok && i < files; ++i) {
    if (i % perFolder == 0) {
      folder = outputPath + "\\d" + std::to_string(i / perFolder);
      if (!CreateDirectoryA(folder.c_str(), nullptr)) ok = Fail("cannot make", folder);
    }
    const std::string path = folder + "\\f" + std::to_string(i);
    DWORD read = 0;
    if (ok && !(ReadFile(input, data.data(), size, &read, nullptr) && read == size))
      ok = Fail("cannot read", inputPath);
    if (!ok) break;
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
      ok = Fail("cannot create", path);
      break;
    }
    DWORD written = 0;
    ok = WriteFile(file, data.data(), size, &written, nullptr) && written == size;
    ok = CloseHandle(file) && ok;
    if (!ok) Fail("cannot write", path);
    ++tally->files;
    tally->bytes += size;
  }
  CloseHandle(input);
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  Tally tally;
  bool done = false;
  if (argc == 4 && std::strcmp(argv[1], "c") == 0) {
    done = Collect(argv[2], argv[3], &tally);
  } else if (argc == 7 && std::strcmp(argv[1], "x") == 0) {
    const long files = std::atol(argv[4]);
    const long perFolder = std::atol(argv[5]);
    const long size = std::atol(argv[6]);
    if (files <= 0 || perFolder <= 0 || size <= 0) {
      std::fprintf(stderr, "kryvon_win32_floor: FILES, PER_FOLDER and SIZE above 0, please\n");
      return 1;
    }
    done = Restore(argv[2], argv[3], files, perFolder, static_cast<DWORD>(size), &tally);
  } else {
    std::fprintf(stderr,
                 "usage: kryvon_win32_floor c TREE OUTPUT\n"
                 "       kryvon_win32_floor x INPUT OUTPUT FILES PER_FOLDER SIZE\n");
    return 1;
  }
  if (!done) return 1;
  std::printf("%ld files, %llu bytes\n", tally.files, tally.bytes);
  return 0;
}
