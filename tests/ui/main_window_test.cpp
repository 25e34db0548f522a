// The main window as the user meets it, with job records of the test whose
// workers follow a script: icons and tick, the panes' buttons across Start,
// a worker's end, Stop (and a stopped worker that still runs), Pause; the
// close guard; "Öffnen..."; the About box; the commands that do nothing; the
// tick going on under every modal window.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "tests/ui/main_window_desk.h"

namespace {

using namespace main_window_desk;

// What either pane shows with both jobs idle. For the decryption pane it fits only while the
// encryption job is idle too, because the editor button 1007 counts in both rows but follows the
// encryption job.
const PaneButtons kIdle = {true, false, false, true, "Pause"};

// The buttons of `slot`'s pane while its job runs: 1007 only follows the
// encryption job.
PaneButtons Running(int slot, const char* pauseText = "Pause") {
  // Running(kEncryption) gives {false, true, true, false, "Pause"}. Running(kDecryption) differs
  // in the fourth value, which is true and so takes for granted that no encryption runs beside it.
  return {false, true, true, slot == kDecryption, pauseText};
}
// Between the press on Stop and the worker's end: Start is not back yet, and Stop and Pause are
// gone already. The editor button stays off as well if the stopped job is the encryption.
PaneButtons Stopping(int slot, const char* pauseText = "Pause") {
  return {false, false, false, slot == kDecryption, pauseText};
}
// kIdle with a chosen caption. A job stopped during a pause leaves "Forts." on its button, and
// that caption stays until the next Start.
PaneButtons Idle(const char* pauseText = "Pause") { return {true, false, false, true, pauseText}; }

int Other(int slot) { return slot == kEncryption ? kDecryption : kEncryption; }

using MainWindow = MainWindowDesk;

// The texts go into the records before the window exists, so finding them in the panes shows that
// the window reads the records without any job having been started.
TEST_F(MainWindow, ShowsItsIconsAndFromTheFirstTickTheRecordsAndTheExitCodeIsZero) {
  SetStatusText(Job(kEncryption), "Vom letzten Lauf");
  SetStatusText(Job(kDecryption), "Auch vom letzten Lauf");
  OpenMainWindow();
  EXPECT_EQ(IconResourceId(IconOf(main, ICON_SMALL)), IDI_MAIN);
  EXPECT_EQ(IconResourceId(IconOf(main, ICON_BIG)), IDI_MAIN);
  // Enter on the fresh window presses "Beenden" because of this focus; the test of the ways of
  // closing relies on it.
  EXPECT_EQ(FocusOf(main), Item(IDC_QUIT));
  EXPECT_TRUE(WaitUntil([&] { return StatusOf(kDecryption) == "Auch vom letzten Lauf"; }, "the first tick"));
  // Read without a wait of its own, so it holds only if a tick fills the encryption pane no later
  // than the decryption pane.
  EXPECT_EQ(StatusOf(kEncryption), "Vom letzten Lauf");
  EXPECT_EQ(ButtonsOf(kEncryption), kIdle);
  EXPECT_EQ(ButtonsOf(kDecryption), kIdle);
  EXPECT_EQ(CloseMainWindow(), 0);
}

TEST_F(MainWindow, EveryTickShowsBothRecordsWholeInStatusLinesAndBars) {
  OpenMainWindow();
  struct Values {
    int32_t fileMax, filePos, totalMax, totalPos;
  };
  // The file ranges do not fit into 16 bits: cut to 16 bits, 102400 would become 36864. INT_MAX
  // with a position of 2000000000 tests the upper end of int32_t, and 1 of 1 a bar that is
  // completely full.
  const Values values[2] = {{INT_MAX, 2000000000, 7, 3}, {102400, 102399, 1, 1}};
  // The longest texts that each record holds.
  const std::string texts[2] = {std::string(kEncryptionStatusSize - 1, 'e'),
                                std::string(kDecryptionStatusSize - 1, 'd')};
  // No worker runs in this test, so the test thread alone writes these fields. The minima are left
  // as they are, and both bars must still start at 0.
  for (int slot = 0; slot < 2; ++slot) {
    JobControl& job = Job(slot);
    job.fileMax = values[slot].fileMax;
    job.filePos = values[slot].filePos;
    job.totalMax = values[slot].totalMax;
    job.totalPos = values[slot].totalPos;
    SetStatusText(job, texts[slot].c_str());
  }
  // Two ticks, not one: the first repaint counted may belong to a tick that was already reading
  // the records while they were being filled. The second begins after the last write.
  ASSERT_TRUE(WaitTicks(2));
  for (int slot = 0; slot < 2; ++slot) {
    const PaneIds& ids = kPaneIds[slot];
    SCOPED_TRACE(SlotName(slot));
    EXPECT_EQ(StatusOf(slot), texts[slot]);
    ProgressState file = ProgressOf(Item(ids.fileBar));
    ProgressState total = ProgressOf(Item(ids.totalBar));
    EXPECT_EQ(file.low, 0);
    EXPECT_EQ(file.high, values[slot].fileMax);
    EXPECT_EQ(file.position, values[slot].filePos);
    EXPECT_EQ(total.low, 0);
    EXPECT_EQ(total.high, values[slot].totalMax);
    EXPECT_EQ(total.position, values[slot].totalPos);
  }
  // Both bars of both panes repaint on every tick, also when nothing changed.
  std::vector<int> before;
  for (const PaneIds& ids : kPaneIds) {
    before.push_back(RepaintCount(Item(ids.fileBar)));
    before.push_back(RepaintCount(Item(ids.totalBar)));
  }
  ASSERT_TRUE(WaitTicks(3));
  // Walks through the four counts in the order in which they were taken: file bar then total bar,
  // encryption before decryption. Ticks go on during the reads, hence "at least 3 more" and not
  // exactly 3.
  int index = 0;
  for (const PaneIds& ids : kPaneIds) {
    EXPECT_GE(RepaintCount(Item(ids.fileBar)), before[index++] + 3);
    EXPECT_GE(RepaintCount(Item(ids.totalBar)), before[index++] + 3);
  }
}

// The window gets no message of its own from the test when the worker ends, so the test sets
// finish, waits for the buttons to turn idle and then checks that the thread has really ended.
TEST_F(MainWindow, StartThenTheWorkersOwnEndSwitchesThePaneBackAtTheNextTick) {
  OpenMainWindow();
  for (int slot = 0; slot < 2; ++slot) {
    SCOPED_TRACE(SlotName(slot));
    ResetScript(slot);
    Start(slot);
    EXPECT_EQ(ButtonsOf(slot), Running(slot)) << "at once, before any tick";
    EXPECT_TRUE(WaitUntil([&] { return StatusOf(slot) == kWorking; }, "the worker's status"));
    ASSERT_TRUE(WaitTicks(2));
    EXPECT_EQ(ButtonsOf(slot), Running(slot)) << "the tick leaves a running pane alone";
    // Not kIdle, because of the shared editor button. With slot == kEncryption the decryption pane
    // is looked at and 1007 must be off; with slot == kDecryption the encryption pane is looked at
    // and 1007 must be on.
    EXPECT_EQ(ButtonsOf(Other(slot)), (PaneButtons{true, false, false, slot == kDecryption, "Pause"}))
        << "the other pane stays idle";
    EXPECT_EQ(TextOf(Item(IDC_ARCHIVE_PATH)), "");
    EXPECT_TRUE(IsEnabledNow(Item(IDC_OPEN_ARCHIVE))) << "never disabled";
    EXPECT_TRUE(IsEnabledNow(Item(IDC_ARCHIVE_PATH))) << "never disabled";

    // The worker leaves its loop with job.idle still false, so it takes the branch that writes
    // "Fertig" and not the stop path's texts.
    deskScripts[slot].finish = true;
    EXPECT_TRUE(WaitForButtons(slot, kIdle, "the pane idle again"));
    EXPECT_FALSE(WorkerRunning(Job(slot)));
    EXPECT_EQ(StatusOf(slot), kDone);
    // The one press on Start made exactly one worker; each scripted worker counts itself here as
    // it begins.
    EXPECT_EQ(deskScripts[slot].started, 1);
  }
  EXPECT_EQ(CloseMainWindow(), 0);
}

// Uses the decryption job because a running encryption would disable 1007, and the click could not
// be delivered. The worker is left running for TearDown to stop.
TEST_F(MainWindow, WhileADecryptionRunsTheFileListEditorStillOpens) {
  OpenMainWindow();
  Start(kDecryption);
  ASSERT_TRUE(WaitTicks(2));
  ASSERT_TRUE(Click(Item(IDC_EDIT_LIST)));
  HWND editor = WaitForWindow(DialogWithId(IDD_FILE_LIST));
  ASSERT_NE(editor, nullptr);
  WindowInfo info;
  ASSERT_TRUE(ReadWindow(editor, &info));
  EXPECT_EQ(info.owner, main);
  EXPECT_FALSE(IsEnabledNow(main)) << "modal to the main window";
  ASSERT_TRUE(Click(Control(editor, IDC_EDITOR_CLOSE)));
  EXPECT_TRUE(WaitForWindowGone(editor));
  // Checked without a wait: the owner of a modal dialog is enabled again before the dialog goes,
  // so a disabled main window at this point would be a real failure.
  EXPECT_TRUE(IsEnabledNow(main));
}

// Separates two moments that usually lie close together: the record turns idle at the press on
// Stop, but the worker thread goes on through its stop path. The pane has to follow the thread,
// since a new Start in between would put two workers on one record.
TEST_F(MainWindow, AfterStopThePaneWaitsForTheStoppedWorkerAndShowsItsTexts) {
  OpenMainWindow();
  for (int slot = 0; slot < 2; ++slot) {
    SCOPED_TRACE(SlotName(slot));
    ResetScript(slot);
    // Set before Start, so that the worker is sure to find it after the stop. It then writes its
    // "Lösche Ausgabedatei..." text and waits there until the test lets it go.
    deskScripts[slot].holdStopPath = true;
    Start(slot);
    ASSERT_TRUE(WaitUntil([&] { return StatusOf(slot) == kWorking; }, "the worker's status"));
    ASSERT_TRUE(Click(Item(kPaneIds[slot].stop)));
    EXPECT_TRUE(IsIdle(Job(slot))) << "idle from the moment of the request";
    EXPECT_TRUE(WaitUntil([&] { return StatusOf(slot) == kDeleting; }, "the stop path's text in the pane"));
    // Gives a pane that went by the idle flag alone three chances to enable Start too early.
    ASSERT_TRUE(WaitTicks(3));
    EXPECT_EQ(ButtonsOf(slot), Stopping(slot)) << "nothing to press while the stopped worker finishes";
    // The click must be refused because the button is disabled, and the count after it confirms
    // that no second worker came from it.
    EXPECT_FALSE(Click(Item(kPaneIds[slot].start)));
    EXPECT_EQ(deskScripts[slot].started, 1);

    deskScripts[slot].holdStopPath = false;
    EXPECT_TRUE(WaitForButtons(slot, kIdle, "the pane idle once the worker has ended"));
    EXPECT_FALSE(WorkerRunning(Job(slot))) << "not before the worker has ended";
    // The worker writes this text before it ends, so a pane that already shows itself idle must
    // also show the last text and not the one before it.
    EXPECT_EQ(StatusOf(slot), kCancelled);
  }
}

// Follows the caption and the record's pause flag through one life: pause, go on, pause again,
// stop while paused, start anew. Caption and flag must agree at each press, or the button would do
// the opposite of what it says.
TEST_F(MainWindow, PauseTextAcrossPauseStopAndANewStart) {
  OpenMainWindow();
  for (int slot = 0; slot < 2; ++slot) {
    SCOPED_TRACE(SlotName(slot));
    ResetScript(slot);
    const int pause = kPaneIds[slot].pause;
    Start(slot);
    // Pause may be pressed only after this. The worker writes its working text once at its
    // beginning without looking at the pause flag, and that write could otherwise replace
    // "Pausiert".
    ASSERT_TRUE(WaitUntil([&] { return StatusOf(slot) == kWorking; }, "the worker's status"));
    ASSERT_TRUE(Click(Item(pause)));
    EXPECT_EQ(TextOf(Item(pause)), "Forts.");
    EXPECT_TRUE(WaitUntil([&] { return StatusOf(slot) == "Pausiert"; }, "Pausiert"));
    ASSERT_TRUE(WaitTicks(1));  // the worker has reached its pause point
    const int32_t halted = Job(slot).totalPos;
    ASSERT_TRUE(WaitTicks(3));
    EXPECT_EQ(Job(slot).totalPos, halted) << "the paused worker moves nothing";
    EXPECT_EQ(ButtonsOf(slot), Running(slot, "Forts.")) << "the tick changes no text";

    ASSERT_TRUE(Click(Item(pause)));
    EXPECT_EQ(TextOf(Item(pause)), "Pause");
    EXPECT_TRUE(WaitUntil([&] { return StatusOf(slot) == "Setze fort..."; }, "Setze fort..."));
    // totalPos suits this comparison because it only counts up during a run; filePos starts again
    // at 0 after 999.
    EXPECT_TRUE(WaitUntil([&] { return Job(slot).totalPos > halted; }, "the worker going on"));

    // Stop has to reach a worker that is waiting in its pause. If it did not wake up, the pane
    // would never turn idle and the next wait would fail.
    ASSERT_TRUE(Click(Item(pause)));
    ASSERT_TRUE(Click(Item(kPaneIds[slot].stop)));
    EXPECT_TRUE(WaitForButtons(slot, Idle("Forts."), "idle, the stopped pause's text kept"));
    EXPECT_EQ(StatusOf(slot), kCancelled) << "the stop texts replace \"Pausiert\"";

    Start(slot);
    EXPECT_EQ(ButtonsOf(slot), Running(slot, "Pause"));
    // The status still showed the cancelled text of the last run, so the working text can only
    // come from the new worker.
    ASSERT_TRUE(WaitUntil([&] { return StatusOf(slot) == kWorking; }, "the new worker's status"));
    ASSERT_TRUE(Click(Item(pause)));
    // Had the flag of the stopped pause survived the new Start, this first press would have
    // cleared it and let the worker go on.
    EXPECT_TRUE(Job(slot).paused) << "the first press pauses the new worker";
    EXPECT_EQ(TextOf(Item(pause)), "Forts.");
    ASSERT_TRUE(Click(Item(kPaneIds[slot].stop)));
    EXPECT_TRUE(WaitForButtons(slot, Idle("Forts."), "idle again"));
  }
}

TEST_F(MainWindow, BothJobsRunAtOnceAndStoppingOneLeavesTheOther) {
  OpenMainWindow();
  Start(kEncryption);
  Start(kDecryption);
  // Waiting for one worker is enough. Should Stop reach the encryption worker before its loop, it
  // still polls for a stop in step 1 and ends with the cancelled text.
  ASSERT_TRUE(WaitUntil([&] { return StatusOf(kDecryption) == kWorking; }, "both working"));
  ASSERT_TRUE(Click(Item(IDC_ENC_STOP)));
  // The editor button comes back although the decryption still runs, since it follows the
  // encryption job alone.
  EXPECT_TRUE(WaitForButtons(kEncryption, {true, false, false, true, "Pause"}, "the encryption pane idle"));
  EXPECT_EQ(StatusOf(kEncryption), kCancelled);
  const int32_t position = Job(kDecryption).totalPos;
  EXPECT_TRUE(WaitUntil([&] { return Job(kDecryption).totalPos > position; }, "the decryption worker going on"));
  PaneButtons decryption = ButtonsOf(kDecryption);
  EXPECT_TRUE(!decryption.start && decryption.stop && decryption.pause) << decryption;
  EXPECT_EQ(StatusOf(kDecryption), kWorking);
}

// Four cases times three ways of closing give twelve refusals, each with the same warning. The
// stopped cases matter because the record already says idle while the worker thread still writes
// to it.
TEST_F(MainWindow, CloseGuardRefusesWhileEitherJobRunsOrAStoppedWorkerStillFinishes) {
  OpenMainWindow();
  struct Case {
    int slot;
    bool stopped;  // Stop pressed, the worker still in its stop path
  };
  const Case cases[] = {{kEncryption, false}, {kDecryption, false}, {kEncryption, true}, {kDecryption, true}};
  enum Way { kBeenden, kCloseBox, kAltF4 };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(SlotName(c.slot)) + (c.stopped ? ", stopped and still finishing" : ", running"));
    ResetScript(c.slot);
    // Has no effect while the job just runs, as the worker looks at it only after a stop. In the
    // stopped cases it keeps the worker alive through all three attempts to close.
    deskScripts[c.slot].holdStopPath = true;
    Start(c.slot);
    ASSERT_TRUE(WaitUntil([&] { return StatusOf(c.slot) == kWorking; }, "the worker's status"));
    if (c.stopped) {
      ASSERT_TRUE(Click(Item(kPaneIds[c.slot].stop)));
      ASSERT_TRUE(WaitUntil([&] { return StatusOf(c.slot) == kDeleting; }, "the stop path"));
    }
    for (Way way : {kBeenden, kCloseBox, kAltF4}) {
      SCOPED_TRACE("way " + std::to_string(way));
      const bool delivered = way == kBeenden    ? Click(Item(IDC_QUIT))
                             : way == kCloseBox ? CloseBox(main)
                                                : PressAltF4(main);
      ASSERT_TRUE(delivered);
      HWND box = WaitForWindow(WindowOfKind(WindowKind::MessageBox));
      ASSERT_NE(box, nullptr);
      MessageBoxContents contents;
      ASSERT_TRUE(ReadMessageBox(box, &contents));
      EXPECT_EQ(contents.text,
                "Das Programm ist noch aktiv!\n\nBrechen Sie den Vorgang ab, oder warten Sie bis er beendet ist.");
      EXPECT_EQ(contents.caption, "Aktiver Vorgang");
      EXPECT_EQ(contents.icon, static_cast<UINT>(MB_ICONWARNING));
      EXPECT_EQ(contents.buttons, std::vector<int>{IDOK});
      EXPECT_EQ(contents.owner, main);
      ASSERT_TRUE(AnswerMessageBox(box, IDOK));
      EXPECT_TRUE(IsWindow(main)) << "the window stays";
      // The window handle alone would not show a dialog loop that is about to end; the program
      // thread must still be running too.
      EXPECT_FALSE(ThreadFinished(program));
    }
    if (!c.stopped) {
      // The cases without a stop still have a working job here. It enters the held stop path now
      // and is let go two lines below, together with the others.
      ASSERT_TRUE(Click(Item(kPaneIds[c.slot].stop)));
    }
    deskScripts[c.slot].holdStopPath = false;
    // The next case needs this: its Start button must be enabled, and a leftover worker would set
    // off the guard in place of the case's own job.
    ASSERT_TRUE(WaitForButtons(c.slot, kIdle, "the pane idle"));
  }
  EXPECT_EQ(CloseMainWindow(), 0);
}

