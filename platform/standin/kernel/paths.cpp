// Stand-in: drive mapping, the current directory and Windows path
// resolution (GetFullPathNameA and W), as drives.h describes them.
#include "standin/kernel/drives.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <mutex>
#include <string_view>
#include <vector>

#include "standin/kernel/code_page.h"
#include "standin/kernel/kernel.h"

namespace standin {

namespace {

const int kDriveCount = 26;

struct PathState {
  std::mutex mutex;
  std::string drives[kDriveCount];            // host folder per letter; empty: unmapped
  bool inMemory[kDriveCount] = {};            // the letter is a memory drive ("/" in drives)
  std::string driveDirectories[kDriveCount];  // last current directory per drive
  std::string currentDirectory;               // full form; empty until first use
};

// Never destroyed: a thread may resolve a path while the process exits.
PathState& State() {
  static PathState* state = [] {
    PathState* fresh = new PathState;
    fresh->drives['Z' - 'A'] = "/";
    return fresh;
  }();
  return *state;
}

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

int DriveIndex(char letter) {
  if (!IsLetter(letter)) return -1;
  return (letter >= 'a' ? letter - 'a' : letter - 'A');
}

char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool EqualNoCase(std::string_view a, const char* b) {
  if (a.size() != std::strlen(b)) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (Upper(a[i]) != Upper(b[i])) return false;
  }
  return true;
}

// The process's working directory in Windows form on drive Z:.
std::string ProcessDirectory() {
  std::vector<char> buffer(PATH_MAX);
  if (getcwd(buffer.data(), buffer.size()) == nullptr) return "Z:\\";
  std::string directory = "Z:";
  for (char c : AnsiFromHost(buffer.data())) directory += (c == '/') ? '\\' : c;
  if (directory.size() == 2) directory += '\\';
  return directory;
}

// Must be called with the state's mutex held.
const std::string& CurrentDirectoryLocked(PathState& state) {
  if (state.currentDirectory.empty()) state.currentDirectory = ProcessDirectory();
  return state.currentDirectory;
}

// The DOS device that a path names by its last component (CON, NUL, COM1,
// also "con.txt" or "NUL  "), as the name stands in the path.
bool DeviceName(std::string_view path, std::string* device) {
  if (path.size() >= 2 && IsSeparator(path[0]) && IsSeparator(path[1])) return false;
  size_t start = path.find_last_of("\\/");
  if (start == std::string_view::npos) {
    start = (path.size() >= 2 && IsLetter(path[0]) && path[1] == ':') ? 2 : 0;
  } else {
    ++start;
  }
  std::string_view name = path.substr(start, path.find('.', start) - start);
  while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
  static const char* const kDevices[] = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};
  bool found = false;
  for (const char* candidate : kDevices) found = found || EqualNoCase(name, candidate);
  if (name.size() == 4 && name[3] >= '1' && name[3] <= '9') {
    const std::string_view stem = name.substr(0, 3);
    found = found || EqualNoCase(stem, "COM") || EqualNoCase(stem, "LPT");
  }
  if (found) *device = std::string(name);
  return found;
}

bool AllDots(std::string_view component) { return component.find_first_not_of('.') == std::string_view::npos; }

// Joins `rest` below `root`, evaluating "." and ".." (never above the root),
// dropping repeated separators and trimming as Windows does: a component
// followed by a separator loses one trailing dot, the last component all its
// trailing dots and spaces. Components of three or more dots are names.
std::string Collapse(const std::string& root, std::string_view rest, bool rootEndsInSeparator) {
  // Built in place: each component is appended to `full` as it is found,
  // and ".." cuts the last one off again.
  std::string full = root;
  full.reserve(root.size() + rest.size() + 1);
  size_t components = 0;
  bool endsInSeparator = !rest.empty() && IsSeparator(rest.back());
  size_t position = 0;
  while (position < rest.size()) {
    size_t end = position;
    while (end < rest.size() && !IsSeparator(rest[end])) ++end;
    const char* component = rest.data() + position;
    size_t length = end - position;
    const bool last = end >= rest.size();
    position = end + 1;
    if (length == 0 || (length == 1 && component[0] == '.')) continue;
    if (length == 2 && component[0] == '.' && component[1] == '.') {
      if (components > 0) {
        // The separator before the last component, or the root's own.
        full.resize(std::max(full.rfind('\\'), root.size()));
        --components;
      }
      continue;
    }
    if (last) {
      while (length > 0 && (component[length - 1] == '.' || component[length - 1] == ' ')) --length;
      if (length == 0) {
        endsInSeparator = true;
        continue;
      }
    } else if (component[length - 1] == '.' && !AllDots(std::string_view(component, length))) {
      --length;
    }
    if (components > 0 || !rootEndsInSeparator) full += '\\';
    full.append(component, length);
    ++components;
  }
  if (endsInSeparator && (components > 0 || !rootEndsInSeparator)) full += '\\';
  return full;
}

