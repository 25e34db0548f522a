#include "jobs/decryption_job.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>

#include "archive/archive_format.h"
#include "archive/key_entry.h"
#include "archiving/archive_restoration.h"
#include "archiving/block_streams.h"
#include "archiving/worker_count.h"
#include "jobs/job_control.h"

namespace {

// ---- texts ------------------------------------------------------------------------
const char kChooseArchiveFirst[] = "Wählen Sie zuerst eine Archivdatei aus!";
const char kArchivePathTooLong[] =
    "Der Pfad der Archivdatei ist länger als 259 Zeichen!\n\n"
    "Verschieben Sie das Archiv in einen Ordner mit kürzerem Pfad.";
const char kCannotOpenArchive[] = "Kann Archivdatei nicht zum Lesen öffnen!";
const char kWrongArchiveType[] =
    "Der entschlüsselte Archivtyp ist ungültig!\n\nDies kann folgende Ursachen haben:\n"
    "- Das Archiv ist zerstört\n-Der Key wurde falsch eingegeben";
const char kNameError[] =
    "Es ist ein schwerer Fehler beim Entschlüsseln eines Dateinamens aufgetreten!\n"
    "Es befinden sich möglicherweise unbrauchbare Daten im Ausgabeverzeichnis.\n\n"
    "Dieser Fehler z.B. tritt auf, wenn das Archiv zerstört ist oder ein ungültiger Key "
    "eingegeben wurde.\n\nDie Entschlüsselung wird nun abgebrochen.";
const char kArchiveEnded[] =
    "Es wurde unerwartet das Ende der Archivdatei erreicht!\n\nDas Archiv ist möglicherweise "
    "beschädigt.\nVorrausgegangene Datei wurde aber eventuell noch erfolgreich entschlüsselt.";
const char kFirstEntryUnreachable[] =
    "Das Archiv ist beschädigt: Sein Kopf kündigt Dateien an, aber der erste Eintrag liegt außerhalb der "
    "Archivdatei.\n\nEs wurde nichts wiederhergestellt.";
const char kNoMemory[] = "Nicht genügend Arbeitsspeicher, um die Entschlüsselung zu starten!";

const char kNameErrorStatus[] = "FATALER FEHLER: Dateinamen-Pufferüberlauf! Entschlüsselung abgebrochen!";
const char kArchiveEndedStatus[] = "FEHLER: Unerwartetes Archivende!";
const char kFirstEntryUnreachableStatus[] = "FEHLER: Archiv beschädigt, kein Eintrag lesbar!";
const char kCancelledStatus[] = "Vorgang abgebrochen. Bereit.";
const char kDoneStatus[] = "Fertig";

// ---- one run ------------------------------------------------------------------------
// The entries restored under a free name that the report names (the rest it
// counts).
constexpr int kNamedRenames = 5;
struct RenamedEntry {
  char storedName[kNameFieldSize];
  char placedName[MAX_PATH];
};

// Everything a run owns; on the heap, as the block and the keystream are large.
struct Run {
  char archivePath[kPathFieldSize] = {};
  char outputFolder[MAX_PATH + 1] = {};
  char key[kKeyBufferSize] = {};
  Keystream keystream = {};
  unsigned char block[kDataBlockSize];
  FILE* archive = nullptr;
  RenamedEntry renamed[kNamedRenames] = {};
  int namedRenames = 0;
};

// What the restoring's callbacks reach: the record, and the run's names.
struct Restoring {
  JobControl* job;
  Run* run;
};

void ShowMessage(const JobControl& job, const char* text, const char* caption, UINT icon) {
  job.inputs.prompts->tell(job.inputs.owner, text, caption, icon);
}

// "Entschlüssle \"name\"..." within the record's capacity: a name too long
// for it keeps its end (the file name), with "..." in front.
void SetRestoringStatus(JobControl& job, const char* storedName) {
  const char prefix[] = "Entschlüssle \"";
  const char suffix[] = "\"...";
  const char cut[] = "...";
  // sizeof counts each literal's terminating zero, hence the - 1 for prefix and suffix; the first
  // - 1 keeps one byte for the text's own zero.
  const size_t room = kDecryptionStatusSize - 1 - (sizeof(prefix) - 1) - (sizeof(suffix) - 1);
  const size_t length = std::strlen(storedName);
  char text[kDecryptionStatusSize];
  if (length <= room) {
    std::snprintf(text, sizeof(text), "%s%s%s", prefix, storedName, suffix);
  } else {
    // With a room of 20 and a name of 30 bytes, 17 bytes remain beside the three dots: the pointer
    // skips the first 13 and the result fills the room exactly.
    const char* end = storedName + length - (room - (sizeof(cut) - 1));
    std::snprintf(text, sizeof(text), "%s%s%s%s", prefix, cut, end, suffix);
  }
  SetStatusText(job, text);
}

// The record behind the restoring's callbacks.
JobControl& JobOf(void* context) { return *static_cast<Restoring*>(context)->job; }

void EntryCounted(void* context) { ++JobOf(context).totalPos; }

void EntryBegins(void* context, const EntryBegun& entry) {
  JobControl& job = JobOf(context);
  if (entry.fate != EntryFate::Restored) return;
  Run& run = *static_cast<Restoring*>(context)->run;
  if (entry.renamed && run.namedRenames < kNamedRenames) {
    RenamedEntry& named = run.renamed[run.namedRenames++];
    std::snprintf(named.storedName, sizeof(named.storedName), "%s", entry.storedName);
    std::snprintf(named.placedName, sizeof(named.placedName), "%s", entry.placedName);
  }
  SetRestoringStatus(job, entry.storedName);
  job.fileMax = entry.size;
}

void Advanced(void* context, int32_t lastIndex) { JobOf(context).filePos = lastIndex; }

bool Stop(void* context) { return StopRequested(JobOf(context)); }

// The writers' pause point (and the reader's before each entry).
void HoldWhilePaused(void* context) { WaitWhilePaused(JobOf(context)); }

// Appends to `report` (of `size` bytes, `*used` of them in use), as far as
// it has room.
void Append(char* report, size_t size, int* used, const char* format, ...) {
  if (*used < 0 || static_cast<size_t>(*used) >= size) return;
  va_list arguments;
  va_start(arguments, format);
  const int added = std::vsnprintf(report + *used, size - static_cast<size_t>(*used), format, arguments);
  va_end(arguments);
  if (added > 0) *used += added;
}

// The report's part of the entries restored under a free name: each named
// (the first few), beside the file of this run that holds their name.
void AppendRenamed(char* report, size_t size, int* used, const Run& run, int renamed, int begun) {
  Append(report, size, used, "Unter freiem Namen wiederhergestellt (%s): %d von %d", kRenamedReason, renamed, begun);
  for (int i = 0; i < run.namedRenames; ++i) {
    Append(report, size, used, "\n- \"%s\" als \"%s\"", run.renamed[i].storedName, run.renamed[i].placedName);
  }
  if (renamed > run.namedRenames) Append(report, size, used, "\n- und %d weitere", renamed - run.namedRenames);
}

// The status text, and for a run that passed over entries or restored some
// under a free name the report.
void ReportRegularEnd(JobControl& job, const Run& run, const RestoreResult& result) {
  const PassedOverCounts& passed = result.passedOver;
  if (IsIdle(job)) {
    SetStatusText(job, kCancelledStatus);
    return;
  }
  if (passed.Total() == 0 && result.renamed == 0) {
    SetStatusText(job, kDoneStatus);
    return;
  }
  const int begun = job.totalPos;
  char status[kDecryptionStatusSize];
  if (passed.Total() > 0) {
    std::snprintf(status, sizeof(status), "Fertig, übersprungene Dateien: %d von %d", passed.Total(), begun);
  } else {
    std::snprintf(status, sizeof(status), "Fertig, umbenannte Dateien: %d von %d", result.renamed, begun);
  }
  SetStatusText(job, status);

  // Room for the counts and the named entries, each name of up to 259 bytes twice.
  char report[1024 + kNamedRenames * (kNameFieldSize + MAX_PATH + 16)];
  int used = 0;
  if (passed.Total() == 0) {
    Append(report, sizeof(report), &used, "Nicht alle Dateien wurden unter ihrem Namen wiederhergestellt.\n\n");
    AppendRenamed(report, sizeof(report), &used, run, result.renamed, begun);
    ShowMessage(job, report, "Warnung", MB_ICONEXCLAMATION);
    return;
  }
  Append(report, sizeof(report), &used,
         "Es wurden nicht alle Dateien aus dem Archiv wiederhergestellt.\n\nÜbersprungene Dateien: %d von %d",
         passed.Total(), begun);
  PassedOverKind kinds[kPassedOverKinds];
  ListPassedOverKinds(passed, kinds);
  for (const PassedOverKind& kind : kinds) {
    if (kind.count > 0) Append(report, sizeof(report), &used, "\n- %s: %d", kind.reason, kind.count);
  }
  if (result.renamed > 0) {
    Append(report, sizeof(report), &used, "\n\n");
    AppendRenamed(report, sizeof(report), &used, run, result.renamed, begun);
  }
  if (passed.writeFailed > 0) {
    Append(report, sizeof(report), &used, "\n\nUnvollständig geschriebene Dateien bleiben im Ausgabeordner erhalten.");
  }
  ShowMessage(job, report, "Warnung", MB_ICONEXCLAMATION);
}

// From the header to the end: the archive is open and the Key prepared.
void DecryptArchive(JobControl& job, Run& run) {
  ArchiveHeader header;
  if (!ReadCheckedHeader(run.archive, run.keystream, &header)) {
    ShowMessage(job, kWrongArchiveType, "Fehler", MB_ICONSTOP);
    return;
  }
  char status[kDecryptionStatusSize];
  std::snprintf(status, sizeof(status), "Es befinden sich %d Dateien im Archiv", header.fileCount);
  SetStatusText(job, status);
  job.totalMax = header.fileCount;
  job.totalPos = 0;

  Restoring restoring = {&job, &run};
  const RestoreCallbacks callbacks = {&restoring, EntryCounted, EntryBegins, Advanced, Stop, nullptr, HoldWhilePaused};
  const RestoreResult result = RestoreArchive(run.archive, header, run.keystream, run.outputFolder, false, run.block,
                                              callbacks, DefaultWriterCount());
  // Read to its end: closed before anything of the end is shown.
  std::fclose(run.archive);
  run.archive = nullptr;

  switch (result.end) {
    case RestoreEnd::NameError:
      ShowMessage(job, kNameError, "Schwerer Fehler", MB_ICONSTOP);
      SetStatusText(job, kNameErrorStatus);
      return;
    case RestoreEnd::ArchiveEnded:
      ShowMessage(job, kArchiveEnded, "Fehler", MB_ICONSTOP);
      SetStatusText(job, kArchiveEndedStatus);
      return;
    case RestoreEnd::FirstEntryUnreachable:
      ShowMessage(job, kFirstEntryUnreachable, "Fehler", MB_ICONSTOP);
      SetStatusText(job, kFirstEntryUnreachableStatus);
      return;
    case RestoreEnd::Done:
    case RestoreEnd::Stopped: ReportRegularEnd(job, run, result); return;
  }
}

// The prompts, then the archive. Every way out returns here; the job's end
// (EndRun) follows.
void RunDecryption(JobControl& job, Run& run) {
  const JobInputs& inputs = job.inputs;
  if (inputs.archivePathTooLong) {
    ShowMessage(job, kArchivePathTooLong, "Warnung", MB_ICONEXCLAMATION);
    return;
  }
  std::snprintf(run.archivePath, sizeof(run.archivePath), "%s", inputs.archivePath);
  if (run.archivePath[0] == '\0') {
    ShowMessage(job, kChooseArchiveFirst, "Achtung", MB_ICONEXCLAMATION);
    return;
  }

  const bool chosen = inputs.prompts->chooseOutputFolder(run.outputFolder);
  WaitWhilePaused(job);  // the browser has no owner: Pause can be pressed while it is open
  if (!chosen) return;

  run.archive = fopen(run.archivePath, "rb");
  if (run.archive == nullptr) {
    ShowMessage(job, kCannotOpenArchive, "Fehler", MB_ICONEXCLAMATION);
    return;
  }
  UnbufferStream(run.archive);

  const bool keyGiven = inputs.prompts->askKey(inputs.owner, run.key, KeyPrompt::Once);
  WaitWhilePaused(job);
  // The key dialog refuses an empty Key; the transform never runs with one.
  if (!keyGiven || !TakeKeyIntoKeystream(&run.keystream, run.key, sizeof(run.key))) {
    SetStatusText(job, kCancelledStatus);
    return;
  }
  DecryptArchive(job, run);
}

// ---- the end ------------------------------------------------------------------------
// The one way out of every run, after its last status text and message: the
// archive closed (if it is still open), the Key wiped, the job idle.
void EndRun(JobControl& job, Run* run) {
  // Null when the allocation failed; the record must still be finished then.
  if (run != nullptr) {
    if (run->archive != nullptr) std::fclose(run->archive);
    // The wiping has to precede the delete. SecureZeroMemory is used because a plain memset on
    // memory about to be freed may be optimized away.
    SecureZeroMemory(run->key, sizeof(run->key));
    WipeKeystream(&run->keystream);
    delete run;
  }
  // Last, once the Run is gone, so that the job does not count as finished while its archive is
  // open or its Key still in memory.
  FinishJob(job);
}

}  // namespace

DWORD WINAPI DecryptionJob(LPVOID parameter) {
  JobControl& job = *static_cast<JobControl*>(parameter);
  job.totalMin = 0;
  job.fileMin = 0;
  // The nothrow form gives null instead of an exception, which would leave the thread routine
  // without reaching EndRun.
  Run* run = new (std::nothrow) Run;
  if (run == nullptr) {
    ShowMessage(job, kNoMemory, "Fehler", MB_ICONSTOP);
  } else {
    RunDecryption(job, *run);
  }
  EndRun(job, run);
  return 0;
}