// Each way gets a window of its own on the same two records. The thread is joined before the next
// round because OpenMainWindow stores the new run in the same member.
TEST_F(MainWindow, EveryWayOfClosingEndsTheProgramWithZeroWhenBothJobsAreIdle) {
  enum Way { kBeenden, kCloseBox, kAltF4, kEnterAtTheStart };
  for (Way way : {kBeenden, kCloseBox, kAltF4, kEnterAtTheStart}) {
    SCOPED_TRACE("way " + std::to_string(way));
    OpenMainWindow();
    const bool delivered = way == kBeenden    ? Click(Item(IDC_QUIT))
                           : way == kCloseBox ? CloseBox(main)
                           : way == kAltF4    ? PressAltF4(main)
                                              : PressEnter(main);  // the focus is on "Beenden"
    EXPECT_TRUE(delivered);
    // A value that differs from both 0 and the -1 of a failed window, so a result that was never
    // filled in cannot pass for success.
    INT_PTR result = -5;
    EXPECT_TRUE(JoinThread(program, kDefaultWaitMs, &result));
    EXPECT_EQ(result, 0);
    // The window is gone; without this, TearDown would look at a dead handle.
    main = nullptr;
  }
}

// Calls RunMainWindow on the test's own thread. That works only because the dialog fails: an
// opened window would keep the call from returning. `main` stays null, so TearDown has no window
// to close.
TEST_F(MainWindow, AWindowThatCannotBeCreatedEndsTheProgramWithMinusOne) {
  // Windows cannot create dialog 101 (no memory or window handles left).
  FailNextDialogBoxes(1);
  INT_PTR result = RunMainWindow(Job(kEncryption), Job(kDecryption), selection_);
  EXPECT_EQ(result, -1);
  EXPECT_EQ(FindWindowMatching(DialogWithId(IDD_MAIN)), nullptr);
  EXPECT_EQ(deskScripts[kEncryption].started + deskScripts[kDecryption].started, 0);
}