// `directory` is a full drive path (X:\ or X:\a\b): its root and the rest.
void SplitDrivePath(const std::string& directory, std::string* root, std::string* rest) {
  *root = directory.substr(0, 3);
  *rest = directory.size() > 3 ? directory.substr(3) : std::string();
}

std::string Below(const std::string& directoryRest, const std::string& tail) {
  if (directoryRest.empty()) return tail;
  if (tail.empty()) return directoryRest;
  return directoryRest + '\\' + tail;
}

// A path whose full form does not depend on any current directory: on a
// drive from its root (X:\...), or a network or device path (\\...).
bool IsAbsolute(std::string_view path) {
  if (path.size() >= 3 && IsLetter(path[0]) && path[1] == ':' && IsSeparator(path[2])) return true;
  return path.size() >= 2 && IsSeparator(path[0]) && IsSeparator(path[1]);
}

std::string Normalize(std::string_view path, const std::string& current, const std::string& driveDirectory) {
  if (path.size() >= 2 && IsSeparator(path[0]) && IsSeparator(path[1])) {
    if (path.size() >= 4 && (path[2] == '?' || path[2] == '.') && IsSeparator(path[3])) {
      return Collapse(std::string("\\\\") + path[2] + '\\', path.substr(4), true);
    }
    // UNC: \\server\share is the root that ".." never climbs above.
    size_t position = 2;
    std::string parts[2];
    for (std::string& part : parts) {
      while (position < path.size() && IsSeparator(path[position])) ++position;
      while (position < path.size() && !IsSeparator(path[position])) part += path[position++];
    }
    std::string root = "\\\\" + parts[0];
    if (!parts[1].empty()) root += '\\' + parts[1];
    return Collapse(root, path.substr(position), false);
  }
  std::string device;
  if (DeviceName(path, &device)) return "\\\\.\\" + device;
  if (IsAbsolute(path)) return Collapse(std::string(path.substr(0, 2)) + '\\', path.substr(3), true);

  std::string root, rest;
  SplitDrivePath(current, &root, &rest);
  if (path.size() >= 2 && IsLetter(path[0]) && path[1] == ':') {
    // Drive-relative: against the current directory when it is on that
    // drive, else against the drive's last current directory, else its root.
    if (DriveIndex(path[0]) != DriveIndex(current[0])) {
      if (driveDirectory.empty()) {
        root = std::string(path.substr(0, 2)) + '\\';
        rest.clear();
      } else {
        SplitDrivePath(driveDirectory, &root, &rest);
      }
    }
    return Collapse(root, Below(rest, std::string(path.substr(2))), true);
  }
  if (IsSeparator(path[0])) return Collapse(root, path.substr(1), true);
  return Collapse(root, Below(rest, std::string(path)), true);
}

// \\?\ or \\.\ at the start (compared here by hand: a memcmp would feed the
// fuzzer's table of compared bytes with the stand-in's own).
bool HasDevicePrefix(std::string_view full) {
  return full.size() >= 4 && full[0] == '\\' && full[1] == '\\' && (full[2] == '?' || full[2] == '.') &&
         full[3] == '\\';
}

bool HasInvalidNameCharacter(const std::string& full) {
  // The first characters are the root: X:\ or a device prefix.
  size_t start = HasDevicePrefix(full) ? 4 : 0;
  if (full.size() >= start + 2 && IsLetter(full[start]) && full[start + 1] == ':') start += 2;
  for (size_t i = start; i < full.size(); ++i) {
    switch (static_cast<unsigned char>(full[i])) {
      case '<':
      case '>':
      case ':':
      case '"':
      case '|':
      case '?':
      case '*': return true;
      default:
        if (static_cast<unsigned char>(full[i]) < 32) return true;
    }
  }
  return false;
}

}  // namespace

