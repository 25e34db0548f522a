#include "archiving/archive_restoration.h"

#include <cstring>

#include "archiving/block_streams.h"
#include "archiving/file_identities.h"
#include "archiving/output_paths.h"
#include "archiving/restoration_steps.h"
#include "kryvon_win32.h"
#include "selection/path_rules.h"

bool StopAsked(const RestoreCallbacks& callbacks) {
  return callbacks.stopRequested != nullptr && callbacks.stopRequested(callbacks.context);
}

void Counted(Restoring& run) {
  ++run.result.present;
  if (run.callbacks.entryCounted != nullptr) run.callbacks.entryCounted(run.callbacks.context);
}

void Begun(Restoring& run, const char* storedName, int32_t size, EntryFate fate, const char* path, bool renamed) {
  if (run.callbacks.entryBegun == nullptr) return;
  const size_t folderLength = std::strlen(run.outputFolder.full);
  const char* placed = path[0] != '\0' ? path + folderLength : "";
  const EntryBegun entry = {storedName, size, fate, path, placed, renamed};
  run.callbacks.entryBegun(run.callbacks.context, entry);
}

int* PassedOverCount(PassedOverCounts* counts, EntryFate fate) {
  switch (fate) {
    case EntryFate::Outside: return &counts->outside;
    case EntryFate::TooLong: return &counts->tooLong;
    case EntryFate::IsArchive: return &counts->isArchive;
    case EntryFate::Restored:
    case EntryFate::NotCreatable: break;
  }
  return &counts->notCreatable;
}

namespace {

EntryStep PassOver(Restoring& run, const char* storedName, int32_t size, EntryFate fate) {
  ++*PassedOverCount(&run.result.passedOver, fate);
  Begun(run, storedName, size, fate, "");
  SkipData(run.archive, size);
  return EntryStep::PassedOver;
}

// ---- where an entry may be written ---------------------------------------------

// The size of what lies at `path`: false when nothing does, or a folder.
bool FileSizeAt(const char* path, uint64_t* size) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (GetFileAttributesExA(path, GetFileExInfoStandard, &data) == FALSE) return false;
  if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return false;
  *size = (static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
  return true;
}

// Which file lies at `path`, asked through a stream of its own: only for
// the few paths that need it, after FileSizeAt found a file there.
bool PathIdentity(const char* path, FileIdentity* identity) {
  identity->known = false;
  FILE* stream = fopen(path, "rb");
  if (stream == nullptr) return false;
  uint64_t size = 0;
  const bool known = IdentifyStream(stream, identity, &size);
  std::fclose(stream);
  return known;
}

bool IsTheArchive(const Restoring& run, const char* path) {
  uint64_t size = 0;
  if (!run.archiveFile.known || !FileSizeAt(path, &size) || size != run.archiveSize) return false;
  FileIdentity identity;
  return PathIdentity(path, &identity) && SameFile(identity, run.archiveFile);
}

// The slot of the file of this run that lies at `path`: the same bytes, or
// the same file under another letter case; kNoRunPath when there is none.
size_t FileOfThisRun(const Restoring& run, const char* path) {
  size_t cursor = 0;
  for (size_t slot = NextFoldedMatch(run.paths, path, &cursor); slot != kNoRunPath;
       slot = NextFoldedMatch(run.paths, path, &cursor)) {
    if (run.paths.slots[slot].folder) continue;
    const char* earlier = RunPathAt(run.paths, slot);
    if (std::strcmp(earlier, path) == 0) return slot;
    uint64_t size = 0;
    FileIdentity a, b;
    if (FileSizeAt(path, &size) && PathIdentity(earlier, &a) && PathIdentity(path, &b) && SameFile(a, b)) return slot;
  }
  return kNoRunPath;
}

// Replaces `path` by the first free name beside it (none of this run, no
// file or folder there); false when that name would pass 259 characters.
bool FreeNameBeside(Restoring& run, size_t slot, char* path) {
  char candidate[MAX_PATH];
  uint32_t number = run.paths.slots[slot].nextSuffix < 2 ? 2 : run.paths.slots[slot].nextSuffix;
  for (;; ++number) {
    if (!SuffixedPath(path, number, candidate)) return false;
    size_t cursor = 0;
    if (NextFoldedMatch(run.paths, candidate, &cursor) != kNoRunPath) continue;
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (GetFileAttributesExA(candidate, GetFileExInfoStandard, &data) == FALSE) break;
  }
  // The next name beside the same file starts after this one.
  run.paths.slots[slot].nextSuffix = number + 1;
  std::strcpy(path, candidate);
  return true;
}

}  // namespace

