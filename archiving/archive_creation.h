// Creating a whole archive, without a dialog and without the job record:
// the collecting of a selection into files with stored names, and the
// writing of the header and of every entry. The encryption job calls both
// with its record's status, bars and poll points; the console program calls
// them with its own progress line and its Ctrl+C.
//
//   a selection        FileList of paths; a folder's path ends in a backslash
//                      (AddSelectionPath, selection/path_rules.h, makes one
//                      from a path as it is typed)
//   collecting         CollectFiles: a folder stands for every file below it,
//                      stored by its path relative to the folder; a file is
//                      stored by its name
//   writing            WriteArchive: the header announcing every collected
//                      file, then one entry per file that can be stored
//
// Every step that a caller may show or stop at is one of CreationSteps; a
// step left null is not called (a null stop check never stops).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "archive/keyed_transform.h"
#include "archiving/entry_writing.h"
#include "archiving/replacement_file.h"
#include "kryvon_win32.h"
#include "selection/file_list.h"

// Why a selected file is not in the archive, or stored incompletely.
enum class LeftOutReason {
  CannotOpen,      // not there, not readable, or no stored name to give it
  PathTooLong,     // its path or name passes the limits (for a folder: files or folders below it)
  NotInCodePage,   // a name below a folder that Windows-1252 cannot hold
  NotWindowsName,  // a name below a folder with a character Windows does not allow (a Linux "x\y")
  EndsInDot,       // a folder below a folder whose name ends in a dot, a file in a dot or a blank
  KeyCutsName,     // a byte of its stored name that the Key turns into 0x00 (KeyCutPosition)
  TooLarge,        // 2^31 bytes or more, or its size cannot be found
  ReadIncomplete,  // stored, but bytes that could not be read are zeros
  Empty,           // an empty file: the format stores none; not counted as left out
};

struct CreationCounts {
  int cannotOpen = 0;
  int pathTooLong = 0;
  int notInCodePage = 0;
  int notWindowsName = 0;
  int endsInDot = 0;
  int keyCutsName = 0;
  int tooLarge = 0;
  int readIncomplete = 0;
  // Stored under a stored name that an earlier entry of the archive has
  // (as Windows compares names: without regard to case). Both are in the
  // archive, so this is no left-out file.
  int sameStoredName = 0;

  int LeftOut() const {
    return cannotOpen + pathTooLong + notInCodePage + notWindowsName + endsInDot + keyCutsName + tooLarge;
  }
  bool Complete() const { return LeftOut() + readIncomplete == 0; }
};

struct CreationSteps {
  void* context = nullptr;
  // Collecting: before each path of the selection, and after it (true stops).
  void (*collecting)(void* context, const char* path, bool isFolder) = nullptr;
  bool (*collected)(void* context) = nullptr;
  // Writing: before an entry's header; after it, before the data; after
  // every block of data the index of its last byte (true stops); after the
  // entry's data.
  void (*storing)(void* context, const char* path) = nullptr;
  void (*storingData)(void* context, int32_t size) = nullptr;
  bool (*afterBlock)(void* context, uint32_t lastIndex) = nullptr;
  void (*stored)(void* context) = nullptr;
  // The poll after the header and after every entry, skipped ones included.
  bool (*stopRequested)(void* context) = nullptr;
  // A path (for a folder's walk: the folder, with `count` files or folders
  // below it) that is not or not fully in the archive, and why.
  void (*leftOut)(void* context, const char* path, LeftOutReason reason, int count) = nullptr;
  // Before that count for a folder's walk: each file or folder below it
  // refused for its name (NotInCodePage, NotWindowsName, EndsInDot), in
  // `folder`, as the system names it.
  void (*nameRefused)(void* context, const char* folder, const wchar_t* name, bool isFolder,
                      LeftOutReason reason) = nullptr;
  // Before leftOut for KeyCutsName: the stored name, and the index of its
  // first byte that the Key turns into 0x00.
  void (*keyCutsName)(void* context, const char* path, const char* storedName, size_t position) = nullptr;
  // Before `storing` for a file whose stored name an earlier entry has.
  void (*sameStoredName)(void* context, const char* path, const char* storedName) = nullptr;
  // Writing: how many reader threads read the next files ahead of the
  // writer (archiving/read_ahead.h); 0, the writer reads each file itself.
  // Nothing told above changes with them.
  int readers = 0;
  // Called by the readers, from their threads, before each file and each
  // block: waits while they must neither open nor read (the job is paused).
  // releaseReaders, called once from the writer's thread as the run ends,
  // makes every such wait return at once, then and later, so that no reader
  // is left waiting for a resume that no one will give.
  void (*holdReaders)(void* context) = nullptr;
  void (*releaseReaders)(void* context) = nullptr;
  // How many times the writer has waited in a pause so far (in afterBlock
  // and the other steps told above), counted as it begins to wait; null:
  // never. A larger file's blocks that a reader read ahead before such a
  // wait are read again after it, so that the archive holds what the file
  // holds after the pause, as with the writer alone.
  uint32_t (*pausesWaited)(void* context) = nullptr;
};

