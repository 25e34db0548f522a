// kvn x, t and l: the decryption job's restore (archiving/archive_restoration.h),
// with the progress line and Ctrl+C in place of the record's bars and Stop;
// t and l read the archive through without writing anything.
#include <cstdio>
#include <cstring>

#include "archive/archive_format.h"
#include "archive/keyed_transform.h"
#include "archiving/archive_restoration.h"
#include "archiving/block_streams.h"
#include "archiving/file_identities.h"
#include "archiving/output_paths.h"
#include "archiving/worker_count.h"
#include "kryvon_win32.h"
#include "kvn/commands.h"
#include "kvn/key_source.h"
#include "kvn/messages.h"
#include "kvn/progress.h"
#include "kvn/terminal.h"
#include "selection/path_rules.h"

namespace {

// The state of one run, which the callbacks get as their context. Progress is counted in bytes of
// the archive, not of the files restored, so that it can be set against the archive's size.
struct Reading {
  char command;
  ProgressLine progress;
  uint64_t entriesBefore = kFirstEntryOffset;  // archive bytes of the entries finished
  uint64_t entryBytes = 0;                     // of the entry now read
};

// Right only for callbacks whose context is the Reading that Read sets up.
Reading& Of(void* context) { return *static_cast<Reading*>(context); }

// "kvn: " before, the stored name, and the name below the output folder
// that it was restored under, both in quotes, with the reason.
void SayRenamed(const char* before, const EntryBegun& entry) {
  // Put together by hand because SayName can quote only one name.
  std::fflush(stdout);
  WriteText(stderr, "kvn: ");
  WriteText(stderr, before);
  WriteText(stderr, "\"");
  WriteName(stderr, entry.storedName);
  WriteText(stderr, "\" als \"");
  WriteName(stderr, entry.placedName);
  WriteText(stderr, "\" (");
  WriteText(stderr, kRenamedReason);
  WriteText(stderr, ")\n");
}

// Closes the account of the entry before, then opens that of the new one, so it counts on being
// called once for each entry, in the archive's order. With H for the header's size and a first
// entry of 100 bytes, the second call raises entriesBefore from kFirstEntryOffset to
// kFirstEntryOffset + H + 100. For the first entry entryBytes is still 0 and adds nothing.
void ShowBegunEntry(void* context, const EntryBegun& entry) {
  Reading& reading = Of(context);
  reading.entriesBefore += reading.entryBytes;
  reading.entryBytes = sizeof(EntryHeader) + static_cast<uint32_t>(entry.size);
  if (reading.command == 'l') {
    // Sizes are set right-aligned in ten columns: 1234 gets six spaces before it.
    std::printf("%10ld  ", static_cast<long>(entry.size));
    WriteName(stdout, entry.storedName);
    std::printf("\n");
  }
  if (entry.fate != EntryFate::Restored) {
    // Without this the message would start in the middle of the progress line.
    ClearProgress(&reading.progress);
    char reason[100];
    std::snprintf(reason, sizeof(reason), " (%s)", FateReason(entry.fate));
    // t and l restore nothing, so their wording says what x would do.
    SayName(reading.command == 'x' ? "Übersprungen: " : "Würde übersprungen: ", entry.storedName, reason);
  }
  if (entry.renamed) {
    ClearProgress(&reading.progress);
    SayRenamed(reading.command == 'x' ? "Umbenannt: " : "Würde umbenannt: ", entry);
  }
  ProgressName(&reading.progress, entry.storedName, false);
  // At this point the entry's header counts as done and none of its data.
  ProgressDone(&reading.progress, reading.entriesBefore + sizeof(EntryHeader));
}

void Advanced(void* context, int32_t lastIndex) {
  Reading& reading = Of(context);
  // The index counts from 0, hence the 1 added: a lastIndex of 99 means that 100 data bytes are
  // done.
  ProgressDone(&reading.progress, reading.entriesBefore + sizeof(EntryHeader) + static_cast<uint32_t>(lastIndex) + 1);
}

// Needs no context, because the interrupt flag belongs to the whole process.
bool Interrupted(void*) { return InterruptRequested(); }

void ShowEndedEntry(void* context, const EntryEnded& entry) {
  // An entry that ended without a write failure gets no message.
  if (!entry.writeFailed) return;
  ClearProgress(&Of(context).progress);
  SayName("Schreibfehler (z. B. Datenträger voll): ", entry.storedName,
          " ist unvollständig und bleibt im Ausgabeordner.");
}

// The output folder, full and with a trailing backslash, made when missing.
bool MakeOutputFolder(const char* typed, char* folder) {
  char path[MAX_PATH];
  // The second test keeps a place for the backslash. With a MAX_PATH of 260, a path of 258
  // characters passes and fills the buffer exactly with its backslash and zero; one of 259 is
  // refused.
  if (!ToProgramPath(typed, path) || std::strlen(path) + 1 >= MAX_PATH) {
    Say("Der Pfad des Ausgabeordners ist zu lang.");
    return false;
  }
  AppendBackslash(path, MAX_PATH);  // fits: checked above
  if (GetFileAttributesA(path) == INVALID_FILE_ATTRIBUTES) CreateDirectoryPath(path);
  // Asked again instead of trusting the attempt to make the folder: this one check catches a
  // folder that could not be made as well as a path that names a file.
  const DWORD attributes = GetFileAttributesA(path);
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    SayPath("Der Ausgabeordner ", path, " existiert nicht und kann nicht angelegt werden.");
    return false;
  }
  // `folder` needs MAX_PATH bytes and is written only on success.
  std::strcpy(folder, path);
  return true;
}

