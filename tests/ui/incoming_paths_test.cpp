// Paths from outside the dialogs, with the real main window and editor on
// the desk: files and folders dropped onto the file list editor and onto the
// main window (a drop made as Explorer makes one, reaching only a window that
// accepts drops), and kryvon.exe's command line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "selection/file_list.h"
#include "standin/kernel/code_page.h"
#include "standin/shell/shell.h"
#include "tests/archive/reference/reference_archive.h"
#include "tests/ui/main_window_desk.h"

namespace {

using namespace main_window_desk;

// "C:\" + 100 + "\" + 154: a folder of 258 characters, 259 with its backslash.
const std::string kLongParent(100, 'p');
const std::string kFolderFits = kLongParent + "\\" + std::string(154, 'f');
// 259 characters, 260 with the backslash.
const std::string kFolderTooLong = kLongParent + "\\" + std::string(155, 'g');
// Files of 259 and of 260 characters.
const std::string kFileFits = kLongParent + "\\" + std::string(155, 'h');
// 3 + 100 + 1 + 156 = 260 characters. A file gets no backslash added, so its last part may be one
// character longer than a folder's before the limit of 259 is passed.
const std::string kFileTooLong = kLongParent + "\\" + std::string(156, 'i');

// Expected for a running, a paused and a stopping encryption alike; the tests compare the whole
// text.
const char kRefusedWhileEncrypting[] =
    "Die Dateien wurden nicht eingefügt: Die Verschlüsselung kann die Dateiliste gerade lesen.\n\n"
    "Warten Sie, bis sie beendet ist, oder brechen Sie sie ab.";
// The count is part of the text, so this fits only cases with exactly one such name. The line
// break at the end belongs to it, because a warning has one line for each reason.
const char kNotInCodePage[] = "1 Datei(en)/Ordner nicht eingefügt: Name nicht in Windows-1252 darstellbar\n";
// Follows the error's own text in the box "Fehler", so the cases below spell out only the part
// that differs.
const char kStartsWithout[] = "\n\nKryvon startet ohne die Angaben der Befehlszeile.";

// A path of the test (Windows-1252) in its wide form.
std::wstring Wide(const std::string& path) { return WideFromAnsi(path); }

// Lays out one set of files and folders for the tests of both ways in: ordinary names, names with
// blanks and umlauts, one name outside Windows-1252, and paths on either side of the length limit.
// Drop sends names to a window; the other helpers answer boxes, wait for the window to settle and
// read back the selection.
class IncomingPaths : public MainWindowDesk {
 public:
  void SetUp() override {
    // Read before the base class sets up its desk, so that TearDown gives back the folder that was
    // current before this test.
    GetCurrentDirectoryA(sizeof(workingFolder_), workingFolder_);
    MainWindowDesk::SetUp();
    // A failed ASSERT in the base class returns only from the base class's SetUp. Without this
    // check the lines below would go on without a finished desk.
    if (HasFatalFailure()) return;
    ASSERT_TRUE(MakeTestSubfolder("C:\\Daten"));
    ASSERT_TRUE(MakeTestSubfolder("C:\\Daten\\Ordner mit Ä"));
    // A folder with an archive's extension, to show that the name alone does not make a dropped or
    // given path an archive.
    ASSERT_TRUE(MakeTestSubfolder("C:\\Daten\\Alt.kvn"));
    for (const char* name : {"a.txt", "b c.txt", "zwei Wörter.txt", "Fotos Übersicht.kvn", "zweites.KVN"}) {
      ASSERT_TRUE(WriteTestFile(std::string("C:\\Daten\\") + name, name));
    }
    // (Wide literals stay out of the assertions, which spell their
    // arguments as Windows-1252 texts.)
    const std::wstring nihon = L"Daten\\日本.txt";
    // This name has no Windows-1252 form, so it is made through a wide helper and not with the
    // narrow names above.
    ASSERT_TRUE(MakeWideFile(folder_, nihon, "nihon"));
    // The parent has to come first: both folders and both files below lie in it.
    ASSERT_TRUE(MakeExactFolder(folder_, kLongParent));
    ASSERT_TRUE(MakeExactFolder(folder_, kFolderFits));
    ASSERT_TRUE(MakeExactFolder(folder_, kFolderTooLong));
    ASSERT_TRUE(MakeExactFile(folder_, kFileFits, "259"));
    ASSERT_TRUE(MakeExactFile(folder_, kFileTooLong, "260"));
  }

