// Both jobs at once: the two key dialogs open at the same time, each with
// its own Key; both jobs held in the middle of their runs and paused there,
// then resumed; each job going on while the other one is held in the middle
// of its run; both results checked byte for byte.
//
// The holds are FIFOs (driver.h): the encryption waits in reading the FIFO
// "Tor" of its second folder until the driver feeds it, the decryption in
// writing b-riesig.bin, a FIFO in the output folder, while the driver does
// not drain it.
#include "resources/resource.h"
#include "tests/wine/driver/scenarios.h"
#include "tests/wine/driver/steps.h"

namespace {

const char kFirstKey[] = "Erster Key";
const char kSecondKey[] = "Zweiter Key";

// "EinA\" is encrypted while "EinB\" (encrypted beforehand) is decrypted.
const std::vector<SampleFile> kTreeA = {
    {"a-riesig.bin", 24u << 20, 0},
    {"Unterordner\\a klein.txt", 4321, 41},
};
// What the FIFO of "TorA\" gives the encryption: a file of its own.
const SampleFile kGateA = {"Tor", 16, 43};
const std::vector<SampleFile> kTreeB = {
    {"b-riesig.bin", 24u << 20, 44},
    {"Unterordner B\\b klein.txt", 1234, 42},
};
constexpr int64_t kBlock = 64 * 1024;

void PausePane(HWND main, const Pane& pane) {
  Click(main, pane.pause);
  ExpectText(main, pane.pause, "Forts.");
  WaitForStatus(main, pane, "Pausiert");
}

void ResumePane(HWND main, const Pane& pane) {
  Click(main, pane.pause);
  ExpectText(main, pane.pause, "Pause");
}

// The decryption, held by the FIFO it writes b-riesig.bin into, once the
// driver has let `drained` bytes through: its file bar at them.
void WaitForDecryptionAt(HWND main, int64_t drained) {
  WaitUntil(
      "the decryption's file bar at " + std::to_string(drained) + " bytes of b-riesig.bin", kJobTimeoutMs,
      [&] {
        const BarState bar = ReadBar(main, IDC_DEC_FILE_BAR);
        return bar.high == static_cast<int>(kTreeB[0].size) && bar.pos >= drained - 1;
      },
      [&] { return "the bar at " + std::to_string(ReadBar(main, IDC_DEC_FILE_BAR).pos); });
}

// The encryption, held by the FIFO "Tor" after the folder "EinA\\": both of
// its files stored (the total bar counts from 1 once the files are found).
void WaitForEncryptionAtGate(HWND main, const std::string& treeA) {
  const int files = static_cast<int>(kTreeA.size()) + 1;
  WaitUntil(
      "the encryption to have stored EinA\\ and to wait for its FIFO", kJobTimeoutMs,
      [&] {
        const BarState total = ReadBar(main, IDC_ENC_TOTAL_BAR);
        return total.high == files && total.pos == files &&
               ControlText(main, IDC_ENC_STATUS).rfind("Verschlüssle \"" + treeA, 0) == 0;
      },
      [&] { return "the status " + Shown(ControlText(main, IDC_ENC_STATUS)); });
}

void SelectOnlyFolders(HWND main, const std::vector<std::string>& folders) {
  HWND editor = OpenEditor(main);
  if (!ListItems(editor, IDC_FILE_LIST).empty()) {
    ClickPosted(editor, IDC_DELETE_ALL);
    AnswerMessageBox({"Achtung", "Wirklich alle Einträge der Liste löschen?", BoxIcon::Question, editor}, IDYES,
                     "clear-selection");
  }
  for (const std::string& folder : folders) AddFolderInEditor(editor, folder);
  CloseEditor(editor);
}

void Decrypt(HWND main, const std::string& archive, const std::string& output, const char* key) {
  ChooseArchive(main, archive);
  HWND dialog = StartDecryption(main, output);
  EnterKey(dialog, key, key);
  WaitClosed(dialog, "the key dialog 105");
  WatchPane(main, kDecryptionPane);
  ExpectText(main, IDC_DEC_STATUS, "Fertig");
}

}  // namespace

