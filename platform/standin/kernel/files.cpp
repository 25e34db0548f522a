// Stand-in: file search, folders, deletion, renaming and replacing, and
// attributes on the host's file system, through the drive mapping of drives.h.
//
// A search reads its whole folder at FindFirstFile and hands the entries out
// one by one: "." and ".." first (not in a drive's root folder, as on NTFS),
// then the other names sorted as NTFS sorts them, by their upper-case form,
// which makes every walk deterministic. Names are kept in their wide form
// and given to an ANSI search in Windows-1252 (code_page.h).
// Attributes come from the host: a folder, or a link to one, is a directory
// (a link gets FILE_ATTRIBUTE_REPARSE_POINT as well); a name that begins with
// a dot is hidden; without the owner's write permission it is read-only;
// a regular file is an archive.
#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "standin/kernel/code_page.h"
#include "standin/kernel/drives.h"
#include "standin/kernel/kernel.h"

namespace {

using standin::ResolvedPath;

// ---- names as NTFS compares them ---------------------------------------------

// The upper-case form of a character, as far as names here need it: ASCII,
// Latin-1, the letters of Windows-1252 beyond it, Latin Extended-A (whose
// pairs alternate capital and small) and the fullwidth Latin letters.
uint32_t UpperCodePoint(uint32_t c) {
  if (c >= 'a' && c <= 'z') return c - 0x20;
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return c - 0x20;
  if (c >= 0x0100 && c <= 0x017F && c != 0x0130 && c != 0x0131 && c != 0x0138 && c != 0x0149 && c != 0x017F) {
    const bool oddCapitals = (c >= 0x0139 && c <= 0x0148) || (c >= 0x0179 && c <= 0x017E);
    return ((c & 1) == (oddCapitals ? 0u : 1u)) ? c - 1 : c;
  }
  if (c >= 0xFF41 && c <= 0xFF5A) return c - 0x20;
  switch (c) {
    case 0xFF: return 0x0178;
    case 0xB5: return 0x039C;
    case 0x0192: return 0x0191;
    default: return c;
  }
}

// ---- wildcards ---------------------------------------------------------------
//
// A mask is matched as Windows matches it: "?" matches one character or
// nothing before a dot or the end, "*" before a dot does not reach past the
// name's last dot, and a dot before a wildcard or at the end of the mask also
// matches the end of a name without a dot. So "*.*" matches every name,
// "a.*" finds "a", and "*." finds the names without a dot. Case does not
// count.

const int32_t kStar = -1;     // any run of characters
const int32_t kDosStar = -2;  // any run that stops before the name's last dot
const int32_t kDosQm = -3;    // one character; nothing at a dot or the end
const int32_t kDosDot = -4;   // a dot, or nothing at the end of the name

bool HasWildcard(const std::string& mask) { return mask.find_first_of("*?<>\"") != std::string::npos; }

std::vector<int32_t> CompileMask(const std::wstring& mask) {
  std::vector<int32_t> tokens;
  for (size_t i = 0; i < mask.size(); ++i) {
    const wchar_t next = i + 1 < mask.size() ? mask[i + 1] : L'\0';
    switch (mask[i]) {
      case '*': tokens.push_back(next == '.' ? kDosStar : kStar); break;
      case '<': tokens.push_back(kDosStar); break;
      case '?':
      case '>': tokens.push_back(kDosQm); break;
      case '"': tokens.push_back(kDosDot); break;
      case '.': tokens.push_back((next == '\0' || next == '*' || next == '?') ? kDosDot : '.'); break;
      default: tokens.push_back(static_cast<int32_t>(UpperCodePoint(static_cast<uint32_t>(mask[i]))));
    }
  }
  return tokens;
}

class MaskMatcher {
 public:
  MaskMatcher(const std::vector<int32_t>& tokens, const std::wstring& name)
      : tokens_(tokens), name_(name), lastDot_(name.rfind('.')), memo_((tokens.size() + 1) * (name.size() + 1), -1) {}

  bool Match(size_t t, size_t n) {
    int8_t& known = memo_[t * (name_.size() + 1) + n];
    if (known < 0) known = Compute(t, n) ? 1 : 0;
    return known == 1;
  }

