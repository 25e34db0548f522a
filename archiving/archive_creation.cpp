#include "archiving/archive_creation.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "archive/archive_format.h"
#include "archiving/block_streams.h"
#include "archiving/flush_behind.h"
#include "archiving/read_ahead.h"
#include "kryvon_win32.h"
#include "selection/folder_expansion.h"
#include "selection/path_rules.h"

namespace {

void TellLeftOut(const CreationSteps& steps, const char* path, LeftOutReason reason, int count) {
  if (steps.leftOut != nullptr && count > 0) steps.leftOut(steps.context, path, reason, count);
}

bool Polled(const CreationSteps& steps) { return steps.stopRequested != nullptr && steps.stopRequested(steps.context); }

// The stored names of the entries written so far, as a table of open
// addressing over the collected list's own texts (which stay put while the
// archive is written): one look-up per entry, however many there are.
struct StoredNames {
  const char** slots = nullptr;  // null when no memory was left: nothing is compared
  size_t mask = 0;
};

void BeginStoredNames(StoredNames* names, int fileCount) {
  size_t capacity = 16;
  while (capacity < 2 * static_cast<size_t>(fileCount)) capacity *= 2;
  names->slots = new (std::nothrow) const char*[capacity]();
  names->mask = capacity - 1;
}

// Adds `name`; false when an earlier entry has it already.
bool AddStoredName(StoredNames* names, const char* name) {
  if (names->slots == nullptr) return true;
  for (size_t slot = FoldedHash(name) & names->mask;; slot = (slot + 1) & names->mask) {
    if (names->slots[slot] == nullptr) {
      names->slots[slot] = name;
      return true;
    }
    if (SameNameNoCase(names->slots[slot], name)) return false;
  }
}

struct Writing {
  ArchiveOutput* archive;
  SourceFile* source;  // the file being stored, with its head
  const char* archivePath;
  const FileIdentity& archiveIdentity;
  const PreviousArchive* previous;
  const Keystream& key;
  const CreationSteps& steps;
  CreationCounts& counts;
  StoredNames& names;
  ReadAhead* ahead;  // the readers ahead, or null
};

// The header of an opened file's entry; false, the file closed, counted and
// told, when its stored name cannot be stored.
bool FillHeader(Writing& writing, const FileListEntry& entry, EntryHeader* header) {
  const CreationSteps& steps = writing.steps;
  if (FillEntryHeader(header, entry.storedName, writing.source->size, writing.key)) return true;
  CloseSource(writing.source);
  const size_t cut = entry.storedName[0] == '\0' ? kNameNotCut : KeyCutPosition(entry.storedName, writing.key);
  if (cut == kNameNotCut) {
    // No name to store it under: the format needs one of 1 to 259 bytes.
    ++writing.counts.cannotOpen;
    TellLeftOut(steps, entry.path, LeftOutReason::CannotOpen, 1);
    return false;
  }
  ++writing.counts.keyCutsName;
  if (steps.keyCutsName != nullptr) steps.keyCutsName(steps.context, entry.path, entry.storedName, cut);
  TellLeftOut(steps, entry.path, LeftOutReason::KeyCutsName, 1);
  return false;
}

// Opens the collected file as OpenSourceFile does, or takes what a reader
// ahead made of it (`ahead`, or null) and judges it the same way.
SourceState OpenEntry(Writing& writing, const FileListEntry& entry, AheadFile* ahead) {
  const uint64_t onDisk = WrittenLength(*writing.archive);
  const size_t headRoom = RoomAfter(*writing.archive, sizeof(EntryHeader));
  const FileIdentity& archive = writing.archiveIdentity;
  if (ahead != nullptr && ahead->state == AheadState::Opened) {
    HANDLE handle = ahead->handle;
    ahead->handle = nullptr;  // the source's now, or closed
    return TakeOpenedFile(handle, archive, onDisk, headRoom, writing.source, writing.previous);
  }
  if (ahead != nullptr && ahead->state == AheadState::Read) {
    return TakeReadFile(ahead->data, ahead->size, ahead->identity, archive, onDisk, headRoom, writing.source,
                        writing.previous);
  }
  return OpenSourceFile(entry.path, writing.archivePath, archive, onDisk, headRoom, writing.source, writing.previous);
}

// One collected file: passed over, or written as one entry. False after a
// write error on the archive.
bool WriteEntry(Writing& writing, const FileListEntry& entry, AheadFile* ahead) {
  const CreationSteps& steps = writing.steps;
  SourceFile& source = *writing.source;
  // The archive itself (or the file it replaces) is passed over first and
  // without a word, whatever its name.
  switch (OpenEntry(writing, entry, ahead)) {
    case SourceState::Opened: break;
    case SourceState::IsArchive: return true;
    case SourceState::Empty: TellLeftOut(steps, entry.path, LeftOutReason::Empty, 1); return true;
    case SourceState::CannotOpen:
      ++writing.counts.cannotOpen;
      TellLeftOut(steps, entry.path, LeftOutReason::CannotOpen, 1);
      return true;
    case SourceState::TooLarge:
      ++writing.counts.tooLarge;
      TellLeftOut(steps, entry.path, LeftOutReason::TooLarge, 1);
      return true;
  }
  // A larger file's blocks come from a reader ahead, when there is one.
  source.blocks = AheadBlocksFor(writing.ahead, ahead, source);
  EntryHeader header;
  if (!FillHeader(writing, entry, &header)) return true;
  if (!AddStoredName(&writing.names, entry.storedName)) {
    ++writing.counts.sameStoredName;
    if (steps.sameStoredName != nullptr) steps.sameStoredName(steps.context, entry.path, entry.storedName);
  }
  if (steps.storing != nullptr) steps.storing(steps.context, entry.path);
  bool written = GatherBytes(writing.archive, &header, sizeof(header));
  if (written) {
    if (steps.storingData != nullptr) steps.storingData(steps.context, source.size);
    bool readFailed = false;
    const StoreProgress progress = {steps.afterBlock, steps.context};
    written = StoreFileData(writing.archive, &source, writing.key, progress, &readFailed) != StoreResult::WriteFailed;
    if (readFailed) {
      ++writing.counts.readIncomplete;
      TellLeftOut(steps, entry.path, LeftOutReason::ReadIncomplete, 1);
    }
  }
  CloseSource(&source);
  if (!written) return false;
  if (steps.stored != nullptr) steps.stored(steps.context);
  return true;
}

// The walk's refusals of names, handed on as CreationSteps tells them.
void NameRefused(void* context, const char* folder, const wchar_t* name, bool isFolder, NameRefusal why) {
  const CreationSteps& steps = *static_cast<const CreationSteps*>(context);
  if (steps.nameRefused == nullptr) return;
  LeftOutReason reason = LeftOutReason::NotInCodePage;
  if (why == NameRefusal::NotWindowsName) reason = LeftOutReason::NotWindowsName;
  if (why == NameRefusal::EndsInDot) reason = LeftOutReason::EndsInDot;
  steps.nameRefused(steps.context, folder, name, isFolder, reason);
}

}  // namespace

