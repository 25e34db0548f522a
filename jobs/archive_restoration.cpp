#include "jobs/archive_restoration.h"

#include <cstring>

#include "jobs/output_paths.h"
#include "kryvon_win32.h"

namespace {

enum class EntryStep { Restored, PassedOver, ArchiveEnded };

struct Restoring {
  ArchiveInput* archive;
  const Keystream& key;
  const OutputFolder& outputFolder;
  // The folder part of the last file created: the folders along it exist,
  // so the next file in the same folder needs no CreateDirectoryPath.
  char madeFolder[MAX_PATH];
  bool readOnly;
  unsigned char* block;
  RestoreCallbacks callbacks;
  RestoreResult result;
};

bool StopAsked(const RestoreCallbacks& callbacks) {
  return callbacks.stopRequested != nullptr && callbacks.stopRequested(callbacks.context);
}

void Begun(Restoring& run, const char* storedName, int32_t size, EntryFate fate, const char* path) {
  if (run.callbacks.entryBegun == nullptr) return;
  const EntryBegun entry = {storedName, size, fate, path};
  run.callbacks.entryBegun(run.callbacks.context, entry);
}

EntryStep PassOver(Restoring& run, const char* storedName, int32_t size, EntryFate fate, int* count) {
  ++*count;
  Begun(run, storedName, size, fate, "");
  SkipData(run.archive, size);
  return EntryStep::PassedOver;
}

// One present entry with its stored name, from its output path to its
// closed output file.
EntryStep RestoreEntry(Restoring& run, const char* storedName, int32_t size) {
  PassedOverCounts& passed = run.result.passedOver;
  char outputPath[MAX_PATH];
  switch (MakeOutputPathIn(run.outputFolder, storedName, outputPath)) {
    case OutputPath::Inside: break;
    case OutputPath::Outside: return PassOver(run, storedName, size, EntryFate::Outside, &passed.outside);
    case OutputPath::TooLong: return PassOver(run, storedName, size, EntryFate::TooLong, &passed.tooLong);
    case OutputPath::Unusable: return PassOver(run, storedName, size, EntryFate::NotCreatable, &passed.notCreatable);
  }
  FILE* output = nullptr;
  if (!run.readOnly) {
    char folder[MAX_PATH];
    FolderPartOf(outputPath, folder);
    if (std::strcmp(folder, run.madeFolder) != 0) CreateDirectoryPath(folder);
    output = fopen(outputPath, "wb");
    if (output == nullptr) {
      run.madeFolder[0] = '\0';  // the next file tries the folders again
      return PassOver(run, storedName, size, EntryFate::NotCreatable, &passed.notCreatable);
    }
    std::strcpy(run.madeFolder, folder);
    UnbufferStream(output);
  }
  Begun(run, storedName, size, EntryFate::Restored, outputPath);
  const DataProgress progress = {run.callbacks.context, run.callbacks.advanced, run.callbacks.stopRequested};
  const RestoredData data = RestoreData(run.archive, output, run.key, size, run.block, progress);
  const bool closed = output == nullptr || std::fclose(output) == 0;
  const bool writeFailed = data.writeFailed || !closed;
  if (writeFailed) ++passed.writeFailed;
  if (run.callbacks.entryEnded != nullptr) {
    const EntryEnded ended = {storedName, size, writeFailed, data.archiveEnded, data.stopped};
    run.callbacks.entryEnded(run.callbacks.context, ended);
  }
  return data.archiveEnded ? EntryStep::ArchiveEnded : EntryStep::Restored;
}

RestoreEnd RestoreEntries(Restoring& run, int32_t fileCount) {
  for (int32_t i = 0; i < fileCount; ++i) {
    EntryHeader entry;
    const size_t got = TakeEntryHeader(run.archive, &entry);
    // At the archive's end every further entry reads as absent.
    if (got == 0) break;
    if (EntryIsPresent(entry)) {
      ++run.result.present;
      if (run.callbacks.entryCounted != nullptr) run.callbacks.entryCounted(run.callbacks.context);
      char storedName[kNameFieldSize];
      if (!DecodeStoredName(entry, run.key, storedName)) return RestoreEnd::NameError;
      const EntryStep step = RestoreEntry(run, storedName, entry.size);
      // A header or data cut off by the archive's end, in a file just written.
      if (step == EntryStep::ArchiveEnded || (step == EntryStep::Restored && got < sizeof(entry))) {
        return RestoreEnd::ArchiveEnded;
      }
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
                             bool readOnly, unsigned char* block, const RestoreCallbacks& callbacks) {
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
  Restoring run = {&input, key, folder, "", readOnly, block, callbacks, RestoreResult{}};
  if (StopAsked(run.callbacks)) {
    run.result.end = RestoreEnd::Stopped;
    return run.result;
  }
  run.result.end = RestoreEntries(run, positioned ? header.fileCount : 0);
  return run.result;
}

const char* FateReason(EntryFate fate) {
  switch (fate) {
    case EntryFate::Restored: return "";
    case EntryFate::Outside: return "Ziel außerhalb des Ausgabeordners";
    case EntryFate::TooLong: return "Pfad länger als 259 Zeichen";
    case EntryFate::NotCreatable: return "Ausgabedatei konnte nicht erstellt werden";
  }
  return "";
}

void ListPassedOverKinds(const PassedOverCounts& counts, PassedOverKind kinds[kPassedOverKinds]) {
  kinds[0] = {counts.outside, FateReason(EntryFate::Outside)};
  kinds[1] = {counts.notCreatable, FateReason(EntryFate::NotCreatable)};
  kinds[2] = {counts.tooLong, FateReason(EntryFate::TooLong)};
  kinds[3] = {counts.writeFailed, "Schreibfehler (z. B. Datenträger voll)"};
}
