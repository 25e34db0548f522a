// List files through the file list editor, as the user saves and loads
// them: the bytes that reach the file and the lines that come back (the
// format's every case is tests/selection/list_files_test.cpp, on a stream
// without a window), the question before loading, the dialogs' set-up, the
// messages, and the selection left alone whenever loading stops early.
#include "ui/list_file_dialogs.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kryvon_win32.h"
#include "resources/resource.h"
#include "selection/file_list.h"
#include "standin/testing/desktop.h"
#include "tests/jobs/fault_mounts.h"
#include "tests/support/program_desk.h"
#include "tests/support/test_folder.h"
#include "tests/ui/main_window_desk.h"
#include "ui/file_list_editor.h"

namespace {

using namespace standin;
using Paths = std::vector<std::string>;

// The editor on a thread of its own, with the selection that the test set.
class ListFiles : public ProgramDesk {
 protected:
  void TearDown() override {
    if (editor != nullptr) CloseEditor();
    ProgramDesk::TearDown();
  }

  void OpenEditor() {
    run = RunOnThread(
        [this] {
          ShowFileListEditor(nullptr, &selection_);
          return INT_PTR(0);
        },
        "editor");
    editor = WaitForWindow(DialogWithId(IDD_FILE_LIST));
    ASSERT_NE(editor, nullptr);
  }
  void CloseEditor() {
    for (HWND window : WindowsMatching(WindowOfKind(WindowKind::Any))) {
      if (window == editor) continue;
      WindowInfo info;
      if (!ReadWindow(window, &info)) continue;
      if (info.kind == WindowKind::MessageBox) AnswerMessageBox(window, IDNO) || AnswerMessageBox(window, IDOK);
      if (info.kind == WindowKind::OpenDialog || info.kind == WindowKind::SaveDialog) CancelFileDialog(window);
    }
    Click(Control(editor, IDC_EDITOR_CLOSE));
    JoinThread(run);
    editor = nullptr;
  }
  HWND List() { return Control(editor, IDC_FILE_LIST); }

  void SetSelection(const Paths& paths) {
    selection_.Clear();
    for (const std::string& path : paths) ASSERT_NE(selection_.Append(path.c_str()), nullptr) << path;
  }

  // The list box's texts, checked to be in step with the selection, whose
  // entries a list file gives no stored name.
  Paths Shown() {
    const Paths texts = main_window_desk::ListInStepWithSelection(List(), selection_);
    selection_.Rewind();
    while (const FileListEntry* entry = selection_.Next()) EXPECT_STREQ(entry->storedName, "") << "no stored name";
    return texts;
  }

  HWND Press(int button, WindowKind kind) {
    EXPECT_TRUE(Click(Control(editor, button)));
    return WaitForWindow(WindowOfKind(kind));
  }
  MessageBoxContents Read(HWND box) {
    MessageBoxContents contents;
    EXPECT_TRUE(ReadMessageBox(box, &contents));
    return contents;
  }
  // "Liste speichern" into `path`; true once the dialog has taken it.
  bool Save(const std::string& path) {
    HWND dialog = Press(IDC_SAVE_LIST, WindowKind::SaveDialog);
    return dialog != nullptr && AnswerFileDialog(dialog, path);
  }
  // "Liste laden", Yes, then `path` in the open dialog.
  bool Load(const std::string& path) {
    HWND question = Press(IDC_LOAD_LIST, WindowKind::MessageBox);
    if (question == nullptr || !AnswerMessageBox(question, IDYES)) return false;
    HWND dialog = WaitForWindow(WindowOfKind(WindowKind::OpenDialog));
    return dialog != nullptr && AnswerFileDialog(dialog, path);
  }
  // A command that goes on after its dialog closed has ended once another
  // input to the editor has been dealt with.
  // (Esc does nothing in the editor; it is taken only while the editor is
  // enabled again, that is once the command has returned.)
  void Settle() {
    for (int attempt = 0; attempt < 200 && !PressEsc(editor); ++attempt) Sleep(1);
  }

