// Message boxes: shown from another thread with a dialog of the main thread
// as owner, whose timer keeps ticking; shown on the main thread itself; the
// buttons, Esc and the close box of each type.
#include <atomic>
#include <string>

#include "dialog_recorder.h"

namespace {

const int kMainDialog = 601;
const int kAbout = 1002;

// The size leaves room for the controls: the rightmost ends at 199 + 50 = 249 of 256 units, the
// lowest at 180 + 14 = 194 of 201.
standin::DialogTemplate MainDialog() {
  standin::DialogTemplate dialog = MakeDialog(kMainDialog, "Kryvon",
                                              {MakeControl(1001, "Button", "Beenden", WS_TABSTOP, 199, 180, 50, 14),
                                               MakeControl(kAbout, "Button", "Über...", WS_TABSTOP, 7, 180, 50, 14),
                                               MakeControl(1010, "Static", "Nicht aktiv", SS_LEFT, 60, 36, 181, 16)},
                                              DS_CENTER);
  dialog.cx = 256;
  dialog.cy = 201;
  return dialog;
}

// The main window: ticks, and shows a message box itself on "Über...".
struct MainRecord : DialogRecord {
  // Written by the dialog's thread and polled by the test's, hence atomic. No button has the id
  // -1, so that value means MessageBoxA has not returned.
  std::atomic<int> aboutResult{-1};
};

INT_PTR CALLBACK MainProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_COMMAND && LOWORD(wParam) == kAbout) {
    // Relies on DWLP_USER holding the MainRecord that OpenMain passed as the init parameter. This
    // procedure does not store it, so WM_INITDIALOG has to go on to RecordingProc.
    auto* record = reinterpret_cast<MainRecord*>(GetWindowLongPtrA(dialog, DWLP_USER));
    record->aboutResult = MessageBoxA(dialog, "Über Kryvon:\n\nProgramm", "Über Kryvon", MB_OK | MB_ICONINFORMATION);
    return TRUE;
  }
  return RecordingProc(dialog, message, wParam, lParam);
}

class MessageBoxTest : public DesktopTest {
 protected:
  void SetUp() override {
    DesktopTest::SetUp();
    standin::SetTimeScale(0.02);  // the 250 ms tick every 5 ms
  }
  // DialogBoxFromTemplate returns only when the dialog ends, so it gets a thread of its own.
  // timerMs is set before that thread starts. The thread keeps a pointer to main_, so a test has
  // to end with CloseMain before the fixture goes. The result is null if the window does not
  // appear in time.
  HWND OpenMain() {
    main_.timerMs = 250;
    mainRun_ = standin::RunOnThread(
        [this]() {
          return standin::DialogBoxFromTemplate(MainDialog(), nullptr, MainProc, reinterpret_cast<LPARAM>(&main_));
        },
        "main thread");
    return standin::WaitForWindow(standin::DialogWithId(kMainDialog));
  }
  // Esc has to reach an enabled dialog, so a box owned by it must be answered first. The join
  // ensures that no thread still uses main_ when the fixture is destroyed.
  void CloseMain(HWND mainWindow) {
    ASSERT_TRUE(standin::PressEsc(mainWindow));
    ASSERT_TRUE(standin::JoinThread(mainRun_));
  }
  // Waits until the main window's timer has ticked `ticks` more times.
  bool TicksGoOn(int ticks) {
    // Counting from here leaves out ticks from before the call: with 12 seen so far and 5 asked
    // for, the wait ends at 17.
    int start = main_.Timers();
    return standin::WaitUntil([&] { return main_.Timers() >= start + ticks; },
                              "the main window ticking " + std::to_string(ticks) + " times", 3000);
  }

  MainRecord main_;
  standin::ThreadRun mainRun_;
};

