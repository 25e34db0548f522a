// Paths from outside the dialogs: kryvon.exe started with an archive, with
// an unknown option, with a folder and a file, and with relative paths.
// (Drops: scenario_drops.cpp.)
#include <string>
#include <vector>

#include "resources/resource.h"
#include "tests/wine/driver/scenarios.h"
#include "tests/wine/driver/steps.h"

namespace {

void Quit(HWND main) {
  Click(main, IDC_QUIT);
  ExpectProgramExit(0, kStepTimeoutMs);
}

}  // namespace

void ScenarioIncoming() {
  const std::string data = settings.scratch + "Daten\\";
  const std::string folder = data + "Ordner mit Ä\\";
  MakeFolder(data);
  MakeFolder(folder);
  WriteSampleFile(data + "eins.txt", 10, 1);
  WriteSampleFile(data + "zwei Wörter.txt", 20, 2);
  const std::string archive = data + "Fotos Übersicht.kvn";
  WriteSampleFile(archive, 16, 3);

  // An archive, quoted (blanks and umlauts): into field 1018.
  HWND main = StartProgramWith("\"" + archive + "\"");
  ExpectText(main, IDC_ARCHIVE_PATH, archive);
  ExpectNoMessageBox();
  Quit(main);

  // An unknown option: the message, then the program as without arguments.
  main = StartProgramWith("--hilfe \"" + archive + "\"");
  AnswerMessageBox({"Fehler", "Unbekannte Option: --hilfe", BoxIcon::Warning, main, true}, IDOK, "unknown-option");
  ExpectText(main, IDC_ARCHIVE_PATH, "");
  HWND editor = OpenEditor(main);
  if (!ListItems(editor, IDC_FILE_LIST).empty()) Fail("the selection is not empty after an unknown option");
  CloseEditor(editor);
  Quit(main);

  // A folder (given without its backslash) and a file: into the selection.
  main = StartProgramWith("\"" + folder.substr(0, folder.size() - 1) + "\" \"" + data + "eins.txt\"");
  editor = OpenEditor(main);
  std::vector<std::string> expected = {folder, data + "eins.txt"};
  if (ListItems(editor, IDC_FILE_LIST) != expected) {
    Fail("started with a folder and a file, the editor shows %s", Describe(ListItems(editor, IDC_FILE_LIST)).c_str());
  }

  CloseEditor(editor);
  Quit(main);

  // Relative to the working folder (the scratch folder), and a bare drive,
  // which names the drive's working folder, not its root: each in its full
  // form.
  main = StartProgramWith("\"Daten\\eins.txt\" Daten Z:");
  editor = OpenEditor(main);
  expected = {data + "eins.txt", data, settings.scratch};
  if (ListItems(editor, IDC_FILE_LIST) != expected) {
    Fail("started with relative paths, the editor shows %s instead of %s",
         Describe(ListItems(editor, IDC_FILE_LIST)).c_str(), Describe(expected).c_str());
  }
  CloseEditor(editor);
  Quit(main);
}
