// Pause, resume and Stop of a running encryption, and the close guard while
// a job is active.
//
// The job is held where the driver looks at it by FIFOs (driver.h) after
// the file riesig.bin: "Tor1\Tor 1" and "Tor2\Tor 2", each a folder of the
// selection, which the job reads only once the driver feeds them.
#include "resources/resource.h"
#include "tests/wine/driver/scenarios.h"
#include "tests/wine/driver/steps.h"

namespace {

constexpr uint32_t kLargeSize = 24u << 20;
// What each FIFO gives the job when it is fed: 16 bytes.
const SampleFile kGates[] = {{"Tor1\\Tor 1", 16, 51}, {"Tor2\\Tor 2", 16, 52}};
const char kKey[] = "Pause-Stop";

const char kActiveText[] =
    "Das Programm ist noch aktiv!\n\nBrechen Sie den Vorgang ab, oder warten Sie bis er beendet ist.";

struct Setup {
  HWND main;
  std::string large;
  std::string archive;  // with ".kvn", which the save dialog adds
  std::string gates[2];
  HANDLE feeds[2];  // their writing ends while the job is held by them
};

// The archive of a run that stored riesig.bin and both gates.
constexpr int64_t kCompleteSize = 16 + 3 * 264 + static_cast<int64_t>(kLargeSize) + 2 * 16;

// The job writes its archive under a temporary name beside it ("kvn", hex
// digits, ".TMP", from GetTempFileNameA) and renames it when it is complete:
// the full path of that file in the scratch folder, or "" when there is none.
std::string BeingWritten() {
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA((settings.scratch + "kvn*.tmp").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return "";
  FindClose(search);
  return settings.scratch + found.cFileName;
}

Setup StartWithLargeFile() {
  Setup setup;
  const std::string folder = settings.scratch + "Gross\\";
  MakeFolder(folder);
  setup.large = folder + "riesig.bin";
  setup.archive = settings.scratch + "Großes Archiv.kvn";
  WriteSampleFile(setup.large, kLargeSize, 0);
  for (int i = 0; i < 2; ++i) {
    setup.gates[i] = settings.scratch + kGates[i].path;
    MakeFolder(setup.gates[i].substr(0, setup.gates[i].rfind('\\') + 1));
    MakePipe(setup.gates[i]);
    setup.feeds[i] = INVALID_HANDLE_VALUE;
  }
  setup.main = StartProgram();
  HWND editor = OpenEditor(setup.main);
  AddFileInEditor(editor, setup.large);
  for (const std::string& gate : setup.gates) AddFolderInEditor(editor, gate.substr(0, gate.rfind('\\') + 1));
  CloseEditor(editor);
  return setup;
}

// Before a Start: the job will wait at each FIFO until it is fed.
void OpenGates(Setup* setup) {
  for (int i = 0; i < 2; ++i) {
    ClosePipe(&setup->feeds[i]);
    setup->feeds[i] = OpenPipeToFeed(setup->gates[i]);
  }
}

void FeedGate(Setup* setup, int i) { FeedPipe(&setup->feeds[i], SampleBytes(kGates[i].size, kGates[i].seed)); }

// Waits until the job has stored the files before gate `i` and waits for
// that FIFO (the total bar counts from 1 once the files are found).
void WaitAtGate(const Setup& setup, int i) {
  const std::string storing =
      i == 0 ? "Verschlüssle \"" + setup.large + "\"..." : "Verschlüssle \"" + setup.gates[0] + "\"...";
  WaitUntil(
      "the job to wait for the FIFO " + Shown(setup.gates[i]), kJobTimeoutMs,
      [&] {
        const BarState total = ReadBar(setup.main, IDC_ENC_TOTAL_BAR);
        return total.high == 3 && total.pos == 2 + i && ControlText(setup.main, IDC_ENC_STATUS) == storing;
      },
      [&] { return "the status " + Shown(ControlText(setup.main, IDC_ENC_STATUS)); });
}

// While paused, nothing moves: neither the file bar nor the archive.
void ExpectStandingStill(const Setup& setup) {
  // "Pausiert" is written when Pause is pressed; the worker stops within the
  // block it is writing.
  Pause(200);
  const BarState before = ReadBar(setup.main, IDC_ENC_FILE_BAR);
  const std::string written = BeingWritten();
  if (written.empty()) Fail("no temporary archive beside %s while it is written", Shown(setup.archive).c_str());
  if (FileExists(setup.archive)) Fail("%s exists before the archive is complete", Shown(setup.archive).c_str());
  const int64_t size = FileSize(written);
  Pause(1000);
  const BarState after = ReadBar(setup.main, IDC_ENC_FILE_BAR);
  if (after.pos != before.pos) Fail("the file bar moved from %d to %d while paused", before.pos, after.pos);
  if (FileSize(written) != size) Fail("the archive grew while paused");
  if (size <= 0 || size >= kCompleteSize) {
    Fail("the incomplete archive has %lld bytes", static_cast<long long>(size));
  }
  Log("paused: the file bar stays at %d, the archive at %lld bytes", after.pos, static_cast<long long>(size));
}

void PressPause(const Setup& setup, const char* expectedButton, const char* expectedStatus) {
  Click(setup.main, IDC_ENC_PAUSE);
  ExpectText(setup.main, IDC_ENC_PAUSE, expectedButton);
  WaitForStatus(setup.main, kEncryptionPane, expectedStatus);
  ExpectPaneRunning(setup.main, kEncryptionPane, true);
}

// Stop: the worker deletes the incomplete archive and waits a second, and
// Start stays disabled until it has ended. The job waits for gate `i`,
// which is closed after the click: to the job an empty file, after which
// it sees the stop.
void StopAndExpectDeleted(Setup* setupHeld, int i, const std::string& statusBefore) {
  const Setup& setup = *setupHeld;
  const double stopped = Seconds();
  Click(setup.main, IDC_ENC_STOP);
  ClosePipe(&setupHeld->feeds[i]);
  const std::vector<PaneSample> samples = WatchPane(setup.main, kEncryptionPane);
  // The stopped job waits a second after deleting the archive. (The tick
  // that finds it ended may still show "Lösche Ausgabedatei...", read a
  // moment before, beside an enabled Start; the next tick shows the end.)
  double enabledAt = 0;
  for (const PaneSample& sample : samples) {
    if (sample.startEnabled && enabledAt == 0) enabledAt = sample.time;
  }
  if (enabledAt - stopped < 0.9) {
    Fail("Start was enabled %.2f s after Stop, before the stopped job's last second had passed", enabledAt - stopped);
  }
  ExpectStatusOrder(samples, statusBefore,
                    [](const std::string& text) {
                      if (text == "Lösche Ausgabedatei, da unvollständig...") return 0;
                      return text == "Vorgang abgebrochen. Bereit." ? 1 : -1;
                    },
                    {"Vorgang abgebrochen. Bereit."});
  if (FileExists(setup.archive)) Fail("the incomplete archive %s is still there", Shown(setup.archive).c_str());
  if (!BeingWritten().empty()) Fail("the incomplete archive %s is still there", Shown(BeingWritten()).c_str());
  ExpectPaneRunning(setup.main, kEncryptionPane, false);
  ExpectEnabled(setup.main, IDC_EDIT_LIST, true);
  Log("stopped: the incomplete archive is gone; Start enabled %.2f s after Stop", enabledAt - stopped);
}

void ExpectActiveWarning(HWND main, const char* shot) {
  AnswerMessageBox({"Aktiver Vorgang", kActiveText, BoxIcon::Warning, main}, IDOK, shot);
  if (!IsWindow(main) || !IsWindowVisible(main)) Fail("the main window closed while a job was active");
}

}  // namespace

void ScenarioPauseStop() {
  Setup setup = StartWithLargeFile();
  const std::string archiveName = setup.archive.substr(0, setup.archive.size() - 4);

  // Pause while the job waits for its first FIFO, which is then fed: the
  // paused job does not go on. Resume: it goes on to the second FIFO. Stop
  // there.
  OpenGates(&setup);
  StartEncryption(setup.main, archiveName, kKey);
  WaitAtGate(setup, 0);
  PressPause(setup, "Forts.", "Pausiert");
  FeedGate(&setup, 0);
  ExpectStandingStill(setup);
  if (ReadBar(setup.main, IDC_ENC_TOTAL_BAR).pos != 2) Fail("the paused job stored its fed FIFO");
  Screenshot(setup.main, "paused");
  // Resumed, the job writes its waiting status over "Setze fort..." at once.
  Click(setup.main, IDC_ENC_PAUSE);
  ExpectText(setup.main, IDC_ENC_PAUSE, "Pause");
  WaitAtGate(setup, 1);
  StopAndExpectDeleted(&setup, 1, "Verschlüssle \"" + setup.gates[0] + "\"...");
  ExpectText(setup.main, IDC_ENC_PAUSE, "Pause");

  // Stop while paused: the disabled Pause button keeps "Forts." until the
  // next Start, which shows "Pause" again.
  OpenGates(&setup);
  StartEncryption(setup.main, archiveName, kKey);
  WaitAtGate(setup, 0);
  PressPause(setup, "Forts.", "Pausiert");
  StopAndExpectDeleted(&setup, 0, "Pausiert");
  ExpectText(setup.main, IDC_ENC_PAUSE, "Forts.");
  ClickPosted(setup.main, IDC_ENC_START);
  HWND save = WaitForFileDialog("the save dialog of the encryption");
  ExpectText(setup.main, IDC_ENC_PAUSE, "Pause");
  CancelDialog(save, "the cancelled save dialog");
  WaitPaneIdle(setup.main, kEncryptionPane);
  ExpectText(setup.main, IDC_ENC_STATUS, "Vorgang abgebrochen. Bereit.");

  Click(setup.main, IDC_QUIT);
  ExpectProgramExit(0, kStepTimeoutMs);
}

void ScenarioCloseGuard() {
  Setup setup = StartWithLargeFile();
  const std::string archiveName = setup.archive.substr(0, setup.archive.size() - 4);

  // Running, paused, and stopped but not yet ended (the job still waits for
  // its FIFO): "Beenden" and the close box only warn.
  OpenGates(&setup);
  StartEncryption(setup.main, archiveName, kKey);
  WaitAtGate(setup, 0);
  ClickPosted(setup.main, IDC_QUIT);
  ExpectActiveWarning(setup.main, "active-running");
  PressPause(setup, "Forts.", "Pausiert");
  Log("the close box while paused");
  PostMessageA(setup.main, WM_SYSCOMMAND, SC_CLOSE, 0);
  ExpectActiveWarning(setup.main, "active-paused");
  PressPause(setup, "Pause", "Setze fort...");
  Click(setup.main, IDC_ENC_STOP);
  ClickPosted(setup.main, IDC_QUIT);
  ExpectActiveWarning(setup.main, "active-stopping");
  ClosePipe(&setup.feeds[0]);
  WaitPaneIdle(setup.main, kEncryptionPane);
  ExpectText(setup.main, IDC_ENC_STATUS, "Vorgang abgebrochen. Bereit.");

  // A job that runs to its end: after it, "Beenden" ends the program.
  OpenGates(&setup);
  StartEncryption(setup.main, archiveName, kKey);
  WaitAtGate(setup, 0);
  ClickPosted(setup.main, IDC_QUIT);
  ExpectActiveWarning(setup.main, "active-running-again");
  FeedGate(&setup, 0);
  WaitAtGate(setup, 1);
  FeedGate(&setup, 1);
  WatchPane(setup.main, kEncryptionPane);
  ExpectText(setup.main, IDC_ENC_STATUS, "Fertig");
  if (FileSize(setup.archive) != kCompleteSize) Fail("the archive is not complete");
  Click(setup.main, IDC_QUIT);
  ExpectProgramExit(0, kStepTimeoutMs);
}
