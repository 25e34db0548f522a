// The file list editor: several files at once, a single file and a folder
// added, one entry deleted, the list saved, "Alles löschen" refused and
// confirmed, an empty list not saved, a missing list file refused, the list
// loaded back; closed and opened again, it shows the same entries.
#include "resources/resource.h"
#include "tests/wine/driver/scenarios.h"
#include "tests/wine/driver/steps.h"

namespace {

struct EditorText {
  int id;
  const char* text;
};
const EditorText kEditorTexts[] = {
    {IDC_EDITOR_CLOSE, "Schließen"},     {IDC_ADD_FILES, "Datei(en) einfügen"},
    {IDC_ADD_FOLDER, "Ordner einfügen"}, {IDC_DELETE_SELECTION, "Auswahl löschen"},
    {IDC_DELETE_ALL, "Alles löschen"},   {IDC_SAVE_LIST, "Liste speichern"},
    {IDC_LOAD_LIST, "Liste laden"},
};

void ExpectItems(HWND editor, const std::vector<std::string>& expected, const char* when) {
  const std::vector<std::string> items = ListItems(editor, IDC_FILE_LIST);
  if (items != expected) {
    Fail("%s the list shows %s, expected %s", when, Describe(items).c_str(), Describe(expected).c_str());
  }
  Log("%s the list shows %u entries", when, static_cast<unsigned>(items.size()));
}

std::string Joined(const std::vector<std::string>& lines, const char* separator) {
  std::string text;
  for (size_t i = 0; i < lines.size(); ++i) text += (i == 0 ? "" : separator) + lines[i];
  return text;
}

const char kDeleteAllQuestion[] = "Wirklich alle Einträge der Liste löschen?";
const char kLoadQuestion[] =
    "Durch das Laden einer Dateiliste wird die alte überschrieben!\n\nWollen Sie wirklich fortfahren?";

}  // namespace

