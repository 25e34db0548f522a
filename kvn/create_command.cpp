// kvn c ARCHIVE PATH...: the encryption job's collecting and writing
// (archiving/archive_creation.h), with the progress line and Ctrl+C in place of
// the record's bars and Stop.
#include <cstdio>

#include "archive/archive_format.h"
#include "archive/keyed_transform.h"
#include "archiving/archive_creation.h"
#include "archiving/worker_count.h"
#include "kryvon_win32.h"
#include "kvn/commands.h"
#include "kvn/key_source.h"
#include "kvn/messages.h"
#include "kvn/progress.h"
#include "kvn/terminal.h"
#include "selection/file_list.h"
#include "selection/path_rules.h"

namespace {

// One object serves all the callbacks below: the step table carries a single untyped context
// pointer, and Of casts it back to this type, so nothing else may be passed there.
struct Creation {
  ProgressLine progress;
  uint64_t storedBefore = 0;  // data bytes of the entries finished
  int32_t size = 0;           // of the entry being written
};

Creation& Of(void* context) { return *static_cast<Creation*>(context); }

// Registered both for collecting and for writing; true asks the running step to stop.
bool Interrupted(void*) { return InterruptRequested(); }

void Storing(void* context, const char* path) { ProgressName(&Of(context).progress, path, true); }

// The size is kept until Stored adds it to the finished bytes; AfterBlock leaves it alone and
// counts by index.
void StoringData(void* context, int32_t size) { Of(context).size = size; }

bool AfterBlock(void* context, uint32_t lastIndex) {
  Creation& creation = Of(context);
  // lastIndex counts from zero within the current entry, hence the + 1: with 1000 bytes finished
  // before and lastIndex 511, the line shows 1512.
  ProgressDone(&creation.progress, creation.storedBefore + lastIndex + 1);
  return InterruptRequested();
}

void Stored(void* context) {
  Creation& creation = Of(context);
  // The cast to unsigned comes before the 64-bit addition, so the size is widened without sign
  // extension.
  creation.storedBefore += static_cast<uint32_t>(creation.size);
}

// The reasons of names that Windows cannot take, as kvn names them.
const char* RefusalText(LeftOutReason reason) {
  switch (reason) {
    case LeftOutReason::NotWindowsName:
      return "Name mit einem Zeichen, das Windows nicht zulässt (\\ / : * ? \" < > | oder ein Steuerzeichen).";
    case LeftOutReason::EndsInDot: return "Name endet auf Punkt oder Leerzeichen, unter Windows so nicht zu öffnen.";
    default: return "Name nicht in Windows-1252 darstellbar.";
  }
}

void LeftOut(void* context, const char* path, LeftOutReason reason, int count) {
  ClearProgress(&Of(context).progress);
  char text[160];
  switch (reason) {
    case LeftOutReason::CannotOpen: SayPath("Ausgelassen: ", path, " kann nicht geöffnet werden."); break;
    case LeftOutReason::PathTooLong:
      if (count == 1 && !EndsWithBackslash(path)) {
        SayPath("Ausgelassen: ", path, " hat einen zu langen Pfad oder Namen.");
      } else {
        std::snprintf(text, sizeof(text), " haben %d Datei(en) oder Ordner einen zu langen Pfad oder Namen.", count);
        SayPath("Ausgelassen: unter ", path, text);
      }
      break;
    case LeftOutReason::NotInCodePage:
    case LeftOutReason::NotWindowsName:
    case LeftOutReason::EndsInDot:
    case LeftOutReason::KeyCutsName: break;  // each named before
    case LeftOutReason::TooLarge:
      SayPath("Ausgelassen: ", path, " ist zu groß für ein Archiv (2 GB oder mehr).");
      break;
    case LeftOutReason::ReadIncomplete:
      SayPath("Unvollständig: ", path,
              " konnte nicht vollständig gelesen werden; die fehlenden Bytes sind im Archiv Nullbytes.");
      break;
    case LeftOutReason::Empty:
      SayPath("Hinweis: ", path, " ist leer; leere Dateien speichert ein Archiv nicht.");
      break;
  }
}

// A name from a folder's walk, as the system has it (a Linux name "x\y"
// keeps its backslash: only the folder's path is shown the system's way).
void NameRefused(void* context, const char* folder, const wchar_t* name, bool isFolder, LeftOutReason reason) {
  ClearProgress(&Of(context).progress);
  std::fflush(stdout);
  WriteText(stderr, "kvn: Ausgelassen: \"");
  WritePath(stderr, folder);
  if (!EndsWithBackslash(folder)) WritePath(stderr, "\\");
  WriteWide(stderr, name);
  if (isFolder) WritePath(stderr, "\\");
  WriteText(stderr, "\": ");
  WriteText(stderr, RefusalText(reason));
  WriteText(stderr, "\n");
}

void KeyCutsName(void* context, const char* path, const char* storedName, size_t position) {
  ClearProgress(&Of(context).progress);
  const char character[2] = {storedName[position], '\0'};
  char place[40];
  std::snprintf(place, sizeof(place), "\" an Stelle %u von \"", static_cast<unsigned>(position + 1));
  std::fflush(stdout);
  WriteText(stderr, "kvn: Ausgelassen: \"");
  WritePath(stderr, path);
  WriteText(stderr, "\": Zeichen \"");
  WriteName(stderr, character);
  WriteText(stderr, place);
  WriteName(stderr, storedName);
  WriteText(stderr, "\" mit diesem Key nicht speicherbar: anderen Key wählen oder Datei umbenennen.\n");
}

// Stored all the same (the format allows it); a restore into one folder
// needs a second name for the later one, so the user hears of it.
void SameStoredName(void* context, const char* path, const char* storedName) {
  ClearProgress(&Of(context).progress);
  std::fflush(stdout);
  WriteText(stderr, "kvn: Hinweis: \"");
  WritePath(stderr, path);
  WriteText(stderr, "\" wird als \"");
  WriteName(stderr, storedName);
  WriteText(stderr, "\" gespeichert; dieser Name kommt im Archiv schon vor.\n");
}

// The bytes that the collected files hold, for the progress line's percent:
// the sizes as the file system lists them, without opening any file.
uint64_t TotalSize(FileList& files) {
  uint64_t total = 0;
  // Next moves a position held in the list itself, so the walk starts with a rewind and leaves the
  // list at its end.
  files.Rewind();
  while (const FileListEntry* entry = files.Next()) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    // A file whose attributes can't be read adds nothing; the sum feeds the percent display and
    // decides nothing about what is stored.
    if (GetFileAttributesExA(entry->path, GetFileExInfoStandard, &data) == FALSE) continue;
    // The high half is widened before the shift: high 1 and low 5 give 4294967301.
    const uint64_t size = (static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    // Files above the limit are left out of the archive, so counting them would keep the percent
    // from reaching its end.
    if (size <= static_cast<uint64_t>(kLargestStoredFile)) total += size;
  }
  return total;
}

// ---- the end ---------------------------------------------------------------------

void SayWriteFailed(const ArchiveTarget& target, bool deleted) {
  Say("Die Archivdatei konnte nicht vollständig geschrieben werden. Möglicherweise ist der Datenträger voll.");
  if (deleted) {
    Say("Die unvollständige Archivdatei wurde gelöscht.");
  } else {
    SayPath("Die unvollständige Archivdatei konnte nicht gelöscht werden. Bitte löschen Sie sie selbst: ",
            target.temporaryPath, "");
  }
}

void SayIncomplete(const CreationCounts& counts) {
  char text[200];
  std::snprintf(text, sizeof(text),
                "Das Archiv wurde erstellt, enthält aber nicht alles: %d ausgelassen, %d nicht vollständig "
                "gelesen.",
                counts.LeftOut(), counts.readIncomplete);
  Say(text);
}

// On a terminal alone: a script learns the end from the exit code.
void SayDone(const Options& options, int collected) {
  if (options.quiet || !IsTerminal(stderr)) return;
  char text[80];
  std::snprintf(text, sizeof(text), "Fertig: %d Datei(en) gefunden.", collected);
  Say(text);
}

// How the creation ended, in kvn's words, and its exit code.
int SayEnd(CreationOutcome outcome, const ArchiveTarget& target, const CreationCounts& counts, const Options& options,
           int collected) {
  switch (outcome) {
    case CreationOutcome::Stopped: Say("Abgebrochen. Die unvollständige Archivdatei wurde gelöscht."); break;
    case CreationOutcome::StoppedNotDeleted:
      SayPath("Abgebrochen. Die unvollständige Archivdatei konnte nicht gelöscht werden: ", target.temporaryPath, "");
      break;
    case CreationOutcome::WriteFailed: SayWriteFailed(target, true); break;
    case CreationOutcome::WriteFailedNotDeleted: SayWriteFailed(target, false); break;
    case CreationOutcome::NotPlaced:
      SayPath("Die fertige Archivdatei konnte nicht unter ihrem Namen abgelegt werden: ", target.path, "");
      SayPath("Sie ist vollständig und wurde unter diesem Namen aufbewahrt: ", target.temporaryPath, "");
      break;
    case CreationOutcome::PlacedIncomplete: SayIncomplete(counts); return kExitLeftOut;
    case CreationOutcome::Placed: SayDone(options, collected); return kExitDone;
  }
  return kExitFailed;
}

// Collects and writes into the open temporary file of `target`, then puts
// it in place, or deletes it after a stop or a failure.
int CreateInto(FILE* archive, const ArchiveTarget& target, FileList& selection, const Options& options,
               const Keystream& key) {

  Creation* creation = new Creation;
  CreationSteps steps;
  steps.context = creation;
  steps.collected = Interrupted;
  steps.leftOut = LeftOut;
  steps.nameRefused = NameRefused;
  CreationCounts counts;
  FileList* files = new FileList;
  CollectFiles(selection, files, steps, &counts);
  LeaveOutTemporaryArchive(files, target);
  const bool showProgress = !options.quiet && IsTerminal(stderr);
  StartProgress(&creation->progress, showProgress, showProgress ? TotalSize(*files) : 0);

  steps.storing = Storing;
  steps.storingData = StoringData;
  steps.afterBlock = AfterBlock;
  steps.stored = Stored;
  steps.stopRequested = Interrupted;
  steps.keyCutsName = KeyCutsName;
  steps.sameStoredName = SameStoredName;
  steps.readers = WorkerCount(options.threads);
  const CreationEnd end = InterruptRequested()
                              ? CreationEnd::Stopped
                              : WriteArchive(archive, target.temporaryPath, target.temporary, *files, key, steps,
                                             &counts, &target.previous);
  ClearProgress(&creation->progress);
  const int collected = files->Count();
  delete files;
  delete creation;
  return SayEnd(EndCreation(archive, target, end, InterruptRequested(), counts), target, counts, options, collected);
}

// What `c` creates, for RunWithKey.
struct Creating {
  const char* archivePath;
  FileList& selection;
  const Options& options;
};

int Create(void* context, const Keystream& key) {
  const Creating& creating = *static_cast<const Creating*>(context);
  const char* archivePath = creating.archivePath;
  // Written under a temporary name beside archivePath and put in its place
  // only when complete, as the encryption job does.
  ArchiveTarget* target = new ArchiveTarget;
  FILE* archive = OpenArchiveTarget(archivePath, target);
  if (archive == nullptr) {
    if (target->opening == ReplacementOpening::NoTemporaryName) {
      // Refused before anything is changed: a previous file stays as it is.
      SayPath("Kann Archivdatei nicht zum Schreiben öffnen: ", archivePath,
              ": Der Pfad ihres Ordners ist zu lang für den vorläufigen Namen, unter dem das Archiv geschrieben "
              "wird (höchstens 259 Zeichen). Bitte wählen Sie einen Ordner mit kürzerem Pfad.");
    } else {
      SayPath("Kann Archivdatei nicht zum Schreiben öffnen: ", archivePath, "");
    }
    delete target;
    return kExitFailed;
  }
  const int code = CreateInto(archive, *target, creating.selection, creating.options, key);
  delete target;
  return code;
}
}  // namespace

int CreateArchiveCommand(const char* archive, const char* const* paths, int pathCount, int leftOutBefore,
                         const Options& options) {
  char archivePath[MAX_PATH];
  if (!ToProgramPath(archive, archivePath)) {
    Say("Der Pfad der Archivdatei ist zu lang.");
    return kExitFailed;
  }
  FileList selection;
  int notSelected = leftOutBefore;
  for (int i = 0; i < pathCount; ++i) {
    char path[MAX_PATH];
    if (!ToProgramPath(paths[i], path) || !AddSelectionPath(&selection, path)) {
      std::fflush(stdout);
      WriteText(stderr, "kvn: Ausgelassen: \"");
      WriteName(stderr, paths[i]);
      WriteText(stderr, "\" hat einen zu langen Pfad oder Namen.\n");
      ++notSelected;
    }
  }
  Creating creating = {archivePath, selection, options};
  int code = RunWithKey(options, true, Create, &creating);
  if (code == kExitDone && notSelected > 0) code = kExitLeftOut;
  return code;
}