bool MapDrive(char letter, const std::string& hostFolder) {
  const int index = DriveIndex(letter);
  if (index < 0 || hostFolder.empty() || hostFolder[0] != '/') return false;
  std::string folder = hostFolder;
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  PathState& state = State();
  std::lock_guard<std::mutex> lock(state.mutex);
  state.drives[index] = folder;
  if (state.inMemory[index]) MemoryDrives()->drop(letter);
  state.inMemory[index] = false;
  return true;
}

namespace {
std::atomic<const MemoryDriveCalls*> memoryDrives{nullptr};
}  // namespace

const MemoryDriveCalls* MemoryDrives() { return memoryDrives.load(); }

bool MapDriveInMemory(char letter, const MemoryDriveCalls* calls) {
  const int index = DriveIndex(letter);
  if (index < 0 || calls == nullptr) return false;
  PathState& state = State();
  std::lock_guard<std::mutex> lock(state.mutex);
  memoryDrives.store(calls);
  calls->start(letter);
  state.drives[index] = "/";
  state.inMemory[index] = true;
  state.driveDirectories[index].clear();
  return true;
}

void UnmapDrive(char letter) {
  const int index = DriveIndex(letter);
  if (index < 0) return;
  PathState& state = State();
  std::lock_guard<std::mutex> lock(state.mutex);
  state.drives[index].clear();
  state.driveDirectories[index].clear();
  if (state.inMemory[index]) MemoryDrives()->drop(letter);
  state.inMemory[index] = false;
}

void ResetDrives() {
  PathState& state = State();
  std::lock_guard<std::mutex> lock(state.mutex);
  for (int i = 0; i < kDriveCount; ++i) {
    state.drives[i].clear();
    state.driveDirectories[i].clear();
    if (state.inMemory[i]) MemoryDrives()->drop(static_cast<char>('A' + i));
    state.inMemory[i] = false;
  }
  state.drives['Z' - 'A'] = "/";
  state.currentDirectory.clear();
}

namespace {

// The current directory, and the last current directory of the drive that
// `path` names drive-relative (X:...), for a path that needs them.
void DirectoriesFor(std::string_view path, std::string* current, std::string* driveDirectory) {
  if (IsAbsolute(path)) return;
  PathState& state = State();
  std::lock_guard<std::mutex> lock(state.mutex);
  *current = CurrentDirectoryLocked(state);
  const int index = DriveIndex(path[0]);
  if (index >= 0 && path.size() >= 2 && path[1] == ':') *driveDirectory = state.driveDirectories[index];
}

}  // namespace

std::string CurrentWindowsDirectory() {
  PathState& state = State();
  std::lock_guard<std::mutex> lock(state.mutex);
  return CurrentDirectoryLocked(state);
}

bool FullWindowsPath(const char* path, std::string* full) {
  if (path == nullptr || *path == '\0') return false;
  std::string current, driveDirectory;
  DirectoriesFor(path, &current, &driveDirectory);
  *full = Normalize(path, current, driveDirectory);
  return true;
}

bool FullWidePath(const std::wstring& path, std::wstring* full) {
  if (path.empty()) return false;
  // Resolved in UTF-8: the rules look at ASCII characters alone (separators,
  // dots, blanks, the drive's colon, device names), and no byte of another
  // character's UTF-8 is one of them, so every character comes through as
  // it stands, also those that Windows-1252 lacks.
  const std::string utf8 = HostFromWide(path);
  std::string current, driveDirectory;
  DirectoriesFor(utf8, &current, &driveDirectory);
  if (!current.empty()) current = HostFromAnsi(current);
  if (!driveDirectory.empty()) driveDirectory = HostFromAnsi(driveDirectory);
  *full = WideFromHost(Normalize(utf8, current, driveDirectory));
  return true;
}

bool ResolvePath(const char* path, ResolvedPath* resolved, DWORD* error) {
  if (!ResolveAnyPath(path, resolved, error)) return false;
  if (resolved->memoryDrive == 0) return true;
  *error = ERROR_NOT_SUPPORTED;
  return false;
}