TEST_F(MainWindow, EscEnterAndTheIdsWithoutACommandDoNothing) {
  OpenMainWindow();
  Type(Item(IDC_ARCHIVE_PATH), "C:\\getippt.kvn");
  // One string for the whole window: per control its id, + or - for enabled or disabled, and its
  // text, as in "1018+C:\getippt.kvn|" for the path field. A single comparison then catches a
  // change in any of these controls.
  auto snapshot = [&] {
    std::string state;
    for (int id : {IDC_QUIT, IDC_ABOUT, IDC_ENC_START, IDC_ENC_STOP, IDC_ENC_PAUSE, IDC_EDIT_LIST, IDC_ENC_STATUS,
                   IDC_DEC_START, IDC_DEC_STOP, IDC_DEC_PAUSE, IDC_OPEN_ARCHIVE, IDC_DEC_STATUS, IDC_ARCHIVE_PATH}) {
      state += std::to_string(id) + (IsEnabledNow(Item(id)) ? "+" : "-") + TextOf(Item(id)) + "|";
    }
    return state;
  };
  // The status lines take the records' texts at a tick. A snapshot taken before the first one
  // could differ from the later one without any command having run.
  ASSERT_TRUE(WaitTicks(1));
  const std::string before = snapshot();
  // Esc reaches a dialog as IDCANCEL, which must not close this window, unlike the close box and
  // Alt+F4.
  PressEsc(main);
  // Enter with the focus on the field: no button has it, and no button is a
  // default push button, so Enter gives IDOK.
  for (int tab = 0; tab < 20 && FocusOf(main) != Item(IDC_ARCHIVE_PATH); ++tab) PressTab(main);
  ASSERT_EQ(FocusOf(main), Item(IDC_ARCHIVE_PATH));
  PressEnter(main);
  // Posts the commands directly, as several of these ids belong to controls that a user cannot
  // press.
  for (int id : {IDOK, IDCANCEL, 1003, IDC_ENC_FILE_BAR, IDC_ENC_TOTAL_BAR, IDC_ENC_STATUS}) {
    ASSERT_TRUE(PostMessageA(main, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0));
  }
  // A tick comes only once the queue is empty: everything above was handled.
  ASSERT_TRUE(WaitTicks(2));
  EXPECT_TRUE(IsWindow(main));
  EXPECT_EQ(snapshot(), before);
  EXPECT_EQ(FindWindowMatching(WindowOfKind(WindowKind::MessageBox)), nullptr);
  EXPECT_EQ(FindWindowMatching(WindowOfKind(WindowKind::OpenDialog)), nullptr);
  EXPECT_EQ(FindWindowMatching(DialogWithId(IDD_FILE_LIST)), nullptr);
  EXPECT_EQ(deskScripts[kEncryption].started + deskScripts[kDecryption].started, 0);
}

