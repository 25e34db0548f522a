// The fuzz target over the whole decryption path on the stand-in: an input
// is the bytes of an archive file. It is read from memory, through a C
// stream of its own (fopencookie) that behaves as the stream of a file on
// disk does (a seek past the end is taken, reads there give nothing, a seek
// to a negative position fails), checked against the fixed Key as the
// decryption job checks it, read through once with nothing created, then
// restored into C:\level\out\.
//
// Host layout of the scratch folder S (made once per process on a RAM disk:
// /dev/shm when it is there, otherwise in $TMPDIR; KRYVON_FUZZ_SCRATCH names
// another folder):
//   S/input/              drive D: (empty: the archive is in memory)
//   S/drive/level/out/    drive C: is S/drive; the output folder is two
//                         levels deep, so that a write that escapes it by
//                         one or two ".." still lands where it is seen
// Z: (the host's root) is unmapped and the current directory is C:\level\,
// so no Windows path reaches anything outside S.
//
// After every input these are crashes (abort with a message):
//   - any name in S, S/input, S/drive or S/drive/level that the layout does
//     not hold, or a new name in the host's working directory;
//   - anything in the output folder after the read-only pass;
//   - the read-only pass and the restore telling different stories about
//     the same entries (up to the first entry whose file the restore could
//     not create, which the read-only pass cannot foresee);
//   - an entry reported as restored whose file is missing, or, in a run
//     that was not stopped, whose last restore left it at another size.
// The output folder is emptied after every input.
//
// Data cut off by the archive's end is written out to the announced size
// (up to 2 GiB of zeros for a header of a few bytes), so each pass stops
// itself, through the stop callback, after kDataBudget bytes (four data
// blocks: enough for an entry of several whole blocks and a part). A file
// that such a stop ends must then hold exactly the bytes that the progress
// reported.
#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "archive/archive_format.h"
#include "archive/keyed_transform.h"
#include "jobs/archive_restoration.h"
#include "kryvon_win32.h"
#include "standin/drives.h"
#include "tests/fuzz/fuzz_scratch.h"
#include "tests/fuzz/fuzz_setting.h"

namespace {

constexpr int64_t kDataBudget = 4 * static_cast<int64_t>(kDataBlockSize);
const char kOutputFolder[] = "C:\\level\\out\\";

struct Scratch {
  std::string root;  // S
  std::string input;
  std::string drive;
  std::string level;
  std::string out;
  std::set<std::string> workingNames;  // the host's working directory at the start
  Keystream key;
  unsigned char block[kDataBlockSize];
  char streamBuffer[kDataBlockSize];  // the archive stream's buffer
};

Scratch* scratch = nullptr;

[[noreturn]] void Fail(const std::string& what) { FuzzFail("restore fuzz target", what); }

std::set<std::string> NamesIn(const std::string& folder) {
  std::set<std::string> names;
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) Fail("cannot list " + folder);
  while (dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.insert(name);
  }
  closedir(dir);
  return names;
}

void ExpectNames(const std::string& folder, const std::set<std::string>& expected) {
  for (const std::string& name : NamesIn(folder)) {
    if (expected.count(name) == 0) Fail("written outside the output folder: " + folder + "/" + name);
  }
}

// What a folder's entry says of the names in it: any name made or removed in
// a folder changes its modification time (and, on the RAM disk, its size),
// so a folder whose stamp is unchanged holds the names it held. The checks
// list a folder's names only when its stamp has changed, which is what
// makes them cheap; they see every change that a listing sees, and more (a
// name made and removed again).
struct FolderStamp {
  ino_t inode = 0;
  struct timespec modified = {};
  off_t size = 0;
  nlink_t links = 0;
  bool operator==(const FolderStamp& other) const {
    return inode == other.inode && modified.tv_sec == other.modified.tv_sec &&
           modified.tv_nsec == other.modified.tv_nsec && size == other.size && links == other.links;
  }
};

FolderStamp StampOf(const std::string& folder) {
  struct stat info;
  if (lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) Fail("cannot look at " + folder);
  FolderStamp stamp;
  stamp.inode = info.st_ino;
  stamp.modified = info.st_mtim;
  stamp.size = info.st_size;
  stamp.links = info.st_nlink;
  return stamp;
}

int RemoveEntry(const char* path, const struct stat*, int, struct FTW*) { return ::remove(path); }