bool ResolveAnyPath(const char* path, ResolvedPath* resolved, DWORD* error) {
  if (path == nullptr || *path == '\0') {
    *error = ERROR_PATH_NOT_FOUND;
    return false;
  }
  if (std::strlen(path) > MAX_PATH - 1) {
    *error = ERROR_FILENAME_EXCED_RANGE;
    return false;
  }
  std::string full;
  FullWindowsPath(path, &full);
  if (full.size() > MAX_PATH - 1) {
    *error = ERROR_PATH_NOT_FOUND;
    return false;
  }
  std::string_view drivePath = full;
  if (HasDevicePrefix(full)) {
    drivePath.remove_prefix(4);
    if (EqualNoCase(drivePath, "NUL")) {
      resolved->windows = std::move(full);
      resolved->host = "/dev/null";
      resolved->driveRoot = false;
      resolved->memoryDrive = 0;
      return true;
    }
    if (drivePath.size() >= 4 && EqualNoCase(drivePath.substr(0, 4), "UNC\\")) {
      *error = ERROR_BAD_NETPATH;
      return false;
    }
  } else if (full.size() >= 2 && full[0] == '\\' && full[1] == '\\') {
    *error = ERROR_BAD_NETPATH;
    return false;
  }
  if (drivePath.size() < 2 || !IsLetter(drivePath[0]) || drivePath[1] != ':') {
    *error = ERROR_FILE_NOT_FOUND;  // a device that the stand-in doesn't have
    return false;
  }
  if (HasInvalidNameCharacter(full)) {
    *error = ERROR_INVALID_NAME;
    return false;
  }
  const std::string_view rest = drivePath.size() > 3 ? drivePath.substr(3) : std::string_view();
  std::string host;
  char memoryDrive = 0;
  {
    PathState& state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    const int index = DriveIndex(drivePath[0]);
    const std::string& hostRoot = state.drives[index];
    host.reserve(hostRoot.size() + 1 + rest.size());
    host = hostRoot;
    if (state.inMemory[index]) memoryDrive = static_cast<char>('A' + index);
  }
  if (host.empty()) {
    *error = ERROR_PATH_NOT_FOUND;
    return false;
  }
  if (!rest.empty()) {
    if (host != "/") host += '/';
    const size_t restStart = host.size();
    // ASCII is the same in both: only other bytes need the conversion.
    const bool ascii = std::all_of(rest.begin(), rest.end(), [](char c) { return (c & 0x80) == 0; });
    host += ascii ? rest : std::string_view(HostFromAnsi(std::string(rest)));
    for (size_t i = restStart; i < host.size(); ++i) {
      if (host[i] == '\\') host[i] = '/';
    }
  }
  resolved->host = std::move(host);
  resolved->driveRoot = rest.empty();
  resolved->memoryDrive = memoryDrive;
  resolved->windows = std::move(full);  // last: drivePath and rest look into it
  return true;
}

bool ResolveWidePath(const std::wstring& path, std::string* host, DWORD* error) {
  bool exact = false;
  const std::string ansi = AnsiFromWide(path, &exact);
  if (exact) {
    ResolvedPath resolved;
    if (!ResolvePath(ansi.c_str(), &resolved, error)) return false;
    *host = resolved.host;
    return true;
  }
  if (path.size() > MAX_PATH - 1) {
    *error = ERROR_FILENAME_EXCED_RANGE;
    return false;
  }
  if (path.size() < 3 || path[1] != L':' || (path[2] != L'\\' && path[2] != L'/') || path[0] > 0x7F ||
      !IsLetter(static_cast<char>(path[0]))) {
    *error = ERROR_PATH_NOT_FOUND;
    return false;
  }
  std::string rest;
  std::wstring component;
  for (size_t i = 3; i <= path.size(); ++i) {
    const wchar_t c = i < path.size() ? path[i] : L'\\';
    if (c != L'\\' && c != L'/') {
      if (c < 32 || (c < 0x80 && std::strchr("<>:\"|?*", static_cast<char>(c)) != nullptr)) {
        *error = ERROR_INVALID_NAME;
        return false;
      }
      component += c;
      continue;
    }
    if (component == L"." || component == L"..") {
      *error = ERROR_INVALID_NAME;
      return false;
    }
    if (!component.empty()) rest += (rest.empty() ? "" : "/") + HostFromWide(component);
    component.clear();
  }
  std::string hostRoot;
  {
    PathState& state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    const int index = DriveIndex(static_cast<char>(path[0]));
    hostRoot = state.drives[index];
    if (state.inMemory[index]) {
      *error = ERROR_NOT_SUPPORTED;
      return false;
    }
  }
  if (hostRoot.empty()) {
    *error = ERROR_PATH_NOT_FOUND;
    return false;
  }
  *host = rest.empty() ? hostRoot : (hostRoot == "/" ? "/" + rest : hostRoot + "/" + rest);
  return true;
}