// Rewinds `selection` and collects each of its paths into `files`, in order:
// a folder through ExpandFolder (the folder as the root of its stored names),
// a file under its last path component. Left-out paths are counted into
// `counts` (path too long, and the walk's refusals of names) and told to
// leftOut (and nameRefused). Stops after the path for which `collected`
// returns true.
void CollectFiles(FileList& selection, FileList* files, const CreationSteps& steps, CreationCounts* counts);

enum class CreationEnd { Written, Stopped, WriteFailed };

// Writes the header, announcing files.Count() files, to `archive` (opened
// for binary writing, empty, at `archivePath`, which has `archiveIdentity`),
// then for each file of `files` (from its start) an entry, in order. Files
// that are empty, cannot be opened or are too large, and the archive itself,
// get no entry; nor does a file whose stored name the Key would cut short
// (KeyCutsName; the archive itself is passed over before, without a word).
// A stored name that an earlier entry has is stored again and counted as
// sameStoredName. Stops at a poll (after the header, after a block, after an
// entry); WriteFailed after the first failed write. However it ends, every
// byte handed over has been written (or has failed) when it returns; the
// archive stays open. The readers of steps.readers, when there are any, have
// all ended by then too, and so has the thread that flushes the archive to
// the disk behind the writer (archiving/flush_behind.h, through a handle of
// its own on `archivePath`): a flush of it that failed is WriteFailed.
// `previous`: a file that the archive will replace, never stored either.
CreationEnd WriteArchive(FILE* archive, const char* archivePath, const FileIdentity& archiveIdentity, FileList& files,
                         const Keystream& key, const CreationSteps& steps, CreationCounts* counts,
                         const PreviousArchive* previous = nullptr);

// ---- the archive's place ------------------------------------------------------
// A creation writes its archive under a temporary name beside the chosen
// path, in the same folder, and puts it in that path's place only when it is
// complete and on the disk (archiving/replacement_file.h), so that a stop or a
// failure leaves a previous file at that path as it was. Both the temporary
// file and the previous file count as the archive itself and are never
// stored (WriteArchive with `temporaryPath`, `temporary` and `previous`).
struct ArchiveTarget {
  char path[kPathFieldSize] = {};        // as chosen
  char temporaryPath[MAX_PATH] = {};     // the file being written
  FileIdentity temporary = {};
  PreviousArchive previous = {path, {}, 0};
  ReplacementOpening opening = ReplacementOpening::Opened;  // why OpenArchiveTarget failed
  ArchiveTarget() = default;
  ArchiveTarget(const ArchiveTarget&) = delete;
  ArchiveTarget& operator=(const ArchiveTarget&) = delete;
};
// Makes the temporary file for the archive at `path` and opens it for binary
// writing (unbuffered). Null, with the reason in `target->opening`, when the
// file at `path` could not be replaced (a folder, or read-only), when the
// folder's path leaves no room for a temporary name, or when the temporary
// file cannot be made (no such folder, or no writing allowed); nothing is
// left behind then and nothing is changed.
FILE* OpenArchiveTarget(const char* path, ArchiveTarget* target);
// Takes the temporary file out of collected `files` (a selected folder that
// holds it lists it): it is no file of the user's, so it is neither stored
// nor announced. Only entries with its file name are asked which file they are.
void LeaveOutTemporaryArchive(FileList* files, const ArchiveTarget& target);
// Closes the complete archive with its bytes on the disk (CloseReplacementFile);
// false when a write, the flush or the close failed.
bool CompleteArchive(FILE* archive);
// Puts the complete temporary file in place of `path`; false when that
// failed (the temporary file is then still there, whole).
bool PlaceArchive(const ArchiveTarget& target);
// Deletes the temporary file; false when it could not be deleted.
bool DeleteTemporaryArchive(const ArchiveTarget& target);

// ---- the end of a creation ------------------------------------------------------
// How a creation ended, and what became of its temporary file; each front
// end says it in its own words.
enum class CreationOutcome {
  Placed,                 // complete, in the path's place, everything selected stored
  PlacedIncomplete,       // in the path's place, but files left out or not fully read (the counts)
  Stopped,                // stopped: the temporary file deleted, a previous file as it was
  StoppedNotDeleted,      // stopped, and the temporary file could not be deleted
  WriteFailed,            // a write, the flush or the close failed: the temporary file deleted
  WriteFailedNotDeleted,  // the same, and the temporary file could not be deleted
  NotPlaced,              // complete, but it could not take the path's place: kept under its temporary name
};
// Ends the creation into `archive` (the stream of OpenArchiveTarget) that
// WriteArchive ended with `end`. A stop at any time counts, even after the
// last entry (`stopAsked` true): the archive is closed and the temporary
// file deleted, as after a failure. Otherwise the archive goes to the disk
// (CompleteArchive) and takes the path's place (PlaceArchive).
CreationOutcome EndCreation(FILE* archive, const ArchiveTarget& target, CreationEnd end, bool stopAsked,
                            const CreationCounts& counts);
