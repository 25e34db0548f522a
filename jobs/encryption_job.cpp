#include "jobs/encryption_job.h"

#include <cstdio>
#include <cstring>

#include "archive/archive_format.h"
#include "archive/key_entry.h"
#include "archive/keyed_transform.h"
#include "jobs/archive_creating.h"
#include "jobs/archive_writing.h"
#include "jobs/job_control.h"
#include "selection/file_list.h"
#include "selection/user_selection.h"
#include "ui/program_handles.h"

JobControl encryptionJob(kEncryptionStatusSize, EncryptionJob);

namespace {

// A file below this size fills its bar at once; in a larger one the bar
// follows the byte index once the index has passed it.
constexpr int32_t kFileBarThreshold = 102400;

// The save dialog's file buffer: one character more than a path field.
constexpr DWORD kDialogFileSize = kPathFieldSize + 1;

// What one run works with; the worker's own, gone when it ends.
struct Run {
  char archivePath[kPathFieldSize];
  char key[kKeyBufferSize];
  Keystream keystream;
  FILE* archive;
  FileIdentity archiveIdentity;
  FileList files;  // the collected files, each with its stored name
  int fileCount;
  // Selected files that are not in the archive, by reason, and files stored
  // with bytes that could not be read.
  CreationCounts counts;
  bool writeFailed;
};

JobControl& Job() { return encryptionJob; }

void StatusWithPath(const char* format, const char* path) {
  char text[kEncryptionStatusSize];
  std::snprintf(text, sizeof(text), format, path);
  SetStatusText(Job(), text);
}

// ---- prompts -------------------------------------------------------------------

// The prompts and the opening of the archive. False when the run ends here.
bool Prompt(Run& run) {
  if (userSelection.Count() == 0) {
    MessageBoxA(mainWindow.load(), "Keine Dateien ausgewählt!", "Achtung", MB_OK | MB_ICONEXCLAMATION);
    return false;
  }
  if (!AskArchivePath(run.archivePath)) return false;
  WaitWhilePaused(Job());
  if (!AskKey(run.key, 1)) return false;
  WaitWhilePaused(Job());
  // The key length is taken once; an empty Key is never used (AskKey does
  // not give one, and the keystream refuses it).
  if (!PrepareKeystream(&run.keystream, reinterpret_cast<const unsigned char*>(run.key),
                        std::strlen(run.key))) {
    return false;
  }
  run.archive = fopen(run.archivePath, "wb");
  if (run.archive == nullptr) {
    SetStatusText(Job(), "Fehler beim Öffnen der Archivdatei!");
    MessageBoxA(mainWindow.load(), "Kann Archivdatei nicht zum Schreiben öffnen!", "Fehler",
                MB_OK | MB_ICONERROR);
    return false;
  }
  UnbufferStream(run.archive);
  // Known from now on, so that the archive is never stored into itself,
  // however a selected folder spells its path.
  uint64_t size;
  if (!IdentifyFile(run.archivePath, &run.archiveIdentity, &size)) run.archiveIdentity.known = false;
  return true;
}

// ---- collecting ------------------------------------------------------------------

// The steps of collecting and writing, as the record shows them.
void Collecting(void*, const char* path, bool isFolder) {
  StatusWithPath(isFolder ? "Durchsuche \"%s\"..." : "Füge \"%s\" hinzu...", path);
}

bool Collected(void*) {
  Job().totalPos += 1;
  return StopRequested(Job());
}

void Collect(Run& run) {
  JobControl& job = Job();
  job.totalMin = 0;
  job.totalPos = 0;
  SetStatusText(job, "Bereite Generierung der Dateiliste vor...");
  job.totalMax = userSelection.Count();
  Sleep(500);
  userSelection.Rewind();
  if (!StopRequested(job)) {
    CreationSteps steps;
    steps.collecting = Collecting;
    steps.collected = Collected;
    CollectFiles(userSelection, &run.files, steps, &run.counts);
  }
  run.fileCount = run.files.Count();
  char text[kEncryptionStatusSize];
  std::snprintf(text, sizeof(text), "%d Datei(en) gefunden", run.fileCount);
  SetStatusText(job, text);
  Sleep(1000);
  run.files.Rewind();
  job.totalMax = run.fileCount;
  job.totalPos = 1;
}

// ---- writing ------------------------------------------------------------------------

void Storing(void*, const char* path) { StatusWithPath("Verschlüssle \"%s\"...", path); }

void StoringData(void*, int32_t size) {
  JobControl& job = Job();
  job.fileMax = size;
  if (size < kFileBarThreshold) job.filePos = size;
}

// The file bar after each block: it follows the index of the last byte
// written once that index has passed the threshold; then the poll point.
bool AfterBlock(void*, uint32_t lastIndex) {
  JobControl& job = Job();
  if (lastIndex > static_cast<uint32_t>(kFileBarThreshold)) job.filePos = static_cast<int32_t>(lastIndex);
  return StopRequested(job);
}

void Stored(void*) { Job().totalPos += 1; }

bool Polled(void*) { return StopRequested(Job()); }

// The header, then every collected file; a stop or a write error ends it.
void WriteEntries(Run& run) {
  CreationSteps steps;
  steps.storing = Storing;
  steps.storingData = StoringData;
  steps.afterBlock = AfterBlock;
  steps.stored = Stored;
  steps.stopRequested = Polled;
  run.writeFailed = WriteArchive(run.archive, run.archivePath, run.archiveIdentity, run.files, run.keystream, steps,
                                 &run.counts) == CreationEnd::WriteFailed;
}

// ---- the end --------------------------------------------------------------------------

void ReportWriteError(const Run& run) {
  const bool deleted = DeleteFileA(run.archivePath) != FALSE;
  SetStatusText(Job(), "Fehler beim Schreiben der Archivdatei!");
  MessageBoxA(mainWindow.load(),
              deleted ? "Die Archivdatei konnte nicht vollständig geschrieben werden. Möglicherweise ist "
                        "der Datenträger voll.\n\nDie unvollständige Archivdatei wurde gelöscht."
                      : "Die Archivdatei konnte nicht vollständig geschrieben werden. Möglicherweise ist "
                        "der Datenträger voll.\n\nDie unvollständige Archivdatei konnte nicht gelöscht "
                        "werden. Bitte löschen Sie sie selbst.",
              "Fehler", MB_OK | MB_ICONERROR);
}

// Appends one line of the report when `count` is not 0.
void AddReportLine(char* text, size_t size, const char* format, int count) {
  if (count == 0) return;
  const size_t used = std::strlen(text);
  std::snprintf(text + used, size - used, format, count);
}

// The end of a run that was not complete: the status says so, and a message
// box says what is missing and why.
void ReportLeftOut(const Run& run) {
  const CreationCounts& counts = run.counts;
  const int leftOut = counts.LeftOut();
  char status[kEncryptionStatusSize];
  if (leftOut > 0 && counts.readIncomplete > 0) {
    std::snprintf(status, sizeof(status), "Fertig, aber unvollständig: %d übersprungen, %d nicht vollständig gelesen",
                  leftOut, counts.readIncomplete);
  } else if (leftOut > 0) {
    std::snprintf(status, sizeof(status), "Fertig, aber unvollständig: %d übersprungen", leftOut);
  } else {
    std::snprintf(status, sizeof(status), "Fertig, aber unvollständig: %d nicht vollständig gelesen",
                  counts.readIncomplete);
  }
  SetStatusText(Job(), status);

  char text[1024] = "Das Archiv wurde erstellt, enthält aber nicht alles, was ausgewählt war:\n\n";
  AddReportLine(text, sizeof(text), "%d Datei(en) konnten nicht geöffnet werden und fehlen im Archiv.\n",
                counts.cannotOpen);
  AddReportLine(text, sizeof(text),
                "%d Datei(en) oder Ordner haben einen zu langen Pfad oder Namen und fehlen im Archiv.\n",
                counts.pathTooLong);
  AddReportLine(text, sizeof(text),
                "%d Datei(en) sind zu groß für ein Archiv (2 GB oder mehr) oder ihre Größe ließ sich nicht "
                "ermitteln; sie fehlen im Archiv.\n",
                counts.tooLarge);
  AddReportLine(text, sizeof(text),
                "%d Datei(en) konnten nicht vollständig gelesen werden; die fehlenden Bytes sind im Archiv "
                "durch Nullbytes ersetzt.\n",
                counts.readIncomplete);
  MessageBoxA(mainWindow.load(), text, "Warnung", MB_OK | MB_ICONEXCLAMATION);
}

void Finish(Run& run) {
  run.files.Clear();
  const bool closed = CloseArchive(run.archive);
  JobControl& job = Job();
  if (job.idle) {
    // A stop at any time after the archive was opened, even after its last
    // entry: the archive goes.
    SetStatusText(job, "Lösche Ausgabedatei, da unvollständig...");
    DeleteFileA(run.archivePath);
    Sleep(1000);
    SetStatusText(job, "Vorgang abgebrochen. Bereit.");
  } else if (run.writeFailed || !closed) {
    ReportWriteError(run);
  } else if (!run.counts.Complete()) {
    ReportLeftOut(run);
  } else {
    SetStatusText(job, "Fertig");
  }
}

}  // namespace