// Runs the dialog twice: first to choose a file, then to have a missing one refused and cancel.
// Text is typed into the field first, so that the empty initial file name below is the program's
// doing and not just an empty field.
TEST_F(MainWindow, OpenArchivePutsTheChosenPathIntoTheFieldAndCancelEmptiesIt) {
  ASSERT_TRUE(WriteTestFile(folder_.path + "archiv.kvn", "KVN"));
  OpenMainWindow();
  Type(Item(IDC_ARCHIVE_PATH), "C:\\vorher.kvn");
  ASSERT_TRUE(Click(Item(IDC_OPEN_ARCHIVE)));
  HWND dialog = WaitForWindow(WindowOfKind(WindowKind::OpenDialog));
  ASSERT_NE(dialog, nullptr);
  FileDialogParameters parameters;
  ASSERT_TRUE(ReadFileDialog(dialog, &parameters));
  EXPECT_EQ(parameters.structSize, OPENFILENAME_SIZE_VERSION_400) << "76 bytes on 32-bit Windows";
  EXPECT_EQ(parameters.owner, main);
  using Filters = std::vector<std::pair<std::string, std::string>>;
  EXPECT_EQ(parameters.filters, (Filters{{"Kryvon Archive (*.kvn)", "*.kvn"}, {"Alle Dateien", "*.*"}}));
  EXPECT_EQ(parameters.filterIndex, 1u);
  EXPECT_EQ(parameters.maxFile, 261u);
  EXPECT_EQ(parameters.flags, 6148u | OFN_NOCHANGEDIR) << "the working folder stays where it was";
  EXPECT_FALSE(parameters.defaultExtension.has_value());
  EXPECT_FALSE(parameters.title.has_value());
  EXPECT_FALSE(parameters.initialDir.has_value());
  EXPECT_EQ(parameters.initialFile, "") << "the buffer starts empty, whatever the field holds";
  EXPECT_FALSE(parameters.hasCustomFilter);
  EXPECT_FALSE(parameters.hasHook);
  ASSERT_TRUE(AnswerFileDialog(dialog, folder_.path + "archiv.kvn"));
  // The field is filled on the program thread after the dialog has closed, so the test has to wait
  // for it.
  EXPECT_TRUE(WaitUntil([&] { return TextOf(Item(IDC_ARCHIVE_PATH)) == folder_.path + "archiv.kvn"; },
                        "the chosen path in field 1018"));

  ASSERT_TRUE(Click(Item(IDC_OPEN_ARCHIVE)));
  dialog = WaitForWindow(WindowOfKind(WindowKind::OpenDialog));
  std::string refusal;
  // A refused answer leaves the dialog open, which is why it can still be cancelled afterwards.
  EXPECT_FALSE(AnswerFileDialog(dialog, folder_.path + "fehlt.kvn", &refusal)) << "the file must exist";
  EXPECT_TRUE(IsWindow(dialog));
  ASSERT_TRUE(CancelFileDialog(dialog));
  // The field held the path from the first dialog until now, so an empty text is a real change and
  // not the state at the start.
  EXPECT_TRUE(WaitUntil([&] { return TextOf(Item(IDC_ARCHIVE_PATH)).empty(); }, "cancel emptying field 1018"));
}

