/*
 * Backs drive C: with a new host folder and works on it from the host side. The exact and wide
 * makers translate a backslash name to a host path and call the host file system directly, so no
 * Win32 path rule alters the name. Each folder takes the same drive letter, so RemoveTestFolder
 * belongs before the next MakeTestFolder.
 */
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "standin/kernel/code_page.h"
#include "standin/kernel/drives.h"
#include "standin/kernel/kernel.h"
#include "tests/support/test_folder.h"

namespace {

// Part of the folder's name and also RemoveTestFolder's condition for deleting.
const char kPrefix[] = "kryvon-test-";

// The host spells names in UTF-8.
std::string HostPath(const TestFolder& folder, std::wstring relative) {
  // "ordner.\x" becomes "ordner./x": the separator changes, the trailing dot stays.
  for (wchar_t& c : relative) {
    if (c == L'\\') c = L'/';
  }
  return folder.hostPath + "/" + standin::HostFromWide(relative);
}

}  // namespace

bool MakeTestFolder(TestFolder* folder, std::string* error) {
  std::string pattern = (std::filesystem::temp_directory_path() / (std::string(kPrefix) + "XXXXXX")).string();
  // mkdtemp writes the final name over the X's, so `pattern` then holds the real path.
  if (mkdtemp(pattern.data()) == nullptr) {
    *error = "cannot make a temporary folder from " + pattern;
    return false;
  }
  folder->hostPath = pattern;
  folder->path = "C:\\";
  standin::MapDrive('C', pattern);
  return true;
}

void RemoveTestFolder(const TestFolder& folder) {
  if (folder.path.empty() || folder.hostPath.find(kPrefix) == std::string::npos) return;
  standin::UnmapDrive('C');
  std::error_code ignored;
  std::filesystem::remove_all(folder.hostPath, ignored);
}

bool MakeExactFolder(const TestFolder& folder, const std::string& relative) {
  return MakeWideFolder(folder, standin::WideFromAnsi(relative));
}

bool MakeExactFile(const TestFolder& folder, const std::string& relative, const std::string& contents) {
  return MakeWideFile(folder, standin::WideFromAnsi(relative), contents);
}

bool MakeWideFolder(const TestFolder& folder, const std::wstring& relative) {
  std::error_code error;
  // Also false when the folder already exists.
  return std::filesystem::create_directory(HostPath(folder, relative), error);
}

bool MakeWideFile(const TestFolder& folder, const std::wstring& relative, const std::string& contents) {
  std::ofstream out(HostPath(folder, relative), std::ios::binary);
  out << contents;
  return static_cast<bool>(out);
}

FILE* OpenScratchStream() { return std::tmpfile(); }

bool MakeFullDeviceName(const TestFolder& folder, const std::string& relative) {
  // Checked first because symlink succeeds even when its target is missing.
  if (access("/dev/full", W_OK) != 0) return false;
  return symlink("/dev/full", HostPath(folder, standin::WideFromAnsi(relative)).c_str()) == 0;
}

int RunningProgramThreads() { return standin::RunningThreadCount(); }

bool FailNextThreadCreations(int count) {
  standin::FailThreadCreations(count);
  return true;
}