 private:
  bool Compute(size_t t, size_t n) {
    const size_t size = name_.size();
    if (t == tokens_.size()) return n == size;
    const int32_t token = tokens_[t];
    if (token == kStar || token == kDosStar) {
      size_t limit = size;
      if (token == kDosStar && lastDot_ != std::wstring::npos && lastDot_ >= n) limit = lastDot_;
      for (size_t k = n; k <= limit; ++k) {
        if (Match(t + 1, k)) return true;
      }
      return false;
    }
    if (token == kDosQm) {
      if (n == size || name_[n] == '.') {
        size_t after = t;
        while (after < tokens_.size() && tokens_[after] == kDosQm) ++after;
        return Match(after, n);
      }
      return Match(t + 1, n + 1);
    }
    if (token == kDosDot) {
      if (n == size) return Match(t + 1, n);
      return name_[n] == '.' && Match(t + 1, n + 1);
    }
    return n < size && static_cast<int32_t>(UpperCodePoint(static_cast<uint32_t>(name_[n]))) == token &&
           Match(t + 1, n + 1);
  }

  const std::vector<int32_t>& tokens_;
  const std::wstring& name_;
  const size_t lastDot_;
  std::vector<int8_t> memo_;
};

bool MaskMatches(const std::vector<int32_t>& tokens, const std::wstring& name) {
  MaskMatcher matcher(tokens, name);
  return matcher.Match(0, 0);
}

// "*" and "*.*", which match every name (a folder's whole search), need no
// matching.
bool MatchesEveryName(const std::vector<int32_t>& tokens) {
  static const std::vector<int32_t> star = {kStar};
  static const std::vector<int32_t> starDotStar = {kDosStar, kDosDot, kStar};
  return tokens == star || tokens == starDotStar;
}

// ---- attributes --------------------------------------------------------------

using standin::FileTimeOf;

// What a search gives of an entry besides its name.
struct EntryFacts {
  DWORD attributes = 0;
  uint64_t size = 0;
  FILETIME accessed = {};
  FILETIME written = {};  // also the creation time: the host keeps none
};

// A name that begins with a dot, other than "." and "..".
bool IsHiddenName(const std::wstring& name) {
  return !name.empty() && name[0] == L'.' && name != L"." && name != L"..";
}

// The attributes and times of the host entry `hostPath` (relative to the
// folder `at`, or AT_FDCWD), whose name is hidden or not; false when it
// doesn't exist (a dangling link exists, as a file).
bool FactsAt(int at, const char* hostPath, bool hiddenName, EntryFacts* facts) {
  struct stat link, info;
  if (fstatat(at, hostPath, &link, AT_SYMLINK_NOFOLLOW) != 0) return false;
  const bool isLink = S_ISLNK(link.st_mode);
  if (!isLink || fstatat(at, hostPath, &info, 0) != 0) info = link;
  DWORD attributes = 0;
  if (S_ISDIR(info.st_mode)) attributes |= FILE_ATTRIBUTE_DIRECTORY;
  if (S_ISREG(info.st_mode) || (isLink && !S_ISDIR(info.st_mode))) attributes |= FILE_ATTRIBUTE_ARCHIVE;
  if (isLink) attributes |= FILE_ATTRIBUTE_REPARSE_POINT;
  if (hiddenName) attributes |= FILE_ATTRIBUTE_HIDDEN;
  if ((info.st_mode & S_IWUSR) == 0) attributes |= FILE_ATTRIBUTE_READONLY;
  if (attributes == 0) attributes = FILE_ATTRIBUTE_NORMAL;
  facts->attributes = attributes;
  facts->size = S_ISREG(info.st_mode) ? static_cast<uint64_t>(info.st_size) : 0;
  facts->accessed = FileTimeOf(info.st_atim);
  facts->written = FileTimeOf(info.st_mtim);
  return true;
}

// The entry as the find calls give it: `name` of `length` characters, at
// most MAX_PATH - 1 of them taken.
void FillFindData(const EntryFacts& facts, const wchar_t* name, size_t length, WIN32_FIND_DATAW* data) {
  std::memset(data, 0, sizeof(*data));
  data->dwFileAttributes = facts.attributes;
  data->ftCreationTime = facts.written;
  data->ftLastAccessTime = facts.accessed;
  data->ftLastWriteTime = facts.written;
  data->nFileSizeHigh = static_cast<DWORD>(facts.size >> 32);
  data->nFileSizeLow = static_cast<DWORD>(facts.size);
  std::wmemcpy(data->cFileName, name, std::min(length, static_cast<size_t>(MAX_PATH - 1)));
}

bool Describe(const std::string& hostPath, const std::wstring& name, WIN32_FIND_DATAW* data) {
  EntryFacts facts;
  if (!FactsAt(AT_FDCWD, hostPath.c_str(), IsHiddenName(name), &facts)) return false;
  FillFindData(facts, name.c_str(), name.size(), data);
  return true;
}

// ---- searches ----------------------------------------------------------------

// An entry of a search in a few bytes; it becomes a WIN32_FIND_DATAW (of
// nearly 600 bytes) only when handed out, so that a search of a folder costs
// little more memory than its names.
struct SearchEntry {
  EntryFacts facts;
  uint32_t nameAt;  // in the search's names
  uint32_t nameLength;
};

struct Search {
  std::vector<SearchEntry> entries;
  std::wstring names;  // every entry's name, one after the other
  size_t next = 0;
};

// Search handles are numbers never given out twice (and apart from those of
// kernel objects), so a closed handle stays invalid.
struct Searches {
  std::mutex mutex;
  std::map<uintptr_t, Search*> open;
  uintptr_t next = 0x40000000;
};

// Never destroyed: a thread may search while the process exits.
Searches& TheSearches() {
  static Searches* searches = new Searches;
  return *searches;
}

void AddEntry(Search* search, const EntryFacts& facts, const wchar_t* name, size_t length) {
  search->entries.push_back({facts, static_cast<uint32_t>(search->names.size()), static_cast<uint32_t>(length)});
  search->names.append(name, length);
}

void HandOut(const Search& search, size_t index, WIN32_FIND_DATAW* data) {
  const SearchEntry& entry = search.entries[index];
  FillFindData(entry.facts, search.names.data() + entry.nameAt, entry.nameLength, data);
}

// A folder's names while it is read: each in its host form and its wide
// form, with the upper-case form by which it is sorted; all three kinds in
// one text each, so that a folder costs a few blocks, not several a name.
struct FolderNames {
  std::string host;
  std::wstring wide;
  std::u32string upper;
  struct Name {
    uint32_t hostAt, wideAt, length;  // `length` characters of wide and upper
  };
  std::vector<Name> names;