void CollectFiles(FileList& selection, FileList* files, const CreationSteps& steps, CreationCounts* counts) {
  selection.Rewind();
  while (FileListEntry* entry = selection.Next()) {
    const bool isFolder = EndsWithBackslash(entry->path);
    if (steps.collecting != nullptr) steps.collecting(steps.context, entry->path, isFolder);
    if (isFolder) {
      WalkLeftOut leftOut;
      leftOut.context = const_cast<CreationSteps*>(&steps);
      leftOut.nameRefused = NameRefused;
      ExpandFolder(entry->path, entry->path, files, &leftOut);
      counts->pathTooLong += leftOut.pathTooLong;
      counts->notInCodePage += leftOut.notInCodePage;
      counts->notWindowsName += leftOut.notWindowsName;
      counts->endsInDot += leftOut.endsInDot;
      TellLeftOut(steps, entry->path, LeftOutReason::NotInCodePage, leftOut.notInCodePage);
      TellLeftOut(steps, entry->path, LeftOutReason::NotWindowsName, leftOut.notWindowsName);
      TellLeftOut(steps, entry->path, LeftOutReason::EndsInDot, leftOut.endsInDot);
      TellLeftOut(steps, entry->path, LeftOutReason::PathTooLong, leftOut.pathTooLong);
    } else {
      char storedName[kSingleNameSize];
      if (!SingleFileStoredName(entry->path, storedName) || files->Append(entry->path, storedName) == nullptr) {
        ++counts->pathTooLong;
        TellLeftOut(steps, entry->path, LeftOutReason::PathTooLong, 1);
      }
    }
    if (steps.collected != nullptr && steps.collected(steps.context)) break;
  }
}

namespace {

CreationEnd WriteEach(Writing& writing, FileList& files, const CreationSteps& steps) {
  while (const FileListEntry* entry = files.Next()) {
    AheadFile* ahead = TakeAhead(writing.ahead, entry, WrittenLength(*writing.archive));
    const bool written = WriteEntry(writing, *entry, ahead);
    GiveBack(writing.ahead, ahead);
    if (!written) return CreationEnd::WriteFailed;
    if (Polled(steps)) return CreationEnd::Stopped;
  }
  return CreationEnd::Written;
}

// The entries, with the run's readers ahead of the writer; they have all
// ended when it returns, however the run ended.
CreationEnd WriteAll(Writing& writing, FileList& files, const CreationSteps& steps) {
  if (Polled(steps)) return CreationEnd::Stopped;
  files.Rewind();
  const FileListEntry* first = files.Next();
  files.Rewind();
  const ReadAheadSetting setting = {steps.readers,        writing.archivePath, writing.previous, steps.holdReaders,
                                    steps.releaseReaders, steps.pausesWaited,  steps.context};
  writing.ahead = StartReadAhead(first, setting);
  const CreationEnd end = WriteEach(writing, files, steps);
  EndReadAhead(writing.ahead);
  writing.ahead = nullptr;
  return end;
}

CreationEnd WriteEntries(ArchiveOutput* archive, const char* archivePath, const FileIdentity& archiveIdentity,
                         const PreviousArchive* previous, FileList& files, const Keystream& key,
                         const CreationSteps& steps, CreationCounts* counts) {
  ArchiveHeader header;
  FillArchiveHeader(&header, files.Count(), key);
  if (!GatherBytes(archive, &header, sizeof(header))) return CreationEnd::WriteFailed;
  SourceFile* source = new (std::nothrow) SourceFile;
  if (source == nullptr) return CreationEnd::WriteFailed;
  StoredNames names;
  BeginStoredNames(&names, files.Count());
  Writing writing = {archive, source, archivePath, archiveIdentity, previous, key, steps, *counts, names, nullptr};
  const CreationEnd end = WriteAll(writing, files, steps);
  delete[] names.slots;
  delete source;
  return end;
}

}  // namespace

