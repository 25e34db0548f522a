// Decrypting an archive made by the independent reference writer: the key
// dialog cancelled, then a wrong Key (the "Archivtyp ist ungültig" box,
// nothing created), then the right one (the files restored).
#include "archive/archive_format.h"
#include "resources/resource.h"
#include "tests/archive/reference/reference_archive.h"
#include "tests/wine/driver/driver.h"

namespace {

const char kRightKey[] = "Richtig!";
const char kWrongKey[] = "Falsch!!";

const std::vector<SampleFile> kFiles = {
    {"Brief Ä.txt", 3000, 31},
    {"Unter\\Ordner\\Bild.bin", 200000, 32},
};

const char kWrongKeyText[] =
    "Der entschlüsselte Archivtyp ist ungültig!\n\nDies kann folgende Ursachen haben:\n- Das Archiv ist "
    "zerstört\n-Der Key wurde falsch eingegeben";

void WriteReferenceArchive(const std::string& path) {
  std::vector<reference::File> files;
  for (const SampleFile& file : kFiles) {
    const std::string bytes = SampleBytes(file.size, file.seed);
    files.push_back({file.path, std::vector<unsigned char>(bytes.begin(), bytes.end())});
  }
  const std::vector<unsigned char> archive = reference::WriteArchive(
      files, static_cast<int32_t>(files.size()), kRightKey, reinterpret_cast<const char*>(kArchiveTypeTag));
  WriteFileBytes(path, std::string(archive.begin(), archive.end()));
}

}  // namespace

void ScenarioWrongKey() {
  const std::string archive = settings.scratch + "Fremd.kvn";
  const std::string output = settings.scratch + "Ausgabe\\";
  WriteReferenceArchive(archive);
  MakeFolder(output);

  HWND main = StartProgram();
  ChooseArchive(main, archive);

  // The key dialog cancelled: the run ends with its status text, nothing
  // is created.
  HWND key = StartDecryption(main, output);
  CancelDialog(key, "the cancelled key dialog 105");
  WaitPaneIdle(main, kDecryptionPane);
  ExpectText(main, IDC_DEC_STATUS, "Vorgang abgebrochen. Bereit.");
  ExpectEmptyFolder(output);

  // A wrong Key: the message box while the pane still runs, then idle; the
  // status line keeps its text, and nothing is created.
  key = StartDecryption(main, output);
  EnterKey(key, kWrongKey, kWrongKey);
  HWND box = ExpectMessageBox({"Fehler", kWrongKeyText, BoxIcon::Error, main}, "wrong-key");
  ExpectPaneRunning(main, kDecryptionPane, true);
  PressBoxButton(box, IDOK);
  WaitPaneIdle(main, kDecryptionPane);
  ExpectText(main, IDC_DEC_STATUS, "Vorgang abgebrochen. Bereit.");
  ExpectEmptyFolder(output);

  // The right Key restores what the reference writer stored.
  key = StartDecryption(main, output);
  EnterKey(key, kRightKey, kRightKey);
  const std::vector<PaneSample> samples = WatchPane(main, kDecryptionPane);
  ExpectStatusOrder(samples, "Vorgang abgebrochen. Bereit.",
                    [](const std::string& text) {
                      if (text == "Es befinden sich 2 Dateien im Archiv") return 0;
                      for (const SampleFile& file : kFiles) {
                        if (text == "Entschlüssle \"" + file.path + "\"...") return 1;
                      }
                      return text == "Fertig" ? 2 : -1;
                    },
                    {"Fertig"});
  ExpectBar(main, IDC_DEC_TOTAL_BAR, 0, 2, 2);
  ExpectBar(main, IDC_DEC_FILE_BAR, 0, 200000, 199999);
  ExpectSampleTree(output, kFiles);

  Click(main, IDC_QUIT);
  ExpectProgramExit(0, kStepTimeoutMs);
}