  bool Before(const Name& a, const Name& b) const {
    const size_t common = std::min(a.length, b.length);
    const char32_t* x = upper.data() + a.wideAt;
    const char32_t* y = upper.data() + b.wideAt;
    for (size_t i = 0; i < common; ++i) {
      if (x[i] != y[i]) return x[i] < y[i];
    }
    if (a.length != b.length) return a.length < b.length;
    // Names that differ in case only: the characters decide.
    return std::wmemcmp(wide.data() + a.wideAt, wide.data() + b.wideAt, a.length) < 0;
  }
};

// ---- the look-ups of a large folder ----------------------------------------------
//
// Windows hands out a folder's attributes and sizes with its names; the host
// needs a look-up of each entry (fstatat), which in a folder of thousands of
// entries is most of its search. There they are made on a few threads at
// once, each on its own run of the entries, and each entry's facts land in
// its own place: the order stays that of the names. A helper that cannot be
// started leaves its run to the calling thread.

constexpr size_t kLookUpsPerHelper = 2048;  // a helper for each this many entries
constexpr size_t kMostLookUpHelpers = 7;    // beside the calling thread

std::atomic<int> lookUpHelpers{0};  // running, in all searches

struct LookUpRun {
  int folder;
  const FolderNames* read;
  EntryFacts* facts;
  unsigned char* found;
  size_t begin, end;
};

void LookUp(const LookUpRun& run) {
  for (size_t i = run.begin; i < run.end; ++i) {
    const FolderNames::Name& name = run.read->names[i];
    run.found[i] =
        FactsAt(run.folder, run.read->host.data() + name.hostAt, run.read->wide[name.wideAt] == L'.', &run.facts[i])
            ? 1
            : 0;
  }
}

void* LookUpMain(void* run) {
  LookUp(*static_cast<LookUpRun*>(run));
  return nullptr;
}

// The facts of every name of `read` (sorted) into `facts`, and whether the
// entry still exists into `found`.
void LookUpAll(int folder, const FolderNames& read, EntryFacts* facts, unsigned char* found) {
  const size_t count = read.names.size();
  const size_t machine = std::max(1u, std::thread::hardware_concurrency());
  const size_t helpers = std::min({count / kLookUpsPerHelper, kMostLookUpHelpers, machine - 1});
  LookUpRun runs[kMostLookUpHelpers + 1];
  pthread_t threads[kMostLookUpHelpers];
  bool started[kMostLookUpHelpers] = {};
  for (size_t i = 0; i <= helpers; ++i) {
    runs[i] = {folder, &read, facts, found, count * i / (helpers + 1), count * (i + 1) / (helpers + 1)};
  }
  for (size_t i = 0; i < helpers; ++i) {
    // Searches made at once (a program's own threads may each make one)
    // share one number of helpers.
    if (lookUpHelpers.fetch_add(1) < static_cast<int>(kMostLookUpHelpers)) {
      started[i] = pthread_create(&threads[i], nullptr, LookUpMain, &runs[i + 1]) == 0;
    }
    if (!started[i]) lookUpHelpers.fetch_sub(1);
  }
  LookUp(runs[0]);
  for (size_t i = 0; i < helpers; ++i) {
    if (started[i]) {
      pthread_join(threads[i], nullptr);
      lookUpHelpers.fetch_sub(1);
    } else {
      LookUp(runs[i + 1]);
    }
  }
}

// The named entries of the open folder `descriptor` (which it closes) that
// the mask matches, in NTFS order, behind the search's entries.
bool ReadFolder(int descriptor, const std::vector<int32_t>& mask, Search* search) {
  DIR* folder = fdopendir(descriptor);
  if (folder == nullptr) {
    const int error = errno;
    close(descriptor);
    errno = error;
    return false;
  }
  const bool all = MatchesEveryName(mask);
  FolderNames read;
  std::wstring wide;
  while (struct dirent* entry = readdir(folder)) {
    const char* host = entry->d_name;
    if (std::strcmp(host, ".") == 0 || std::strcmp(host, "..") == 0) continue;
    const size_t hostLength = std::strlen(host);
    wide.clear();
    standin::AppendWideFromHost(host, hostLength, &wide);
    if (wide.size() > MAX_PATH - 1) continue;  // cFileName could not hold it
    if (!all && !MaskMatches(mask, wide)) continue;
    read.names.push_back({static_cast<uint32_t>(read.host.size()), static_cast<uint32_t>(read.wide.size()),
                          static_cast<uint32_t>(wide.size())});
    read.host.append(host, hostLength + 1);
    read.wide.append(wide);
    for (wchar_t c : wide) read.upper.push_back(static_cast<char32_t>(UpperCodePoint(static_cast<uint32_t>(c))));
  }
  std::sort(read.names.begin(), read.names.end(),
            [&read](const FolderNames::Name& a, const FolderNames::Name& b) { return read.Before(a, b); });
  // Each entry looked up in the open folder: no walk along the whole path.
  search->entries.reserve(search->entries.size() + read.names.size());
  search->names.reserve(search->names.size() + read.wide.size());
  if (read.names.size() >= 2 * kLookUpsPerHelper) {
    std::vector<EntryFacts> facts(read.names.size());
    std::vector<unsigned char> found(read.names.size());
    LookUpAll(dirfd(folder), read, facts.data(), found.data());
    for (size_t i = 0; i < read.names.size(); ++i) {
      const FolderNames::Name& name = read.names[i];
      if (found[i] != 0) AddEntry(search, facts[i], read.wide.data() + name.wideAt, name.length);
    }
  } else {
    for (const FolderNames::Name& name : read.names) {
      const wchar_t* const wideName = read.wide.data() + name.wideAt;
      EntryFacts facts;
      if (FactsAt(dirfd(folder), read.host.data() + name.hostAt, wideName[0] == L'.', &facts)) {
        AddEntry(search, facts, wideName, name.length);
      }
    }
  }
  closedir(folder);
  return true;
}

HANDLE Fail(DWORD error) {
  SetLastError(error);
  return INVALID_HANDLE_VALUE;
}

Search* OpenSearch(HANDLE find) {
  std::lock_guard<std::mutex> lock(TheSearches().mutex);
  const auto found = TheSearches().open.find(reinterpret_cast<uintptr_t>(find));
  return found == TheSearches().open.end() ? nullptr : found->second;
}

// Opens the folder of a search; on failure the errno of the open is kept
// in `openError` (the folder's checks come first, as they are made on
// Windows), and -1 is returned.
int OpenFolder(const std::string& hostFolder, int* openError) {
  const int descriptor = open(hostFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  *openError = descriptor < 0 ? errno : 0;
  return descriptor;
}

// The entries of a folder search: "." and ".." first where the mask matches
// them (not in a drive's root), then the folder's named entries. Closes
// `descriptor`.
bool ReadSearch(int descriptor, bool driveRoot, const std::string& mask, Search* search) {
  const std::vector<int32_t> tokens = CompileMask(standin::WideFromAnsi(mask));
  if (!driveRoot) {
    const wchar_t* const dots[] = {L".", L".."};
    for (const wchar_t* dot : dots) {
      EntryFacts facts;
      const char* const hostDot = dot[1] == L'\0' ? "." : "..";
      if (MaskMatches(tokens, dot) && FactsAt(descriptor, hostDot, false, &facts)) {
        AddEntry(search, facts, dot, std::wcslen(dot));
      }
    }
  }
  return ReadFolder(descriptor, tokens, search);
}

// Starts the search of `fileName` (Windows-1252): its first entry into
// `first`, or the invalid handle with the last error set.
HANDLE StartSearch(LPCSTR fileName, WIN32_FIND_DATAW* first) {
  const std::string pattern = fileName;
  if (pattern.size() > MAX_PATH - 1) return Fail(ERROR_FILENAME_EXCED_RANGE);
  size_t split = pattern.find_last_of("\\/");
  if (split == std::string::npos && pattern.size() >= 2 && pattern[1] == ':') split = 1;
  const std::string folderPart = split == std::string::npos ? "." : pattern.substr(0, split + 1);
  const std::string mask = split == std::string::npos ? pattern : pattern.substr(split + 1);
  if (mask.empty()) return Fail(ERROR_FILE_NOT_FOUND);  // a trailing separator always fails

  ResolvedPath folder;
  DWORD error = 0;
  if (!standin::ResolvePath(folderPart.c_str(), &folder, &error)) return Fail(error);
  const bool wildcard = HasWildcard(mask);
  // A folder search opens the folder at once: an open folder is one that
  // exists, and its entries are looked up in it.
  int openError = 0;
  const int descriptor = wildcard ? OpenFolder(folder.host, &openError) : -1;
  struct stat info;
  if (descriptor < 0 && (stat(folder.host.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))) {
    return Fail(ERROR_PATH_NOT_FOUND);
  }
  const std::string folderWindows = folder.windows.back() == '\\' ? folder.windows : folder.windows + '\\';
  if (folderWindows.size() + mask.size() > MAX_PATH - 1) {
    if (descriptor >= 0) close(descriptor);
    return Fail(ERROR_PATH_NOT_FOUND);
  }

  Search* search = new Search;
  if (wildcard) {
    if (descriptor < 0 || !ReadSearch(descriptor, folder.driveRoot, mask, search)) {
      const int readError = descriptor < 0 ? openError : errno;
      delete search;
      return Fail(standin::ErrorFromErrno(readError, folder.host));
    }
  } else {
    // A name without wildcards: that one entry, looked up as it stands.
    ResolvedPath exact;
    if (standin::ResolvePath(fileName, &exact, &error) && !exact.driveRoot && exact.windows.back() != '\\') {
      const std::wstring name = standin::WideFromAnsi(exact.windows.substr(exact.windows.find_last_of('\\') + 1));
      EntryFacts facts;
      if (FactsAt(AT_FDCWD, exact.host.c_str(), IsHiddenName(name), &facts)) {
        AddEntry(search, facts, name.data(), name.size());
      }
    }
  }
  if (search->entries.empty()) {
    delete search;
    return Fail(ERROR_FILE_NOT_FOUND);
  }
  HandOut(*search, 0, first);
  search->next = 1;
  std::lock_guard<std::mutex> lock(TheSearches().mutex);
  const uintptr_t handle = TheSearches().next;
  TheSearches().next += 4;
  TheSearches().open[handle] = search;
  return reinterpret_cast<HANDLE>(handle);
}

// The search's next entry into `next`; false at its end or for a handle
// that is no search.
bool NextEntry(HANDLE find, WIN32_FIND_DATAW* next) {
  Search* search = OpenSearch(find);
  if (search == nullptr || next == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return false;
  }
  if (search->next >= search->entries.size()) {
    SetLastError(ERROR_NO_MORE_FILES);
    return false;
  }
  HandOut(*search, search->next++, next);
  return true;
}

}  // namespace

HANDLE FindFirstFileW(LPCWSTR fileName, LPWIN32_FIND_DATAW findData) {
  if (fileName == nullptr || *fileName == L'\0' || findData == nullptr) return Fail(ERROR_PATH_NOT_FOUND);
  bool exact = false;
  const std::string ansi = standin::AnsiFromWide(fileName, &exact);
  if (!exact) return Fail(ERROR_INVALID_NAME);
  return StartSearch(ansi.c_str(), findData);
}

BOOL FindNextFileW(HANDLE find, LPWIN32_FIND_DATAW findData) { return NextEntry(find, findData) ? TRUE : FALSE; }

BOOL FindClose(HANDLE find) {
  Search* search = nullptr;
  {
    std::lock_guard<std::mutex> lock(TheSearches().mutex);
    const auto found = TheSearches().open.find(reinterpret_cast<uintptr_t>(find));
    if (found == TheSearches().open.end()) {
      SetLastError(ERROR_INVALID_HANDLE);
      return FALSE;
    }
    search = found->second;
    TheSearches().open.erase(found);
  }
  delete search;
  return TRUE;
}

namespace {

// Resolves `path` for a file call; on failure sets the last error.
bool Resolve(LPCSTR path, ResolvedPath* resolved) {
  DWORD error = 0;
  if (standin::ResolvePath(path, resolved, &error)) return true;
  SetLastError(error);
  return false;
}

BOOL FailWithErrno(int error, const std::string& hostPath) {
  SetLastError(standin::ErrorFromErrno(error, hostPath));
  return FALSE;
}

}  // namespace

BOOL CreateDirectoryA(LPCSTR pathName, LPSECURITY_ATTRIBUTES) {
  ResolvedPath path;
  DWORD error = 0;
  if (!standin::ResolveAnyPath(pathName, &path, &error)) {
    SetLastError(error);
    return FALSE;
  }
  if (path.driveRoot) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  if (path.memoryDrive != 0) {
    const int made = standin::MemoryDrives()->makeFolder(path.memoryDrive, path.host);
    if (made == 0) return TRUE;
    SetLastError(standin::MemoryDrives()->errorFromErrno(path.memoryDrive, made, path.host));
    return FALSE;
  }
  if (mkdir(path.host.c_str(), 0777) != 0) return FailWithErrno(errno, path.host);
  return TRUE;
}

BOOL DeleteFileA(LPCSTR fileName) {
  ResolvedPath path;
  if (!Resolve(fileName, &path)) return FALSE;
  struct stat link, info;
  if (lstat(path.host.c_str(), &link) != 0) return FailWithErrno(errno, path.host);
  const bool folder =
      S_ISDIR(link.st_mode) || (S_ISLNK(link.st_mode) && stat(path.host.c_str(), &info) == 0 && S_ISDIR(info.st_mode));
  // A folder cannot be deleted as a file, nor a read-only file at all.
  if (folder || (!S_ISLNK(link.st_mode) && (link.st_mode & S_IWUSR) == 0)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  if (unlink(path.host.c_str()) != 0) return FailWithErrno(errno, path.host);
  return TRUE;
}

namespace {
std::atomic<standin::DiskEventSink> diskEventSink{nullptr};
}  // namespace

namespace standin {

void SetDiskEventSink(DiskEventSink sink) { diskEventSink.store(sink); }

void NoteDiskEvent(DiskEvent::Kind kind, unsigned long long device, unsigned long long inode) {
  const DiskEventSink sink = diskEventSink.load();
  if (sink != nullptr) sink(DiskEvent{kind, device, inode});
}

}  // namespace standin

namespace {

// Flushes the folder that holds `hostPath`, so that a rename in it is on the
// disk. A folder that cannot be flushed (some file systems refuse it) leaves
// the rename as the system keeps it.
void FlushFolderOf(const std::string& hostPath) {
  const size_t slash = hostPath.find_last_of('/');
  const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : hostPath.substr(0, slash);
  const int descriptor = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (descriptor < 0) return;
  struct stat info;
  if (fsync(descriptor) == 0 && fstat(descriptor, &info) == 0) {
    standin::NoteDiskEvent(standin::DiskEvent::FolderFlushed, static_cast<unsigned long long>(info.st_dev),
                           static_cast<unsigned long long>(info.st_ino));
  }
  close(descriptor);
}

void NoteRenamed(const struct stat& moved) {
  standin::NoteDiskEvent(standin::DiskEvent::FileRenamed, static_cast<unsigned long long>(moved.st_dev),
                         static_cast<unsigned long long>(moved.st_ino));
}

}  // namespace

BOOL MoveFileExA(LPCSTR existingFileName, LPCSTR newFileName, DWORD flags) {
  ResolvedPath from, to;
  if (!Resolve(existingFileName, &from) || !Resolve(newFileName, &to)) return FALSE;
  struct stat source, target;
  if (lstat(from.host.c_str(), &source) != 0) return FailWithErrno(errno, from.host);
  if (lstat(to.host.c_str(), &target) == 0) {
    if ((flags & MOVEFILE_REPLACE_EXISTING) == 0) {
      SetLastError(ERROR_ALREADY_EXISTS);
      return FALSE;
    }
    // Neither a folder nor a read-only file is replaced, as on Windows.
    if (S_ISDIR(target.st_mode) || S_ISDIR(source.st_mode) ||
        (!S_ISLNK(target.st_mode) && (target.st_mode & S_IWUSR) == 0)) {
      SetLastError(ERROR_ACCESS_DENIED);
      return FALSE;
    }
  }
  if (rename(from.host.c_str(), to.host.c_str()) != 0) return FailWithErrno(errno, to.host);
  NoteRenamed(source);
  if ((flags & MOVEFILE_WRITE_THROUGH) != 0) FlushFolderOf(to.host);
  return TRUE;
}

BOOL ReplaceFileA(LPCSTR replacedFileName, LPCSTR replacementFileName, LPCSTR backupFileName, DWORD, LPVOID,
                  LPVOID) {
  if (replacedFileName == nullptr || replacementFileName == nullptr || backupFileName != nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  ResolvedPath replaced, replacement;
  if (!Resolve(replacedFileName, &replaced) || !Resolve(replacementFileName, &replacement)) return FALSE;
  struct stat previous, next;
  if (stat(replaced.host.c_str(), &previous) != 0) return FailWithErrno(errno, replaced.host);
  if (lstat(replacement.host.c_str(), &next) != 0) return FailWithErrno(errno, replacement.host);
  if (S_ISDIR(previous.st_mode) || S_ISDIR(next.st_mode) || (previous.st_mode & S_IWUSR) == 0) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  // The replaced file's properties: on the host, its permission bits.
  if (chmod(replacement.host.c_str(), previous.st_mode & 07777) != 0) return FailWithErrno(errno, replacement.host);
  if (rename(replacement.host.c_str(), replaced.host.c_str()) != 0) {
    chmod(replacement.host.c_str(), next.st_mode & 07777);
    SetLastError(ERROR_UNABLE_TO_REMOVE_REPLACED);
    return FALSE;
  }
  NoteRenamed(next);
  FlushFolderOf(replaced.host);
  return TRUE;
}

UINT GetTempFileNameA(LPCSTR pathName, LPCSTR prefixString, UINT unique, LPSTR tempFileName) {
  std::string base = pathName != nullptr ? pathName : "";
  if (base.size() > MAX_PATH - 14) {
    SetLastError(ERROR_BUFFER_OVERFLOW);
    return 0;
  }
  if (!base.empty() && base.back() != '\\' && base.back() != '/') base += '\\';
  base += std::string(prefixString != nullptr ? prefixString : "").substr(0, 3);
  auto nameOf = [&base](UINT number) {
    char hex[16];
    std::snprintf(hex, sizeof(hex), "%X", number & 0xFFFFu);
    return base + hex + ".TMP";
  };
  if (unique != 0) {
    std::snprintf(tempFileName, MAX_PATH, "%s", nameOf(unique).c_str());
    return unique & 0xFFFFu;
  }
  const UINT first = (GetTickCount() & 0xFFFFu) == 0 ? 1 : (GetTickCount() & 0xFFFFu);
  UINT number = first;
  do {
    const std::string name = nameOf(number);
    ResolvedPath path;
    if (!Resolve(name.c_str(), &path)) return 0;
    const int file = open(path.host.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0666);
    if (file >= 0) {
      close(file);
      std::snprintf(tempFileName, MAX_PATH, "%s", name.c_str());
      return number;
    }
    if (errno != EEXIST) {
      FailWithErrno(errno, path.host);
      return 0;
    }
    number = number % 0xFFFFu + 1;
  } while (number != first);
  SetLastError(ERROR_FILE_EXISTS);
  return 0;
}

namespace {

// The search's description of one path, as GetFileAttributesA and
// GetFileAttributesExA give it.
bool DescribePath(LPCSTR fileName, WIN32_FIND_DATAW* data) {
  ResolvedPath path;
  DWORD error = 0;
  if (!standin::ResolveAnyPath(fileName, &path, &error)) {
    SetLastError(error);
    return false;
  }
  if (path.memoryDrive != 0) return standin::MemoryDrives()->describePath(path, data);
  std::string name = path.windows;
  if (name.size() > 1 && name.back() == '\\') name.pop_back();
  name = path.driveRoot ? std::string() : name.substr(name.find_last_of('\\') + 1);
  if (!Describe(path.host, standin::WideFromAnsi(name), data)) {
    FailWithErrno(errno, path.host);
    return false;
  }
  return true;
}

}  // namespace

DWORD GetFileAttributesA(LPCSTR fileName) {
  WIN32_FIND_DATAW data;
  return DescribePath(fileName, &data) ? data.dwFileAttributes : INVALID_FILE_ATTRIBUTES;
}

DWORD GetFileAttributesW(LPCWSTR fileName) {
  if (fileName == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_FILE_ATTRIBUTES;
  }
  const std::wstring path = fileName;
  std::string host;
  DWORD error = 0;
  if (!standin::ResolveWidePath(path, &host, &error)) {
    SetLastError(error);
    return INVALID_FILE_ATTRIBUTES;
  }
  std::wstring name = path;
  while (name.size() > 3 && (name.back() == L'\\' || name.back() == L'/')) name.pop_back();
  name = name.size() <= 3 ? std::wstring() : name.substr(name.find_last_of(L"\\/") + 1);
  WIN32_FIND_DATAW data;
  if (!Describe(host, name, &data)) {
    FailWithErrno(errno, host);
    return INVALID_FILE_ATTRIBUTES;
  }
  return data.dwFileAttributes;
}

BOOL GetFileAttributesExA(LPCSTR fileName, GET_FILEEX_INFO_LEVELS level, LPVOID information) {
  if (level != GetFileExInfoStandard || information == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  WIN32_FIND_DATAW data;
  if (!DescribePath(fileName, &data)) return FALSE;
  WIN32_FILE_ATTRIBUTE_DATA* out = static_cast<WIN32_FILE_ATTRIBUTE_DATA*>(information);
  out->dwFileAttributes = data.dwFileAttributes;
  out->ftCreationTime = data.ftCreationTime;
  out->ftLastAccessTime = data.ftLastAccessTime;
  out->ftLastWriteTime = data.ftLastWriteTime;
  out->nFileSizeHigh = data.nFileSizeHigh;
  out->nFileSizeLow = data.nFileSizeLow;
  return TRUE;
}

namespace standin {

FILETIME FileTimeOf(const struct timespec& time) {
  // 100-nanosecond intervals since 1601-01-01.
  const uint64_t ticks =
      (static_cast<uint64_t>(time.tv_sec) + 11644473600ull) * 10000000ull + static_cast<uint64_t>(time.tv_nsec) / 100;
  FILETIME result;
  result.dwLowDateTime = static_cast<DWORD>(ticks);
  result.dwHighDateTime = static_cast<DWORD>(ticks >> 32);
  return result;
}

}  // namespace standin
