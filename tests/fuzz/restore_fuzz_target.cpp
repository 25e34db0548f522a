// The fuzz target over the whole decryption path on the stand-in: an input
// is the bytes of an archive file. It is written to C:\level\out\archiv.kvn,
// read from there as the decryption job reads an archive (fopen "rb": a
// stream over a file of the memory drive, which keeps a file's rules: a seek
// past the end is taken, reads there give nothing, a seek to a negative
// position fails), checked against the fixed Key as the decryption job
// checks it, read through once with nothing created, then restored into
// C:\level\out\, the archive's own folder.
//
// Drive C: is a drive of the stand-in in memory (standin::MapMemoryDrive),
// which answers CreateDirectoryA, fopen, GetFileAttributesExA and the
// identity of an open stream's file as a host folder does, at no cost of the
// host's file system. It holds \level\out\: the output folder is two levels
// deep, so that a write that escapes it by one or two ".." still lands where
// it is seen. No other drive is mapped (Z:, the host's root, neither) and
// the current directory is C:\level\, so no Windows path reaches the host.
//
// After every input these are crashes (abort with a message):
//   - the archive's bytes changed by either pass (no restore ever writes to
//     the archive that it reads);
//   - anything on C: but \level, \level\out and what lies in the output
//     folder, or a new name in the host's working directory;
//   - anything in the output folder but the archive after the read-only pass;
//   - the read-only pass and the restore telling different stories about
//     the same entries, their output paths and free names included (up to
//     the first entry whose file the restore could not create, which the
//     read-only pass cannot foresee);
//   - two restored entries of one pass at one output path (a file of the
//     run replaced by the run);
//   - an entry reported as restored whose file is missing, or, in a run
//     that was not stopped, whose restore left it at another size.
// The output folder is emptied after every input, all but the archive.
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
#include "archiving/archive_restoration.h"
#include "kryvon_win32.h"
#include "standin/testing/memory_drive.h"
#include "tests/fuzz/fuzz_scratch.h"
#include "tests/fuzz/fuzz_setting.h"

namespace {

constexpr int64_t kDataBudget = 4 * static_cast<int64_t>(kDataBlockSize);
const char kOutputFolder[] = "C:\\level\\out\\";
const char kArchivePath[] = "C:\\level\\out\\archiv.kvn";

const char kDrive = 'C';
const char kLevel[] = "/level";    // on the drive, in the stand-in's host form
const char kOutput[] = "/level/out";
const char kArchive[] = "/level/out/archiv.kvn";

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

// Puts the archive's file in the output folder, with `size` bytes of `data`.
void PutArchive(const uint8_t* data, size_t size) {
  FILE* file = fopen(kArchivePath, "wb");
  if (file == nullptr) Fail("cannot write the archive");
  const bool whole = size == 0 || std::fwrite(data, 1, size, file) == size;
  if (std::fclose(file) != 0 || !whole) Fail("cannot write the archive");
}

// Empties the output folder but for the archive (nothing to do while no
// name has changed since).
void EmptyOutput() {
  if (standin::MemoryDriveChanges(kDrive) == emptyChanges) return;
  if (!standin::EmptyMemoryFolder(kDrive, kOutput)) Fail("the output folder is gone");
  PutArchive(nullptr, 0);
  emptyChanges = checkedChanges = standin::MemoryDriveChanges(kDrive);
}

// Whether the drive holds \level, \level\out, the archive and nothing else.
bool OutputEmpty() {
  if (standin::MemoryDriveChanges(kDrive) == emptyChanges) return true;
  return standin::MemoryDriveItems(kDrive).size() == 3;
}

// The archive still holds the input, byte for byte.
void CheckArchive(const uint8_t* data, size_t size, const char* pass) {
  if (!standin::MemoryFileHolds(kDrive, kArchive, data, size)) Fail(std::string("the archive was written by ") + pass);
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
  PutArchive(nullptr, 0);
  emptyChanges = checkedChanges = standin::MemoryDriveChanges(kDrive);
  if (!PrepareKeystream(&s.key, reinterpret_cast<const unsigned char*>(kFuzzKey), std::strlen(kFuzzKey))) {
    Fail("cannot prepare the Key");
  }
}

// ---- one pass, as the callbacks saw it ----------------------------------------

struct Seen {
  std::string name;
  int32_t size;
  EntryFate fate;
  std::string outputPath;
  bool renamed;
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
  if (entry.renamed && entry.fate != EntryFate::Restored) Fail("a free name for an entry passed over");
  if (entry.fate == EntryFate::Restored &&
      std::strcmp(entry.placedName, entry.outputPath + std::strlen(kOutputFolder)) != 0) {
    Fail(std::string("the placed name is not the output path's: ") + entry.placedName);
  }
  pass.entries.push_back({entry.storedName, entry.size, entry.fate, entry.outputPath, entry.renamed});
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
  const RestoreCallbacks callbacks = {pass, OnCounted, OnBegun, OnAdvanced, OnStop, OnEnded, nullptr};
  pass->result = RestoreArchive(archive, header, scratch->key, kOutputFolder, readOnly, scratch->block, callbacks, 0);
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
    if (a.outputPath != b.outputPath || a.renamed != b.renamed) {
      Fail("entry \"" + a.name + "\": read-only at \"" + a.outputPath + "\", restore at \"" + b.outputPath + "\"");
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

// Every output path of a pass at most once: the drive is as case-sensitive
// as a host folder, so two paths of other bytes are two files.
void CheckNoneReplaced(const Pass& pass) {
  std::set<std::string> paths;
  for (const Seen& seen : pass.entries) {
    if (seen.fate == EntryFate::Restored && !paths.insert(seen.outputPath).second) {
      Fail("a file of the run written again: " + seen.outputPath);
    }
  }
}

void CheckRestored(const Pass& restore) {
  std::vector<const Seen*> last;
  for (const Seen& seen : restore.entries) {
    if (seen.fate != EntryFate::Restored) continue;
    if (!seen.ended) Fail("restored entry \"" + seen.name + "\" never ended");
    last.push_back(&seen);
  }
  for (const Seen* seen : last) {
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
  PutArchive(data, size);
  FILE* archive = fopen(kArchivePath, "rb");
  if (archive == nullptr) Fail("cannot open the archive");
  // Buffered, unlike the job's archive stream: an unbuffered stream over a
  // memory file reads a byte per call. The bytes that the reading gets are
  // the same.
  if (setvbuf(archive, scratch->streamBuffer, _IOFBF, sizeof(scratch->streamBuffer)) != 0) {
    Fail("cannot buffer the archive");
  }
  ArchiveHeader header;
  if (ReadCheckedHeader(archive, scratch->key, &header)) {
    Pass look;
    RunPass(archive, header, true, &look);
    CheckArchive(data, size, "the read-only pass");
    if (!OutputEmpty()) Fail("the read-only pass created something");
    CheckNoneReplaced(look);
    Pass restore;
    RunPass(archive, header, false, &restore);
    CheckArchive(data, size, "the restore");
    ComparePasses(look, restore);
    CheckNoneReplaced(restore);
    CheckRestored(restore);
  }
  std::fclose(archive);
  CheckLayout();  // after every input, whatever the passes did
  EmptyOutput();
  return 0;
}
