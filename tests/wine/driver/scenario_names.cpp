// Names that Windows-1252 cannot hold, in the real program under Wine: a
// folder holds them beside their look-alikes (čeština.txt beside
// ceština.txt, fullwidth ａｂ.txt beside ab.txt), with 日本.txt, an emoji
// and the Windows-1252 names Größe.txt and €uro.txt. The editor refuses such
// a chosen file with a message; the encryption job stores exactly the four
// that the code page holds, each with its own bytes, and names the others'
// reason; a Key typed with such a character is refused, as is such an
// archive path in the save dialog or in field 1018.
#include <map>

#include "archive/archive_format.h"
#include "resources/resource.h"
#include "tests/archive/reference/reference_archive.h"
#include "tests/wine/driver/scenarios.h"
#include "tests/wine/driver/steps.h"

namespace {

const char kKey[] = "Schlüssel";

struct NamedFile {
  const wchar_t* name;
  const char* stored;  // Windows-1252; null: left out
  const char* bytes;
};

const NamedFile kFiles[] = {
    {L"čeština.txt", nullptr, "inhalt von c-hacek"},
    {L"ceština.txt", "ceština.txt", "inhalt von plain c"},
    {L"ａｂ.txt", nullptr, "fullwidth"},
    {L"ab.txt", "ab.txt", "plain ab"},
    {L"日本.txt", nullptr, "nihon"},
    {L"\U0001F600.txt", nullptr, "emoji"},
    {L"Größe.txt", "Größe.txt", "umlaute"},
    {L"€uro.txt", "€uro.txt", "euro"},
};

// The editor: one such file among the chosen ones is not inserted, and the
// warning says why; the folder then goes in as the selection.
void ChooseInEditor(HWND main, const std::string& folder) {
  HWND editor = OpenEditor(main);
  ClickPosted(editor, IDC_ADD_FILES);
  AnswerFileDialogWithWideFiles(WaitForFileDialog("the open dialog of \"Datei(en) einfügen\""), folder,
                                {L"čeština.txt", L"ab.txt"});
  AnswerMessageBox({"Warnung",
                    "1 Datei(en) wurde(n) nicht eingefügt: Name nicht in Windows-1252 darstellbar!\n\n"
                    "Der Pfad enthält Zeichen, die Windows-1252 nicht kennt. Benennen Sie die Datei(en) oder "
                    "Ordner um.",
                    BoxIcon::Warning, editor},
                   IDOK, "not-inserted");
  const std::vector<std::string> items = ListItems(editor, IDC_FILE_LIST);
  if (items != std::vector<std::string>{folder + "\\ab.txt"}) {
    Fail("the editor holds %u items after the refusal, expected only ab.txt", static_cast<unsigned>(items.size()));
  }
  SelectListItem(editor, IDC_FILE_LIST, 0);
  Click(editor, IDC_DELETE_SELECTION);
  AddFolderInEditor(editor, folder);
  CloseEditor(editor);
}

// A Key with "č" typed in: refused, the dialog stays; then the Key alone.
void EnterKeyRefusingLookAlikes(HWND key) {
  for (int id : {IDC_KEY, IDC_KEY_REPEAT}) {
    SetText(Control(key, id), "");
    TypeWide(Control(key, id), Wide(kKey) + L" \u010D");
  }
  ClickPosted(key, IDOK);
  AnswerMessageBox({"Achtung", "Der Key enthält Zeichen, die nicht in Windows-1252 darstellbar sind!", BoxIcon::Warning,
                    key, true},
                   IDOK, "key-refused");
  if (!IsWindow(key)) Fail("the key dialog closed on a Key it refused");
  EnterKey(key, kKey, kKey);
  WaitClosed(key, "the key dialog 104");
}

void ExpectStoredExactly(const std::string& archive) {
  std::string bytes;
  if (!ReadFileBytes(archive, &bytes)) Fail("no archive %s", Shown(archive).c_str());
  const reference::ReadResult read = reference::ReadArchive(std::vector<unsigned char>(bytes.begin(), bytes.end()),
                                                            kKey, reinterpret_cast<const char*>(kArchiveTypeTag));
  if (read.status != reference::ReadStatus::Ok || read.fileCount != 4) {
    Fail("the archive does not read back as four files (%d announced)", read.fileCount);
  }
  std::map<std::string, std::string> stored;
  for (const reference::File& file : read.files) {
    stored[file.storedName] = std::string(file.data.begin(), file.data.end());
  }
  std::map<std::string, std::string> expected;
  for (const NamedFile& file : kFiles) {
    if (file.stored != nullptr) expected[file.stored] = file.bytes;
  }
  if (stored != expected) {
    std::string list;
    for (const auto& entry : stored) list += "  " + Shown(entry.first) + ": " + Shown(entry.second) + "\n";
    Fail("the archive holds\n%sexpected ab.txt, ceština.txt, Größe.txt, €uro.txt with their own bytes",
         list.c_str());
  }
  Log("stored exactly the four names of Windows-1252, each with its own bytes");
}

// A save dialog answer outside the code page: refused, nothing written.
void RefuseArchivePath(HWND main) {
  ClickPosted(main, IDC_ENC_START);
  HWND save = WaitForFileDialog("the save dialog of the encryption");
  AnswerFileDialogWide(save, Wide(settings.scratch) + L"日本.kvn");
  AnswerMessageBox({"Fehler", "Die Archivdatei kann nicht verwendet werden: Name nicht in Windows-1252 darstellbar!",
                    BoxIcon::Error, main, true},
                   IDOK, "archive-refused");
  WaitPaneIdle(main, kEncryptionPane);
  const std::wstring refused = Wide(settings.scratch) + L"日本.kvn";
  if (GetFileAttributesW(refused.c_str()) != INVALID_FILE_ATTRIBUTES) Fail("the refused archive was written");
}

// Field 1018 with a pasted path that Windows-1252 cannot hold: Start
// refuses it with a message and no job runs (the ANSI read would have made
// "ceština.kvn" of "čeština.kvn", another archive).
void RefuseArchiveField(HWND main) {
  HWND field = Control(main, IDC_ARCHIVE_PATH);
  SetWideText(field, Wide(settings.scratch) + L"\u010De\u0161tina.kvn");
  ClickPosted(main, IDC_DEC_START);
  AnswerMessageBox({"Fehler", "Die Archivdatei kann nicht verwendet werden: Name nicht in Windows-1252 darstellbar!",
                    BoxIcon::Error, main, true},
                   IDOK, "field-refused");
  ExpectPaneRunning(main, kDecryptionPane, false);
  SetText(field, "");
}

}  // namespace

