// The fuzz target over the whole decryption path on the stand-in: an input
// is the bytes of an archive file. It is written to D:\archive.kvn, checked
// against the fixed Key as the decryption job checks it, read through once
// with nothing created, then restored into C:\level\out\.
//
// Host layout of the scratch folder S (made once per process, in $TMPDIR):
//   S/input/archive.kvn   drive D:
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
// itself, through the stop callback, after kDataBudget bytes.
#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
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
#include "tests/fuzz/fuzz_setting.h"

namespace {

constexpr int64_t kDataBudget = 4 * 1024 * 1024;
const char kArchivePath[] = "D:\\archive.kvn";
const char kOutputFolder[] = "C:\\level\\out\\";

struct Scratch {
  std::string root;  // S
  std::string input;
  std::string drive;
  std::string level;
  std::string out;
  std::string archive;
  std::set<std::string> workingNames;  // the host's working directory at the start
  Keystream key;
  unsigned char block[kDataBlockSize];
};

Scratch* scratch = nullptr;

[[noreturn]] void Fail(const std::string& what) {
  std::fprintf(stderr, "restore fuzz target: %s\n", what.c_str());
  std::fflush(stderr);
  std::abort();
}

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

int RemoveEntry(const char* path, const struct stat*, int, struct FTW*) { return ::remove(path); }

// Empties the output folder: removes it with all it holds and makes it anew.
void EmptyOutput() {
  const std::string& out = scratch->out;
  // Never a removal on anything but the scratch folder's own output folder.
  if (out.empty() || out[0] != '/' || out.rfind(scratch->root + "/", 0) != 0) Fail("bad output folder " + out);
  if (nftw(out.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS) != 0) Fail("cannot empty " + out);
  if (mkdir(out.c_str(), 0755) != 0) Fail("cannot make " + out);
}

void MakeFolder(const std::string& path) {
  if (mkdir(path.c_str(), 0755) != 0) Fail("cannot make " + path);
}

int RemoveScratch() {
  if (scratch == nullptr || scratch->root.size() < 8 || scratch->root[0] != '/') return 0;
  return nftw(scratch->root.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
}

void SetUp() {
  scratch = new Scratch;
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp != nullptr && tmp[0] == '/' ? tmp : "/tmp") + "/kryvon-fuzz-XXXXXX";
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  if (mkdtemp(buffer.data()) == nullptr) Fail("cannot make the scratch folder");
  Scratch& s = *scratch;
  s.root = buffer.data();
  s.input = s.root + "/input";
  s.drive = s.root + "/drive";
  s.level = s.drive + "/level";
  s.out = s.level + "/out";
  s.archive = s.input + "/archive.kvn";
  for (const std::string* folder : {&s.input, &s.drive, &s.level, &s.out}) MakeFolder(*folder);
  std::atexit([] { RemoveScratch(); });

  standin::ResetDrives();
  standin::UnmapDrive('Z');
  if (!standin::MapDrive('C', s.drive) || !standin::MapDrive('D', s.input)) Fail("cannot map the drives");
  if (!SetCurrentDirectoryA("C:\\level\\")) Fail("cannot set the current directory");
  s.workingNames = NamesIn(".");
  if (!PrepareKeystream(&s.key, reinterpret_cast<const unsigned char*>(kFuzzKey), std::strlen(kFuzzKey))) {
    Fail("cannot prepare the Key");
  }
}

void WriteInput(const uint8_t* data, size_t size) {
  const int file = open(scratch->archive.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (file < 0) Fail("cannot write " + scratch->archive);
  size_t done = 0;
  while (done < size) {
    const ssize_t wrote = write(file, data + done, size - done);
    if (wrote <= 0) Fail("cannot write " + scratch->archive);
    done += static_cast<size_t>(wrote);
  }
  close(file);
}

// ---- one pass, as the callbacks saw it ----------------------------------------

struct Seen {
  std::string name;
  int32_t size;
  EntryFate fate;
  std::string outputPath;
  bool ended = false;
  EntryEnded end = {};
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

void CheckLayout() {
  const Scratch& s = *scratch;
  ExpectNames(s.root, {"input", "drive"});
  ExpectNames(s.input, {"archive.kvn"});
  ExpectNames(s.drive, {"level"});
  ExpectNames(s.level, {"out"});
  for (const std::string& name : NamesIn(".")) {
    if (s.workingNames.count(name) == 0) Fail("written into the working directory: " + name);
  }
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
    const bool whole = !restore.budgetSpent && !seen->end.stopped && !seen->end.writeFailed;
    if (whole && size != seen->size) {
      Fail("\"" + seen->outputPath + "\" holds " + std::to_string(size) + " bytes, not " + std::to_string(seen->size));
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (scratch == nullptr) SetUp();
  WriteInput(data, size);
  FILE* archive = fopen(kArchivePath, "rb");
  if (archive == nullptr) Fail("cannot open the archive");
  UnbufferStream(archive);
  ArchiveHeader header;
  if (ReadCheckedHeader(archive, scratch->key, &header)) {
    Pass look;
    RunPass(archive, header, true, &look);
    if (!NamesIn(scratch->out).empty()) Fail("the read-only pass created something");
    Pass restore;
    RunPass(archive, header, false, &restore);
    CheckLayout();
    ComparePasses(look, restore);
    CheckRestored(restore);
  }
  std::fclose(archive);
  CheckLayout();
  EmptyOutput();
  return 0;
}