TEST_F(MainWindow, AboutBoxNamesTheProgramItsVersionAndThatTheCipherIsWeak) {
  OpenMainWindow();
  ASSERT_TRUE(Click(Item(IDC_ABOUT)));
  HWND box = WaitForWindow(WindowOfKind(WindowKind::MessageBox));
  ASSERT_NE(box, nullptr);
  MessageBoxContents contents;
  ASSERT_TRUE(ReadMessageBox(box, &contents));
  EXPECT_EQ(contents.caption, "Über Kryvon");
  EXPECT_EQ(contents.icon, static_cast<UINT>(MB_ICONINFORMATION));
  EXPECT_EQ(contents.buttons, std::vector<int>{IDOK});
  EXPECT_EQ(contents.owner, main);
  // Compared as a whole: any new wording or version number in the box has to be entered here too.
  EXPECT_EQ(contents.text,
            "Über Kryvon:\n\nProgramm zum Ver- und Entschlüsseln von Dateien\n\n"
            "Version 1.0.1.0\n\n"
            "Warnung: Die Verschlüsselung ist ein einfaches XOR mit dem Key und bietet keinen starken Schutz. "
            "Verwenden Sie Kryvon nicht für Daten, die wirklich geheim bleiben müssen.");
  EXPECT_FALSE(IsEnabledNow(main));
  ASSERT_TRUE(AnswerMessageBox(box, IDOK));
  EXPECT_TRUE(IsEnabledNow(main));
}