// Remembers the file at `path` as this run's, with the folders along it
// below the output folder (once per folder part, as files come in runs).
void RememberFile(Restoring& run, const char* path) {
  char folder[MAX_PATH];
  FolderPartOf(path, folder);
  if (std::strcmp(folder, run.rememberedFolder) != 0) {
    const size_t folderLength = std::strlen(run.outputFolder.full);
    for (size_t i = folderLength; folder[i] != '\0'; ++i) {
      if (folder[i] != '\\') continue;
      folder[i] = '\0';
      RememberRunPath(&run.paths, folder, true);
      folder[i] = '\\';
    }
    std::strcpy(run.rememberedFolder, folder);
  }
  RememberRunPath(&run.paths, path, false);
}

bool PlaceEntry(Restoring& run, const char* storedName, Placement* placed) {
  placed->fate = EntryFate::Restored;
  placed->renamed = false;
  switch (MakeOutputPathIn(run.outputFolder, storedName, placed->path)) {
    case OutputPath::Inside: break;
    case OutputPath::Outside: placed->fate = EntryFate::Outside; return true;
    case OutputPath::TooLong: placed->fate = EntryFate::TooLong; return true;
    case OutputPath::Unusable: placed->fate = EntryFate::NotCreatable; return true;
  }
  // Whether a file of this run lies there is known once a file handed over
  // for the same path has been created, or has failed to be.
  if (!CatchUpWithPath(run, placed->path)) return false;
  size_t earlier = FileOfThisRun(run, placed->path);
  if (earlier != kNoRunPath) {
    // A free name is looked for on the disk too: every file handed over
    // must be there first. (Slots move as the run remembers more.)
    if (!CatchUp(run)) return false;
    earlier = FileOfThisRun(run, placed->path);
  }
  placed->renamed = earlier != kNoRunPath;
  if (placed->renamed) {
    if (!FreeNameBeside(run, earlier, placed->path)) placed->fate = EntryFate::TooLong;
    return true;
  }
  // A free name has nothing there, so it is never the archive.
  if (IsTheArchive(run, placed->path)) placed->fate = EntryFate::IsArchive;
  return true;
}

EntryStep WriteEntry(Restoring& run, const char* storedName, int32_t size, const Placement& placed) {
  FILE* output = nullptr;
  if (!run.readOnly) {
    char folder[MAX_PATH];
    FolderPartOf(placed.path, folder);
    if (std::strcmp(folder, run.madeFolder) != 0) CreateDirectoryPath(folder);
    output = fopen(placed.path, "wb");
    if (output == nullptr) {
      run.madeFolder[0] = '\0';  // the next file tries the folders again
      return PassOver(run, storedName, size, EntryFate::NotCreatable);
    }
    std::strcpy(run.madeFolder, folder);
    UnbufferStream(output);
  }
  RememberFile(run, placed.path);
  if (placed.renamed) ++run.result.renamed;
  Begun(run, storedName, size, EntryFate::Restored, placed.path, placed.renamed);
  const DataProgress progress = {run.callbacks.context, run.callbacks.advanced, run.callbacks.stopRequested};
  const RestoredData data = RestoreData(run.archive, output, run.key, size, run.block, progress);
  const bool closed = output == nullptr || std::fclose(output) == 0;
  const bool writeFailed = data.writeFailed || !closed;
  if (writeFailed) ++run.result.passedOver.writeFailed;
  if (run.callbacks.entryEnded != nullptr) {
    const EntryEnded ended = {storedName, size, writeFailed, data.archiveEnded, data.stopped};
    run.callbacks.entryEnded(run.callbacks.context, ended);
  }
  return data.archiveEnded ? EntryStep::ArchiveEnded : EntryStep::Restored;
}

