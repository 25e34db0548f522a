// Pause, resume and Stop of a running encryption, and the close guard while
// a job is active.
#include "resources/resource.h"
#include "tests/wine/driver/scenarios.h"
#include "tests/wine/driver/steps.h"

namespace {

// Large enough that the job is still writing it while the driver pauses,
// looks, resumes and stops (about 1 GB/s here).
constexpr uint32_t kLargeSize = 1536u << 20;
const char kKey[] = "Pause-Stop";

const char kActiveText[] =
    "Das Programm ist noch aktiv!\n\nBrechen Sie den Vorgang ab, oder warten Sie bis er beendet ist.";

struct Setup {
  HWND main;
  std::string large;
  std::string archive;  // with ".kvn", which the save dialog adds
};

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
  setup.main = StartProgram();
  HWND editor = OpenEditor(setup.main);
  AddFileInEditor(editor, setup.large);
  CloseEditor(editor);
  return setup;
}

// Waits until the large file is being written and the file bar follows it.
void WaitWhileWriting(const Setup& setup) {
  WaitForStatus(setup.main, kEncryptionPane, "Verschlüssle \"" + setup.large + "\"...");
  WaitUntil("the file bar to follow the large file", kJobTimeoutMs, [&] {
    const BarState bar = ReadBar(setup.main, IDC_ENC_FILE_BAR);
    return bar.high == static_cast<int>(kLargeSize) && bar.pos > 102400;
  });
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
  if (size <= 0 || size >= static_cast<int64_t>(kLargeSize)) {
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
// Start stays disabled until it has ended.
void StopAndExpectDeleted(const Setup& setup, const std::string& statusBefore) {
  const double stopped = Seconds();
  Click(setup.main, IDC_ENC_STOP);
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
  const Setup setup = StartWithLargeFile();
  const std::string archiveName = setup.archive.substr(0, setup.archive.size() - 4);

  // Pause, look, resume, then Stop while the large file is written.
  StartEncryption(setup.main, archiveName, kKey);
  WaitWhileWriting(setup);
  PressPause(setup, "Forts.", "Pausiert");
  ExpectStandingStill(setup);
  Screenshot(setup.main, "paused");
  const int pausedAt = ReadBar(setup.main, IDC_ENC_FILE_BAR).pos;
  PressPause(setup, "Pause", "Setze fort...");
  WaitUntil("the file bar to move on after resuming", kJobTimeoutMs,
            [&] { return ReadBar(setup.main, IDC_ENC_FILE_BAR).pos > pausedAt; });
  StopAndExpectDeleted(setup, "Setze fort...");
  ExpectText(setup.main, IDC_ENC_PAUSE, "Pause");

  // Stop while paused: the disabled Pause button keeps "Forts." until the
  // next Start, which shows "Pause" again.
  StartEncryption(setup.main, archiveName, kKey);
  WaitWhileWriting(setup);
  PressPause(setup, "Forts.", "Pausiert");
  StopAndExpectDeleted(setup, "Pausiert");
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
  const Setup setup = StartWithLargeFile();
  const std::string archiveName = setup.archive.substr(0, setup.archive.size() - 4);

  // Running, paused, and stopped but not yet ended: "Beenden" and the close
  // box only warn.
  StartEncryption(setup.main, archiveName, kKey);
  WaitWhileWriting(setup);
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
  WaitPaneIdle(setup.main, kEncryptionPane);
  ExpectText(setup.main, IDC_ENC_STATUS, "Vorgang abgebrochen. Bereit.");

  // A job that runs to its end: after it, "Beenden" ends the program.
  StartEncryption(setup.main, archiveName, kKey);
  WaitWhileWriting(setup);
  ClickPosted(setup.main, IDC_QUIT);
  ExpectActiveWarning(setup.main, "active-running-again");
  WatchPane(setup.main, kEncryptionPane);
  ExpectText(setup.main, IDC_ENC_STATUS, "Fertig");
  if (FileSize(setup.archive) != 16 + 264 + static_cast<int64_t>(kLargeSize)) Fail("the archive is not complete");
  Click(setup.main, IDC_QUIT);
  ExpectProgramExit(0, kStepTimeoutMs);
}