TEST_F(MessageBoxTest, BoxFromAWorkerDisablesTheMainWindowWhoseTimerTicksOn) {
  HWND mainWindow = OpenMain();
  ASSERT_NE(mainWindow, nullptr);
  standin::ThreadRun worker = standin::RunOnThread(
      [mainWindow]() -> INT_PTR {
        return MessageBoxA(mainWindow, "Kann Archivdatei nicht zum Lesen öffnen!", "Fehler", MB_OK | MB_ICONWARNING);
      },
      "worker");
  HWND box = standin::WaitForWindow(standin::WindowOfKind(standin::WindowKind::MessageBox));
  ASSERT_NE(box, nullptr);

  standin::MessageBoxContents contents;
  ASSERT_TRUE(standin::ReadMessageBox(box, &contents));
  EXPECT_EQ(contents.text, "Kann Archivdatei nicht zum Lesen öffnen!");
  EXPECT_EQ(contents.caption, "Fehler");
  EXPECT_EQ(contents.icon, static_cast<UINT>(MB_ICONWARNING));
  EXPECT_EQ(contents.buttons, (std::vector<int>{IDOK}));
  EXPECT_EQ(contents.owner, mainWindow);
  EXPECT_EQ(standin::TextOf(standin::Control(box, 0xFFFF)), contents.text);
  EXPECT_NE(GetDlgItem(box, 0x440), nullptr) << "an icon static for MB_ICONWARNING";
  standin::WindowInfo info;
  standin::ReadWindow(box, &info);
  EXPECT_EQ(info.className, "#32770");
  EXPECT_EQ(info.text, "Fehler");
  EXPECT_EQ(info.threadId, standin::ThreadIdOf(worker)) << "the box runs on the thread that asked";

  EXPECT_FALSE(IsWindowEnabled(mainWindow)) << "the owner is disabled while the box is open";
  // The button belongs to the disabled owner, so the click is refused and MainProc opens no second
  // box.
  EXPECT_FALSE(standin::Click(GetDlgItem(mainWindow, kAbout)));
  EXPECT_TRUE(TicksGoOn(5));
  EXPECT_TRUE(IsWindow(box)) << "the ticks came while the box was open";

  ASSERT_TRUE(standin::AnswerMessageBox(box, IDOK));
  INT_PTR result = 0;
  ASSERT_TRUE(standin::JoinThread(worker, standin::kDefaultWaitMs, &result));
  EXPECT_EQ(result, IDOK);
  // Checked only after the join: MessageBoxA has returned by then, so the owner's state can no
  // longer change.
  EXPECT_TRUE(IsWindowEnabled(mainWindow)) << "enabled again afterwards";
  CloseMain(mainWindow);
}

TEST_F(MessageBoxTest, BoxOnTheMainThreadKeepsDispatchingTheOwnersTimer) {
  HWND mainWindow = OpenMain();
  ASSERT_NE(mainWindow, nullptr);
  // Click has to come back while MainProc is still inside MessageBoxA, as this same test thread
  // goes on to answer the box.
  ASSERT_TRUE(standin::Click(GetDlgItem(mainWindow, kAbout)));
  HWND box = standin::WaitForWindow(standin::WindowWithCaption("Über Kryvon"));
  ASSERT_NE(box, nullptr);
  standin::WindowInfo info;
  standin::ReadWindow(box, &info);
  EXPECT_EQ(info.threadId, standin::ThreadIdOf(mainRun_));
  EXPECT_FALSE(IsWindowEnabled(mainWindow));
  EXPECT_TRUE(TicksGoOn(5)) << "the box's modal loop dispatches the main window's WM_TIMER";
  EXPECT_EQ(main_.aboutResult, -1) << "MessageBoxA has not returned yet";

  // OK has the focus, so Enter answers the box.
  EXPECT_EQ(standin::FocusOf(box), GetDlgItem(box, IDOK));
  ASSERT_TRUE(standin::PressEnter(box));
  ASSERT_TRUE(standin::WaitForWindowGone(box));
  // The window goes before MessageBoxA returns and MainProc stores the result, so the result needs
  // a wait of its own.
  ASSERT_TRUE(standin::WaitUntil([this] { return main_.aboutResult == IDOK; }, "MessageBoxA returning IDOK"));
  EXPECT_TRUE(IsWindowEnabled(mainWindow));
  CloseMain(mainWindow);
}

struct TypeCase {
  UINT type;
  std::vector<int> buttons;
  int escape;  // what Esc and the close box give; 0: nothing, the box stays
};

class MessageBoxTypeTest : public DesktopTest, public ::testing::WithParamInterface<TypeCase> {};