namespace {

// One present entry with its stored name, from its output path to its
// closed output file, by the reader alone.
EntryStep RestoreEntry(Restoring& run, const char* storedName, int32_t size) {
  Placement placed;
  PlaceEntry(run, storedName, &placed);  // never false without writers
  if (placed.fate != EntryFate::Restored) return PassOver(run, storedName, size, placed.fate);
  return WriteEntry(run, storedName, size, placed);
}

RestoreEnd RestoreEntries(Restoring& run, int32_t fileCount) {
  for (int32_t i = 0; i < fileCount; ++i) {
    EntryHeader entry;
    const size_t got = TakeEntryHeader(run.archive, &entry);
    // At the archive's end every further entry reads as absent; a header
    // cut short is damage, as no writer writes part of one.
    if (got == 0) break;
    if (got < sizeof(entry)) return RestoreEnd::ArchiveEnded;
    if (EntryIsPresent(entry)) {
      Counted(run);
      char storedName[kNameFieldSize];
      if (!DecodeStoredName(entry, run.key, storedName)) return RestoreEnd::NameError;
      const EntryStep step = RestoreEntry(run, storedName, entry.size);
      // Data cut off by the archive's end, in a file just written.
      if (step == EntryStep::ArchiveEnded) return RestoreEnd::ArchiveEnded;
    }
    if (StopAsked(run.callbacks)) return RestoreEnd::Stopped;
  }
  return RestoreEnd::Done;
}

// Whether the first entry that a header announcing files points at can be
// read: its offset is not negative, and the archive reaches it (ending there
// is an archive whose entries are all absent, which is read as complete).
bool FirstEntryReachable(FILE* archive, const ArchiveHeader& header) {
  if (header.fileCount <= 0) return true;
  if (header.firstEntryOffset < 0) return false;
  if (header.firstEntryOffset <= static_cast<int32_t>(sizeof(ArchiveHeader))) return true;  // read already
  unsigned char last;
  return std::fseek(archive, header.firstEntryOffset - 1, SEEK_SET) == 0 && std::fread(&last, 1, 1, archive) == 1;
}

}  // namespace

bool ReadCheckedHeader(FILE* archive, const Keystream& key, ArchiveHeader* header) {
  return ReadArchiveHeader(archive, header) && MagicMatches(*header, key);
}

RestoreResult RestoreArchive(FILE* archive, const ArchiveHeader& header, const Keystream& key, const char* outputFolder,
                             bool readOnly, unsigned char* block, const RestoreCallbacks& callbacks, int writers) {
  if (!FirstEntryReachable(archive, header)) {
    RestoreResult unreachable;
    unreachable.end = RestoreEnd::FirstEntryUnreachable;
    return unreachable;
  }
  // A position that cannot be taken (a negative offset) holds no entry.
  const bool positioned = SeekFirstEntry(archive, header);
  ArchiveInput input;
  BeginArchiveInput(&input, archive);
  OutputFolder folder;
  PrepareOutputFolder(outputFolder, &folder);
  // No writers yet: RestoreEntriesBehind sets `behind` for its run.
  Restoring run = {&input,          key,        folder,         "", "",     readOnly, block, callbacks,
                   RestoreResult{}, RunPaths{}, FileIdentity{}, 0,  nullptr};
  // Which file is being read, once: no entry may be written over it.
  IdentifyStream(archive, &run.archiveFile, &run.archiveSize);
  if (StopAsked(run.callbacks)) {
    run.result.end = RestoreEnd::Stopped;
    return run.result;
  }
  const int32_t fileCount = positioned ? header.fileCount : 0;
  // Reading through writes nothing; when no writer can be started, the
  // reader writes every file itself.
  const PauseHook pause = {callbacks.waitWhilePaused, callbacks.context};
  WriteBehind* pool = readOnly || writers <= 0 || fileCount <= 0 ? nullptr : StartWriteBehind(writers, pause);
  const bool behind = pool != nullptr && RestoreEntriesBehind(run, fileCount, pool, &run.result.end);
  if (pool != nullptr) EndWriteBehind(pool);
  if (!behind) run.result.end = RestoreEntries(run, fileCount);
  FreeRunPaths(&run.paths);
  return run.result;
}

const char* FateReason(EntryFate fate) {
  switch (fate) {
    case EntryFate::Restored: return "";
    case EntryFate::Outside: return "Ziel außerhalb des Ausgabeordners";
    case EntryFate::TooLong: return "Pfad länger als 259 Zeichen";
    case EntryFate::NotCreatable: return "Ausgabedatei konnte nicht erstellt werden";
    case EntryFate::IsArchive: return "Ziel ist das Archiv selbst";
  }
  return "";
}

const char kRenamedReason[] = "Name schon von einer Datei dieses Laufs belegt";

void ListPassedOverKinds(const PassedOverCounts& counts, PassedOverKind kinds[kPassedOverKinds]) {
  kinds[0] = {counts.outside, FateReason(EntryFate::Outside)};
  kinds[1] = {counts.notCreatable, FateReason(EntryFate::NotCreatable)};
  kinds[2] = {counts.tooLong, FateReason(EntryFate::TooLong)};
  kinds[3] = {counts.isArchive, FateReason(EntryFate::IsArchive)};
  kinds[4] = {counts.writeFailed, "Schreibfehler (z. B. Datenträger voll)"};
}
