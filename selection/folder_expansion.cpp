#include "selection/folder_expansion.h"

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>

#include "kryvon_win32.h"
#include "selection/code_page.h"
#include "selection/path_rules.h"

namespace {

bool EndsWith(const char* text, size_t length, char c) { return length > 0 && text[length - 1] == c; }

// Joins `folder` (`folderLength` characters) and `name` with a backslash
// unless the folder ends in one; false when the result would not fit a path
// field. The result's length into `length`.
bool JoinPath(char* out, const char* folder, size_t folderLength, const char* name, size_t nameLength, size_t* length) {
  const size_t separator = EndsWith(folder, folderLength, '\\') ? 0 : 1;
  const size_t joined = folderLength + separator + nameLength;
  if (joined >= static_cast<size_t>(kPathFieldSize)) return false;
  std::memmove(out, folder, folderLength);
  if (separator != 0) out[folderLength] = '\\';
  std::memcpy(out + folderLength + separator, name, nameLength);
  out[joined] = '\0';
  *length = joined;
  return true;
}

// The part of `filePath` that MakeStoredName keeps.
const char* StoredPart(const char* selectedFolder, size_t selectedLength, const char* filePath) {
  // The walk's paths begin with the selected folder; any other place of it
  // in the path counts the same.
  if (std::strncmp(filePath, selectedFolder, selectedLength) == 0) return filePath + selectedLength;
  if (std::strstr(filePath, selectedFolder) != nullptr) return filePath + selectedLength;
  return filePath;
}

}  // namespace

void MakeStoredName(const char* selectedFolder, const char* filePath, char* storedName) {
  std::snprintf(storedName, kPathFieldSize, "%s", StoredPart(selectedFolder, std::strlen(selectedFolder), filePath));
}

