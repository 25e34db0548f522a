// The stand-in's desktop driving the program's own dialog 101, as it ships in
// resources/: its controls as a user sees them, clicks, a message box from a
// worker thread while the window's timer keeps ticking, and the entry point
// running the program to its end.
#include <gtest/gtest.h>

#include <atomic>

#include "kryvon_win32.h"
#include "resources/resource.h"
#include "standin/testing/desktop.h"

namespace {

using namespace standin;

// Handed to the desktop as its failure handler. ADD_FAILURE records a non-fatal failure, so the
// test goes on and TearDown still resets the desktop.
void FailTest(const std::string& message) { ADD_FAILURE() << message; }

// Counted on the dialog's thread and read on the test's thread, hence atomic.
std::atomic<int> ticks{0};
// The test dialog, as the owner of the worker's box.
std::atomic<HWND> testWindow{nullptr};

// Runs on a thread of its own, so the box's loop does not hold up the dialog's thread and WM_TIMER
// still arrives there.
DWORD WINAPI AskFromWorker(LPVOID) {
  return MessageBoxA(testWindow.load(), "Wählen Sie zuerst eine Archivdatei aus!", "Achtung",
                     MB_OK | MB_ICONEXCLAMATION);
}

// A small procedure for dialog 101: a 250 ms timer, Start shows a message box
// from a worker thread, Beenden ends the dialog.
INT_PTR CALLBACK TestProc(HWND window, UINT message, WPARAM wParam, LPARAM) {
  // Stored on every message, so the handle is set long before a click on Start can create the
  // worker that reads it.
  testWindow.store(window);
  switch (message) {
    // TRUE leaves the focus to the dialog manager, which gives it to the first tab stop; the test
    // checks that this is Beenden.
    case WM_INITDIALOG: SetTimer(window, 0, 250, nullptr); return TRUE;
    case WM_TIMER: ++ticks; return TRUE;
    case WM_COMMAND:
      // Closing the handle does not end the thread; it only gives up a handle that nobody waits
      // on.
      if (LOWORD(wParam) == IDC_ENC_START) CloseHandle(CreateThread(nullptr, 0, AskFromWorker, nullptr, 0, nullptr));
      if (LOWORD(wParam) == IDC_QUIT) EndDialog(window, 7);
      return TRUE;
    case WM_DESTROY: KillTimer(window, 0); return FALSE;
  }
  return FALSE;
}

class DesktopSmoke : public testing::Test {
 protected:
  void SetUp() override {
    SetDesktopFailureHandler(FailTest);
    ResetDesktop();
    SetTimeScale(0.02);
  }
  void TearDown() override {
    // Asked before the reset, so that the check sees what the test itself left behind.
    EXPECT_EQ(DesktopLeftovers(), "");
    ResetDesktop();
    SetTimeScale(1.0);
  }
};

TEST_F(DesktopSmoke, MainDialogControlsClicksAndAMessageBoxFromAWorker) {
  ticks = 0;
  // DialogBoxParamA returns only after EndDialog, so the dialog gets its own thread and the test's
  // thread stays free to drive it.
  ThreadRun run = RunOnThread(
      [] { return DialogBoxParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDD_MAIN), nullptr, TestProc, 0); });
  HWND dialog = WaitForWindow(DialogWithId(IDD_MAIN));
  ASSERT_NE(dialog, nullptr);

  struct Expected {
    int id;
    const char* text;
    bool enabled;
  };
  // TestProc never sets a text or enables a control, so these values come from the dialog resource
  // alone.
  const Expected controls[] = {
      {IDC_QUIT, "Beenden", true},           {IDC_ABOUT, "Über...", true},
      {IDC_ENC_START, "Start", true},        {IDC_ENC_STOP, "Stop", false},
      {IDC_ENC_PAUSE, "Pause", false},       {IDC_EDIT_LIST, "Dateiliste bearbeiten >>", true},
      {IDC_ENC_STATUS, "Nicht aktiv", true}, {IDC_DEC_START, "Start", true},
      {IDC_DEC_STOP, "Stop", false},         {IDC_DEC_PAUSE, "Pause", false},
      {IDC_OPEN_ARCHIVE, "Öffnen...", true}, {IDC_DEC_STATUS, "Nicht aktiv", true},
      {IDC_ARCHIVE_PATH, "", true},
  };
  for (const Expected& c : controls) {
    HWND control = Control(dialog, c.id);
    EXPECT_EQ(TextOf(control), c.text) << "control " << c.id;
    EXPECT_EQ(IsEnabledNow(control), c.enabled) << "control " << c.id;
  }
  EXPECT_EQ(FocusOf(dialog), Control(dialog, IDC_QUIT)) << "the first tab stop has the focus";

  EXPECT_FALSE(Click(Control(dialog, IDC_ENC_STOP))) << "a disabled button ignores the click";
  ASSERT_TRUE(Click(Control(dialog, IDC_ENC_START)));

  HWND box = WaitForWindow(WindowOfKind(WindowKind::MessageBox));
  ASSERT_NE(box, nullptr);
  MessageBoxContents contents;
  ASSERT_TRUE(ReadMessageBox(box, &contents));
  EXPECT_EQ(contents.text, "Wählen Sie zuerst eine Archivdatei aus!");
  EXPECT_EQ(contents.caption, "Achtung");
  EXPECT_EQ(contents.icon, static_cast<UINT>(MB_ICONEXCLAMATION));
  EXPECT_EQ(contents.owner, dialog);
  EXPECT_FALSE(IsEnabledNow(dialog)) << "the owner takes no input while its box is open";
  EXPECT_FALSE(Click(Control(dialog, IDC_QUIT)));

  // Taken with the box already open: if 3 ticks were counted by now, the wait needs 8, and ticks
  // from before the box cannot satisfy it.
  const int before = ticks;
  EXPECT_TRUE(WaitUntil([&] { return ticks >= before + 5; }, "the dialog's timer ticking under the box"));
  EXPECT_TRUE(AnswerMessageBox(box, IDOK));
  // The box closes on the worker's thread, so the owner may be enabled a moment later; a click on
  // Beenden before that would be ignored.
  EXPECT_TRUE(WaitUntil([&] { return IsEnabledNow(dialog); }, "the owner enabled again"));

  ASSERT_TRUE(Click(Control(dialog, IDC_QUIT)));
  INT_PTR result = 0;
  EXPECT_TRUE(JoinThread(run, kDefaultWaitMs, &result));
  EXPECT_EQ(result, 7);
}

TEST_F(DesktopSmoke, ProgramStartsIntoItsMainWindowAndEnterOnBeendenEndsIt) {
  ThreadRun program = RunProgram();
  HWND main = WaitForWindow(DialogWithId(IDD_MAIN));
  ASSERT_NE(main, nullptr);
  EXPECT_EQ(TextOf(main), "Kryvon");
  ASSERT_TRUE(PressEnter(main));
  // Starts at a value other than the expected 0, so a join that delivers no exit code cannot pass
  // for a clean end.
  INT_PTR exitCode = -5;
  EXPECT_TRUE(JoinThread(program, kDefaultWaitMs, &exitCode));
  EXPECT_EQ(exitCode, 0);
}

}  // namespace
