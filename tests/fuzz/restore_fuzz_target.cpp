// The fuzz target over the whole decryption path on the stand-in: an input
// is the bytes of an archive file. It is read from memory, through a C
// stream of its own (fopencookie) that behaves as the stream of a file on
// disk does (a seek past the end is taken, reads there give nothing, a seek
// to a negative position fails), checked against the fixed Key as the
// decryption job checks it, read through once with nothing created, then
// restored into C:\level\out\.
//
// Drive C: is a drive of the stand-in in memory (standin::MapMemoryDrive),
// which answers CreateDirectoryA and fopen as a host folder does, at no cost
// of the host's file system. It holds \level\out\: the output folder is
// two levels deep, so that a write that escapes it by one or two ".." still
// lands where it is seen. No other drive is mapped (Z:, the host's root,
// neither) and the current directory is C:\level\, so no Windows path
// reaches the host.
//
// After every input these are crashes (abort with a message):
//   - anything on C: but \level, \level\out and what lies in the output
//     folder, or a new name in the host's working directory;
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

const char kDrive = 'C';
const char kLevel[] = "/level";    // on the drive, in the stand-in's host form
const char kOutput[] = "/level/out";

struct Scratch {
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

// What the working directory's entry says of the names in it: any name
// made or removed in a folder changes its modification time, so a folder
// whose stamp is unchanged holds the names it held. Its names are listed
// only when its stamp has changed.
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

FolderStamp workingStamp;  // the working directory's, when its names were last found right
// The drive's count of changed names when the output folder was last
// emptied, and when the drive was last found right: equal counts, the
// same names.
uint64_t emptyChanges = 0;
uint64_t checkedChanges = 0;

// Empties the output folder (nothing to do while no name has changed since).
void EmptyOutput() {
  if (standin::MemoryDriveChanges(kDrive) == emptyChanges) return;
  if (!standin::EmptyMemoryFolder(kDrive, kOutput)) Fail("the output folder is gone");
  emptyChanges = checkedChanges = standin::MemoryDriveChanges(kDrive);
}

// Whether the drive holds \level and \level\out and nothing else.
bool OutputEmpty() {
  if (standin::MemoryDriveChanges(kDrive) == emptyChanges) return true;
  return standin::MemoryDriveItems(kDrive).size() == 2;
}

void SetUp() {
  scratch = new Scratch;
  Scratch& s = *scratch;
  standin::ResetDrives();
  standin::UnmapDrive('Z');
  if (!standin::MapMemoryDrive(kDrive)) Fail("cannot map the drive");
  if (!CreateDirectoryA("C:\\level", nullptr) || !CreateDirectoryA("C:\\level\\out", nullptr)) {
    Fail("cannot make the output folder");
  }
  if (!SetCurrentDirectoryA("C:\\level\\")) Fail("cannot set the current directory");
  s.workingNames = NamesIn(".");
  workingStamp = StampOf(".");
  emptyChanges = checkedChanges = standin::MemoryDriveChanges(kDrive);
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
  const uint64_t changes = standin::MemoryDriveChanges(kDrive);
  if (changes != checkedChanges) {
    // A name made anywhere but in the output folder puts a name of its own
    // (or of a folder it lies in) beside \level or beside out.
    const std::vector<std::string> root = standin::MemoryFolderNames(kDrive, "/");
    const std::vector<std::string> level = standin::MemoryFolderNames(kDrive, kLevel);
    for (const std::string& name : root) {
      if (name != "level") Fail("written outside the output folder: /" + name);
    }
    for (const std::string& name : level) {
      if (name != "out") Fail("written outside the output folder: " + std::string(kLevel) + "/" + name);
    }
    if (root.empty() || level.empty()) Fail("the output folder is gone");
    checkedChanges = changes;
  }
  const FolderStamp working = StampOf(".");
  if (working == workingStamp) return;
  for (const std::string& name : NamesIn(".")) {
    if (scratch->workingNames.count(name) == 0 && !IsWorkerLog(name)) {
      Fail("written into the working directory: " + name);
    }
  }
  workingStamp = working;
}

const char* FateName(EntryFate fate) {
  switch (fate) {
    case EntryFate::Restored: return "restored";
    case EntryFate::Outside: return "outside";
    case EntryFate::TooLong: return "too long";
    case EntryFate::NotCreatable: return "not creatable";
    case EntryFate::IsArchive: return "the archive itself";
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
  if (a.outside != b.outside || a.tooLong != b.tooLong || a.notCreatable != b.notCreatable ||
      a.isArchive != b.isArchive) {
    Fail("the passes counted different passed-over entries");
  }
}

// Size of the file at a restored Windows path; -1 when there is none.
int64_t RestoredSize(const std::string& windowsPath) {
  standin::ResolvedPath resolved;
  DWORD error = 0;
  if (!standin::ResolveAnyPath(windowsPath.c_str(), &resolved, &error)) Fail("cannot resolve " + windowsPath);
  if (resolved.memoryDrive != kDrive || resolved.host.rfind(std::string(kOutput) + "/", 0) != 0) {
    Fail("restored outside: " + windowsPath);
  }
  return standin::MemoryFileSize(kDrive, resolved.host);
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
    const int64_t size = RestoredSize(seen->outputPath);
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
