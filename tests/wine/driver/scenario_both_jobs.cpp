// Both jobs at once: the two key dialogs open at the same time, each with
// its own Key; both jobs paused in the middle of a large file and resumed;
// both bars moving in the same moment; both results checked byte for byte.
#include "resources/resource.h"
#include "tests/wine/driver/scenarios.h"
#include "tests/wine/driver/steps.h"

namespace {

const char kFirstKey[] = "Erster Key";
const char kSecondKey[] = "Zweiter Key";

// "EinA\" is encrypted while "EinB\" (encrypted beforehand) is decrypted.
const std::vector<SampleFile> kTreeA = {
    {"a-riesig.bin", 1536u << 20, 0},
    {"Unterordner\\a klein.txt", 4321, 41},
};
const std::vector<SampleFile> kTreeB = {
    {"b-riesig.bin", 1536u << 20, 0},
    {"Unterordner B\\b klein.txt", 1234, 42},
};

void PausePane(HWND main, const Pane& pane) {
  Click(main, pane.pause);
  ExpectText(main, pane.pause, "Forts.");
  WaitForStatus(main, pane, "Pausiert");
}

void ResumePane(HWND main, const Pane& pane) {
  Click(main, pane.pause);
  ExpectText(main, pane.pause, "Pause");
}

void WaitWhileWriting(HWND main, const Pane& pane, const std::string& status, uint32_t size) {
  WaitForStatus(main, pane, status);
  WaitUntil(std::string("the ") + pane.name + " file bar to follow the large file", kJobTimeoutMs, [&] {
    const BarState bar = ReadBar(main, pane.fileBar);
    return bar.high == static_cast<int>(size) && bar.pos > 102400;
  });
}

void SelectOnlyFolder(HWND main, const std::string& folder) {
  HWND editor = OpenEditor(main);
  if (!ListItems(editor, IDC_FILE_LIST).empty()) {
    ClickPosted(editor, IDC_DELETE_ALL);
    AnswerMessageBox({"Achtung", "Wirklich alle Einträge der Liste löschen?", BoxIcon::Question, editor}, IDYES,
                     "clear-selection");
  }
  AddFolderInEditor(editor, folder);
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
  const std::string treeB = settings.scratch + "EinB\\";
  const std::string archiveA = settings.scratch + "A.kvn";
  const std::string archiveB = settings.scratch + "B.kvn";
  const std::string outputA = settings.scratch + "AusA\\";
  const std::string outputB = settings.scratch + "AusB\\";
  WriteSampleTree(treeA, kTreeA);
  WriteSampleTree(treeB, kTreeB);
  MakeFolder(outputA);
  MakeFolder(outputB);

  HWND main = StartProgram();
  // The archive to decrypt, made first.
  SelectOnlyFolder(main, treeB);
  StartEncryption(main, settings.scratch + "B", kSecondKey);
  WatchPane(main, kEncryptionPane);
  ExpectText(main, IDC_ENC_STATUS, "Fertig");
  SelectOnlyFolder(main, treeA);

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

  // Both paused in the middle of their large files, then resumed together.
  WaitWhileWriting(main, kDecryptionPane, "Entschlüssle \"b-riesig.bin\"...", kTreeB[0].size);
  PausePane(main, kDecryptionPane);
  WaitWhileWriting(main, kEncryptionPane, "Verschlüssle \"" + treeA + "a-riesig.bin\"...", kTreeA[0].size);
  PausePane(main, kEncryptionPane);
  Screenshot(main, "both-paused");
  ResumePane(main, kDecryptionPane);
  ResumePane(main, kEncryptionPane);
  const PaneSample encryptionBefore = SamplePane(main, kEncryptionPane);
  const PaneSample decryptionBefore = SamplePane(main, kDecryptionPane);
  Pause(300);
  Screenshot(main, "both-running", false);
  const PaneSample encryptionAfter = SamplePane(main, kEncryptionPane);
  const PaneSample decryptionAfter = SamplePane(main, kDecryptionPane);
  if (!encryptionAfter.stopEnabled || !decryptionAfter.stopEnabled) Fail("a job ended within 300 ms of resuming");
  if (encryptionAfter.file.pos <= encryptionBefore.file.pos || decryptionAfter.file.pos <= decryptionBefore.file.pos) {
    Fail("not both file bars moved in the same 300 ms: encryption %d -> %d, decryption %d -> %d",
         encryptionBefore.file.pos, encryptionAfter.file.pos, decryptionBefore.file.pos, decryptionAfter.file.pos);
  }
  Log("both jobs ran at once: encryption %d -> %d, decryption %d -> %d", encryptionBefore.file.pos,
      encryptionAfter.file.pos, decryptionBefore.file.pos, decryptionAfter.file.pos);
  WatchPane(main, kDecryptionPane);
  WatchPane(main, kEncryptionPane);
  ExpectText(main, IDC_DEC_STATUS, "Fertig");
  ExpectText(main, IDC_ENC_STATUS, "Fertig");
  ExpectSampleTree(outputB, kTreeB);

  // What the encryption wrote beside the decryption, restored with its Key.
  Decrypt(main, archiveA, outputA, kFirstKey);
  ExpectSampleTree(outputA, kTreeA);

  Click(main, IDC_QUIT);
  ExpectProgramExit(0, kStepTimeoutMs);
}
