// Files and folders dropped from outside, as Explorer drops them
// (WM_DROPFILES with an HDROP of the program's own process): onto the file
// list editor, two files and a folder, then a name beyond Windows-1252 among
// others; onto the main window, a single archive into field 1018 and other
// files into the selection, which are refused while the encryption job may
// read it.
#include <string>
#include <vector>

#include "resources/resource.h"
#include "tests/wine/driver/scenarios.h"
#include "tests/wine/driver/steps.h"

namespace {


const char kRefusedWhileEncrypting[] =
    "Die Dateien wurden nicht eingefügt: Die Verschlüsselung kann die Dateiliste gerade lesen.\n\n"
    "Warten Sie, bis sie beendet ist, oder brechen Sie sie ab.";

// The editor's list once it shows `expected`, and no message box after it.
void ExpectList(HWND editor, const std::vector<std::string>& expected, const char* what) {
  WaitUntil(
      what, kStepTimeoutMs, [&] { return ListItems(editor, IDC_FILE_LIST) == expected; },
      [&] { return "the list " + Describe(ListItems(editor, IDC_FILE_LIST)); });
  WaitForHandler(editor);
  Pause(300);
  ExpectNoMessageBox();
}

void ExpectArchiveField(HWND main, const std::string& expected) {
  WaitUntil(
      "field 1018 to show " + Shown(expected), kStepTimeoutMs,
      [&] { return ControlText(main, IDC_ARCHIVE_PATH) == expected; },
      [&] { return "field 1018 with " + Shown(ControlText(main, IDC_ARCHIVE_PATH)); });
}

}  // namespace

void ScenarioDrops() {
  const std::string data = settings.scratch + "Daten\\";
  const std::string folder = data + "Ordner mit Ä\\";
  const std::string eins = data + "eins.txt";
  const std::string zwei = data + "zwei Wörter.txt";
  const std::string drei = data + "drei.txt";
  const std::string vier = data + "vier.txt";
  // A folder holding a FIFO (driver.h): the encryption waits in it until
  // the driver lets it go on, so that it still runs while the driver looks.
  const std::string waiting = data + "Warten\\";
  const std::string gate = waiting + "groß.bin";
  const std::string archive = data + "Fotos Übersicht.kvn";
  const std::string secondArchive = data + "zweites.KVN";
  MakeFolder(data);
  MakeFolder(folder);
  WriteSampleFile(folder + "innen.txt", 30, 4);
  WriteSampleFile(eins, 10, 1);
  WriteSampleFile(zwei, 20, 2);
  WriteSampleFile(drei, 30, 3);
  WriteSampleFile(vier, 40, 5);
  WriteSampleFile(archive, 16, 6);
  WriteSampleFile(secondArchive, 16, 7);
  MakeFolder(waiting);
  MakePipe(gate);
  const std::wstring nihon = Wide(data) + L"日本.txt";
  WriteWideFile(nihon, "nihon");

  HWND main = StartProgram();

  // Onto the editor: two files and a folder (given without its backslash,
  // as Explorer gives it), in the order dropped, the folder with its
  // backslash.
  HWND editor = OpenEditor(main);
  DropFiles(editor, {Wide(eins), Wide(zwei), Wide(folder.substr(0, folder.size() - 1))});
  std::vector<std::string> expected = {eins, zwei, folder};
  ExpectList(editor, expected, "the two files and the folder dropped onto the editor");
  Screenshot(editor, "editor-after-drop");

  // A name that Windows-1252 cannot hold is refused with the warning; the
  // file dropped with it goes in.
  DropFiles(editor, {nihon, Wide(drei)});
  AnswerMessageBox({"Warnung", "1 Datei(en)/Ordner nicht eingefügt: Name nicht in Windows-1252 darstellbar\n",
                    BoxIcon::Warning, editor},
                   IDOK, "refused-name");
  expected.push_back(drei);
  ExpectList(editor, expected, "the file dropped beside the refused name");
  CloseEditor(editor);

  // Onto the main window: a single archive goes into field 1018, other files
  // into the selection.
  DropFiles(main, {Wide(archive)});
  ExpectArchiveField(main, archive);
  DropFiles(main, {Wide(waiting.substr(0, waiting.size() - 1))});
  WaitForHandler(main);
  Pause(300);
  ExpectNoMessageBox();
  ExpectText(main, IDC_ARCHIVE_PATH, archive);
  expected.push_back(waiting);
  editor = OpenEditor(main);
  ExpectList(editor, expected, "the file dropped onto the main window, in the selection");
  CloseEditor(editor);

  // While the encryption job runs (paused while it waits for the FIFO, its
  // last file), other files are refused and the selection stays; a single
  // archive still goes into field 1018.
  HANDLE feed = OpenPipeToFeed(gate);
  StartEncryption(main, settings.scratch + "Archiv", "Fallen-lassen");
  // The four other files stored (the total bar counts from 1 once the five
  // files are found).
  WaitUntil("the encryption to wait for the FIFO " + Shown(gate), kJobTimeoutMs, [&] {
    const BarState total = ReadBar(main, IDC_ENC_TOTAL_BAR);
    return total.high == 5 && total.pos == 5 && ControlText(main, IDC_ENC_STATUS) == "Verschlüssle \"" + drei + "\"...";
  });
  Click(main, IDC_ENC_PAUSE);
  WaitForStatus(main, kEncryptionPane, "Pausiert");
  DropFiles(main, {Wide(vier)});
  AnswerMessageBox({"Achtung", kRefusedWhileEncrypting, BoxIcon::Warning, main}, IDOK, "refused-while-encrypting");
  DropFiles(main, {Wide(secondArchive)});
  ExpectArchiveField(main, secondArchive);
  ExpectPaneRunning(main, kEncryptionPane, true);
  Click(main, IDC_ENC_STOP);
  ClosePipe(&feed);  // to the job an empty file, after which it sees the stop
  WaitPaneIdle(main, kEncryptionPane);
  ExpectText(main, IDC_ENC_STATUS, "Vorgang abgebrochen. Bereit.");
  editor = OpenEditor(main);
  ExpectList(editor, expected, "the selection as before the refused drop");
  CloseEditor(editor);

  Click(main, IDC_QUIT);
  ExpectProgramExit(0, kStepTimeoutMs);
}