CreationEnd WriteArchive(FILE* archive, const char* archivePath, const FileIdentity& archiveIdentity, FileList& files,
                         const Keystream& key, const CreationSteps& steps, CreationCounts* counts,
                         const PreviousArchive* previous) {
  ArchiveOutput* output = new (std::nothrow) ArchiveOutput;
  if (output == nullptr) return CreationEnd::WriteFailed;
  BeginArchiveOutput(output, archive, 0);
  output->behind = BeginFlushBehind(archivePath);
  const CreationEnd end = WriteEntries(output, archivePath, archiveIdentity, previous, files, key, steps, counts);
  // Whatever ended the run, what was handed over is written before the
  // caller learns how it ended, and the flusher has ended: a flush behind
  // that failed is a failed write, even where the final flush would not
  // learn of it.
  const bool flushed = FlushArchiveOutput(output);
  const bool flushedBehind = EndFlushBehind(output->behind);
  delete output;
  return flushed && flushedBehind ? end : CreationEnd::WriteFailed;
}

FILE* OpenArchiveTarget(const char* path, ArchiveTarget* target) {
  std::snprintf(target->path, sizeof(target->path), "%s", path);
  target->temporary.known = false;
  target->previous.path = target->path;
  target->previous.identity.known = false;
  target->previous.size = 0;
  FILE* archive = OpenReplacementFile(path, "wb", target->temporaryPath, &target->opening);
  if (archive == nullptr) return nullptr;
  if (GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES &&
      !IdentifyFile(path, &target->previous.identity, &target->previous.size)) {
    target->previous.identity.known = false;
  }
  UnbufferStream(archive);
  uint64_t size;
  if (!IdentifyFile(target->temporaryPath, &target->temporary, &size)) target->temporary.known = false;
  return archive;
}

bool CompleteArchive(FILE* archive) { return CloseReplacementFile(archive); }

bool PlaceArchive(const ArchiveTarget& target) { return PutReplacementInPlace(target.temporaryPath, target.path); }

bool DeleteTemporaryArchive(const ArchiveTarget& target) { return DeleteFileA(target.temporaryPath) != FALSE; }

CreationOutcome EndCreation(FILE* archive, const ArchiveTarget& target, CreationEnd end, bool stopAsked,
                            const CreationCounts& counts) {
  const bool stopped = stopAsked || end == CreationEnd::Stopped;
  // An archive that is to take its place goes to the disk first; one that
  // goes (a stop, a write error) is only closed.
  const bool closed = stopped || end == CreationEnd::WriteFailed ? CloseArchive(archive) : CompleteArchive(archive);
  if (stopped) return DeleteTemporaryArchive(target) ? CreationOutcome::Stopped : CreationOutcome::StoppedNotDeleted;
  if (end == CreationEnd::WriteFailed || !closed) {
    return DeleteTemporaryArchive(target) ? CreationOutcome::WriteFailed : CreationOutcome::WriteFailedNotDeleted;
  }
  // Finished work is never deleted: it stays under its temporary name.
  if (!PlaceArchive(target)) return CreationOutcome::NotPlaced;
  return counts.Complete() ? CreationOutcome::Placed : CreationOutcome::PlacedIncomplete;
}

void LeaveOutTemporaryArchive(FileList* files, const ArchiveTarget& target) {
  if (target.temporaryPath[0] == '\0') return;
  const char* name = LastComponent(target.temporaryPath);
  files->Rewind();
  while (FileListEntry* entry = files->Next()) {
    // The temporary file's name is ASCII, so this compares as Windows does.
    if (!SameNameNoCase(LastComponent(entry->path), name)) continue;
    FileIdentity identity = {};
    uint64_t size = 0;
    if (std::strcmp(entry->path, target.temporaryPath) == 0 ||
        (IdentifyFile(entry->path, &identity, &size) && SameFile(identity, target.temporary))) {
      files->Remove(entry);
    }
  }
  files->Rewind();
}