namespace {

bool IsDotEntry(const wchar_t* name) {
  return name[0] == L'.' && (name[1] == L'\0' || (name[1] == L'.' && name[2] == L'\0'));
}

// A byte that Windows does not allow in a name (its file systems' rule).
bool IsForbiddenInName(unsigned char c) {
  if (c < 0x20) return true;
  switch (c) {
    case '\\':
    case '/':
    case ':':
    case '*':
    case '?':
    case '"':
    case '<':
    case '>':
    case '|': return true;
    default: return false;
  }
}

// Why the walk cannot take `name` (Windows-1252, `length` bytes) although
// the code page holds it.
bool Refused(const char* name, size_t length, bool isFolder, NameRefusal* why) {
  for (size_t i = 0; i < length; ++i) {
    if (IsForbiddenInName(static_cast<unsigned char>(name[i]))) {
      *why = NameRefusal::NotWindowsName;
      return true;
    }
  }
  // A folder inside a path keeps a trailing blank but loses a trailing dot;
  // a file, the last component, loses both.
  if (EndsWith(name, length, '.') || (!isFolder && EndsWith(name, length, ' '))) {
    *why = NameRefusal::EndsInDot;
    return true;
  }
  return false;
}

void Refuse(WalkLeftOut* leftOut, const char* folder, const wchar_t* name, bool isFolder, NameRefusal why) {
  switch (why) {
    case NameRefusal::NotInCodePage: ++leftOut->notInCodePage; break;
    case NameRefusal::NotWindowsName: ++leftOut->notWindowsName; break;
    case NameRefusal::EndsInDot: ++leftOut->endsInDot; break;
  }
  if (leftOut->nameRefused != nullptr) leftOut->nameRefused(leftOut->context, folder, name, isFolder, why);
}

// What the walk makes of an entry of a folder.
enum class EntryKind { Refused, TooLong, Folder, File };

// The entry `name` of `folder`: refused (why into `why`), too long, or a
// folder or file whose path goes into `child` (its length into
// `childLength`).
EntryKind KindOf(const char* folder, size_t folderLength, const wchar_t* name, bool isFolder, char* child,
                 size_t* childLength, NameRefusal* why) {
  char converted[kPathFieldSize];
  const NameFit fit = Windows1252FromWide(name, converted, sizeof(converted));
  *why = NameRefusal::NotInCodePage;
  if (fit == NameFit::NotInCodePage) return EntryKind::Refused;
  if (fit == NameFit::TooLong) return EntryKind::TooLong;
  const size_t nameLength = std::strlen(converted);
  if (Refused(converted, nameLength, isFolder, why)) return EntryKind::Refused;
  if (!JoinPath(child, folder, folderLength, converted, nameLength, childLength)) return EntryKind::TooLong;
  return isFolder ? EntryKind::Folder : EntryKind::File;
}

// A folder's search pattern, "*.*" behind its path.
bool PatternOf(const char* folder, size_t folderLength, char* pattern) {
  size_t length = 0;
  return JoinPath(pattern, folder, folderLength, "*.*", 3, &length);
}

// ---- listings ----------------------------------------------------------------
//
// A listing is what a folder's search gave, taken whole: whether the search
// found the folder, and each entry (but "." and "..") with its name and
// whether it is a folder, in the system's order.

struct ListedEntry {
  size_t nameAt;  // in the listing's names, zero-terminated
  bool isFolder;
};

struct Listing {
  bool found = false;
  wchar_t* names = nullptr;
  size_t namesUsed = 0, namesRoom = 0;
  ListedEntry* entries = nullptr;
  size_t count = 0, room = 0;
  Listing* nextSpare = nullptr;  // among the listers' spare listings
};

void FreeListing(Listing* listing) {
  std::free(listing->names);
  std::free(listing->entries);
  delete listing;
}

// Makes room for `more` items behind `used` in `*block` (of `*room` items);
// false when the memory is not there.
template <typename T>
bool Grow(T** block, size_t* room, size_t used, size_t more) {
  if (used + more <= *room) return true;
  size_t wanted = *room < 64 ? 64 : *room * 2;
  while (wanted < used + more) wanted *= 2;
  void* grown = std::realloc(*block, wanted * sizeof(T));
  if (grown == nullptr) return false;
  *block = static_cast<T*>(grown);
  *room = wanted;
  return true;
}

bool AddListed(Listing* listing, const WIN32_FIND_DATAW& found) {
  const size_t length = std::wcslen(found.cFileName) + 1;
  if (!Grow(&listing->names, &listing->namesRoom, listing->namesUsed, length) ||
      !Grow(&listing->entries, &listing->room, listing->count, 1)) {
    return false;
  }
  std::memcpy(listing->names + listing->namesUsed, found.cFileName, length * sizeof(wchar_t));
  listing->entries[listing->count++] = {listing->namesUsed, (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0};
  listing->namesUsed += length;
  return true;
}

// The listing of the folder whose search pattern (Windows-1252) is
// `pattern`, in `spare` (a listing done with, or null for a new one); null
// when the memory for it is not there.
Listing* ListFolder(const char* pattern, Listing* spare) {
  Listing* listing = spare != nullptr ? spare : new (std::nothrow) Listing;
  if (listing == nullptr) return nullptr;
  listing->found = false;
  listing->namesUsed = 0;
  listing->count = 0;
  wchar_t widePattern[kPathFieldSize];
  WideFromWindows1252(pattern, widePattern, kPathFieldSize);
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW(widePattern, &found);
  if (search == INVALID_HANDLE_VALUE) return listing;
  listing->found = true;
  bool whole = true;
  do {
    if (!IsDotEntry(found.cFileName)) whole = AddListed(listing, found);
  } while (whole && FindNextFileW(search, &found));
  FindClose(search);
  if (whole) return listing;
  FreeListing(listing);
  return nullptr;
}

// ---- the listers ---------------------------------------------------------------
//
// Threads that list the folders ahead of the walk, so that the waits of the
// searches (the system's look-ups of each entry, its filters on each folder
// opened) overlap one another and the walk's own work. The walk alone
// decides what the listings mean: it takes them in its own order on its own
// thread, so the list, its stored names, the counts and every callback are
// those of the walk alone.
//
// The folders to list are jobs, in the order the walk will need them:
// depth first, so a folder's sub-folders go in front of the jobs queued
// before them. The walk always needs the first job next (or one that was
// never queued, which it lists itself); a lister takes the first job that
// nobody lists yet, among the first kListedAhead. Everything below the lock
// is guarded by it.

constexpr int kListedAhead = 32;
// Listings done with are kept for the next folders (up to as many as can
// be in use at once beside the walk's own), so that their memory is not
// made and freed again for each folder.
constexpr int kSpareListings = kListedAhead + kMaxFolderListers;

enum class JobState { Queued, Listing, Listed };

struct Job {
  Job* next = nullptr;
  JobState state = JobState::Queued;
  Listing* listing = nullptr;  // once listed; null when the memory was not there
  char pattern[kPathFieldSize];
};

struct Listers {
  std::mutex lock;
  std::condition_variable jobQueued;  // listers wait for a job in reach
  std::condition_variable jobListed;  // the walk waits for the job it needs
  Job* first = nullptr;
  Listing* spare = nullptr;
  int spareCount = 0;
  bool ended = false;
  bool walkWaiting = false;
  int wanted = 0;   // threads to start, at most kMaxFolderListers
  int started = 0;  // threads running; once one could not be made, no more are tried
  bool startFailed = false;
  HANDLE threads[kMaxFolderListers] = {};
};

// Called with the lock held: a spare listing, or null.
Listing* TakeSpare(Listers& listers) {
  Listing* listing = listers.spare;
  if (listing != nullptr) {
    listers.spare = listing->nextSpare;
    --listers.spareCount;
  }
  return listing;
}

// Called with the lock held: the first queued job within reach of a lister.
Job* JobInReach(Listers& listers) {
  int ahead = 0;
  for (Job* job = listers.first; job != nullptr && ahead < kListedAhead; job = job->next, ++ahead) {
    if (job->state == JobState::Queued) return job;
  }
  return nullptr;
}

DWORD WINAPI ListerMain(LPVOID parameter) {
  Listers& listers = *static_cast<Listers*>(parameter);
  std::unique_lock<std::mutex> lock(listers.lock);
  while (!listers.ended) {
    Job* job = JobInReach(listers);
    if (job == nullptr) {
      listers.jobQueued.wait(lock);
      continue;
    }
    job->state = JobState::Listing;
    Listing* spare = TakeSpare(listers);
    lock.unlock();
    Listing* listing = ListFolder(job->pattern, spare);
    lock.lock();
    job->listing = listing;
    job->state = JobState::Listed;
    if (listers.walkWaiting) listers.jobListed.notify_one();
  }
  return 0;
}

// Called with the lock held, once jobs are queued: more listers, up to one
// per queued job and the number wanted.
void StartListers(Listers& listers, int queued) {
  while (!listers.startFailed && listers.started < listers.wanted && listers.started < queued) {
    HANDLE thread = CreateThread(nullptr, 0, ListerMain, &listers, 0, nullptr);
    if (thread == nullptr) {
      listers.startFailed = true;
    } else {
      listers.threads[listers.started++] = thread;
    }
  }
}

// Ends the listers and frees the jobs that are left.
void EndListers(Listers& listers) {
  {
    std::lock_guard<std::mutex> lock(listers.lock);
    listers.ended = true;
  }
  listers.jobQueued.notify_all();
  for (int i = 0; i < listers.started; ++i) {
    WaitForSingleObject(listers.threads[i], INFINITE);
    CloseHandle(listers.threads[i]);
  }
  while (Job* job = listers.first) {
    listers.first = job->next;
    if (job->listing != nullptr) FreeListing(job->listing);
    delete job;
  }
  while (Listing* listing = TakeSpare(listers)) FreeListing(listing);
}

// The walk is done with `listing`.
void GiveBack(Listers* listers, Listing* listing) {
  if (listers != nullptr) {
    std::lock_guard<std::mutex> lock(listers->lock);
    if (listers->spareCount < kSpareListings) {
      listing->nextSpare = listers->spare;
      listers->spare = listing;
      ++listers->spareCount;
      return;
    }
  }
  FreeListing(listing);
}

// The listing of `pattern`, which the walk needs now: the first job's when
// it is that folder's, waited for while a lister lists it; otherwise the
// walk lists it itself. Null when the memory for it is not there.
Listing* TakeListing(Listers& listers, const char* pattern) {
  Job* job = nullptr;
  Listing* listing = nullptr;
  Listing* spare = nullptr;
  {
    std::unique_lock<std::mutex> lock(listers.lock);
    if (listers.first != nullptr && std::strcmp(listers.first->pattern, pattern) == 0) {
      job = listers.first;
      listers.first = job->next;
      if (job->state != JobState::Queued) {
        listers.walkWaiting = true;
        listers.jobListed.wait(lock, [job] { return job->state == JobState::Listed; });
        listers.walkWaiting = false;
        listing = job->listing;
      }
    }
    if (job == nullptr || job->state == JobState::Queued) spare = TakeSpare(listers);
  }
  // A job came into reach.
  if (job != nullptr) listers.jobQueued.notify_one();
  if (job == nullptr || job->state == JobState::Queued) listing = ListFolder(pattern, spare);
  delete job;
  return listing;
}

// ---- the walk ------------------------------------------------------------------

struct Walker {
  const char* selectedFolder;
  size_t selectedLength;
  FileList* list;
  WalkLeftOut* leftOut;
  Listers* listers;  // null: the walk alone
};

// Queues the sub-folders of `folder` that the walk will go into, in front
// of the jobs queued before, and starts listers for them. A job that cannot
// be made ends the queueing: the walk lists the folders it then meets
// itself.
void QueueSubfolders(Walker& walker, const char* folder, size_t folderLength, const Listing& listing) {
  Job* chain = nullptr;
  Job** end = &chain;
  int queued = 0;
  for (size_t i = 0; i < listing.count; ++i) {
    if (!listing.entries[i].isFolder) continue;
    char child[kPathFieldSize];
    size_t childLength = 0;
    NameRefusal why;
    if (KindOf(folder, folderLength, listing.names + listing.entries[i].nameAt, true, child, &childLength, &why) !=
        EntryKind::Folder) {
      continue;
    }
    char pattern[kPathFieldSize];
    if (!PatternOf(child, childLength, pattern)) continue;
    Job* job = new (std::nothrow) Job;
    if (job == nullptr) break;
    std::memcpy(job->pattern, pattern, sizeof(pattern));
    *end = job;
    end = &job->next;
    ++queued;
  }
  if (chain == nullptr) return;
  Listers& listers = *walker.listers;
  bool alone = false;
  {
    std::lock_guard<std::mutex> lock(listers.lock);
    *end = listers.first;
    listers.first = chain;
    StartListers(listers, queued);
    alone = listers.started == 0;
  }
  // Not one lister could be made: the walk goes on alone (the jobs are
  // freed with the listers).
  if (alone) {
    walker.listers = nullptr;
    return;
  }
  listers.jobQueued.notify_all();
}

int Walk(Walker& walker, const char* folder, size_t folderLength);

// Where the stored names of the files in `folder` begin when that is the
// same for all of them (the folder's path begins with the selected
// folder's); otherwise -1, and each file's path decides.
long StoredAtIn(const Walker& walker, const char* folder, size_t folderLength) {
  if (folderLength < walker.selectedLength) return -1;
  if (std::strncmp(folder, walker.selectedFolder, walker.selectedLength) != 0) return -1;
  return static_cast<long>(walker.selectedLength);
}

// Takes the entry `name` of `folder`: a file into the list, a folder walked;
// how many files and folders it left out. `storedAt`: StoredAtIn's.
int TakeEntry(Walker& walker, const char* folder, size_t folderLength, long storedAt, const wchar_t* name,
              bool isFolder) {
  char child[kPathFieldSize];
  size_t childLength = 0;
  NameRefusal why;
  switch (KindOf(folder, folderLength, name, isFolder, child, &childLength, &why)) {
    case EntryKind::Refused: Refuse(walker.leftOut, folder, name, isFolder, why); return 1;
    case EntryKind::TooLong: break;
    case EntryKind::Folder: return Walk(walker, child, childLength);
    case EntryKind::File: {
      const char* stored =
          storedAt >= 0 ? child + storedAt : StoredPart(walker.selectedFolder, walker.selectedLength, child);
      if (walker.list->Append(child, stored) != nullptr) return 0;
      break;
    }
  }
  ++walker.leftOut->pathTooLong;
  return 1;
}

// The folder's entries as its search hands them out.
int WalkSearch(Walker& walker, const char* folder, size_t folderLength, const char* pattern) {
  wchar_t widePattern[kPathFieldSize];
  WideFromWindows1252(pattern, widePattern, kPathFieldSize);
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW(widePattern, &found);
  if (search == INVALID_HANDLE_VALUE) return 0;
  const long storedAt = StoredAtIn(walker, folder, folderLength);
  int left = 0;
  do {
    if (IsDotEntry(found.cFileName)) continue;
    left += TakeEntry(walker, folder, folderLength, storedAt, found.cFileName,
                      (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0);
  } while (FindNextFileW(search, &found));
  FindClose(search);
  return left;
}

int Walk(Walker& walker, const char* folder, size_t folderLength) {
  char pattern[kPathFieldSize];
  if (!PatternOf(folder, folderLength, pattern)) {
    ++walker.leftOut->pathTooLong;
    return 1;
  }
  Listing* listing = walker.listers != nullptr ? TakeListing(*walker.listers, pattern) : nullptr;
  if (listing == nullptr) return WalkSearch(walker, folder, folderLength, pattern);
  int left = 0;
  if (listing->found) {
    QueueSubfolders(walker, folder, folderLength, *listing);
    const long storedAt = StoredAtIn(walker, folder, folderLength);
    for (size_t i = 0; i < listing->count; ++i) {
      const ListedEntry& entry = listing->entries[i];
      left += TakeEntry(walker, folder, folderLength, storedAt, listing->names + entry.nameAt, entry.isFolder);
    }
  }
  GiveBack(walker.listers, listing);
  return left;
}

int ListersWanted(int listers) {
  if (listers >= 0) return listers < kMaxFolderListers ? listers : kMaxFolderListers;
  SYSTEM_INFO info;
  GetSystemInfo(&info);
  const int processors = static_cast<int>(info.dwNumberOfProcessors);
  if (processors <= 1) return 0;
  return processors < kMaxFolderListers ? processors : kMaxFolderListers;
}

}  // namespace

int ExpandFolder(const char* folder, const char* selectedFolder, FileList* list, WalkLeftOut* leftOut, int listers) {
  WalkLeftOut counted;
  Walker walker = {selectedFolder, std::strlen(selectedFolder), list, leftOut != nullptr ? leftOut : &counted, nullptr};
  const int wanted = ListersWanted(listers);
  Listers* pool = wanted > 0 ? new (std::nothrow) Listers : nullptr;
  if (pool != nullptr) pool->wanted = wanted;
  walker.listers = pool;
  const int left = Walk(walker, folder, std::strlen(folder));
  if (pool != nullptr) {
    EndListers(*pool);
    delete pool;
  }
  return left;
}