// The counts at the end: the passed-over entries by kind, then those
// restored under a free name.
void ReportPassedOver(const RestoreResult& result, char command) {
  const PassedOverCounts& passed = result.passedOver;
  char text[200];
  if (passed.Total() > 0) {
    std::snprintf(text, sizeof(text),
                  command == 'x' ? "Übersprungene Dateien: %d von %d" : "Beim Wiederherstellen übersprungen: %d von %d",
                  passed.Total(), result.present);
    Say(text);
    PassedOverKind kinds[kPassedOverKinds];
    ListPassedOverKinds(passed, kinds);
    // The array is walked to its end, so ListPassedOverKinds has to fill every place; kinds that
    // did not occur have a count of 0 and get no line.
    for (const PassedOverKind& kind : kinds) {
      if (kind.count == 0) continue;
      std::snprintf(text, sizeof(text), "- %s: %d", kind.reason, kind.count);
      Say(text);
    }
  }
  if (result.renamed > 0) {
    std::snprintf(text, sizeof(text),
                  command == 'x' ? "Unter freiem Namen wiederhergestellt: %d von %d"
                                 : "Beim Wiederherstellen umbenannt: %d von %d",
                  result.renamed, result.present);
    Say(text);
  }
}

// t and l check the paths against the working folder, as x without -o does.
bool ChooseOutputFolder(char command, const Options& options, char* folder) {
  // Only x may make a folder. Without -o the working folder takes the same way and gets the same
  // checks.
  if (command == 'x') return MakeOutputFolder(options.outputFolder != nullptr ? options.outputFolder : ".", folder);
  if (!ToProgramPath(".", folder) || std::strlen(folder) + 1 >= MAX_PATH) return false;
  AppendBackslash(folder, MAX_PATH);
  return true;
}