// Opens one modal window over the main window; closes it again.
struct ModalCase {
  const char* name;
  // Returns the handle of the opened window, or null if it did not appear, which ends the test.
  // The desk comes in as a parameter because these lambdas capture nothing.
  std::function<HWND(MainWindowDesk&)> open;
  // Only sets off the closing; the loop itself waits until the window is gone.
  std::function<void(HWND)> close;
};

// The running decryption serves three ends: its total bar shows whether ticks arrive, it makes
// "Beenden" bring the warning and not close the window, and it leaves the editor button enabled.
TEST_F(MainWindow, TheTickGoesOnUnderEveryModalWindow) {
  OpenMainWindow();
  Start(kDecryption);
  ASSERT_TRUE(WaitUntil([&] { return StatusOf(kDecryption) == kWorking; }, "the decryption worker"));
  auto answerBox = [](HWND box) { AnswerMessageBox(box, IDOK); };
  // The key dialog must stay last. Its encryption job disables the editor button while it runs,
  // and the test waits for that pane to turn idle only after the loop.
  const ModalCase cases[] = {
      {"file list editor",
       [](MainWindowDesk& d) {
         Click(d.Item(IDC_EDIT_LIST));
         return WaitForWindow(DialogWithId(IDD_FILE_LIST));
       },
       [](HWND editor) { Click(Control(editor, IDC_EDITOR_CLOSE)); }},
      {"About box",
       [](MainWindowDesk& d) {
         Click(d.Item(IDC_ABOUT));
         return WaitForWindow(WindowOfKind(WindowKind::MessageBox));
       },
       answerBox},
      {"close warning",
       [](MainWindowDesk& d) {
         Click(d.Item(IDC_QUIT));
         return WaitForWindow(WindowOfKind(WindowKind::MessageBox));
       },
       answerBox},
      {"open dialog",
       [](MainWindowDesk& d) {
         Click(d.Item(IDC_OPEN_ARCHIVE));
         return WaitForWindow(WindowOfKind(WindowKind::OpenDialog));
       },
       [](HWND dialog) { CancelFileDialog(dialog); }},
      {"the encryption worker's key dialog",
       [](MainWindowDesk& d) {
         d.ResetScript(kEncryption);
         // After ResetScript, which clears it, and before Start, because the worker reads it right
         // at its beginning.
         deskScripts[kEncryption].askKey = true;
         d.Start(kEncryption);
         return WaitForWindow(DialogWithId(IDD_KEY_TWICE));
       },
       [](HWND dialog) { PressEsc(dialog); }},
  };
  for (const ModalCase& c : cases) {
    SCOPED_TRACE(c.name);
    HWND window = c.open(*this);
    ASSERT_NE(window, nullptr);
    EXPECT_FALSE(IsEnabledNow(main)) << "the main window takes no input meanwhile";
    // The bar cannot reach its end during the test: with at least 200 microseconds per step, its
    // 100000000 steps would take 20000 seconds. A greater position is therefore to be expected for
    // as long as ticks arrive.
    const ProgressState before = ProgressOf(Item(IDC_DEC_TOTAL_BAR));
    // However slow the machine, the tick must bring the worker's progress.
    EXPECT_TRUE(
        WaitUntil([&] { return ProgressOf(Item(IDC_DEC_TOTAL_BAR)).position > before.position; }, "the bar moving on"));
    EXPECT_TRUE(IsWindow(window));
    c.close(window);
    EXPECT_TRUE(WaitForWindowGone(window));
  }
  EXPECT_TRUE(WaitForButtons(kEncryption, kIdle, "the encryption pane idle after its cancelled prompt"));
  // The worker stores the answer before it finishes its job, so the value is final once the pane
  // is idle.
  EXPECT_EQ(deskScripts[kEncryption].keyAnswer, 0) << "the key dialog was cancelled";
  EXPECT_EQ(StatusOf(kEncryption), kPromptCancelled);
}

}  // namespace