  void TearDown() override {
    MainWindowDesk::TearDown();
    // The command line and the working folder outlast the fixture, so both are put back; otherwise
    // the next test would start with this one's arguments and relative names.
    SetCommandLine(L"kryvon.exe");
    SetCurrentDirectoryA(workingFolder_);
  }

  // A drop as Explorer makes one, onto a window that accepts drops.
  void Drop(HWND window, const std::vector<std::wstring>& names) {
    // A failed ASSERT here leaves only Drop, not the calling test, which then goes on to its own
    // checks.
    ASSERT_TRUE(AcceptsDrops(window)) << "drops are switched on for the window";
    HDROP drop = MakeDrop(names);
    // Once posted, the drop handle is the receiving window's to finish. If posting fails nobody
    // receives it, so it has to be freed here.
    if (!PostMessageA(window, WM_DROPFILES, reinterpret_cast<WPARAM>(drop), 0)) {
      DragFinish(drop);
      FAIL() << "WM_DROPFILES not posted";
    }
  }
  // Returns once the window's thread is back in its loop with the window
  // enabled, so no message box of what came before is open: Esc does
  // nothing in the main window and in the editor, and it reaches the window
  // only after what was posted before it.
  void ExpectSettledWithoutBox(HWND window) {
    EXPECT_TRUE(PressEsc(window)) << "the window took input again, no box over it\n" << DescribeScreen();
    EXPECT_EQ(FindWindowMatching(WindowOfKind(WindowKind::MessageBox)), nullptr);
  }
  MessageBoxContents AnswerBox() { return AnswerTheMessageBox(IDOK); }
  // Serves the "Warnung", "Achtung" and "Fehler" boxes alike: they differ in caption, text and
  // owner, but all are expected with the warning icon.
  void ExpectWarning(const MessageBoxContents& box, const std::string& caption, const std::string& text, HWND owner) {
    EXPECT_EQ(box.caption, caption);
    EXPECT_EQ(box.text, text);
    EXPECT_EQ(box.icon, static_cast<UINT>(MB_ICONWARNING));
    EXPECT_EQ(box.owner, owner);
  }

  // The selection's paths (read while the program's thread rests).
  std::vector<std::string> Selection() {
    std::vector<std::string> paths;
    // The selection keeps its own reading position, so each pass starts with Rewind and runs until
    // Next returns null. This also moves the position for other readers, which is why the
    // program's thread must be at rest.
    selection_.Rewind();
    while (const FileListEntry* entry = selection_.Next()) paths.push_back(entry->path);
    return paths;
  }
  // Besides returning the shown texts, the helper checks the list box against the selection, so
  // each call tests both.
  std::vector<std::string> ListOf(HWND editor) {
    return ListInStepWithSelection(Control(editor, IDC_FILE_LIST), selection_);
  }