bool AskArchivePath(char* path) {
  char file[kDialogFileSize] = "";
  OPENFILENAMEA dialog;
  std::memset(&dialog, 0, sizeof(dialog));
  dialog.lStructSize = OPENFILENAME_SIZE_VERSION_400;
  dialog.hwndOwner = mainWindow.load();
  dialog.lpstrFilter = "Kryvon Archive (*.kvn)\0*.kvn\0Alle Dateien\0*.*\0";
  dialog.nFilterIndex = 1;
  dialog.lpstrFile = file;
  dialog.nMaxFile = kDialogFileSize;
  dialog.lpstrDefExt = "kvn";
  dialog.Flags = 0;
  if (!GetSaveFileNameA(&dialog)) return false;
  // A path of 260 characters fits the dialog's buffer but no path field.
  if (std::strlen(file) >= static_cast<size_t>(kPathFieldSize)) return false;
  std::strcpy(path, file);
  return true;
}

DWORD WINAPI EncryptionJob(LPVOID) {
  Run run{};
  if (Prompt(run)) {
    Collect(run);
    WriteEntries(run);
    Finish(run);
  }
  SecureZeroMemory(run.key, sizeof(run.key));
  WipeKeystream(&run.keystream);
  FinishJob(Job());
  return 0;
}