// Checks the header, settles the output folder, runs the restore and turns its end into a message
// and an exit code. x, t and l share this one path through the archive.
int Read(char command, FILE* archive, const Options& options, const Keystream& key, uint64_t archiveSize) {
  ArchiveHeader header;
  // This is where a wrong Key shows. It cannot be told from a damaged archive, as either gives a
  // header that does not pass, so the message names both.
  if (!ReadCheckedHeader(archive, key, &header)) {
    Say("Der entschlüsselte Archivtyp ist ungültig! Das Archiv ist zerstört, oder der Key wurde falsch "
        "eingegeben.");
    return kExitBadArchive;
  }
  // Made only once the Key is known to be right.
  char outputFolder[MAX_PATH + 1];
  if (!ChooseOutputFolder(command, options, outputFolder)) return kExitFailed;
  // The callbacks use it throughout RestoreArchive, and ClearProgress once more after that, so it
  // is deleted only then.
  Reading* reading = new Reading;
  reading->command = command;
  // l gets no progress line, which would run into its list on the same terminal.
  StartProgress(&reading->progress, !options.quiet && command != 'l' && IsTerminal(stderr), archiveSize);
  RestoreCallbacks callbacks = {};
  callbacks.context = reading;
  callbacks.entryBegun = ShowBegunEntry;
  callbacks.advanced = Advanced;
  callbacks.stopRequested = Interrupted;
  callbacks.entryEnded = ShowEndedEntry;
  unsigned char* block = new unsigned char[kDataBlockSize];
  // t and l write nothing: no writers.
  const int writers = command == 'x' ? WriterCount(options.threads) : 0;
  const RestoreResult result =
      RestoreArchive(archive, header, key, outputFolder, command != 'x', block, callbacks, writers);
  delete[] block;
  // Comes before the switch, so that its messages start on a clear line.
  ClearProgress(&reading->progress);
  delete reading;

  // Every end but Done returns from here, so the counts below are reported only for an archive
  // read to its end. Damage gives kExitBadArchive, a stop by the user kExitFailed.
  switch (result.end) {
    case RestoreEnd::NameError:
      Say("Es ist ein schwerer Fehler beim Entschlüsseln eines Dateinamens aufgetreten: das Archiv ist zerstört "
          "oder der Key ist falsch.");
      if (command == 'x') Say("Es befinden sich möglicherweise unbrauchbare Daten im Ausgabeverzeichnis.");
      return kExitBadArchive;
    case RestoreEnd::ArchiveEnded:
      Say("Es wurde unerwartet das Ende der Archivdatei erreicht! Das Archiv ist möglicherweise beschädigt.");
      return kExitBadArchive;
    case RestoreEnd::FirstEntryUnreachable:
      Say("Das Archiv ist beschädigt: Sein Kopf kündigt Dateien an, aber der erste Eintrag liegt außerhalb der "
          "Archivdatei.");
      return kExitBadArchive;
    case RestoreEnd::Stopped:
      Say(command == 'x' ? "Abgebrochen. Was bereits wiederhergestellt wurde, bleibt im Ausgabeordner."
                         : "Abgebrochen.");
      return kExitFailed;
    case RestoreEnd::Done: break;
  }
  // Restored under a free name is not restored as stored: exit 1 as well.
  if (result.passedOver.Total() > 0 || result.renamed > 0) {
    ReportPassedOver(result, command);
    return kExitLeftOut;
  }
  // A closing word for someone watching; scripts go by the exit code. Nothing was passed over or
  // renamed when this is reached, so `present` is also the number restored or checked.
  if (command != 'l' && !options.quiet && IsTerminal(stderr)) {
    char text[120];
    std::snprintf(text, sizeof(text),
                  command == 'x' ? "Fertig: %d Datei(en) wiederhergestellt."
                                 : "Fertig: %d Datei(en) geprüft, das Archiv ist lesbar.",
                  result.present);
    Say(text);
  }
  return kExitDone;
}

// What x, t or l reads, for RunWithKey.
struct ReadRequest {
  char command;
  FILE* archive;
  // A reference, so the request must not outlive the caller's options.
  const Options& options;
  uint64_t archiveSize;
};

// Fits Read to the form RunWithKey calls, a function with a context pointer. The keystream may be
// used only during this call, as RunWithKey wipes it afterwards.
int ReadWithKey(void* context, const Keystream& key) {
  const ReadRequest& request = *static_cast<const ReadRequest*>(context);
  return Read(request.command, request.archive, request.options, key, request.archiveSize);
}

}  // namespace

// Opens the archive before the Key is asked for, so that a mistyped path is reported without
// anyone typing a Key. The stream belongs to this function and is closed whatever RunWithKey
// returns, also when no Key came.
int ReadArchiveCommand(char command, const char* archive, const Options& options) {
  char archivePath[MAX_PATH];
  if (!ToProgramPath(archive, archivePath)) {
    Say("Der Pfad der Archivdatei ist zu lang.");
    return kExitFailed;
  }
  FILE* stream = fopen(archivePath, "rb");
  if (stream == nullptr) {
    SayPath("Kann Archivdatei nicht zum Lesen öffnen: ", archivePath, "");
    return kExitFailed;
  }
  UnbufferStream(stream);
  FileIdentity identity;
  uint64_t archiveSize = 0;
  // The size serves the progress line alone, so failing to get it does not stop the run: it goes
  // on with a total of 0.
  if (!IdentifyFile(archivePath, &identity, &archiveSize)) archiveSize = 0;

  ReadRequest request = {command, stream, options, archiveSize};
  // false: the Key is asked for once. A typing mistake shows in the header check here, while a new
  // archive has nothing to check against.
  const int code = RunWithKey(options, false, ReadWithKey, &request);
  std::fclose(stream);
  return code;
}