 private:
  char workingFolder_[MAX_PATH] = "";  // the stand-in's, given back at the end
};

TEST_F(IncomingPaths, DropsOntoTheEditorGoInAsTheButtonsInsertAndTheRestIsNamedByReason) {
  struct Case {
    const char* name;
    std::vector<std::wstring> dropped;
    std::vector<std::string> added;
    std::string warning;  // empty: none
    // How many of the next additions the list box is made to refuse. With 1 and two dropped names,
    // the first gets no entry and the second still goes in.
    int listBoxRefuses;
  };
  const std::wstring nihon = L"C:\\Daten\\日本.txt";
  // The case with every reason drops five names: one goes in, one is outside Windows-1252, two are
  // too long (the file with 260 characters, the folder with 259 plus its backslash) and one is
  // missing, so 1 + 1 + 2 + 1 = 5. The warning's lines keep a fixed order of reasons: the name
  // outside Windows-1252 is dropped third but reported first.
  const Case cases[] = {
      {"two files and a folder (without its backslash), in order",
       {L"C:\\Daten\\a.txt", L"C:\\Daten\\b c.txt", Wide("C:\\Daten\\Ordner mit Ä")},
       {"C:\\Daten\\a.txt", "C:\\Daten\\b c.txt", "C:\\Daten\\Ordner mit Ä\\"},
       "",
       0},
      {"a name beyond Windows-1252 is refused, the file beside it goes in",
       {nihon, Wide("C:\\Daten\\zwei Wörter.txt")},
       {"C:\\Daten\\zwei Wörter.txt"},
       kNotInCodePage,
       0},
      {"the drive's root keeps its one backslash", {L"C:\\"}, {"C:\\"}, "", 0},
      {"a folder of 259 characters with its backslash, a file of 259",
       {Wide("C:\\" + kFolderFits), Wide("C:\\" + kFileFits)},
       {"C:\\" + kFolderFits + "\\", "C:\\" + kFileFits},
       "",
       0},
      {"a folder of 260 characters with its backslash is too long",
       {Wide("C:\\" + kFolderTooLong)},
       {},
       "1 Datei(en)/Ordner nicht eingefügt: Pfad länger als 259 Zeichen\n",
       0},
      {"each reason on its line, with its count",
       {Wide("C:\\" + kFileTooLong), L"C:\\Daten\\fehlt.txt", nihon, L"C:\\Daten\\a.txt", Wide("C:\\" + kFolderTooLong)},
       {"C:\\Daten\\a.txt"},
       "1 Datei(en)/Ordner nicht eingefügt: Name nicht in Windows-1252 darstellbar\n"
       "2 Datei(en)/Ordner nicht eingefügt: Pfad länger als 259 Zeichen\n"
       "1 Datei(en)/Ordner nicht eingefügt: nicht gefunden\n",
       0},
      {"an item that the list box refuses gets no entry",
       {L"C:\\Daten\\b c.txt", L"C:\\Daten\\Alt.kvn"},
       {"C:\\Daten\\Alt.kvn\\"},
       "",
       1},
  };
  OpenMainWindow();
  ASSERT_TRUE(Click(Item(IDC_EDIT_LIST)));
  HWND editor = WaitForWindow(DialogWithId(IDD_FILE_LIST));
  ASSERT_NE(editor, nullptr);
  // Grows over all cases, because the editor stays open and nothing is deleted between them: 3
  // entries after the first case, then 4, 5, 7, 7, 8 and 9. This also checks that each drop is
  // appended and leaves the earlier entries alone.
  std::vector<std::string> expected;
  for (const Case& each : cases) {
    SCOPED_TRACE(each.name);
    // Has to be set before the drop, since the items are added as soon as the editor's thread
    // handles the message.
    FailNextListBoxAdds(each.listBoxRefuses);
    Drop(editor, each.dropped);
    // The box must be answered first: while it is open the editor is disabled and the check for a
    // settled window would fail.
    if (!each.warning.empty()) ExpectWarning(AnswerBox(), "Warnung", each.warning, editor);
    ExpectSettledWithoutBox(editor);
    expected.insert(expected.end(), each.added.begin(), each.added.end());
    EXPECT_EQ(ListOf(editor), expected);
  }
  ASSERT_TRUE(Click(Control(editor, IDC_EDITOR_CLOSE)));
  EXPECT_TRUE(WaitForWindowGone(editor));
  EXPECT_EQ(Selection(), expected) << "the selection keeps what was dropped";
  EXPECT_EQ(CloseMainWindow(), 0);
}

TEST_F(IncomingPaths, OntoTheMainWindowASingleArchiveGoesIntoTheFieldTheRestIntoTheSelectionUnlessTheEncryptionMayRead) {
  // EncryptionStopping is the time between the click on Stop and the worker's end. The worker may
  // still read the file list then, so a drop has to be refused as during the run.
  enum class Jobs { Idle, Encrypting, EncryptionPaused, EncryptionStopping, Decrypting };
  struct Case {
    const char* name;
    Jobs jobs;
    std::vector<std::wstring> dropped;
    std::string field;
    std::vector<std::string> selection;
    std::string warningCaption;  // empty: none
    std::string warning;
  };
  const std::wstring archive = Wide("C:\\Daten\\Fotos Übersicht.kvn");
  const std::vector<std::wstring> files = {L"C:\\Daten\\a.txt", Wide("C:\\Daten\\Ordner mit Ä")};
  const std::vector<std::string> taken = {"C:\\Daten\\a.txt", "C:\\Daten\\Ordner mit Ä\\"};
  // Only what would go into the selection is refused during an encryption. A single archive goes
  // into the field instead and is taken even then, and a running decryption refuses nothing. The
  // extension counts in any case, but only for a file: the folder Alt.kvn goes into the selection
  // with its backslash.
  const Case cases[] = {
      {"a single archive", Jobs::Idle, {archive}, "C:\\Daten\\Fotos Übersicht.kvn", {}, "", ""},
      {"a single archive in capitals while the encryption runs",
       Jobs::Encrypting,
       {L"C:\\Daten\\zweites.KVN"},
       "C:\\Daten\\zweites.KVN",
       {},
       "",
       ""},
      {"an archive with a file: both into the selection",
       Jobs::Idle,
       {archive, L"C:\\Daten\\a.txt"},
       "",
       {"C:\\Daten\\Fotos Übersicht.kvn", "C:\\Daten\\a.txt"},
       "",
       ""},
      {"a folder named like an archive", Jobs::Idle, {L"C:\\Daten\\Alt.kvn"}, "", {"C:\\Daten\\Alt.kvn\\"}, "", ""},
      {"a file and a folder", Jobs::Idle, files, "", taken, "", ""},
      {"while the decryption runs", Jobs::Decrypting, files, "", taken, "", ""},
      {"a name beyond Windows-1252 beside a file",
       Jobs::Idle,
       {L"C:\\Daten\\日本.txt", L"C:\\Daten\\a.txt"},
       "",
       {"C:\\Daten\\a.txt"},
       "Warnung",
       kNotInCodePage},
      {"while the encryption runs", Jobs::Encrypting, files, "", {}, "Achtung", kRefusedWhileEncrypting},
      {"while the encryption is paused", Jobs::EncryptionPaused, files, "", {}, "Achtung", kRefusedWhileEncrypting},
      {"while a stopped encryption is still on its way out",
       Jobs::EncryptionStopping,
       files,
       "",
       {},
       "Achtung",
       kRefusedWhileEncrypting},
  };
  for (const Case& each : cases) {
    SCOPED_TRACE(each.name);
    // Each case opens a main window of its own, but the selection and the workers' scripts belong
    // to the fixture and would carry over from the case before.
    selection_.Clear();
    ResetScript(kEncryption);
    ResetScript(kDecryption);
    OpenMainWindow();
    // Idle also gets the encryption slot; no worker is started then, and the slot only names the
    // pane that is checked at the end.
    const int slot = each.jobs == Jobs::Decrypting ? kDecryption : kEncryption;
    if (each.jobs != Jobs::Idle) {
      // Set before the start, so that the worker cannot run through its stop path before the drop
      // has been made.
      deskScripts[slot].holdStopPath = each.jobs == Jobs::EncryptionStopping;
      Start(slot);
      ASSERT_TRUE(WaitUntil([&] { return StatusOf(slot) == kWorking; }, "the worker at work"));
    }
    if (each.jobs == Jobs::EncryptionPaused) {
      ASSERT_TRUE(Click(Item(IDC_ENC_PAUSE)));
      // The drop must meet an encryption that is really paused. Without this wait it could arrive
      // while the worker still runs, and the case would only repeat the one before it.
      ASSERT_TRUE(WaitForButtons(kEncryption, {false, true, true, false, "Forts."}, "the encryption paused"));
    }
    if (each.jobs == Jobs::EncryptionStopping) {
      ASSERT_TRUE(Click(Item(IDC_ENC_STOP)));
      // This status shows that the worker has noticed the stop and is now on the held path, so the
      // drop falls between Stop and the worker's end.
      ASSERT_TRUE(WaitUntil([&] { return StatusOf(kEncryption) == kDeleting; }, "the stopped worker's stop path"));
    }
    Drop(main, each.dropped);
    if (!each.warning.empty()) ExpectWarning(AnswerBox(), each.warningCaption, each.warning, main);
    ExpectSettledWithoutBox(main);
    EXPECT_EQ(TextOf(Item(IDC_ARCHIVE_PATH)), each.field);
    EXPECT_EQ(Selection(), each.selection);

    // The hold is lifted before the workers are ended; a worker still held on its stop path would
    // keep the pane from becoming idle.
    deskScripts[slot].holdStopPath = false;
    EndWorkers();
    ASSERT_TRUE(WaitUntil([&] { return ButtonsOf(slot).start; }, "the pane idle again"));
    if (!each.selection.empty()) {
      ASSERT_TRUE(Click(Item(IDC_EDIT_LIST)));
      HWND editor = WaitForWindow(DialogWithId(IDD_FILE_LIST));
      ASSERT_NE(editor, nullptr);
      EXPECT_EQ(ListOf(editor), each.selection) << "the editor shows what was dropped";
      ASSERT_TRUE(Click(Control(editor, IDC_EDITOR_CLOSE)));
      EXPECT_TRUE(WaitForWindowGone(editor));
    }
    EXPECT_EQ(CloseMainWindow(), 0);
  }
}

TEST_F(IncomingPaths, TheCommandLineGivesAnArchiveOrTheSelectionAndAnythingElseAMessageAndNothing) {
  struct Case {
    const char* name;
    std::wstring commandLine;
    std::string field;
    std::vector<std::string> selection;
    std::string error;  // the box "Fehler" without kStartsWithout; empty: none
  };
  // A command line is taken whole or not at all: with a.txt and a missing file, a.txt stays out
  // too, whereas a drop would take it and warn about the other. In the case with a backslash
  // before the quote, the argument ends in two backslashes and a quote. By the usual Windows rules
  // that gives one backslash and closes the quotes, while a single backslash would have made the
  // quote part of the path.
  const Case cases[] = {
      {"no arguments", L"kryvon.exe", "", {}, ""},
      {"no arguments after a quoted program name with blanks",
       L"\"C:\\Program Files\\Kryvon\\kryvon.exe\"",
       "",
       {},
       ""},
      {"an archive, quoted with blanks and umlauts",
       Wide("\"C:\\Programme\\kryvon.exe\" \"C:\\Daten\\Fotos Übersicht.kvn\""),
       "C:\\Daten\\Fotos Übersicht.kvn",
       {},
       ""},
      {"an archive unquoted, in capitals", L"kryvon.exe C:\\Daten\\zweites.KVN", "C:\\Daten\\zweites.KVN", {}, ""},
      {"a folder and a file", L"kryvon.exe C:\\Daten C:\\Daten\\a.txt", "", {"C:\\Daten\\", "C:\\Daten\\a.txt"}, ""},
      {"quoted paths with blanks and umlauts, a folder's backslash before the quote",
       Wide("kryvon.exe \"C:\\Daten\\Ordner mit Ä\\\\\" \"C:\\Daten\\zwei Wörter.txt\""),
       "",
       {"C:\\Daten\\Ordner mit Ä\\", "C:\\Daten\\zwei Wörter.txt"},
       ""},
      {"an archive among other paths goes into the selection",
       Wide("kryvon.exe \"C:\\Daten\\Fotos Übersicht.kvn\" C:\\Daten\\a.txt"),
       "",
       {"C:\\Daten\\Fotos Übersicht.kvn", "C:\\Daten\\a.txt"},
       ""},
      {"an unknown option", Wide("kryvon.exe --hilfe \"C:\\Daten\\Fotos Übersicht.kvn\""), "", {},
       "Unbekannte Option: --hilfe"},
      {"an option after a path, in the slash form", L"kryvon.exe C:\\Daten\\a.txt /?", "", {}, "Unbekannte Option: /?"},
      {"a missing path after one that exists",
       L"kryvon.exe C:\\Daten\\a.txt C:\\Daten\\fehlt.txt",
       "",
       {},
       "Datei oder Ordner nicht gefunden: C:\\Daten\\fehlt.txt"},
      {"a name beyond Windows-1252",
       L"kryvon.exe C:\\Daten\\日本.txt",
       "",
       {},
       "Nicht eingefügt: Name nicht in Windows-1252 darstellbar: (ein Name, der nicht in Windows-1252 darstellbar "
       "ist)"},
      {"a path too long", Wide("kryvon.exe C:\\" + kFolderTooLong), "", {},
       "Nicht eingefügt: Pfad länger als 259 Zeichen"},
  };
  for (const Case& each : cases) {
    SCOPED_TRACE(each.name);
    selection_.Clear();
    // Set before the window opens, because the arguments are taken up as the main window starts.
    SetCommandLine(each.commandLine);
    OpenMainWindow();
    if (!each.error.empty()) {
      const MessageBoxContents box = AnswerBox();
      ExpectWarning(box, "Fehler", each.error + kStartsWithout, main);
    }
    ExpectSettledWithoutBox(main);
    EXPECT_EQ(TextOf(Item(IDC_ARCHIVE_PATH)), each.field);
    EXPECT_EQ(Selection(), each.selection);
    // Holds for the error cases too: a refused command line leaves the encryption pane ready for
    // use.
    EXPECT_EQ(ButtonsOf(kEncryption), (PaneButtons{true, false, false, true, "Pause"})) << "as without arguments";
    EXPECT_EQ(CloseMainWindow(), 0);
  }
}

// A relative name means the working folder of the moment it comes in, on
// the command line and in a drop alike: it is taken in its full form, which
// then holds whatever moves the working folder later.
TEST_F(IncomingPaths, RelativeNamesAreTakenInTheirFullForm) {
  struct Case {
    const char* name;
    std::string workingFolder;
    std::string given;  // as on the command line
    std::wstring dropped;
    std::string field;
    std::vector<std::string> selection;
    std::string error;  // the command line's box "Fehler" without kStartsWithout; empty: none
  };
  // The two long cases count the working folder in: "C:\" and 100 characters make 103, a backslash
  // and 155 more make 259, which fits, and 156 make 260, which does not. The names given are far
  // shorter, so the limit is applied to the full form. "C:" alone means the drive's current
  // folder, here C:\Daten.
  const Case cases[] = {
      {"a relative file", "C:\\Daten", "a.txt", L"a.txt", "", {"C:\\Daten\\a.txt"}, ""},
      {"a relative folder", "C:\\Daten", "\"Ordner mit Ä\"", Wide("Ordner mit Ä"), "",
       {"C:\\Daten\\Ordner mit Ä\\"}, ""},
      {"one folder up", "C:\\Daten\\Ordner mit Ä", "\"..\\b c.txt\"", L"..\\b c.txt", "",
       {"C:\\Daten\\b c.txt"}, ""},
      {"the working folder itself", "C:\\Daten\\Ordner mit Ä", ".", L".", "", {"C:\\Daten\\Ordner mit Ä\\"}, ""},
      {"a bare drive: its working folder, not its root", "C:\\Daten", "C:", L"C:", "", {"C:\\Daten\\"}, ""},
      {"drive-relative", "C:\\Daten", "C:a.txt", L"C:a.txt", "", {"C:\\Daten\\a.txt"}, ""},
      {"rooted", "C:\\Daten\\Ordner mit Ä", "\\Daten\\a.txt", L"\\Daten\\a.txt", "", {"C:\\Daten\\a.txt"}, ""},
      {"a relative archive into field 1018", "C:\\Daten", "zweites.KVN", L"zweites.KVN", "C:\\Daten\\zweites.KVN",
       {}, ""},
      {"259 characters in the full form", "C:\\" + kLongParent, std::string(155, 'h'), Wide(std::string(155, 'h')),
       "", {"C:\\" + kFileFits}, ""},
      {"260 characters in the full form are too long", "C:\\" + kLongParent, std::string(156, 'i'),
       Wide(std::string(156, 'i')), "", {}, "Nicht eingefügt: Pfad länger als 259 Zeichen"},
  };
  for (const Case& each : cases) {
    SCOPED_TRACE(each.name);
    // Each case runs twice with a fresh window and an empty selection, once for each way in. For
    // the drop the command line holds only the program's name, so the path can have come from
    // nowhere else.
    for (const bool drop : {false, true}) {
      SCOPED_TRACE(drop ? "dropped onto the main window" : "on the command line");
      selection_.Clear();
      // Must come before the window opens, since a relative argument is completed with the folder
      // that is current at that moment.
      ASSERT_TRUE(SetCurrentDirectoryA(each.workingFolder.c_str()));
      SetCommandLine(drop ? std::wstring(L"kryvon.exe") : Wide("kryvon.exe " + each.given));
      OpenMainWindow();
      if (drop) Drop(main, {each.dropped});
      if (!each.error.empty()) {
        const MessageBoxContents box = AnswerBox();
        // The same refusal is worded in two ways: a drop counts the names for each reason under
        // "Warnung", the command line reports an error under "Fehler" and adds that the program
        // starts without its arguments.
        if (drop) {
          ExpectWarning(box, "Warnung", "1 Datei(en)/Ordner nicht eingefügt: Pfad länger als 259 Zeichen\n", main);
        } else {
          ExpectWarning(box, "Fehler", each.error + kStartsWithout, main);
        }
      }
      ExpectSettledWithoutBox(main);
      // Another working folder now, as after a file dialog: what was taken stays.
      ASSERT_TRUE(SetCurrentDirectoryA("C:\\"));
      EXPECT_EQ(TextOf(Item(IDC_ARCHIVE_PATH)), each.field);
      EXPECT_EQ(Selection(), each.selection);
      EXPECT_EQ(CloseMainWindow(), 0);
    }
  }
}

// The whole program, started with a relative name from a console: a file
// dialog elsewhere must not make the job store a file of the same name from
// the dialog's folder.
class RelativeStart : public ProgramDesk {
 protected:
  RelativeStart() : ProgramDesk(0.02) {}
  void SetUp() override {
    GetCurrentDirectoryA(sizeof(workingFolder_), workingFolder_);
    ProgramDesk::SetUp();
  }
  void TearDown() override {
    ProgramDesk::TearDown();
    SetCommandLine(L"kryvon.exe");
    SetCurrentDirectoryA(workingFolder_);
  }