void ScenarioEditor() {
  const std::string data = settings.scratch + "Daten\\";
  const std::string folder = data + "Ordner Ä\\";
  MakeFolder(data);
  MakeFolder(folder);
  MakeFolder(folder + "innen\\");
  WriteSampleFile(data + "eins.txt", 10, 1);
  WriteSampleFile(data + "zwei Wörter.txt", 20, 2);
  WriteSampleFile(data + "drei.bin", 30, 3);
  WriteSampleFile(data + "vier.dat", 40, 4);
  WriteSampleFile(folder + "innen\\tief.txt", 50, 5);

  HWND main = StartProgram();
  HWND editor = OpenEditor(main);
  for (const EditorText& control : kEditorTexts) ExpectText(editor, control.id, control.text);
  ExpectLabels(editor, {"Liste bearbeiten", "Speichern / Laden",
                        "Ihre Änderungen an der Dateiliste werden direkt übernommen! Einmal vorgenommene "
                        "Änderungen können nicht rückgängig gemacht werden!"});
  ExpectItems(editor, {}, "at first");

  AddFilesInEditor(editor, data, {"eins.txt", "zwei Wörter.txt", "drei.bin"});
  ExpectItems(editor, {data + "eins.txt", data + "zwei Wörter.txt", data + "drei.bin"}, "after three files at once");
  AddFolderInEditor(editor, folder);
  AddFileInEditor(editor, data + "vier.dat");
  std::vector<std::string> entries = {data + "eins.txt", data + "zwei Wörter.txt", data + "drei.bin", folder,
                                      data + "vier.dat"};
  ExpectItems(editor, entries, "after a folder and one more file");
  Screenshot(editor, "editor");

  // "Auswahl löschen": nothing happens without a selection; with one, that
  // entry goes, without a question.
  SelectListItem(editor, IDC_FILE_LIST, -1);
  Click(editor, IDC_DELETE_SELECTION);
  ExpectItems(editor, entries, "after \"Auswahl löschen\" without a selection");
  SelectListItem(editor, IDC_FILE_LIST, 1);
  Click(editor, IDC_DELETE_SELECTION);
  ExpectNoMessageBox();
  entries.erase(entries.begin() + 1);
  ExpectItems(editor, entries, "after deleting the second entry");

  // "Liste speichern": the default extension, one path a line, CR LF
  // between them and none after the last.
  ClickPosted(editor, IDC_SAVE_LIST);
  AnswerFileDialog(WaitForFileDialog("the save dialog of \"Liste speichern\""), settings.scratch + "Auswahl");
  std::string saved;
  if (!ReadFileBytes(settings.scratch + "Auswahl.lst", &saved)) Fail("no list file Auswahl.lst was written");
  if (saved != Joined(entries, "\r\n")) {
    Fail("the list file holds %s, expected %s", Shown(saved).c_str(), Shown(Joined(entries, "\r\n")).c_str());
  }
  Log("the list file holds the entries, CR LF between them");

  // "Alles löschen": No keeps the list, Yes empties it.
  ClickPosted(editor, IDC_DELETE_ALL);
  AnswerMessageBox({"Achtung", kDeleteAllQuestion, BoxIcon::Question, editor}, IDNO, "delete-all-question");
  ExpectItems(editor, entries, "after \"Alles löschen\" answered No");
  ClickPosted(editor, IDC_DELETE_ALL);
  AnswerMessageBox({"Achtung", kDeleteAllQuestion, BoxIcon::Question, editor}, IDYES, "delete-all-yes");
  ExpectItems(editor, {}, "after \"Alles löschen\" answered Yes");

  // An empty list is not saved.
  ClickPosted(editor, IDC_SAVE_LIST);
  AnswerMessageBox({"Fehler", "Keine Einträge in der Liste!", BoxIcon::Warning, editor}, IDOK, "save-empty-list");
  if (FindDialog(nullptr, {0x47c})) Fail("a file dialog opened for saving an empty list");

  // "Liste laden" of a name that does not exist: the open dialog lets it
  // pass, opening it fails, the list stays as it was.
  ClickPosted(editor, IDC_LOAD_LIST);
  AnswerMessageBox({"Achtung", kLoadQuestion, BoxIcon::Question, editor}, IDYES, "load-list-question");
  AnswerFileDialog(WaitForFileDialog("the open dialog of \"Liste laden\""), settings.scratch + "fehlt.lst");
  AnswerMessageBox({"Fehler", "Kann Datei nicht zum Lesen öffnen!", BoxIcon::Error, editor}, IDOK, "list-unreadable");
  ExpectItems(editor, {}, "after loading a list that does not exist");

  // "Liste laden": the question, then the open dialog.
  ClickPosted(editor, IDC_LOAD_LIST);
  AnswerMessageBox({"Achtung", kLoadQuestion, BoxIcon::Question, editor}, IDYES, "load-list-question-again");
  AnswerFileDialog(WaitForFileDialog("the open dialog of \"Liste laden\""), settings.scratch + "Auswahl.lst");
  ExpectItems(editor, entries, "after loading the list");

  // Entf in the list box deletes the selected entry, without a question.
  HWND list = Control(editor, IDC_FILE_LIST);
  SelectListItem(editor, IDC_FILE_LIST, 0);
  PressKey(list, VK_DELETE);
  entries.erase(entries.begin());
  WaitUntil("the first entry deleted by Entf", kStepTimeoutMs,
            [&] { return ListItems(editor, IDC_FILE_LIST) == entries; },
            [&] { return Describe(ListItems(editor, IDC_FILE_LIST)); });
  ExpectNoMessageBox();
  // Strg+A marks all (the list box's own selection goes); Entf then asks
  // the question of "Alles löschen": No keeps every entry.
  SelectListItem(editor, IDC_FILE_LIST, 1);
  PressKeyWithControl(list, 'A');
  if (ListSelection(editor, IDC_FILE_LIST) != -1) Fail("Strg+A left item %d selected", ListSelection(editor, IDC_FILE_LIST));
  Screenshot(editor, "all-marked");
  PressKey(list, VK_DELETE);
  AnswerMessageBox({"Achtung", kDeleteAllQuestion, BoxIcon::Question, editor}, IDNO, "entf-after-strg-a");
  ExpectItems(editor, entries, "after Strg+A, Entf answered No");

  // Esc does not close the editor; "Schließen" does, and the selection
  // outlives it.
  PressKey(Control(editor, IDC_FILE_LIST), VK_ESCAPE);
  Pause(500);
  if (!IsWindow(editor)) Fail("Esc closed the file list editor");
  CloseEditor(editor);
  if (!IsWindowEnabled(main)) Fail("the main window stays disabled after the editor closed");
  editor = OpenEditor(main);
  ExpectItems(editor, entries, "opened again,");
  Log("the close box of the editor");
  PostMessageA(editor, WM_SYSCOMMAND, SC_CLOSE, 0);
  WaitClosed(editor, "the file list editor after its close box");

  Click(main, IDC_QUIT);
  ExpectProgramExit(0, kStepTimeoutMs);
}