// Removes all that the folder open as `folder` holds, and closes it; false
// when something stays. Reads the names with getdents64 into a buffer on
// the stack and removes them relative to the folder: no allocation, so the
// sanitizer's allocator stays out of the cost of every input.
bool RemoveAllIn(int folder) {
  alignas(8) char buffer[2048];
  bool removedAll = true;
  for (bool removedSome = true; removedSome && removedAll;) {
    removedSome = false;
    // Read from the start again: the removals change what lies past here.
    if (lseek(folder, 0, SEEK_SET) != 0) break;
    const ssize_t got = getdents64(folder, buffer, sizeof buffer);
    if (got < 0) removedAll = false;
    for (ssize_t offset = 0; offset < got && removedAll;) {
      const auto* entry = reinterpret_cast<const struct dirent64*>(buffer + offset);
      offset += entry->d_reclen;
      const char* name = entry->d_name;
      if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
      bool isFolder = entry->d_type == DT_DIR;
      if (entry->d_type == DT_UNKNOWN) {
        struct stat info;
        isFolder = fstatat(folder, name, &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(info.st_mode);
      }
      if (isFolder) {
        const int inner = openat(folder, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        removedAll = inner >= 0 && RemoveAllIn(inner) && unlinkat(folder, name, AT_REMOVEDIR) == 0;
      } else {
        removedAll = unlinkat(folder, name, 0) == 0;
      }
      removedSome = true;
    }
  }
  close(folder);
  return removedAll;
}

FolderStamp emptyOutput;  // the output folder's stamp when it was last emptied
// The stamps of S, S/input, S/drive, S/drive/level and the working directory
// as they were when their names were last found right.
FolderStamp layoutStamps[5];

// Empties the output folder, which stays where it is (so the folder that
// holds it keeps its stamp); nothing to do while its stamp is that of the
// folder emptied last.
void EmptyOutput() {
  const std::string& out = scratch->out;
  if (StampOf(out) == emptyOutput) return;
  // Never a removal on anything but the scratch folder's own output folder.
  if (out.empty() || out[0] != '/' || out.rfind(scratch->root + "/", 0) != 0) Fail("bad output folder " + out);
  const int folder = open(out.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (folder < 0 || !RemoveAllIn(folder)) Fail("cannot empty " + out);
  emptyOutput = StampOf(out);
}

// Whether the output folder holds nothing.
bool OutputEmpty() { return StampOf(scratch->out) == emptyOutput || NamesIn(scratch->out).empty(); }

void MakeFolder(const std::string& path) {
  if (mkdir(path.c_str(), 0755) != 0) Fail("cannot make " + path);
}

int RemoveScratch() {
  if (scratch == nullptr || scratch->root.size() < 8 || scratch->root[0] != '/') return 0;
  return nftw(scratch->root.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
}

void SetUp() {
  scratch = new Scratch;
  const std::string made = MakeFuzzScratch("kryvon-fuzz");
  if (made.empty()) Fail("cannot make the scratch folder");
  Scratch& s = *scratch;
  s.root = made;
  s.input = s.root + "/input";
  s.drive = s.root + "/drive";
  s.level = s.drive + "/level";
  s.out = s.level + "/out";
  for (const std::string* folder : {&s.input, &s.drive, &s.level, &s.out}) MakeFolder(*folder);
  std::atexit([] { RemoveScratch(); });

  standin::ResetDrives();
  standin::UnmapDrive('Z');
  if (!standin::MapDrive('C', s.drive) || !standin::MapDrive('D', s.input)) Fail("cannot map the drives");
  if (!SetCurrentDirectoryA("C:\\level\\")) Fail("cannot set the current directory");
  s.workingNames = NamesIn(".");
  layoutStamps[0] = StampOf(s.root);
  layoutStamps[1] = StampOf(s.input);
  layoutStamps[2] = StampOf(s.drive);
  layoutStamps[3] = StampOf(s.level);
  layoutStamps[4] = StampOf(".");
  emptyOutput = StampOf(s.out);
  if (!PrepareKeystream(&s.key, reinterpret_cast<const unsigned char*>(kFuzzKey), std::strlen(kFuzzKey))) {
    Fail("cannot prepare the Key");
  }
}

// ---- the archive in memory, read as a file on disk is read ------------------

struct MemoryArchive {
  const uint8_t* data;
  size_t size;
  off64_t position;
};

ssize_t MemoryRead(void* cookie, char* buffer, size_t count) {
  MemoryArchive& archive = *static_cast<MemoryArchive*>(cookie);
  if (archive.position >= static_cast<off64_t>(archive.size)) return 0;
  const size_t left = archive.size - static_cast<size_t>(archive.position);
  const size_t taken = std::min(count, left);
  std::memcpy(buffer, archive.data + archive.position, taken);
  archive.position += static_cast<off64_t>(taken);
  return static_cast<ssize_t>(taken);
}

// As lseek on a file: any position from 0 on, past the end included.
int MemorySeek(void* cookie, off64_t* offset, int whence) {
  MemoryArchive& archive = *static_cast<MemoryArchive*>(cookie);
  off64_t base = 0;
  if (whence == SEEK_CUR) base = archive.position;
  if (whence == SEEK_END) base = static_cast<off64_t>(archive.size);
  if (whence != SEEK_SET && whence != SEEK_CUR && whence != SEEK_END) return -1;
  const off64_t target = base + *offset;
  if (target < 0) {
    errno = EINVAL;
    return -1;
  }
  archive.position = target;
  *offset = target;
  return 0;
}

int MemoryClose(void*) { return 0; }

FILE* OpenMemoryArchive(MemoryArchive* archive) {
  const cookie_io_functions_t functions = {MemoryRead, nullptr, MemorySeek, MemoryClose};
  return fopencookie(archive, "rb", functions);
}

// ---- one pass, as the callbacks saw it ----------------------------------------

struct Seen {
  std::string name;
  int32_t size;
  EntryFate fate;
  std::string outputPath;
  bool ended = false;
  EntryEnded end = {};
  int64_t handled = 0;  // data bytes that the progress reported
};

struct Pass {
  std::vector<Seen> entries;
  int counted = 0;
  int64_t handled = 0;       // data bytes handled in this pass
  int64_t entryHandled = 0;  // of the current entry
  bool budgetSpent = false;
  RestoreResult result;
};

void OnCounted(void* context) { ++static_cast<Pass*>(context)->counted; }

void OnBegun(void* context, const EntryBegun& entry) {
  Pass& pass = *static_cast<Pass*>(context);
  if (entry.size <= 0) Fail("an absent entry was reported");
  if (std::strlen(entry.storedName) > kMaxStoredNameLength) Fail("a stored name passes 259 bytes");
  if ((entry.fate == EntryFate::Restored) != (entry.outputPath[0] != '\0')) Fail("an output path without a file");
  if (entry.fate == EntryFate::Restored &&
      std::strncmp(entry.outputPath, kOutputFolder, std::strlen(kOutputFolder)) != 0) {
    Fail(std::string("a restored path outside the output folder: ") + entry.outputPath);
  }
  pass.entries.push_back({entry.storedName, entry.size, entry.fate, entry.outputPath});
  pass.entryHandled = 0;
}

void OnAdvanced(void* context, int32_t lastIndex) {
  Pass& pass = *static_cast<Pass*>(context);
  const int64_t handled = int64_t{lastIndex} + 1;
  if (pass.entries.empty() || handled <= pass.entryHandled || handled > pass.entries.back().size) {
    Fail("progress out of order: " + std::to_string(lastIndex));
  }
  pass.handled += handled - pass.entryHandled;
  pass.entryHandled = handled;
  pass.entries.back().handled = handled;
}

bool OnStop(void* context) {
  Pass& pass = *static_cast<Pass*>(context);
  if (pass.handled >= kDataBudget) pass.budgetSpent = true;
  return pass.budgetSpent;
}

void OnEnded(void* context, const EntryEnded& ended) {
  Pass& pass = *static_cast<Pass*>(context);
  if (pass.entries.empty() || pass.entries.back().ended) Fail("an entry ended that had not begun");
  pass.entries.back().ended = true;
  pass.entries.back().end = ended;
}

void RunPass(FILE* archive, const ArchiveHeader& header, bool readOnly, Pass* pass) {
  const RestoreCallbacks callbacks = {pass, OnCounted, OnBegun, OnAdvanced, OnStop, OnEnded};
  pass->result = RestoreArchive(archive, header, scratch->key, kOutputFolder, readOnly, scratch->block, callbacks);
  if (pass->result.present != pass->counted) Fail("present entries miscounted");
}

// ---- the checks after an input ---------------------------------------------------

// libFuzzer's own logs of its workers (-jobs), which it makes in the shared
// working directory, maybe after this worker looked at it first.
bool IsWorkerLog(const std::string& name) {
  if (name.size() < 10 || name.compare(0, 5, "fuzz-") != 0 || name.compare(name.size() - 4, 4, ".log") != 0) {
    return false;
  }
  for (size_t i = 5; i < name.size() - 4; ++i) {
    if (name[i] < '0' || name[i] > '9') return false;
  }
  return true;
}

void CheckLayout() {
  Scratch& s = *scratch;
  const std::string* folders[] = {&s.root, &s.input, &s.drive, &s.level};
  const std::set<std::string> expected[] = {{"input", "drive"}, {}, {"level"}, {"out"}};
  for (int i = 0; i < 4; ++i) {
    const FolderStamp now = StampOf(*folders[i]);
    if (now == layoutStamps[i]) continue;
    ExpectNames(*folders[i], expected[i]);
    layoutStamps[i] = now;
  }
  const FolderStamp working = StampOf(".");
  if (working == layoutStamps[4]) return;
  for (const std::string& name : NamesIn(".")) {
    if (s.workingNames.count(name) == 0 && !IsWorkerLog(name)) Fail("written into the working directory: " + name);
  }
  layoutStamps[4] = working;
}

const char* FateName(EntryFate fate) {
  switch (fate) {
    case EntryFate::Restored: return "restored";
    case EntryFate::Outside: return "outside";
    case EntryFate::TooLong: return "too long";
    case EntryFate::NotCreatable: return "not creatable";
  }
  return "?";
}

void ComparePasses(const Pass& look, const Pass& restore) {
  const size_t common = std::min(look.entries.size(), restore.entries.size());
  for (size_t i = 0; i < common; ++i) {
    const Seen& a = look.entries[i];
    const Seen& b = restore.entries[i];
    if (a.name != b.name || a.size != b.size) Fail("the passes read different entries at " + std::to_string(i));
    if (a.fate == EntryFate::Restored && b.fate == EntryFate::NotCreatable) return;  // cannot be foreseen
    if (a.fate != b.fate) {
      Fail("entry \"" + a.name + "\": read-only " + FateName(a.fate) + ", restore " + FateName(b.fate));
    }
  }
  if (look.budgetSpent || restore.budgetSpent) return;
  if (look.entries.size() != restore.entries.size() || look.result.end != restore.result.end) {
    Fail("the passes ended differently");
  }
  const PassedOverCounts& a = look.result.passedOver;
  const PassedOverCounts& b = restore.result.passedOver;
  if (a.outside != b.outside || a.tooLong != b.tooLong || a.notCreatable != b.notCreatable) {
    Fail("the passes counted different passed-over entries");
  }
}

// Host size of a restored Windows path; -1 when it is not a regular file.
int64_t HostSize(const std::string& windowsPath) {
  standin::ResolvedPath resolved;
  DWORD error = 0;
  if (!standin::ResolvePath(windowsPath.c_str(), &resolved, &error)) Fail("cannot resolve " + windowsPath);
  if (resolved.host.rfind(scratch->out + "/", 0) != 0) Fail("restored outside: " + resolved.host);
  struct stat info;
  if (lstat(resolved.host.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return -1;
  return info.st_size;
}

void CheckRestored(const Pass& restore) {
  // The last restore of each path decides its size.
  std::vector<const Seen*> last;
  for (const Seen& seen : restore.entries) {
    if (seen.fate != EntryFate::Restored) continue;
    if (!seen.ended) Fail("restored entry \"" + seen.name + "\" never ended");
    for (const Seen*& earlier : last) {
      if (earlier != nullptr && earlier->outputPath == seen.outputPath) earlier = nullptr;
    }
    last.push_back(&seen);
  }
  for (const Seen* seen : last) {
    if (seen == nullptr) continue;
    const int64_t size = HostSize(seen->outputPath);
    if (size < 0) Fail("reported restored, but missing: " + seen->outputPath);
    if (seen->end.writeFailed) continue;
    // A file that a stop cut short holds exactly what the progress reported;
    // any other one its announced size (data cut off by the archive's end is
    // written out to it), also when a stop came later.
    const int64_t expected = seen->end.stopped ? seen->handled : seen->size;
    if (size != expected) {
      Fail("\"" + seen->outputPath + "\" holds " + std::to_string(size) + " bytes, not " + std::to_string(expected) +
           (seen->end.stopped ? " (stopped)" : ""));
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (scratch == nullptr) SetUp();
  MemoryArchive memory = {data, size, 0};
  FILE* archive = OpenMemoryArchive(&memory);
  if (archive == nullptr) Fail("cannot open the archive");
  // Buffered, unlike the job's archive stream: an unbuffered cookie stream
  // reads a byte per call. The bytes that the reading gets are the same.
  if (setvbuf(archive, scratch->streamBuffer, _IOFBF, sizeof(scratch->streamBuffer)) != 0) {
    Fail("cannot buffer the archive");
  }
  ArchiveHeader header;
  if (ReadCheckedHeader(archive, scratch->key, &header)) {
    Pass look;
    RunPass(archive, header, true, &look);
    if (!OutputEmpty()) Fail("the read-only pass created something");
    Pass restore;
    RunPass(archive, header, false, &restore);
    ComparePasses(look, restore);
    CheckRestored(restore);
  }
  std::fclose(archive);
  CheckLayout();  // after every input, whatever the passes did
  EmptyOutput();
  return 0;
}