 private:
  char workingFolder_[MAX_PATH] = "";
};

TEST_F(RelativeStart, TheJobStoresTheFileThatTheCommandLineNamedAfterADialogElsewhere) {
  const std::string c = folder_.path;
  for (const char* made : {"Daten", "Anderswo"}) ASSERT_TRUE(MakeTestSubfolder(c + made));
  // Both folders get a file of the same name with different contents. The archive stores only the
  // bare name, so the contents alone can tell which of the two was read.
  ASSERT_TRUE(WriteTestFile(c + "Daten\\notizen.txt", "die richtigen Notizen"));
  ASSERT_TRUE(WriteTestFile(c + "Anderswo\\notizen.txt", "andere Notizen"));
  ASSERT_TRUE(WriteTestFile(c + "Anderswo\\alt.kvn", "irgendein Archiv"));
  ASSERT_TRUE(SetCurrentDirectoryA((c + "Daten").c_str()));
  SetCommandLine(L"kryvon.exe notizen.txt");

  ThreadRun program = RunProgram();
  HWND main = WaitForWindow(DialogWithId(IDD_MAIN));
  ASSERT_NE(main, nullptr);
  // "Öffnen..." in another folder, then the archive saved there too.
  ASSERT_TRUE(Click(Control(main, IDC_OPEN_ARCHIVE)));
  ASSERT_TRUE(AnswerFileDialog(WaitForWindow(WindowOfKind(WindowKind::OpenDialog)), c + "Anderswo\\alt.kvn"));
  ASSERT_TRUE(Click(Control(main, IDC_ENC_START)));
  // Given without an extension; the finished archive is expected as neu.kvn.
  ASSERT_TRUE(AnswerFileDialog(WaitForWindow(WindowOfKind(WindowKind::SaveDialog)), c + "Anderswo\\neu"));
  HWND keyTwice = WaitForWindow(DialogWithId(IDD_KEY_TWICE));
  ASSERT_NE(keyTwice, nullptr);
  // The key is typed the same into both fields, and the archive is opened with it again below.
  ASSERT_TRUE(Type(Control(keyTwice, IDC_KEY), "Geheim 42"));
  ASSERT_TRUE(Type(Control(keyTwice, IDC_KEY_REPEAT), "Geheim 42"));
  ASSERT_TRUE(Click(Control(keyTwice, IDOK)));
  EXPECT_TRUE(WaitUntil([&] { return IsEnabledNow(Control(main, IDC_ENC_START)); }, "the encryption pane idle"));
  EXPECT_EQ(TextOf(Control(main, IDC_ENC_STATUS)), "Fertig");
  // The working folder belongs to the whole process, so the test's thread sees here whatever the
  // program's thread or its dialogs have set.
  char current[MAX_PATH];
  GetCurrentDirectoryA(sizeof(current), current);
  EXPECT_EQ(std::string(current), c + "Daten") << "no dialog moved the working folder";

  std::string archive;
  ASSERT_TRUE(ReadTestFile(c + "Anderswo\\neu.kvn", &archive));
  // Reads the archive with the tests' reference reader and not through the program's own
  // decryption, so the stored name and data are checked separately from it.
  const reference::ReadResult read =
      reference::ReadArchive(std::vector<unsigned char>(archive.begin(), archive.end()), "Geheim 42", "KRYV");
  ASSERT_EQ(read.status, reference::ReadStatus::Ok);
  // Fatal on purpose: the lines below use files[0], which an empty result would not have.
  ASSERT_EQ(read.files.size(), 1u);
  EXPECT_EQ(read.files[0].storedName, "notizen.txt");
  EXPECT_EQ(std::string(read.files[0].data.begin(), read.files[0].data.end()), "die richtigen Notizen");

  ASSERT_TRUE(Click(Control(main, IDC_QUIT)));
  INT_PTR exitCode = -5;
  EXPECT_TRUE(JoinThread(program, kDefaultWaitMs, &exitCode));
  EXPECT_EQ(exitCode, 0);
}

// The entry point owns the selection for one run of the program: a second
// start in the same process begins with none of what the first one's command
// line put in.
TEST_F(RelativeStart, EachStartOfTheProgramBeginsWithAnEmptySelection) {
  const std::string file = folder_.path + "notizen.txt";
  ASSERT_TRUE(WriteTestFile(file, "Notizen"));
  // The order matters: the start with a file comes first, so that an entry left over from it would
  // show up in the second, which expects an empty list.
  const struct {
    std::wstring commandLine;
    std::vector<std::string> listed;
  } starts[] = {{Wide("kryvon.exe " + file), {file}}, {L"kryvon.exe", {}}};
  for (const auto& start : starts) {
    SCOPED_TRACE(AnsiFromWide(start.commandLine));
    SetCommandLine(start.commandLine);
    ThreadRun program = RunProgram();
    HWND main = WaitForWindow(DialogWithId(IDD_MAIN));
    ASSERT_NE(main, nullptr);
    ASSERT_TRUE(Click(Control(main, IDC_EDIT_LIST)));
    HWND editor = WaitForWindow(DialogWithId(IDD_FILE_LIST));
    ASSERT_NE(editor, nullptr);
    std::vector<std::string> listed;
    // The program owns its selection here, so the fixture has none to read; the editor's list box
    // shows what the program holds.
    for (const ListBoxItem& item : ListItemsOf(Control(editor, IDC_FILE_LIST))) listed.push_back(item.text);
    EXPECT_EQ(listed, start.listed);
    ASSERT_TRUE(Click(Control(editor, IDC_EDITOR_CLOSE)));
    // The editor is modal, so the main window takes the click on Beenden only after it has gone.
    ASSERT_TRUE(WaitForWindowGone(editor));
    ASSERT_TRUE(Click(Control(main, IDC_QUIT)));
    INT_PTR exitCode = -5;
    // The first run has to be over before the loop sets the next command line and starts the
    // program again in the same process.
    EXPECT_TRUE(JoinThread(program, kDefaultWaitMs, &exitCode));
    EXPECT_EQ(exitCode, 0);
  }
}

}  // namespace