void ScenarioNames() {
  const std::string folder = settings.scratch + "Namen";
  MakeFolder(folder + "\\");
  for (const NamedFile& file : kFiles) WriteWideFile(Wide(folder + "\\") + file.name, file.bytes);

  HWND main = StartProgram();
  ChooseInEditor(main, folder);
  const std::string archive = settings.scratch + "namen.kvn";
  EnterKeyRefusingLookAlikes(StartEncryptionUntilKey(main, archive));
  AnswerMessageBox({"Warnung",
                    "Das Archiv wurde erstellt, enthält aber nicht alles, was ausgewählt war:\n\n"
                    "4 Datei(en) oder Ordner fehlen im Archiv: Name nicht in Windows-1252 darstellbar.\n",
                    BoxIcon::Warning, main},
                   IDOK, "left-out-report");
  WaitPaneIdle(main, kEncryptionPane);
  ExpectText(main, IDC_ENC_STATUS, "Fertig, aber unvollständig: 4 übersprungen");
  ExpectStoredExactly(archive);
  RefuseArchivePath(main);
  // ceština.kvn exists: the look-alike would have been opened.
  WriteFileBytes(settings.scratch + "ceština.kvn", "nicht dieses Archiv");
  RefuseArchiveField(main);

  Click(main, IDC_QUIT);
  ExpectProgramExit(0, kStepTimeoutMs);
}
