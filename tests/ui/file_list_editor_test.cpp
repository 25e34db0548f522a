// The file list editor as the user meets it, opened from the main window:
// filling from the selection, closing, adding files (one, several, in a
// drive's root, too many), adding folders (trailing backslash, root, too
// long, no path), deleting, and the list box always in step with the
// selection, also when the list box refuses items.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "selection/file_list.h"
#include "tests/ui/main_window_desk.h"

namespace {

using namespace main_window_desk;

struct Entry {
  std::string path;
  const FileListEntry* address;
};

class FileListEditor : public MainWindowDesk {
 public:
  void SetUp() override {
    MainWindowDesk::SetUp();
    ASSERT_TRUE(MakeTestSubfolder(folder_.path + "Daten"));
    for (const char* name : {"a.txt", "b c.txt", "d.bin"}) {
      ASSERT_TRUE(WriteTestFile(folder_.path + "Daten\\" + name, name));
    }
    ASSERT_TRUE(WriteTestFile(folder_.path + "x.bin", "x"));
    ASSERT_TRUE(WriteTestFile(folder_.path + "y.bin", "y"));
  }

  void OpenEditor() {
    if (main == nullptr) OpenMainWindow();
    ASSERT_TRUE(Click(Item(IDC_EDIT_LIST)));
    editor = WaitForWindow(DialogWithId(IDD_FILE_LIST));
    ASSERT_NE(editor, nullptr);
  }
  void CloseEditor() {
    ASSERT_TRUE(Click(Control(editor, IDC_EDITOR_CLOSE)));
    EXPECT_TRUE(WaitForWindowGone(editor));
    editor = nullptr;
  }
  HWND List() { return Control(editor, IDC_FILE_LIST); }

  // The selection's paths and entries.
  std::vector<Entry> SelectionNow() {
    std::vector<Entry> entries;
    selection_.Rewind();
    while (const FileListEntry* entry = selection_.Next()) {
      entries.push_back({entry->path, entry});
      EXPECT_STREQ(entry->storedName, "") << "the editor never sets a stored name";
    }
    return entries;
  }

  // The list box's texts, after checking that box and selection are in step:
  // same paths in the same order, each item carrying its own entry.
  // (SelectionNow checks that the editor set no stored name.)
  std::vector<std::string> Shown() {
    SelectionNow();
    return ListInStepWithSelection(List(), selection_);
  }

  HWND OpenFiles() {
    EXPECT_TRUE(Click(Control(editor, IDC_ADD_FILES)));
    return WaitForWindow(WindowOfKind(WindowKind::OpenDialog));
  }
  HWND OpenBrowser() {
    EXPECT_TRUE(Click(Control(editor, IDC_ADD_FOLDER)));
    return WaitForWindow(WindowOfKind(WindowKind::FolderBrowser));
  }
  MessageBoxContents AnswerBox(int button) { return AnswerTheMessageBox(button); }
  // Returns once the command that the last input started has returned: Esc
  // (which does nothing in the editor) is taken only when the editor's thread
  // is back in the editor's loop and the editor is enabled. A command goes on
  // after the dialog that it opened has closed.
  void Settle() {
    for (int attempt = 0; attempt < 200 && !PressEsc(editor); ++attempt) Sleep(1);
  }
  // Settles, then whether the editor shows `count` items.
  bool WaitForCount(size_t count) {
    Settle();
    const size_t shown = ListItemsOf(List()).size();
    EXPECT_EQ(shown, count) << "items in the editor";
    return shown == count;
  }