  ThreadRun run;
  HWND editor = nullptr;
};

std::string Long(char c, size_t length) { return "C:\\" + std::string(length - 3, c); }

TEST_F(ListFiles, SavingWritesThePathsWithCrLfBetweenThemAndNothingAfterTheLast) {
  struct Case {
    const char* name;
    Paths selection;
    std::string bytes;
  };
  const Case cases[] = {
      {"a folder and a file", {"C:\\Daten\\", "C:\\Texte\\brief.txt"}, "C:\\Daten\\\r\nC:\\Texte\\brief.txt"},
      {"one path", {"C:\\Texte\\brief.txt"}, "C:\\Texte\\brief.txt"},
  };
  for (const Case& each : cases) {
    SCOPED_TRACE(each.name);
    SetSelection(each.selection);
    OpenEditor();
    // An existing file is replaced, without a question.
    ASSERT_TRUE(WriteTestFile(folder_.path + "liste.lst", std::string(1000, '#')));
    ASSERT_TRUE(Save(folder_.path + "liste"));  // the default extension is added
    Settle();
    std::string written;
    ASSERT_TRUE(ReadTestFile(folder_.path + "liste.lst", &written));
    EXPECT_EQ(written, each.bytes);
    EXPECT_EQ(FindWindowMatching(WindowOfKind(WindowKind::MessageBox)), nullptr) << "success is not announced";
    CloseEditor();
  }
}

TEST_F(ListFiles, BothDialogsAreSetUpAlike) {
  SetSelection({"C:\\a.txt"});
  OpenEditor();
  HWND save = Press(IDC_SAVE_LIST, WindowKind::SaveDialog);
  ASSERT_NE(save, nullptr);
  FileDialogParameters saving;
  ASSERT_TRUE(ReadFileDialog(save, &saving));
  ASSERT_TRUE(CancelFileDialog(save));
  HWND question = Press(IDC_LOAD_LIST, WindowKind::MessageBox);
  ASSERT_TRUE(AnswerMessageBox(question, IDYES));
  HWND open = WaitForWindow(WindowOfKind(WindowKind::OpenDialog));
  ASSERT_NE(open, nullptr);
  FileDialogParameters loading;
  ASSERT_TRUE(ReadFileDialog(open, &loading));
  ASSERT_TRUE(CancelFileDialog(open));

  using Filters = std::vector<std::pair<std::string, std::string>>;
  for (const FileDialogParameters& p : {saving, loading}) {
    SCOPED_TRACE(p.save ? "save" : "open");
    EXPECT_EQ(p.structSize, OPENFILENAME_SIZE_VERSION_400);
    EXPECT_EQ(p.owner, editor);
    EXPECT_EQ(p.filters, (Filters{{"Kryvon Dateilisten (*.lst)", "*.lst"}, {"Alle Dateien", "*.*"}}));
    EXPECT_EQ(p.filterIndex, 1u);
    EXPECT_EQ(p.maxFile, 261u);
    EXPECT_EQ(p.defaultExtension, std::optional<std::string>("lst"));
    EXPECT_EQ(p.flags, static_cast<DWORD>(OFN_NOCHANGEDIR)) << "nothing but: the working folder stays";
    EXPECT_FALSE(p.title || p.initialDir);
    EXPECT_EQ(p.initialFile, "");
  }
  EXPECT_TRUE(saving.save);
  EXPECT_FALSE(loading.save);
  Settle();
  EXPECT_EQ(Shown(), Paths{"C:\\a.txt"}) << "cancelled: nothing changed";
}

TEST_F(ListFiles, LoadingReplacesTheSelectionWithTheFilesLines) {
  struct Case {
    const char* name;
    std::string bytes;
    Paths loaded;
  };
  const Case cases[] = {
      {"as we write it", "C:\\Daten\\\r\nC:\\Texte\\brief.txt", {"C:\\Daten\\", "C:\\Texte\\brief.txt"}},
      {"an empty file: an empty selection", "", {}},
      {"300 characters: 259 and 41", Long('l', 300), {Long('l', 300).substr(0, 259), Long('l', 300).substr(259)}},
  };
  OpenEditor();
  for (const Case& each : cases) {
    SCOPED_TRACE(each.name);
    ASSERT_TRUE(WriteTestFile(folder_.path + "liste.lst", each.bytes));
    HWND question = Press(IDC_LOAD_LIST, WindowKind::MessageBox);
    // Not the first time: the file list that the previous case loaded is there.
    AnswerMessageBox(question, IDYES);
    HWND dialog = WaitForWindow(WindowOfKind(WindowKind::OpenDialog));
    ASSERT_TRUE(AnswerFileDialog(dialog, folder_.path + "liste.lst"));
    Settle();
    EXPECT_EQ(Shown(), each.loaded);
  }
}

TEST_F(ListFiles, SavedAndLoadedAgainGivesTheSameEntriesInTheSameOrder) {
  const Paths selection = {"C:\\Daten\\",       "C:\\Texte\\brief.txt", "", "C:\\Daten\\", Long('r', 259),
                           "C:\\Bücher\\Ä.txt", Long('s', 258) + "\\"};
  SetSelection(selection);
  OpenEditor();
  ASSERT_TRUE(Save(folder_.path + "runde.lst"));
  Settle();
  ASSERT_TRUE(Click(Control(editor, IDC_DELETE_ALL)));
  AnswerMessageBox(WaitForWindow(WindowOfKind(WindowKind::MessageBox)), IDYES);
  Settle();
  ASSERT_EQ(Shown(), Paths{});
  ASSERT_TRUE(Load(folder_.path + "runde.lst"));
  Settle();
  EXPECT_EQ(Shown(), selection);
  CloseEditor();
  OpenEditor();
  EXPECT_EQ(Shown(), selection) << "and the editor shows them next time";
}

TEST_F(ListFiles, TheQuestionComesFirstAndEveryEarlyEndLeavesTheSelectionAlone) {
  const Paths old = {"C:\\alt\\", "C:\\alt.txt"};
  ASSERT_TRUE(WriteTestFile(folder_.path + "neu.lst", "C:\\neu.txt"));
  enum Step { kNo, kYesThenCancel, kYesThenMissingFile };
  for (Step step : {kNo, kYesThenCancel, kYesThenMissingFile}) {
    SCOPED_TRACE(step);
    SetSelection(old);
    OpenEditor();
    const Paths before = Shown();
    HWND question = Press(IDC_LOAD_LIST, WindowKind::MessageBox);
    ASSERT_NE(question, nullptr);
    MessageBoxContents asked = Read(question);
    EXPECT_EQ(asked.text,
              "Durch das Laden einer Dateiliste wird die alte überschrieben!\n\nWollen Sie wirklich fortfahren?");
    EXPECT_EQ(asked.caption, "Achtung");
    EXPECT_EQ(asked.icon, static_cast<UINT>(MB_ICONQUESTION));
    EXPECT_EQ(asked.buttons, (std::vector<int>{IDYES, IDNO}));
    EXPECT_EQ(asked.owner, editor);
    EXPECT_EQ(FindWindowMatching(WindowOfKind(WindowKind::OpenDialog)), nullptr) << "before any file is chosen";
    if (step == kNo) {
      ASSERT_TRUE(AnswerMessageBox(question, IDNO));
    } else {
      ASSERT_TRUE(AnswerMessageBox(question, IDYES));
      HWND dialog = WaitForWindow(WindowOfKind(WindowKind::OpenDialog));
      if (step == kYesThenCancel) {
        ASSERT_TRUE(CancelFileDialog(dialog));
      } else {
        // No flags: a name that does not exist passes the dialog.
        ASSERT_TRUE(AnswerFileDialog(dialog, folder_.path + "fehlt.lst"));
        HWND box = WaitForWindow(WindowOfKind(WindowKind::MessageBox));
        ASSERT_NE(box, nullptr);
        MessageBoxContents error = Read(box);
        EXPECT_EQ(error.text, "Kann Datei nicht zum Lesen öffnen!");
        EXPECT_EQ(error.caption, "Fehler");
        EXPECT_EQ(error.icon, static_cast<UINT>(MB_ICONERROR));
        EXPECT_EQ(error.owner, editor);
        ASSERT_TRUE(AnswerMessageBox(box, IDOK));
      }
    }
    Settle();
    EXPECT_EQ(Shown(), before);
    EXPECT_EQ(FindWindowMatching(WindowOfKind(WindowKind::MessageBox)), nullptr);
    CloseEditor();
  }
}

TEST_F(ListFiles, TheQuestionComesAlsoForAnEmptySelection) {
  ASSERT_TRUE(WriteTestFile(folder_.path + "neu.lst", "C:\\neu.txt"));
  OpenEditor();
  ASSERT_TRUE(Load(folder_.path + "neu.lst"));
  Settle();
  EXPECT_EQ(Shown(), Paths{"C:\\neu.txt"});
}

TEST_F(ListFiles, SavingAnEmptyListOrIntoAFileThatCannotBeOpenedIsRefused) {
  OpenEditor();
  ASSERT_TRUE(Click(Control(editor, IDC_SAVE_LIST)));
  HWND box = WaitForWindow(WindowOfKind(WindowKind::MessageBox));
  ASSERT_NE(box, nullptr);
  MessageBoxContents empty = Read(box);
  EXPECT_EQ(empty.text, "Keine Einträge in der Liste!");
  EXPECT_EQ(empty.caption, "Fehler");
  EXPECT_EQ(empty.icon, static_cast<UINT>(MB_ICONWARNING));
  EXPECT_EQ(empty.owner, editor);
  EXPECT_EQ(FindWindowMatching(WindowOfKind(WindowKind::SaveDialog)), nullptr) << "no dialog shown";
  ASSERT_TRUE(AnswerMessageBox(box, IDOK));
  CloseEditor();

  SetSelection({"C:\\a.txt"});
  OpenEditor();
  // No flags: a folder that does not exist passes the dialog, and opening fails.
  ASSERT_TRUE(Save(folder_.path + "fehlt\\liste.lst"));
  box = WaitForWindow(WindowOfKind(WindowKind::MessageBox));
  ASSERT_NE(box, nullptr);
  MessageBoxContents error = Read(box);
  EXPECT_EQ(error.text, "Kann Datei nicht zum Schreiben öffnen!");
  EXPECT_EQ(error.caption, "Fehler");
  EXPECT_EQ(error.icon, static_cast<UINT>(MB_ICONERROR));
  EXPECT_EQ(error.owner, editor);
  ASSERT_TRUE(AnswerMessageBox(box, IDOK));
  Settle();
  EXPECT_EQ(Shown(), Paths{"C:\\a.txt"});
}

// A disk that is full: the writes (or the flush, or the close) fail. The
// user is told, no list file is left that is cut short but looks whole, and
// a previous list file at the path keeps every byte: the new one is written
// under a temporary name beside it, which goes. (Needs root for the RAM
// disk; skipped otherwise, see fault_mounts.h.)
TEST_F(ListFiles, SavingOntoAFullDiskSaysSoAndLeavesThePreviousListFileAsItWas) {
  if (!fault_mounts::RunningAsRoot()) GTEST_SKIP() << fault_mounts::kNeedsRoot;
  ASSERT_TRUE(MakeTestSubfolder(folder_.path + "voll"));
  fault_mounts::Mount mount;
  std::string error;
  ASSERT_TRUE(mount.Tmpfs(folder_.hostPath + "/voll", 64 * 1024, &error)) << error;
  const std::string previous = "C:\\alt\\eins\r\nC:\\alt\\zwei";
  // More than the page that the previous file frees when it is emptied: a
  // save in place cut it and then deleted it.
  Paths selection;
  for (int i = 0; i < 40; ++i) selection.push_back("C:\\Daten\\" + std::string(190, 'd') + std::to_string(i) + ".txt");
  const struct {
    const char* name;
    bool previousThere;
  } cases[] = {{"no list file before", false}, {"a list file before", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.previousThere) {
      ASSERT_TRUE(WriteTestFile(folder_.path + "voll\\liste.lst", previous));
    }
    ASSERT_TRUE(fault_mounts::FillDisk(folder_.hostPath + "/voll", "fuellung"));
    SetSelection(selection);
    OpenEditor();
    ASSERT_TRUE(Save(folder_.path + "voll\\liste.lst"));
    HWND box = WaitForWindow(WindowOfKind(WindowKind::MessageBox));
    ASSERT_NE(box, nullptr);
    const MessageBoxContents contents = Read(box);
    EXPECT_EQ(contents.text,
              "Die Dateiliste konnte nicht vollständig geschrieben werden. Möglicherweise ist der Datenträger "
              "voll.\n\nDie unvollständige Datei wurde gelöscht.");
    EXPECT_EQ(contents.caption, "Fehler");
    EXPECT_EQ(contents.icon, static_cast<UINT>(MB_ICONERROR));
    EXPECT_EQ(contents.owner, editor);
    ASSERT_TRUE(AnswerMessageBox(box, IDOK));
    Settle();
    std::string left;
    if (c.previousThere) {
      EXPECT_TRUE(ReadTestFile(folder_.path + "voll\\liste.lst", &left) && left == previous)
          << "the previous list file, byte for byte: \"" << left << "\"";
    } else {
      EXPECT_FALSE(ReadTestFile(folder_.path + "voll\\liste.lst", &left)) << "a cut list file: \"" << left << "\"";
    }
    WIN32_FIND_DATAA found;
    std::vector<std::string> names;
    HANDLE search = FindFirstFileA((folder_.path + "voll\\*").c_str(), &found);
    ASSERT_NE(search, INVALID_HANDLE_VALUE);
    do {
      if (found.cFileName[0] != '.') names.push_back(found.cFileName);
    } while (FindNextFileA(search, &found));
    FindClose(search);
    const Paths expected = c.previousThere ? Paths{"fuellung", "liste.lst"} : Paths{"fuellung"};
    EXPECT_EQ(names, expected) << "no temporary file left";
    EXPECT_EQ(Shown(), selection);
    CloseEditor();
    ASSERT_TRUE(DeleteFileA((folder_.path + "voll\\fuellung").c_str()));
  }
  EXPECT_TRUE(mount.Unmount());
}

TEST_F(ListFiles, ALineThatTheListBoxRefusesIsLeftOutOfBoth) {
  ASSERT_TRUE(WriteTestFile(folder_.path + "liste.lst", "C:\\eins\r\nC:\\zwei\r\nC:\\drei"));
  OpenEditor();
  HWND question = Press(IDC_LOAD_LIST, WindowKind::MessageBox);
  ASSERT_TRUE(AnswerMessageBox(question, IDYES));
  HWND dialog = WaitForWindow(WindowOfKind(WindowKind::OpenDialog));
  FailNextListBoxAdds(1);
  ASSERT_TRUE(AnswerFileDialog(dialog, folder_.path + "liste.lst"));
  Settle();
  EXPECT_EQ(Shown(), (Paths{"C:\\zwei", "C:\\drei"}));
}

}  // namespace