TEST_P(MessageBoxTypeTest, ButtonsEscAndCloseBoxFollowTheType) {
  const TypeCase& type = GetParam();
  // A box can be answered just once, so each way of closing gets a new one: two boxes for each
  // type.
  for (bool useCloseBox : {false, true}) {
    standin::ThreadRun run = standin::RunOnThread(
        [&type]() -> INT_PTR { return MessageBoxA(nullptr, "Sicher?", "Frage", type.type | MB_ICONQUESTION); });
    HWND box = standin::WaitForWindow(standin::WindowOfKind(standin::WindowKind::MessageBox));
    ASSERT_NE(box, nullptr);
    standin::MessageBoxContents contents;
    ASSERT_TRUE(standin::ReadMessageBox(box, &contents));
    EXPECT_EQ(contents.buttons, type.buttons);
    EXPECT_EQ(contents.owner, nullptr);
    // True even for a type that ignores the input, so it does not tell whether the box was
    // answered; the branches below check that.
    ASSERT_TRUE(useCloseBox ? standin::CloseBox(box) : standin::PressEsc(box));
    INT_PTR result = 0;
    if (type.escape) {
      ASSERT_TRUE(standin::JoinThread(run, standin::kDefaultWaitMs, &result));
      EXPECT_EQ(result, type.escape) << (useCloseBox ? "close box" : "Esc");
    } else {
      EXPECT_TRUE(IsWindow(box)) << "neither Esc nor the close box answers this type";
      // The worker is still blocked here. Answering with the last button, IDNO for MB_YESNO, lets
      // it end before the next box opens.
      ASSERT_TRUE(standin::AnswerMessageBox(box, type.buttons.back()));
      ASSERT_TRUE(standin::JoinThread(run, standin::kDefaultWaitMs, &result));
      EXPECT_EQ(result, type.buttons.back());
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Types, MessageBoxTypeTest,
                         ::testing::Values(TypeCase{MB_OK, {IDOK}, IDOK},
                                           TypeCase{MB_OKCANCEL, {IDOK, IDCANCEL}, IDCANCEL},
                                           TypeCase{MB_YESNO, {IDYES, IDNO}, 0},
                                           TypeCase{MB_YESNOCANCEL, {IDYES, IDNO, IDCANCEL}, IDCANCEL},
                                           TypeCase{MB_RETRYCANCEL, {IDRETRY, IDCANCEL}, IDCANCEL},
                                           TypeCase{MB_ABORTRETRYIGNORE, {IDABORT, IDRETRY, IDIGNORE}, 0}));

// Reports only WM_INITDIALOG as handled, which leaves the initial focus and everything else to the
// dialog's defaults.
INT_PTR CALLBACK PlainProc(HWND, UINT message, WPARAM, LPARAM) { return message == WM_INITDIALOG; }

TEST_F(DesktopTest, EnterPressesTheDefaultButtonThatTheTypeNames) {
  standin::ThreadRun run = standin::RunOnThread(
      []() -> INT_PTR { return MessageBoxA(nullptr, "Wirklich?", "Achtung", MB_YESNO | MB_DEFBUTTON2); });
  HWND box = standin::WaitForWindow(standin::WindowWithCaption("Achtung"));
  ASSERT_NE(box, nullptr);
  ASSERT_TRUE(standin::PressEnter(box));
  INT_PTR result = 0;
  ASSERT_TRUE(standin::JoinThread(run, standin::kDefaultWaitMs, &result));
  // MB_DEFBUTTON2 moves the default from IDYES to the second button, so Enter gives IDNO.
  EXPECT_EQ(result, IDNO);
}

TEST_F(DesktopTest, OwnerlessBoxDisablesNothingAndAControlOwnerMeansItsDialog) {
  standin::DialogTemplate other =
      MakeDialog(602, "Andere", {MakeControl(5, "Button", "Knopf", WS_TABSTOP, 7, 7, 50, 14)});
  HWND window = standin::CreateDialogFromTemplate(other, nullptr, PlainProc, 0);
  ASSERT_NE(window, nullptr);

  standin::ThreadRun ownerless =
      standin::RunOnThread([]() -> INT_PTR { return MessageBoxA(nullptr, "a", "Ohne", MB_OK); });
  HWND box = standin::WaitForWindow(standin::WindowWithCaption("Ohne"));
  ASSERT_NE(box, nullptr);
  EXPECT_TRUE(IsWindowEnabled(window));
  ASSERT_TRUE(standin::AnswerMessageBox(box, IDOK));
  ASSERT_TRUE(standin::JoinThread(ownerless));

  // A control as owner: the box belongs to its dialog, which was disabled
  // already and stays so.
  EnableWindow(window, FALSE);
  HWND button = GetDlgItem(window, 5);
  standin::ThreadRun owned =
      standin::RunOnThread([button]() -> INT_PTR { return MessageBoxA(button, "b", "Mit", MB_OK); });
  box = standin::WaitForWindow(standin::WindowWithCaption("Mit"));
  ASSERT_NE(box, nullptr);
  standin::MessageBoxContents contents;
  ASSERT_TRUE(standin::ReadMessageBox(box, &contents));
  EXPECT_EQ(contents.owner, window);
  ASSERT_TRUE(standin::AnswerMessageBox(box, IDOK));
  ASSERT_TRUE(standin::JoinThread(owned));
  // A box that enabled its owner without regard to the earlier state would leave the window
  // enabled here.
  EXPECT_FALSE(IsWindowEnabled(window));
  DestroyWindow(window);
}

}  // namespace