  HWND editor = nullptr;
};

TEST_F(FileListEditor, ShowsTheSelectionAsLeftEachTimeItOpensAndOnlySchliessenAndTheCloseBoxCloseIt) {
  OpenEditor();
  EXPECT_EQ(Shown(), std::vector<std::string>{}) << "an empty selection: an empty list";
  EXPECT_FALSE(IsEnabledNow(main)) << "modal to the main window";
  HWND dialog = OpenFiles();
  ASSERT_TRUE(AnswerFileDialogMulti(dialog, folder_.path + "Daten", {"a.txt", "d.bin"}));
  ASSERT_TRUE(WaitForCount(2));
  ASSERT_TRUE(PressEsc(editor));
  EXPECT_TRUE(IsWindow(editor)) << "Esc does not close the editor";
  CloseEditor();
  EXPECT_TRUE(IsEnabledNow(main));

  const std::vector<std::string> expected = {folder_.path + "Daten\\a.txt", folder_.path + "Daten\\d.bin"};
  OpenEditor();
  EXPECT_EQ(Shown(), expected);
  ASSERT_TRUE(CloseBox(editor));
  EXPECT_TRUE(WaitForWindowGone(editor));

  OpenEditor();
  EXPECT_EQ(Shown(), expected);
  ASSERT_TRUE(PressAltF4(editor));
  EXPECT_TRUE(WaitForWindowGone(editor));
  EXPECT_EQ(CloseMainWindow(), 0);
}

TEST_F(FileListEditor, AddFilesAsksWithTheMultiSelectDialogAndAppendsWhatWasChosen) {
  struct Case {
    const char* name;
    std::string folder;              // empty: one full path in `names[0]`
    std::vector<std::string> names;  // empty: cancel
    std::vector<std::string> added;
  };
  const std::string c = folder_.path;  // "C:\"
  const Case cases[] = {
      {"one file: its full path as the dialog gives it", "", {c + "Daten\\b c.txt"}, {c + "Daten\\b c.txt"}},
      {"several files, in the dialog's order",
       c + "Daten",
       {"d.bin", "a.txt", "b c.txt"},
       {c + "Daten\\d.bin", c + "Daten\\a.txt", c + "Daten\\b c.txt"}},
      {"several files in the drive's root: two backslashes", c, {"x.bin", "y.bin"}, {"C:\\\\x.bin", "C:\\\\y.bin"}},
      {"one file in the drive's root", c, {"x.bin"}, {"C:\\x.bin"}},
      {"the same file twice", c + "Daten", {"a.txt", "a.txt"}, {c + "Daten\\a.txt", c + "Daten\\a.txt"}},
      {"cancelled", "", {}, {}},
  };
  OpenEditor();
  for (const Case& each : cases) {
    SCOPED_TRACE(each.name);
    selection_.Clear();
    ASSERT_TRUE(Click(Control(editor, IDC_DELETE_ALL)));
    AnswerBox(IDYES);
    // Something there already: new items go to the end.
    HWND browser = OpenBrowser();
    ASSERT_TRUE(AnswerFolderBrowser(browser, c + "Daten"));
    ASSERT_TRUE(WaitForCount(1));

    HWND dialog = OpenFiles();
    ASSERT_NE(dialog, nullptr);
    FileDialogParameters parameters;
    ASSERT_TRUE(ReadFileDialog(dialog, &parameters));
    EXPECT_EQ(parameters.structSize, OPENFILENAME_SIZE_VERSION_400);
    EXPECT_EQ(parameters.owner, editor);
    using Filters = std::vector<std::pair<std::string, std::string>>;
    EXPECT_EQ(parameters.filters, (Filters{{"Alle Dateien", "*.*"}}));
    EXPECT_EQ(parameters.filterIndex, 1u);
    EXPECT_EQ(parameters.maxFile, 32768u) << "64 KiB of characters: some 1,000 names of 30 characters";
    EXPECT_EQ(parameters.flags, 530948u | OFN_NOCHANGEDIR) << "the working folder stays where it was";
    EXPECT_EQ(parameters.initialFile, "");
    EXPECT_FALSE(parameters.title || parameters.initialDir || parameters.defaultExtension);
    if (each.names.empty()) {
      ASSERT_TRUE(CancelFileDialog(dialog));
    } else if (each.folder.empty()) {
      ASSERT_TRUE(AnswerFileDialog(dialog, each.names[0]));
    } else {
      ASSERT_TRUE(AnswerFileDialogMulti(dialog, each.folder, each.names));
    }
    std::vector<std::string> expected = {c + "Daten\\"};
    expected.insert(expected.end(), each.added.begin(), each.added.end());
    ASSERT_TRUE(WaitForCount(expected.size()));
    EXPECT_EQ(Shown(), expected);
    EXPECT_EQ(FindWindowMatching(WindowOfKind(WindowKind::MessageBox)), nullptr) << "no message";
  }
}

// A chosen name that Windows-1252 cannot hold is never inserted under a
// look-alike (ceština.txt is there too, with other data): the rest goes in,
// and the warning names the reason.
TEST_F(FileListEditor, ChosenNamesOutsideWindows1252AreNotInsertedAndTheWarningSaysWhy) {
  // (Wide literals stay out of the assertions, which spell their arguments
  // as Windows-1252 texts.)
  const std::wstring hacek = L"čeština.txt";
  const std::wstring plain = L"ceština.txt";
  const std::wstring nihon = L"日本.txt";
  const std::wstring cisla = L"Čísla";
  const std::wstring daten = L"C:\\Daten";
  ASSERT_TRUE(MakeWideFile(folder_, L"Daten\\" + hacek, "c-hacek"));
  ASSERT_TRUE(MakeWideFile(folder_, L"Daten\\" + plain, "plain c"));
  ASSERT_TRUE(MakeWideFile(folder_, L"Daten\\" + nihon, "nihon"));
  ASSERT_TRUE(MakeWideFolder(folder_, cisla));
  OpenEditor();
  HWND dialog = OpenFiles();
  const std::vector<std::wstring> chosen = {hacek, plain, nihon, L"a.txt"};
  ASSERT_TRUE(AnswerFileDialogMulti(dialog, daten, chosen));
  MessageBoxContents warning = AnswerBox(IDOK);
  EXPECT_EQ(warning.text,
            "2 Datei(en) wurde(n) nicht eingefügt: Name nicht in Windows-1252 darstellbar!\n\n"
            "Der Pfad enthält Zeichen, die Windows-1252 nicht kennt. Benennen Sie die Datei(en) oder Ordner um.");
  EXPECT_EQ(warning.caption, "Warnung");
  EXPECT_EQ(warning.owner, editor);
  ASSERT_TRUE(WaitForCount(2));
  EXPECT_EQ(Shown(), (std::vector<std::string>{"C:\\Daten\\ceština.txt", "C:\\Daten\\a.txt"}));

  // One such file alone, and a folder through the browser.
  dialog = OpenFiles();
  ASSERT_TRUE(AnswerFileDialog(dialog, daten + L"\\" + nihon));
  EXPECT_EQ(AnswerBox(IDOK).text,
            "1 Datei(en) wurde(n) nicht eingefügt: Name nicht in Windows-1252 darstellbar!\n\n"
            "Der Pfad enthält Zeichen, die Windows-1252 nicht kennt. Benennen Sie die Datei(en) oder Ordner um.");
  HWND browser = OpenBrowser();
  ASSERT_TRUE(AnswerFolderBrowser(browser, L"C:\\" + cisla));
  warning = AnswerBox(IDOK);
  EXPECT_EQ(warning.text,
            "Der Ordner wurde nicht eingefügt: Name nicht in Windows-1252 darstellbar!\n\n"
            "Sein Pfad enthält Zeichen, die Windows-1252 nicht kennt. Benennen Sie den Ordner um.");
  EXPECT_EQ(warning.owner, editor);
  ASSERT_TRUE(WaitForCount(2));
}

// A selection too large for the dialog's buffer: Windows fails it with
// FNERR_BUFFERTOOSMALL, Wine answers it as chosen with the buffer filled to
// its last character and without the closing empty text. Both give the
// warning and insert nothing, not even the names that came whole. The
// buffer holds 32,768 characters: 60 files of 30-character names fit.
TEST_F(FileListEditor, TooManyFilesForTheBufferGiveTheWarningAndAddNothingAsWindowsAndAsWineAnswer) {
  std::vector<std::string> many;  // 170 names of 200 characters: some 34,000
  for (int i = 0; i < 170; ++i) {
    const std::string number = std::to_string(1000 + i);
    many.push_back("eine recht lange Datei Nummer " + number + std::string(200 - 34 - number.size(), '_') + ".txt");
    ASSERT_TRUE(WriteTestFile(folder_.path + "Daten\\" + many.back(), "z"));
  }
  std::vector<std::string> sixty;  // 60 names of 30 characters
  std::vector<std::string> sixtyPaths;
  for (int i = 0; i < 60; ++i) {
    sixty.push_back("Datei mit dreissig Zeichen" + std::to_string(10 + i) + "!!");
    ASSERT_EQ(sixty.back().size(), 30u);
    ASSERT_TRUE(WriteTestFile(folder_.path + "Daten\\" + sixty.back(), "z"));
    sixtyPaths.push_back(folder_.path + "Daten\\" + sixty.back());
  }
  OpenEditor();
  for (const bool asWine : {false, true}) {
    SCOPED_TRACE(asWine ? "as Wine answers" : "as Windows answers");
    OverfillFileDialogBuffers(asWine);
    HWND dialog = OpenFiles();
    ASSERT_TRUE(AnswerFileDialogMulti(dialog, folder_.path + "Daten", many));
    MessageBoxContents warning = AnswerBox(IDOK);
    EXPECT_EQ(warning.text,
              "Es wurden zu viele Dateien auf einmal ausgewählt!\n\nVersuchen Sie es mit weniger Dateien erneut!");
    EXPECT_EQ(warning.caption, "Warnung");
    EXPECT_EQ(warning.icon, static_cast<UINT>(MB_ICONWARNING));
    EXPECT_EQ(warning.owner, editor);
    ASSERT_TRUE(WaitForCount(0));
    EXPECT_EQ(Shown(), std::vector<std::string>{});
  }
  // The selection of the audit, which this Wine cut: every file inserted.
  HWND dialog = OpenFiles();
  ASSERT_TRUE(AnswerFileDialogMulti(dialog, folder_.path + "Daten", sixty));
  ASSERT_TRUE(WaitForCount(60));
  EXPECT_EQ(Shown(), sixtyPaths);
}

TEST_F(FileListEditor, AddFolderUsesABrowserWithoutOwnerAndAddsTheFolderWithOneTrailingBackslash) {
  const std::string c = folder_.path;
  const std::string longParent = std::string(100, 'p');
  ASSERT_TRUE(MakeExactFolder(folder_, longParent));
  const std::string fits = longParent + "\\" + std::string(154, 'f');     // "C:\" + 255: 258 characters
  const std::string tooLong = longParent + "\\" + std::string(155, 'g');  // 259, and 260 with the backslash
  ASSERT_TRUE(MakeExactFolder(folder_, fits));
  ASSERT_TRUE(MakeExactFolder(folder_, tooLong));
  struct Case {
    const char* name;
    enum { kPath, kNoPath, kCancel } answer;
    std::string path;
    std::vector<std::string> added;
    bool warned;
  };
  const Case cases[] = {
      {"a folder", Case::kPath, c + "Daten", {c + "Daten\\"}, false},
      {"the drive's root keeps its one backslash", Case::kPath, c, {"C:\\"}, false},
      {"259 characters with its backslash", Case::kPath, c + fits, {c + fits + "\\"}, false},
      {"260 characters with its backslash: refused", Case::kPath, c + tooLong, {}, true},
      {"an item without a file-system path", Case::kNoPath, "", {}, false},
      {"cancelled", Case::kCancel, "", {}, false},
  };
  OpenEditor();
  size_t count = 0;
  std::vector<std::string> expected;
  for (const Case& each : cases) {
    SCOPED_TRACE(each.name);
    HWND browser = OpenBrowser();
    ASSERT_NE(browser, nullptr);
    FolderBrowserParameters parameters;
    ASSERT_TRUE(ReadFolderBrowser(browser, &parameters));
    EXPECT_EQ(parameters.owner, nullptr);
    EXPECT_EQ(parameters.title, std::optional<std::string>("Bitte wählen Sie einen Ordner zum Hinzufügen aus:"));
    EXPECT_EQ(parameters.flags, 0x241u);
    EXPECT_FALSE(parameters.hasRoot || parameters.hasDisplayName || parameters.hasCallback);
    EXPECT_TRUE(IsEnabledNow(editor)) << "the editor stays usable";
    if (each.answer == Case::kPath) {
      ASSERT_TRUE(AnswerFolderBrowser(browser, each.path));
    } else if (each.answer == Case::kNoPath) {
      ASSERT_TRUE(AnswerFolderBrowserWithoutPath(browser));
    } else {
      ASSERT_TRUE(CancelFolderBrowser(browser));
    }
    if (each.warned) {
      MessageBoxContents warning = AnswerBox(IDOK);
      EXPECT_EQ(warning.text,
                "Der Ordner wurde nicht eingefügt, da sein Pfad (mit abschließendem \\) länger als 259 Zeichen ist!");
      EXPECT_EQ(warning.caption, "Warnung");
      EXPECT_EQ(warning.icon, static_cast<UINT>(MB_ICONWARNING));
      EXPECT_EQ(warning.owner, editor);
    }
    expected.insert(expected.end(), each.added.begin(), each.added.end());
    count += each.added.size();
    ASSERT_TRUE(WaitForCount(count));
    ASSERT_TRUE(WaitUntil([] { return UnfreedPidlCount() == 0 && ShellAllocatorReferences() == 0; },
                          "the item list freed and the allocator released"));
    EXPECT_EQ(Shown(), expected);
  }
}

TEST_F(FileListEditor, WhileTheBrowserIsOpenTheEditorWorksAndTheFolderGoesToWhatTheListHoldsThen) {
  OpenEditor();
  HWND dialog = OpenFiles();
  ASSERT_TRUE(AnswerFileDialogMulti(dialog, folder_.path + "Daten", {"a.txt", "d.bin"}));
  ASSERT_TRUE(WaitForCount(2));
  HWND browser = OpenBrowser();
  ASSERT_TRUE(SelectListItem(List(), 0));
  ASSERT_TRUE(Click(Control(editor, IDC_DELETE_SELECTION)));
  ASSERT_TRUE(WaitForCount(1));
  ASSERT_TRUE(AnswerFolderBrowser(browser, folder_.path + "Daten"));
  ASSERT_TRUE(WaitForCount(2));
  EXPECT_EQ(Shown(), (std::vector<std::string>{folder_.path + "Daten\\d.bin", folder_.path + "Daten\\"}));
}

TEST_F(FileListEditor, DeleteSelectionRemovesExactlyTheSelectedItemsEntry) {
  OpenEditor();
  HWND dialog = OpenFiles();
  ASSERT_TRUE(AnswerFileDialogMulti(dialog, folder_.path + "Daten", {"a.txt", "b c.txt", "a.txt"}));
  ASSERT_TRUE(WaitForCount(3));
  const std::vector<Entry> before = SelectionNow();

  // Nothing selected: nothing happens, and no question is asked.
  ASSERT_EQ(ListSelectionOf(List()), -1);
  ASSERT_TRUE(Click(Control(editor, IDC_DELETE_SELECTION)));
  EXPECT_EQ(Shown().size(), 3u);
  EXPECT_EQ(FindWindowMatching(WindowOfKind(WindowKind::MessageBox)), nullptr);

  // The second of two equal paths goes; the first keeps its entry.
  ASSERT_TRUE(SelectListItem(List(), 2));
  ASSERT_TRUE(Click(Control(editor, IDC_DELETE_SELECTION)));
  EXPECT_EQ(Shown(), (std::vector<std::string>{folder_.path + "Daten\\a.txt", folder_.path + "Daten\\b c.txt"}));
  std::vector<Entry> after = SelectionNow();
  ASSERT_EQ(after.size(), 2u);
  EXPECT_EQ(after[0].address, before[0].address);
  EXPECT_EQ(after[1].address, before[1].address);

  ASSERT_TRUE(SelectListItem(List(), 0));
  ASSERT_TRUE(Click(Control(editor, IDC_DELETE_SELECTION)));
  after = SelectionNow();
  ASSERT_EQ(after.size(), 1u);
  EXPECT_EQ(after[0].address, before[1].address);
  // The deleted item took the list box's selection with it.
  ASSERT_TRUE(Click(Control(editor, IDC_DELETE_SELECTION)));
  EXPECT_EQ(Shown(), std::vector<std::string>{folder_.path + "Daten\\b c.txt"});
}

TEST_F(FileListEditor, AllesLoeschenAsksEvenForAnEmptyListAndOnlyYesEmptiesIt) {
  OpenEditor();
  struct Case {
    const char* name;
    bool fill;
    int answer;
    size_t left;
  };
  const Case cases[] = {{"empty, No", false, IDNO, 0},
                        {"empty, Yes", false, IDYES, 0},
                        {"two items, No", true, IDNO, 2},
                        {"two items, Yes", true, IDYES, 0}};
  for (const Case& each : cases) {
    SCOPED_TRACE(each.name);
    if (each.fill && Shown().empty()) {
      HWND dialog = OpenFiles();
      ASSERT_TRUE(AnswerFileDialogMulti(dialog, folder_.path + "Daten", {"a.txt", "d.bin"}));
      ASSERT_TRUE(WaitForCount(2));
    }
    ASSERT_TRUE(Click(Control(editor, IDC_DELETE_ALL)));
    MessageBoxContents question = AnswerBox(each.answer);
    EXPECT_EQ(question.text, "Wirklich alle Einträge der Liste löschen?");
    EXPECT_EQ(question.caption, "Achtung");
    EXPECT_EQ(question.icon, static_cast<UINT>(MB_ICONQUESTION));
    EXPECT_EQ(question.buttons, (std::vector<int>{IDYES, IDNO}));
    EXPECT_EQ(question.owner, editor);
    ASSERT_TRUE(WaitForCount(each.left));
    EXPECT_EQ(Shown().size(), each.left);
  }
}

// Entf in the list box is "Auswahl löschen"; Strg+A marks every entry, and
// Entf then asks the question of "Alles löschen" (No keeps the list, Yes
// empties it). A click or another key in between ends the marks, so Entf is
// back to the selected entry alone; A without Strg marks nothing.
TEST_F(FileListEditor, EntfDeletesTheSelectionAndAfterStrgADeletesAllAfterTheQuestion) {
  OpenEditor();
  HWND dialog = OpenFiles();
  ASSERT_TRUE(AnswerFileDialogMulti(dialog, folder_.path + "Daten", {"a.txt", "b c.txt", "d.bin"}));
  ASSERT_TRUE(WaitForCount(3));
  const std::string a = folder_.path + "Daten\\a.txt";
  const std::string b = folder_.path + "Daten\\b c.txt";
  const std::string d = folder_.path + "Daten\\d.bin";

  // Entf with nothing selected: nothing, no question.
  ASSERT_TRUE(PressKeyIn(List(), VK_DELETE));
  EXPECT_EQ(Shown(), (std::vector<std::string>{a, b, d}));
  EXPECT_EQ(FindWindowMatching(WindowOfKind(WindowKind::MessageBox)), nullptr);

  ASSERT_TRUE(SelectListItem(List(), 1));
  ASSERT_TRUE(PressKeyIn(List(), VK_DELETE));
  EXPECT_EQ(Shown(), (std::vector<std::string>{a, d}));
  EXPECT_EQ(FindWindowMatching(WindowOfKind(WindowKind::MessageBox)), nullptr);

  // A without Strg, and Strg+A followed by a click: Entf deletes the one
  // selected entry.
  ASSERT_TRUE(PressKeyIn(List(), 'A'));
  ASSERT_TRUE(SelectListItem(List(), 0));
  ASSERT_TRUE(PressKeyIn(List(), VK_DELETE));
  EXPECT_EQ(FindWindowMatching(WindowOfKind(WindowKind::MessageBox)), nullptr);
  EXPECT_EQ(Shown(), std::vector<std::string>{d});
  ASSERT_TRUE(PressKeyIn(List(), 'A', true));
  EXPECT_EQ(ListSelectionOf(List()), -1) << "Strg+A leaves no single selection";
  ASSERT_TRUE(SelectListItem(List(), 0));
  ASSERT_TRUE(PressKeyIn(List(), VK_DELETE));
  EXPECT_EQ(FindWindowMatching(WindowOfKind(WindowKind::MessageBox)), nullptr);
  EXPECT_TRUE(Shown().empty());

  dialog = OpenFiles();
  ASSERT_TRUE(AnswerFileDialogMulti(dialog, folder_.path + "Daten", {"a.txt", "d.bin"}));
  ASSERT_TRUE(WaitForCount(2));
  for (int answer : {IDNO, IDYES}) {
    SCOPED_TRACE(answer == IDNO ? "No" : "Yes");
    ASSERT_TRUE(PressKeyIn(List(), 'A', true));
    ASSERT_TRUE(PressKeyIn(List(), VK_DELETE));
    MessageBoxContents question = AnswerBox(answer);
    EXPECT_EQ(question.text, "Wirklich alle Einträge der Liste löschen?");
    EXPECT_EQ(question.caption, "Achtung");
    EXPECT_EQ(question.owner, editor);
    // The editor empties the list once the box has closed.
    ASSERT_TRUE(WaitForCount(answer == IDNO ? 2 : 0));
    EXPECT_EQ(Shown(), answer == IDNO ? (std::vector<std::string>{a, d}) : std::vector<std::string>{});
  }
  // Strg+A on the empty list marks nothing: Entf asks nothing.
  ASSERT_TRUE(PressKeyIn(List(), 'A', true));
  ASSERT_TRUE(PressKeyIn(List(), VK_DELETE));
  EXPECT_EQ(FindWindowMatching(WindowOfKind(WindowKind::MessageBox)), nullptr);
}

TEST_F(FileListEditor, AnItemThatTheListBoxRefusesGetsNoEntry) {
  OpenEditor();
  FailNextListBoxAdds(1);
  HWND dialog = OpenFiles();
  ASSERT_TRUE(AnswerFileDialogMulti(dialog, folder_.path + "Daten", {"a.txt", "b c.txt"}));
  ASSERT_TRUE(WaitForCount(1));
  EXPECT_EQ(Shown(), std::vector<std::string>{folder_.path + "Daten\\b c.txt"});

  FailNextListBoxAdds(1);
  HWND browser = OpenBrowser();
  ASSERT_TRUE(AnswerFolderBrowser(browser, folder_.path + "Daten"));
  ASSERT_TRUE(WaitUntil([] { return UnfreedPidlCount() == 0; }, "the item list freed"));
  EXPECT_EQ(Shown(), std::vector<std::string>{folder_.path + "Daten\\b c.txt"});
  EXPECT_EQ(FindWindowMatching(WindowOfKind(WindowKind::MessageBox)), nullptr) << "silent";
}

TEST_F(FileListEditor, EntriesThatTheListBoxRefusesWhileOpeningLeaveTheSelectionAndTheUserIsToldOnce) {
  struct Case {
    int refused;
    std::vector<std::string> left;
  };
  const Case cases[] = {{1, {"C:\\zwei\\", "C:\\drei.txt"}}, {3, {}}};
  for (const Case& each : cases) {
    SCOPED_TRACE(std::to_string(each.refused) + " refused");
    selection_.Clear();
    for (const char* path : {"C:\\eins.txt", "C:\\zwei\\", "C:\\drei.txt"}) selection_.Append(path);
    FailNextListBoxAdds(each.refused);
    OpenEditor();
    MessageBoxContents warning = AnswerBox(IDOK);
    EXPECT_EQ(warning.text, std::to_string(each.refused) +
                                " Eintrag/Einträge der Dateiliste konnte(n) wegen Speichermangels nicht angezeigt "
                                "werden und wurde(n) aus der Liste entfernt.");
    EXPECT_EQ(warning.caption, "Warnung");
    EXPECT_EQ(warning.icon, static_cast<UINT>(MB_ICONWARNING));
    EXPECT_EQ(warning.owner, editor);
    EXPECT_EQ(Shown(), each.left);
    ASSERT_TRUE(WaitTicks(2));
    EXPECT_EQ(FindWindowMatching(WindowOfKind(WindowKind::MessageBox)), nullptr) << "told once";
    CloseEditor();
    OpenEditor();
    EXPECT_EQ(Shown(), each.left);
    EXPECT_EQ(FindWindowMatching(WindowOfKind(WindowKind::MessageBox)), nullptr);
    CloseEditor();
  }
}

}  // namespace