void ScenarioBothJobs() {
  const std::string treeA = settings.scratch + "EinA\\";
  const std::string gateA = settings.scratch + "TorA\\";
  const std::string treeB = settings.scratch + "EinB\\";
  const std::string archiveA = settings.scratch + "A.kvn";
  const std::string archiveB = settings.scratch + "B.kvn";
  const std::string outputA = settings.scratch + "AusA\\";
  const std::string outputB = settings.scratch + "AusB\\";
  WriteSampleTree(treeA, kTreeA);
  WriteSampleTree(treeB, kTreeB);
  MakeFolder(gateA);
  MakePipe(gateA + kGateA.path);
  MakeFolder(outputA);
  MakeFolder(outputB);

  HWND main = StartProgram();
  // The archive to decrypt, made first.
  SelectOnlyFolders(main, {treeB});
  StartEncryption(main, settings.scratch + "B", kSecondKey);
  WatchPane(main, kEncryptionPane);
  ExpectText(main, IDC_ENC_STATUS, "Fertig");
  SelectOnlyFolders(main, {treeA, gateA});

  // The holds, open before the jobs open them.
  HANDLE gate = OpenPipeToFeed(gateA + kGateA.path);
  MakePipe(outputB + kTreeB[0].path);
  PipeDrain* drain = StartDrain(outputB + kTreeB[0].path, kTreeB[0].size, kTreeB[0].seed);

  // Decryption first: its folder browser has no owner, so the encryption can
  // be started while it is open. Then both key dialogs are open at once.
  ChooseArchive(main, archiveB);
  ClickPosted(main, IDC_DEC_START);
  HWND browser = WaitForFolderBrowser("the folder browser of the decryption");
  HWND keyTwice = StartEncryptionUntilKey(main, settings.scratch + "A");
  AnswerFolderBrowser(browser, outputB);
  HWND keyOnce = WaitForKeyDialog(false, main);
  if (!IsWindow(keyTwice)) Fail("the key dialog 104 closed by itself");
  Log("both key dialogs are open at once");
  Screenshot(GetDesktopWindow(), "both-key-dialogs");
  EnterKey(keyOnce, kSecondKey, kSecondKey);
  EnterKey(keyTwice, kFirstKey, kFirstKey);
  WaitClosed(keyOnce, "the key dialog 105");
  WaitClosed(keyTwice, "the key dialog 104");

  // Both held in the middle of their runs. The decryption goes on while the
  // encryption waits in the middle of its run, the bars of both in the
  // middle of their ranges.
  WaitForStatus(main, kDecryptionPane, "Entschlüssle \"b-riesig.bin\"...");
  WaitForEncryptionAtGate(main, treeA);
  AllowDrain(drain, 16 * kBlock);
  WaitForDecryptionAt(main, 16 * kBlock);
  ExpectPaneRunning(main, kEncryptionPane, true);
  if (ReadBar(main, IDC_ENC_TOTAL_BAR).pos != static_cast<int>(kTreeA.size()) + 1) {
    Fail("the encryption went on without its FIFO");
  }
  Log("the decryption went on while the encryption was held in the middle of its run");

  // Both paused there: fed and drained, neither goes on.
  PausePane(main, kDecryptionPane);
  PausePane(main, kEncryptionPane);
  FeedPipe(&gate, SampleBytes(kGateA.size, kGateA.seed));
  AllowDrain(drain, 64 * kBlock);
  Pause(1000);
  Screenshot(main, "both-paused");
  // What the decryption had handed over before it saw the pause: the block
  // in the pipe and the one being written.
  const int64_t drainedWhilePaused = Drained(drain);
  if (drainedWhilePaused > 18 * kBlock) {
    Fail("the paused decryption wrote on: %lld bytes of b-riesig.bin came", static_cast<long long>(drainedWhilePaused));
  }
  ExpectText(main, IDC_DEC_STATUS, "Pausiert");
  ExpectText(main, IDC_ENC_STATUS, "Pausiert");
  if (ReadBar(main, IDC_ENC_TOTAL_BAR).pos != static_cast<int>(kTreeA.size()) + 1) {
    Fail("the paused encryption stored its fed FIFO");
  }

  // Resumed: the encryption runs to its end while the decryption is held in
  // the middle of b-riesig.bin, then the decryption runs to its end.
  AllowDrain(drain, drainedWhilePaused + 8 * kBlock);
  ResumePane(main, kDecryptionPane);
  ResumePane(main, kEncryptionPane);
  WatchPane(main, kEncryptionPane);
  ExpectText(main, IDC_ENC_STATUS, "Fertig");
  WaitForDecryptionAt(main, drainedWhilePaused + 8 * kBlock);
  const PaneSample decryptionHeld = SamplePane(main, kDecryptionPane);
  if (!decryptionHeld.stopEnabled || decryptionHeld.file.pos >= static_cast<int>(kTreeB[0].size) - 1) {
    Fail("the decryption was not in the middle of b-riesig.bin when the encryption ended");
  }
  Screenshot(main, "both-running", false);
  Log("the encryption ran to its end while the decryption was at %d of %d bytes", decryptionHeld.file.pos,
      decryptionHeld.file.high);
  FinishDrain(drain);
  WatchPane(main, kDecryptionPane);
  ExpectText(main, IDC_DEC_STATUS, "Fertig");
  // b-riesig.bin was compared as it came; the FIFO, which now reads as an
  // empty file, is still there, and nothing else but the other file.
  ExpectSampleTree(outputB, {{kTreeB[0].path, 0, 0}, kTreeB[1]});

  // What the encryption wrote beside the decryption, restored with its Key.
  Decrypt(main, archiveA, outputA, kFirstKey);
  std::vector<SampleFile> restoredA = kTreeA;
  restoredA.push_back(kGateA);
  ExpectSampleTree(outputA, restoredA);

  Click(main, IDC_QUIT);
  ExpectProgramExit(0, kStepTimeoutMs);
}
