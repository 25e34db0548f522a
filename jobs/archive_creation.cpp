/*
 * Turns a selection of files and folders into one encrypted archive, built in a temporary file
 * that then replaces the target. A trailing backslash marks a selected path as a folder; folders
 * are expanded into a flat file list, and each file is stored as one entry or passed over. A file
 * that cannot be read is reported through the CreationSteps callbacks and the run goes on, while a
 * write error on the archive ends it. OpenArchiveTarget has to precede LeaveOutTemporaryArchive,
 * which needs its temporary path, and that has to precede WriteArchive, whose header takes the
 * list's count.
 */
#include "jobs/archive_creation.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "archive/archive_format.h"
#include "kryvon_win32.h"
#include "selection/folder_expansion.h"
#include "selection/folder_paths.h"

namespace {

// A count of 0 stays silent, so CollectFiles can hand over a folder's totals without testing them
// first.
void TellLeftOut(const CreationSteps& steps, const char* path, LeftOutReason reason, int count) {
  if (steps.leftOut != nullptr && count > 0) steps.leftOut(steps.context, path, reason, count);
}

bool Polled(const CreationSteps& steps) { return steps.stopRequested != nullptr && steps.stopRequested(steps.context); }

// What stays the same from entry to entry. It holds references to the caller's objects, so it must
// not outlive the WriteEntries call that fills it.
struct Writing {
  ArchiveOutput* archive;
  SourceFile* source;  // the file being stored, with its head
  const char* archivePath;
  const FileIdentity& archiveIdentity;
  const PreviousArchive* previous;
  const Keystream& key;
  const CreationSteps& steps;
  CreationCounts& counts;
};

// One collected file: passed over, or written as one entry. False after a
// write error on the archive.
bool WriteEntry(Writing& writing, const FileListEntry& entry) {
  const CreationSteps& steps = writing.steps;
  SourceFile& source = *writing.source;
  // The room is measured as if the entry header were already written, because the header goes out
  // ahead of the data.
  switch (OpenSourceFile(entry.path, writing.archivePath, writing.archiveIdentity, WrittenLength(*writing.archive),
                         RoomAfter(*writing.archive, sizeof(EntryHeader)), &source, writing.previous)) {
    case SourceState::Opened: break;
    // The archive itself can lie in a selected folder; it is passed over without a report or a
    // count.
    case SourceState::IsArchive: return true;
    // An empty file is reported but raises no counter, unlike the two cases below.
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
  EntryHeader header;
  if (entry.storedName[0] == '\0' || !FillEntryHeader(&header, entry.storedName, source.size, writing.key)) {
    // No name to store it under: the format needs one of 1 to 259 bytes.
    CloseHandle(source.file);
    ++writing.counts.cannotOpen;
    TellLeftOut(steps, entry.path, LeftOutReason::CannotOpen, 1);
    return true;
  }
  if (steps.storing != nullptr) steps.storing(steps.context, entry.path);
  bool written = GatherBytes(writing.archive, &header, sizeof(header));
  if (written) {
    if (steps.storingData != nullptr) steps.storingData(steps.context, source.size);
    bool readFailed = false;
    const StoreProgress progress = {steps.afterBlock, steps.context};
    // Only WriteFailed ends the run. After a read failure the header is already handed over, so
    // the entry stays in the archive and the file is counted as incomplete.
    written = StoreFileData(writing.archive, &source, writing.key, progress, &readFailed) != StoreResult::WriteFailed;
    if (readFailed) {
      ++writing.counts.readIncomplete;
      TellLeftOut(steps, entry.path, LeftOutReason::ReadIncomplete, 1);
    }
  }
  CloseHandle(source.file);
  if (!written) return false;
  if (steps.stored != nullptr) steps.stored(steps.context);
  return true;
}

}  // namespace

// Gives a folder its trailing backslash, by which CollectFiles later recognises it. A path whose
// attributes cannot be read is added as it stands.
bool AddSelectionPath(FileList* selection, const char* path) {
  const DWORD attributes = GetFileAttributesA(path);
  const bool isFolder = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  if (!isFolder || EndsWithBackslash(path)) return selection->Append(path) != nullptr;
  char folder[kPathFieldSize];
  const size_t length = std::strlen(path);
  // Leaves room for the backslash and the ending zero: in a field of N bytes, the longest path
  // that can still be extended has N - 2 characters.
  if (length + 1 >= sizeof(folder)) return false;
  std::memcpy(folder, path, length + 1);
  AppendBackslash(folder, sizeof(folder));
  return selection->Append(folder) != nullptr;
}

void CollectFiles(FileList& selection, FileList* files, const CreationSteps& steps, CreationCounts* counts) {
  selection.Rewind();
  while (FileListEntry* entry = selection.Next()) {
    const bool isFolder = EndsWithBackslash(entry->path);
    if (steps.collecting != nullptr) steps.collecting(steps.context, entry->path, isFolder);
    if (isFolder) {
      WalkLeftOut leftOut;
      leftOut.context = steps.context;
      leftOut.nameNotInCodePage = steps.nameNotInCodePage;
      ExpandFolder(entry->path, entry->path, files, &leftOut);
      counts->pathTooLong += leftOut.pathTooLong;
      counts->notInCodePage += leftOut.notInCodePage;
      TellLeftOut(steps, entry->path, LeftOutReason::NotInCodePage, leftOut.notInCodePage);
      TellLeftOut(steps, entry->path, LeftOutReason::PathTooLong, leftOut.pathTooLong);
    } else {
      char storedName[kSingleNameSize];
      if (!SingleFileStoredName(entry->path, storedName) || files->Append(entry->path, storedName) == nullptr) {
        ++counts->pathTooLong;
        TellLeftOut(steps, entry->path, LeftOutReason::PathTooLong, 1);
      }
    }
    // The callback can end collecting after any item; what was collected up to then stays in
    // `files`.
    if (steps.collected != nullptr && steps.collected(steps.context)) break;
  }
}

namespace {

CreationEnd WriteAll(Writing& writing, FileList& files, const CreationSteps& steps) {
  // Asked once before the first file and then after each one, so a stop takes effect between
  // entries, and a stop after the last file still ends as Stopped.
  if (Polled(steps)) return CreationEnd::Stopped;
  files.Rewind();
  while (const FileListEntry* entry = files.Next()) {
    if (!WriteEntry(writing, *entry)) return CreationEnd::WriteFailed;
    if (Polled(steps)) return CreationEnd::Stopped;
  }
  return CreationEnd::Written;
}

CreationEnd WriteEntries(ArchiveOutput* archive, const char* archivePath, const FileIdentity& archiveIdentity,
                         const PreviousArchive* previous, FileList& files, const Keystream& key,
                         const CreationSteps& steps, CreationCounts* counts) {
  ArchiveHeader header;
  // The count is that of the collected files, fixed before any is opened. If 2 of 10 are passed
  // over, the header says 10 and 8 entries follow; restoring accepts this, since it reads entries
  // beyond the archive's end as absent.
  FillArchiveHeader(&header, files.Count(), key);
  if (!GatherBytes(archive, &header, sizeof(header))) return CreationEnd::WriteFailed;
  SourceFile* source = new (std::nothrow) SourceFile;
  if (source == nullptr) return CreationEnd::WriteFailed;
  Writing writing = {archive, source, archivePath, archiveIdentity, previous, key, steps, *counts};
  const CreationEnd end = WriteAll(writing, files, steps);
  delete source;
  return end;
}

}  // namespace

// Leaves `archive` open for the caller to close. Lack of memory is reported as WriteFailed too,
// since both allocations use nothrow.
CreationEnd WriteArchive(FILE* archive, const char* archivePath, const FileIdentity& archiveIdentity, FileList& files,
                         const Keystream& key, const CreationSteps& steps, CreationCounts* counts,
                         const PreviousArchive* previous) {
  ArchiveOutput* output = new (std::nothrow) ArchiveOutput;
  if (output == nullptr) return CreationEnd::WriteFailed;
  BeginArchiveOutput(output, archive, 0);
  const CreationEnd end = WriteEntries(output, archivePath, archiveIdentity, previous, files, key, steps, counts);
  // Whatever ended the run, what was handed over is written before the
  // caller learns how it ended.
  const bool flushed = FlushArchiveOutput(output);
  delete output;
  // A failed flush outranks the run's own end, even Stopped.
  return flushed ? end : CreationEnd::WriteFailed;
}

FILE* OpenArchiveTarget(const char* path, ArchiveTarget* target) {
  std::snprintf(target->path, sizeof(target->path), "%s", path);
  target->temporary.known = false;
  target->previous.path = target->path;
  target->previous.identity.known = false;
  target->previous.size = 0;
  FILE* archive = OpenReplacementFile(path, "wb", target->temporaryPath, &target->opening);
  if (archive == nullptr) return nullptr;
  // The previous identity stays unknown if nothing stands at the path or if it cannot be
  // identified; neither keeps the archive from being opened.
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

// Close the archive first: Windows refuses to delete a file that is open without delete sharing.
bool DeleteTemporaryArchive(const ArchiveTarget& target) { return DeleteFileA(target.temporaryPath) != FALSE; }

namespace {

// Both separators count, so "C:\a/b.kvn" gives "b.kvn"; a path without one is its own name, and
// one ending in a separator gives an empty name.
const char* LastComponent(const char* path) {
  const char* name = path;
  for (const char* c = path; *c != '\0'; ++c) {
    if (*c == '\\' || *c == '/') name = c + 1;
  }
  return name;
}

// The temporary file's name is ASCII ("kvn", hex digits, ".TMP", or "~" and hex digits): letters compared
// without regard to case, every other byte as it stands.
bool SameAsciiName(const char* a, const char* b) {
  auto fold = [](unsigned char c) { return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c; };
  for (; *a != '\0' && *b != '\0'; ++a, ++b) {
    if (fold(static_cast<unsigned char>(*a)) != fold(static_cast<unsigned char>(*b))) return false;
  }
  // One name has ended here, so they match only if both have: "kvn1" against "kvn12" compares the
  // ending zero with '2'.
  return *a == *b;
}

}  // namespace

void LeaveOutTemporaryArchive(FileList* files, const ArchiveTarget& target) {
  if (target.temporaryPath[0] == '\0') return;
  const char* name = LastComponent(target.temporaryPath);
  files->Rewind();
  while (FileListEntry* entry = files->Next()) {
    // The cheap name test comes first, so that only files of the same name are opened for their
    // identity.
    if (!SameAsciiName(LastComponent(entry->path), name)) continue;
    FileIdentity identity = {};
    uint64_t size = 0;
    // The identity catches the temporary file when it was collected under another spelling of its
    // path; a different file that merely shares the name stays in the list.
    if (std::strcmp(entry->path, target.temporaryPath) == 0 ||
        (IdentifyFile(entry->path, &identity, &size) && SameFile(identity, target.temporary))) {
      // The loop goes on after a match, because overlapping selections can list the file more than
      // once.
      files->Remove(entry);
    }
  }
  files->Rewind();
}
