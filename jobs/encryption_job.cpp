#include "jobs/encryption_job.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "archive/archive_format.h"
#include "archive/key_entry.h"
#include "archive/keyed_transform.h"
#include "archiving/archive_creation.h"
#include "archiving/entry_writing.h"
#include "archiving/worker_count.h"
#include "jobs/job_control.h"
#include "selection/file_list.h"

namespace {

// A file below this size fills its bar at once; in a larger one the bar
// follows the byte index once the index has passed it.
constexpr int32_t kFileBarThreshold = 102400;

// What one run works with; the worker's own, gone when it ends.
struct Run {
  explicit Run(JobControl& record) : job(record) {}
  JobControl& job;  // the worker's record, its thread's parameter
  char archivePath[kPathFieldSize] = {};
  char key[kKeyBufferSize] = {};
  Keystream keystream = {};
  // Written under a temporary name beside archivePath, put in its place
  // only when complete (OpenArchiveTarget, archiving/archive_creation.h).
  ArchiveTarget target;
  FILE* archive = nullptr;
  FileList files;  // the collected files, each with its stored name
  int fileCount = 0;
  // Selected files that are not in the archive, by reason, and files stored
  // with bytes that could not be read.
  CreationCounts counts;
  // The first file that the Key's cut left out (its stored name and the
  // index of the byte), and the first stored name met twice, for the report.
  char firstCutName[kPathFieldSize] = {};
  size_t firstCutPosition = 0;
  char firstSameName[kPathFieldSize] = {};
  CreationEnd end = CreationEnd::Written;
  bool readersReleased = false;  // under job.lock: the writing has ended (ReleaseReaders)
};

Run& Of(void* context) { return *static_cast<Run*>(context); }

void StatusWithPath(JobControl& job, const char* format, const char* path) {
  char text[kEncryptionStatusSize];
  std::snprintf(text, sizeof(text), format, path);
  SetStatusText(job, text);
}

void Tell(const Run& run, const char* text, const char* caption, UINT icon) {
  const JobInputs& inputs = run.job.inputs;
  inputs.prompts->tell(inputs.owner, text, caption, icon);
}

// ---- prompts -------------------------------------------------------------------

// The prompts and the opening of the archive. False when the run ends here.
bool Prompt(Run& run) {
  const JobInputs& inputs = run.job.inputs;
  if (inputs.selection->Count() == 0) {
    Tell(run, "Keine Dateien ausgewählt!", "Achtung", MB_ICONEXCLAMATION);
    return false;
  }
  if (!inputs.prompts->askArchivePath(inputs.owner, run.archivePath)) return false;
  WaitWhilePaused(run.job);
  if (!inputs.prompts->askKey(inputs.owner, run.key, KeyPrompt::Twice)) return false;
  WaitWhilePaused(run.job);
  // An empty Key is never used (AskKey does not give one, and the keystream
  // refuses it).
  if (!TakeKeyIntoKeystream(&run.keystream, run.key, sizeof(run.key))) return false;
  // Known from now on, the temporary file and a previous archive at the
  // path, so that neither is stored, however a selected folder spells it.
  run.archive = OpenArchiveTarget(run.archivePath, &run.target);
  if (run.archive == nullptr) {
    SetStatusText(run.job, "Fehler beim Öffnen der Archivdatei!");
    if (run.target.opening == ReplacementOpening::NoTemporaryName) {
      // Refused before anything is changed: a previous file stays as it is.
      char text[kPathFieldSize + 400];
      std::snprintf(text, sizeof(text),
                    "Kann Archivdatei nicht zum Schreiben öffnen!\n%s\n\nDer Pfad ihres Ordners ist zu lang: "
                    "Daneben ist kein Platz für den vorläufigen Namen, unter dem das Archiv geschrieben wird "
                    "(höchstens 259 Zeichen). Bitte wählen Sie einen Ordner mit kürzerem Pfad.",
                    run.archivePath);
      Tell(run, text, "Fehler", MB_ICONERROR);
    } else {
      Tell(run, "Kann Archivdatei nicht zum Schreiben öffnen!", "Fehler", MB_ICONERROR);
    }
    return false;
  }
  return true;
}

// ---- collecting ------------------------------------------------------------------

// The steps of collecting and writing, as the record shows them.
void Collecting(void* context, const char* path, bool isFolder) {
  StatusWithPath(Of(context).job, isFolder ? "Durchsuche \"%s\"..." : "Füge \"%s\" hinzu...", path);
}

bool Collected(void* context) {
  JobControl& job = Of(context).job;
  job.totalPos += 1;
  return StopRequested(job);
}

void Collect(Run& run) {
  JobControl& job = run.job;
  FileList& selection = *job.inputs.selection;
  job.totalMin = 0;
  job.totalPos = 0;
  SetStatusText(job, "Bereite Generierung der Dateiliste vor...");
  job.totalMax = selection.Count();
  Sleep(500);
  selection.Rewind();
  if (!StopRequested(job)) {
    CreationSteps steps;
    steps.context = &run;
    steps.collecting = Collecting;
    steps.collected = Collected;
    CollectFiles(selection, &run.files, steps, &run.counts);
    LeaveOutTemporaryArchive(&run.files, run.target);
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

void Storing(void* context, const char* path) { StatusWithPath(Of(context).job, "Verschlüssle \"%s\"...", path); }

void StoringData(void* context, int32_t size) {
  JobControl& job = Of(context).job;
  job.fileMax = size;
  if (size < kFileBarThreshold) job.filePos = size;
}

// The file bar after each block: it follows the index of the last byte
// written once that index has passed the threshold; then the poll point.
bool AfterBlock(void* context, uint32_t lastIndex) {
  JobControl& job = Of(context).job;
  if (lastIndex > static_cast<uint32_t>(kFileBarThreshold)) job.filePos = static_cast<int32_t>(lastIndex);
  return StopRequested(job);
}

void Stored(void* context) { Of(context).job.totalPos += 1; }

bool Polled(void* context) { return StopRequested(Of(context).job); }

void KeyCutsName(void* context, const char*, const char* storedName, size_t position) {
  Run& run = Of(context);
  if (run.firstCutName[0] != '\0') return;
  std::snprintf(run.firstCutName, sizeof(run.firstCutName), "%s", storedName);
  run.firstCutPosition = position;
}

void SameStoredName(void* context, const char*, const char* storedName) {
  Run& run = Of(context);
  if (run.firstSameName[0] == '\0') std::snprintf(run.firstSameName, sizeof(run.firstSameName), "%s", storedName);
}

// The readers ahead of the writer wait while the job is paused, as the
// worker does at its pause points, until Pause again, Stop or the end of
// the writing (ReleaseReaders), whichever comes first.
void HoldReaders(void* context) {
  Run& run = Of(context);
  JobControl& job = run.job;
  if (!job.paused) return;
  std::unique_lock<std::mutex> held(job.lock);
  job.resumed.wait(held, [&] { return !job.paused || job.idle || run.readersReleased; });
}

void ReleaseReaders(void* context) {
  Run& run = Of(context);
  {
    std::lock_guard<std::mutex> held(run.job.lock);
    run.readersReleased = true;
  }
  run.job.resumed.notify_all();
}

uint32_t PausesWaited(void* context) { return Of(context).job.pausesWaited.load(); }

// The header, then every collected file; a stop or a write error ends it.
void WriteEntries(Run& run) {
  CreationSteps steps;
  steps.context = &run;
  steps.storing = Storing;
  steps.storingData = StoringData;
  steps.afterBlock = AfterBlock;
  steps.stored = Stored;
  steps.stopRequested = Polled;
  steps.keyCutsName = KeyCutsName;
  steps.sameStoredName = SameStoredName;
  steps.readers = DefaultWorkerCount();
  steps.holdReaders = HoldReaders;
  steps.releaseReaders = ReleaseReaders;
  steps.pausesWaited = PausesWaited;
  const ArchiveTarget& target = run.target;
  run.end = WriteArchive(run.archive, target.temporaryPath, target.temporary, run.files, run.keystream, steps,
                         &run.counts, &target.previous);
}

// ---- the end --------------------------------------------------------------------------

// The incomplete archive's temporary file could not be deleted: the box
// names it, as the user cannot know its name.
void TellNotDeleted(const Run& run, const char* first) {
  char text[1024];
  std::snprintf(text, sizeof(text),
                "%s\n\nDie unvollständige Archivdatei konnte nicht gelöscht werden. Bitte löschen Sie sie "
                "selbst:\n%s",
                first, run.target.temporaryPath);
  Tell(run, text, "Fehler", MB_ICONERROR);
}

// A stop at any time after the archive was opened, even after its last
// entry: the archive has gone (a previous file at its path stays as it was).
void ReportStopped(const Run& run, bool deleted) {
  SetStatusText(run.job, "Lösche Ausgabedatei, da unvollständig...");
  Sleep(1000);
  SetStatusText(run.job, "Vorgang abgebrochen. Bereit.");
  if (!deleted) TellNotDeleted(run, "Der Vorgang wurde abgebrochen.");
}

// An incomplete archive: the status says so, and the box says why and what
// became of the temporary file.
void ReportWriteError(const Run& run, bool deleted) {
  const char first[] =
      "Die Archivdatei konnte nicht vollständig geschrieben werden. Möglicherweise ist der Datenträger voll.";
  SetStatusText(run.job, "Fehler beim Schreiben der Archivdatei!");
  if (!deleted) {
    TellNotDeleted(run, first);
    return;
  }
  char text[1024];
  std::snprintf(text, sizeof(text), "%s\n\nDie unvollständige Archivdatei wurde gelöscht.", first);
  Tell(run, text, "Fehler", MB_ICONERROR);
}

// The complete archive could not take the chosen path's place (the file
// there is open elsewhere, say): it is finished work, so it stays under its
// temporary name, and the box names both paths.
void ReportNotPlaced(const Run& run) {
  SetStatusText(run.job, "Fehler beim Schreiben der Archivdatei!");
  char text[kPathFieldSize + MAX_PATH + 400];
  std::snprintf(text, sizeof(text),
                "Die fertige Archivdatei konnte nicht unter ihrem Namen abgelegt werden:\n%s\n\nSie ist "
                "vollständig und wurde unter diesem Namen aufbewahrt:\n%s\n\nBitte benennen Sie sie selbst um, "
                "sobald die Datei unter dem gewählten Namen nicht mehr geöffnet ist.",
                run.archivePath, run.target.temporaryPath);
  Tell(run, text, "Fehler", MB_ICONERROR);
}

// Appends what `format` makes of the arguments to `text` (`size` bytes).
void Append(char* text, size_t size, const char* format, ...) {
  const size_t used = std::strlen(text);
  va_list arguments;
  va_start(arguments, format);
  std::vsnprintf(text + used, size - used, format, arguments);
  va_end(arguments);
}

// Lines of the report, each of a count ("%d"), in order; a count of 0 gives
// no line.
struct CountLine {
  int count;
  const char* format;
};
template <size_t N>
void AddCountLines(char* text, size_t size, const CountLine (&lines)[N]) {
  for (const CountLine& line : lines) {
    if (line.count != 0) Append(text, size, line.format, line.count);
  }
}

// The line of the files that the Key's cut left out: how many, and the first
// of them with the character and its place in the stored name (from 1).
void AddKeyCutLine(char* text, size_t size, const Run& run) {
  if (run.counts.keyCutsName == 0) return;
  Append(text, size,
         "%d Datei(en) fehlen im Archiv: Name mit diesem Key nicht speicherbar: anderen Key wählen oder "
         "Datei umbenennen (zuerst \"%s\": Zeichen \"%c\" an Stelle %u).\n",
         run.counts.keyCutsName, run.firstCutName, run.firstCutName[run.firstCutPosition],
         static_cast<unsigned>(run.firstCutPosition + 1));
}

// The notice of stored names that the archive holds more than once.
void AddSameNameLine(char* text, size_t size, const Run& run) {
  if (run.counts.sameStoredName == 0) return;
  Append(text, size,
         "%d Datei(en) sind unter einem Namen gespeichert, der im Archiv schon vorkommt (zuerst \"%s\"); "
         "alle sind im Archiv.\n",
         run.counts.sameStoredName, run.firstSameName);
}

// The status of a run that was not complete: how many files are missing or
// incomplete.
void ShowLeftOutStatus(const Run& run) {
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
  SetStatusText(run.job, status);
}

// The end of a run that was not complete: the status says so, and a message
// box says what is missing and why.
void ReportLeftOut(const Run& run) {
  ShowLeftOutStatus(run);
  const CreationCounts& counts = run.counts;
  char text[2048] = "Das Archiv wurde erstellt, enthält aber nicht alles, was ausgewählt war:\n\n";
  const CountLine missing[] = {
      {counts.cannotOpen, "%d Datei(en) konnten nicht geöffnet werden und fehlen im Archiv.\n"},
      {counts.pathTooLong, "%d Datei(en) oder Ordner haben einen zu langen Pfad oder Namen und fehlen im Archiv.\n"},
      {counts.notInCodePage, "%d Datei(en) oder Ordner fehlen im Archiv: Name nicht in Windows-1252 darstellbar.\n"},
      {counts.notWindowsName,
       "%d Datei(en) oder Ordner fehlen im Archiv: Name mit einem Zeichen, das Windows nicht zulässt "
       "(\\ / : * ? \" < > | oder ein Steuerzeichen).\n"},
      {counts.endsInDot,
       "%d Datei(en) oder Ordner fehlen im Archiv: Name endet auf Punkt oder Leerzeichen, unter Windows "
       "so nicht zu öffnen.\n"},
  };
  const CountLine unread[] = {
      {counts.tooLarge,
       "%d Datei(en) sind zu groß für ein Archiv (2 GB oder mehr) oder ihre Größe ließ sich nicht "
       "ermitteln; sie fehlen im Archiv.\n"},
      {counts.readIncomplete,
       "%d Datei(en) konnten nicht vollständig gelesen werden; die fehlenden Bytes sind im Archiv "
       "durch Nullbytes ersetzt.\n"},
  };
  AddCountLines(text, sizeof(text), missing);
  AddKeyCutLine(text, sizeof(text), run);
  AddCountLines(text, sizeof(text), unread);
  AddSameNameLine(text, sizeof(text), run);
  Tell(run, text, "Warnung", MB_ICONEXCLAMATION);
}

// A complete run whose archive holds a stored name more than once: "Fertig",
// and a notice that names it (restoring them to one folder needs a second
// name for the later one).
void ReportSameStoredNames(const Run& run) {
  if (run.counts.sameStoredName == 0) return;
  char text[kPathFieldSize + 400] = "Das Archiv wurde vollständig erstellt.\n\n";
  AddSameNameLine(text, sizeof(text), run);
  Tell(run, text, "Hinweis", MB_ICONINFORMATION);
}

void Finish(Run& run) {
  run.files.Clear();
  switch (EndCreation(run.archive, run.target, run.end, run.job.idle, run.counts)) {
    case CreationOutcome::Stopped: ReportStopped(run, true); break;
    case CreationOutcome::StoppedNotDeleted: ReportStopped(run, false); break;
    case CreationOutcome::WriteFailed: ReportWriteError(run, true); break;
    case CreationOutcome::WriteFailedNotDeleted: ReportWriteError(run, false); break;
    case CreationOutcome::NotPlaced: ReportNotPlaced(run); break;
    case CreationOutcome::PlacedIncomplete: ReportLeftOut(run); break;
    case CreationOutcome::Placed:
      SetStatusText(run.job, "Fertig");
      ReportSameStoredNames(run);
      break;
  }
}

}  // namespace

DWORD WINAPI EncryptionJob(LPVOID parameter) {
  JobControl& job = *static_cast<JobControl*>(parameter);
  Run run(job);
  if (Prompt(run)) {
    Collect(run);
    WriteEntries(run);
    Finish(run);
  }
  SecureZeroMemory(run.key, sizeof(run.key));
  WipeKeystream(&run.keystream);
  FinishJob(job);
  return 0;
}
