#include <cstdio>

#include "kryvon_win32.h"
#include "tests/support/test_folder.h"

namespace {

const char kPrefix[] = "kryvon-test-";

// The \\?\ prefix turns off the path rules and the length limit, so a name
// stays as given; only the wide-character calls take it past 259 characters.
std::wstring ExactPath(const std::string& path) {
  std::string exact = "\\\\?\\" + path;
  std::wstring wide(exact.size() + 1, L'\0');
  // The -1 converts the closing zero too, so n counts it and the resize drops it: "C:\a" gives n =
  // 9 and a path of 8 characters. A failed conversion gives an empty path.
  int n = MultiByteToWideChar(CP_ACP, 0, exact.c_str(), -1, &wide[0], static_cast<int>(wide.size()));
  wide.resize(n > 0 ? n - 1 : 0);
  return wide;
}

std::wstring ExactPath(const TestFolder& folder, const std::wstring& relative) {
  return ExactPath(folder.path) + relative;
}

bool WriteExact(const std::wstring& path, const std::string& contents) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  BOOL ok = WriteFile(file, contents.data(), static_cast<DWORD>(contents.size()), &written, nullptr);
  CloseHandle(file);
  // A short write counts as a failure even if the call itself succeeded.
  return ok && written == contents.size();
}

// `folder` ends in a backslash.
void RemoveTree(const std::wstring& folder) {
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW((folder + L"*").c_str(), &found);
  if (search != INVALID_HANDLE_VALUE) {
    do {
      std::wstring name = found.cFileName;
      // These two entries stand for the folder itself and its parent, not for something in it.
      if (name == L"." || name == L"..") continue;
      if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        RemoveTree(folder + name + L"\\");
      } else {
        // DeleteFileW refuses a read-only file, so the attribute is cleared first.
        SetFileAttributesW((folder + name).c_str(), FILE_ATTRIBUTE_NORMAL);
        DeleteFileW((folder + name).c_str());
      }
    } while (FindNextFileW(search, &found));
    // The search must be closed before the folder is removed, since its open handle would keep the
    // folder in place.
    FindClose(search);
  }
  RemoveDirectoryW(folder.c_str());
}

}  // namespace

bool MakeTestFolder(TestFolder* folder, std::string* error) {
  char temp[MAX_PATH];
  if (GetTempPathA(sizeof(temp), temp) == 0) {
    *error = "GetTempPathA failed";
    return false;
  }
  static unsigned counter = 0;
  char path[MAX_PATH];
  // The process id keeps apart test programs that run at once, the counter two folders made within
  // the same tick.
  std::snprintf(path, sizeof(path), "%s%s%lu-%lu-%u\\", temp, kPrefix, GetCurrentProcessId(), GetTickCount(),
                ++counter);
  if (!CreateDirectoryA(path, nullptr)) {
    *error = std::string("cannot create ") + path;
    return false;
  }
  folder->path = path;
  folder->hostPath = path;
  return true;
}

void RemoveTestFolder(const TestFolder& folder) {
  // Only ever a folder that MakeTestFolder made: never an empty or a
  // relative path, which would reach the working directory.
  if (folder.path.size() < 4 || folder.path.find(kPrefix) == std::string::npos || folder.path[1] != ':') return;
  // The path still has its closing backslash from MakeTestFolder, as RemoveTree needs for its
  // search pattern.
  RemoveTree(ExactPath(folder.path));
}

bool MakeExactFolder(const TestFolder& folder, const std::string& relative) {
  return CreateDirectoryW(ExactPath(folder.path + relative).c_str(), nullptr) != 0;
}

bool MakeExactFile(const TestFolder& folder, const std::string& relative, const std::string& contents) {
  return WriteExact(ExactPath(folder.path + relative), contents);
}

bool MakeWideFolder(const TestFolder& folder, const std::wstring& relative) {
  return CreateDirectoryW(ExactPath(folder, relative).c_str(), nullptr) != 0;
}

bool MakeWideFile(const TestFolder& folder, const std::wstring& relative, const std::string& contents) {
  return WriteExact(ExactPath(folder, relative), contents);
}

FILE* OpenScratchStream() {
  char temp[MAX_PATH];
  char name[MAX_PATH];
  // With 0 as the number, GetTempFileNameA finds an unused name and creates the file at once,
  // which reserves it against other processes; fopen then opens that same file.
  if (GetTempPathA(sizeof(temp), temp) == 0 || GetTempFileNameA(temp, "kvn", 0, name) == 0) return nullptr;
  // "D": the C runtime deletes the file when the stream is closed.
  return fopen(name, "w+bD");
}

// Windows has no device that takes an open and refuses every byte.
bool MakeFullDeviceName(const TestFolder&, const std::string&) { return false; }

// The process's threads include the system's own, which come and go.
int RunningProgramThreads() { return -1; }

bool FailNextThreadCreations(int) { return false; }