DWORD ErrorFromErrno(int error, const std::string& hostPath) {
  switch (error) {
    case ENOENT:
    case ENOTDIR: {
      std::string folder = hostPath;
      while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
      const size_t slash = folder.find_last_of('/');
      folder = (slash == std::string::npos || slash == 0) ? "/" : folder.substr(0, slash);
      struct stat info;
      const bool folderExists = stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
      return folderExists ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND;
    }
    case EACCES:
    case EPERM:
    case EISDIR: return ERROR_ACCESS_DENIED;
    case EROFS: return ERROR_WRITE_PROTECT;
    case EEXIST: return ERROR_ALREADY_EXISTS;
    case ENOTEMPTY: return ERROR_DIR_NOT_EMPTY;
    case ENOSPC: return ERROR_DISK_FULL;
    case ENAMETOOLONG: return ERROR_FILENAME_EXCED_RANGE;
    case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
    case ELOOP: return ERROR_PATH_NOT_FOUND;
    case EBUSY:
    case ETXTBSY: return ERROR_SHARING_VIOLATION;
    default: return ERROR_ACCESS_DENIED;
  }
}

}  // namespace standin

using standin::ResolvedPath;

DWORD GetFullPathNameA(LPCSTR fileName, DWORD bufferLength, LPSTR buffer, LPSTR* filePart) {
  std::string full;
  if (fileName == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  if (!standin::FullWindowsPath(fileName, &full)) {
    SetLastError(ERROR_INVALID_NAME);
    return 0;
  }
  const DWORD length = static_cast<DWORD>(full.size());
  if (buffer == nullptr || bufferLength <= length) return length + 1;
  std::memcpy(buffer, full.c_str(), full.size() + 1);
  if (filePart != nullptr) {
    *filePart = (full.back() == '\\') ? nullptr : buffer + full.find_last_of('\\') + 1;
  }
  return length;
}

DWORD GetFullPathNameW(LPCWSTR fileName, DWORD bufferLength, LPWSTR buffer, LPWSTR* filePart) {
  if (fileName == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::wstring full;
  if (!standin::FullWidePath(fileName, &full)) {
    SetLastError(ERROR_INVALID_NAME);
    return 0;
  }
  const DWORD length = static_cast<DWORD>(full.size());
  if (buffer == nullptr || bufferLength <= length) return length + 1;
  std::copy(full.begin(), full.end(), buffer);
  buffer[length] = L'\0';
  if (filePart != nullptr) {
    *filePart = (full.back() == L'\\') ? nullptr : buffer + full.find_last_of(L'\\') + 1;
  }
  return length;
}

BOOL SetCurrentDirectoryA(LPCSTR pathName) {
  ResolvedPath resolved;
  DWORD error = 0;
  if (!standin::ResolveAnyPath(pathName, &resolved, &error)) {
    SetLastError(error);
    return FALSE;
  }
  bool folder = false;
  if (resolved.memoryDrive != 0) {
    const int lookup = standin::MemoryDrives()->folderLookup(resolved.memoryDrive, resolved.host);
    if (lookup != 0 && lookup != ENOTDIR) {
      SetLastError(standin::MemoryDrives()->errorFromErrno(resolved.memoryDrive, lookup, resolved.host));
      return FALSE;
    }
    folder = lookup == 0;
  } else {
    struct stat info;
    if (stat(resolved.host.c_str(), &info) != 0) {
      SetLastError(standin::ErrorFromErrno(errno, resolved.host));
      return FALSE;
    }
    folder = S_ISDIR(info.st_mode);
  }
  if (!folder || resolved.windows[1] != ':') {
    SetLastError(ERROR_DIRECTORY);
    return FALSE;
  }
  // Kept without a trailing backslash, except for a drive's root.
  std::string directory = resolved.windows;
  if (directory.size() > 3 && directory.back() == '\\') directory.pop_back();
  standin::PathState& state = standin::State();
  std::lock_guard<std::mutex> lock(state.mutex);
  state.currentDirectory = directory;
  state.driveDirectories[standin::DriveIndex(directory[0])] = directory;
  return TRUE;
}
