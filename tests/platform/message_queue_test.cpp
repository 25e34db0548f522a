// Messages between threads: sends to another thread's dialog run there,
// threads sending to each other do not deadlock, controls answer on any
// thread; posting order; timers that never pile up and die with their window.
#include <atomic>
#include <chrono>
#include <future>
#include <string>
#include <thread>

#include "desktop_gtest.h"

namespace {

// Checks how messages travel between threads and how timers share the queue with them. Start runs
// a Talker dialog on a thread of its own; the tests send or post to it, TalkingProc answers there,
// and the outcome reaches the test as the send's result or through Shared, which the fixture
// publishes in a global before any dialog exists. Stop then ends the dialog with Esc and joins its
// thread. The timer test needs no second thread: it creates a dialog on the test thread and takes
// the messages from the queue itself.
const UINT kWhichThread = WM_USER + 5;
const UINT kAskOther = WM_USER + 6;  // wParam: the other dialog
const UINT kAskBack = WM_USER + 7;   // lParam: the dialog to ask back
const UINT kAnswerBack = WM_USER + 8;
const UINT kRecordOrder = WM_USER + 9;

struct Shared {
  std::atomic<LRESULT> chainResult{0};
  std::mutex lock;
  std::vector<WPARAM> order;
};
// TalkingProc is a plain callback and its dialogs are created with parameter 0, so it finds the
// running test's data here.
Shared* shared = nullptr;

// Returning TRUE only says that the message was handled. What SendMessageA gives its caller is the
// value stored in DWLP_MSGRESULT.
INT_PTR CALLBACK TalkingProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG: return TRUE;
    case kWhichThread:
      SetWindowLongPtrA(dialog, DWLP_MSGRESULT, static_cast<LONG_PTR>(GetCurrentThreadId()));
      return TRUE;
    case kAskOther:
      // Asks the other dialog, which asks this one back while this thread waits.
      shared->chainResult = SendMessageA(reinterpret_cast<HWND>(wParam), kAskBack, 0, reinterpret_cast<LPARAM>(dialog));
      return TRUE;
    case kAskBack:
      // The inner send returns 23, so this stores 100 + 23 = 123 in this dialog's own slot; the 23
      // was stored in the other dialog's.
      SetWindowLongPtrA(dialog, DWLP_MSGRESULT, 100 + SendMessageA(reinterpret_cast<HWND>(lParam), kAnswerBack, 0, 0));
      return TRUE;
    case kAnswerBack: SetWindowLongPtrA(dialog, DWLP_MSGRESULT, 23); return TRUE;
    case kRecordOrder: {
      std::lock_guard<std::mutex> guard(shared->lock);
      shared->order.push_back(wParam);
      return TRUE;
    }
    case WM_COMMAND:
      // Esc arrives as IDCANCEL; ending the dialog here ends its thread's run, which Stop waits
      // for.
      if (LOWORD(wParam) == IDCANCEL) EndDialog(dialog, IDCANCEL);
      return TRUE;
  }
  return FALSE;
}

standin::DialogTemplate Talker(int id, const char* caption) {
  return MakeDialog(id, caption,
                    {MakeControl(1010, "Static", "Nicht aktiv", SS_LEFT, 7, 7, 100, 8),
                     MakeControl(1008, "msctls_progress32", "", 0, 7, 20, 100, 12)});
}

class WindowSystemTest : public DesktopTest {
 protected:
  void SetUp() override {
    DesktopTest::SetUp();
    shared = &shared_;
  }
  // The template is copied into the thread's function, so it outlives this call. Null means that
  // no dialog with this id appeared in time.
  HWND Start(standin::ThreadRun* run, int id, const char* caption) {
    standin::DialogTemplate dialogTemplate = Talker(id, caption);
    *run = standin::RunOnThread(
        [dialogTemplate]() { return standin::DialogBoxFromTemplate(dialogTemplate, nullptr, TalkingProc, 0); },
        caption);
    return standin::WaitForWindow(standin::DialogWithId(id));
  }
  // Joining before the test ends keeps shared_ alive as long as a dialog's thread can reach it
  // through the global.
  void Stop(HWND dialog, standin::ThreadRun& run) {
    ASSERT_TRUE(standin::PressEsc(dialog));
    ASSERT_TRUE(standin::JoinThread(run));
  }
  Shared shared_;
};

TEST_F(WindowSystemTest, SendToAnotherThreadsDialogRunsThereAndReturnsItsResult) {
  standin::ThreadRun run;
  HWND dialog = Start(&run, 701, "eins");
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(static_cast<DWORD>(SendMessageA(dialog, kWhichThread, 0, 0)), standin::ThreadIdOf(run));
  EXPECT_NE(standin::ThreadIdOf(run), GetCurrentThreadId());
  char caption[16];
  EXPECT_EQ(GetWindowTextA(dialog, caption, sizeof caption), 4) << "WM_GETTEXT answered by the dialog's thread";
  EXPECT_STREQ(caption, "eins");
  Stop(dialog, run);
}

TEST_F(WindowSystemTest, ThreadsSendingToEachOtherDoNotDeadlock) {
  standin::ThreadRun first, second;
  HWND a = Start(&first, 701, "eins");
  HWND b = Start(&second, 702, "zwei");
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  // a sends to b, b sends back to a while a waits: a answers inside its wait.
  ASSERT_TRUE(PostMessageA(a, kAskOther, reinterpret_cast<WPARAM>(b), 0));
  // The test posts instead of sending, so it stays out of the chain and a deadlock shows as a
  // failed wait, not as a hang.
  EXPECT_TRUE(standin::WaitUntil([this] { return shared_.chainResult == 123; }, "the chain of sends answered", 5000));
  Stop(a, first);
  Stop(b, second);
}

TEST_F(WindowSystemTest, ControlsAnswerOnAnyThreadWhileTheirThreadIsBusy) {
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::promise<HWND> created;
  standin::ThreadRun busy = standin::RunOnThread([&]() -> INT_PTR {
    HWND dialog = standin::CreateDialogFromTemplate(Talker(703, "beschäftigt"), nullptr, TalkingProc, 0);
    created.set_value(dialog);
    released.wait();  // never pumps its messages
    DestroyWindow(dialog);
    return 0;
  });
  HWND dialog = created.get_future().get();
  ASSERT_NE(dialog, nullptr);
  // From here to the release the owning thread runs no message loop, so a call that needed it
  // would never return.
  EXPECT_TRUE(SetDlgItemTextA(dialog, 1010, "Fertig"));
  char text[16];
  EXPECT_EQ(GetDlgItemTextA(dialog, 1010, text, sizeof text), 6u);
  EXPECT_STREQ(text, "Fertig");
  // The result is the range before the change, 0 to 100. The upper end of 500 has to be set before
  // the position 250, which the old range would cut to 100.
  EXPECT_EQ(SendDlgItemMessageA(dialog, 1008, PBM_SETRANGE32, 0, 500), MAKELRESULT(0, 100));
  EXPECT_EQ(SendDlgItemMessageA(dialog, 1008, PBM_SETPOS, 250, 0), 0);
  EXPECT_EQ(standin::ProgressOf(GetDlgItem(dialog, 1008)).position, 250);
  EXPECT_FALSE(DestroyWindow(dialog)) << "only its own thread destroys a window";
  // Needed before the join: the busy thread waits for this and then destroys its window itself.
  release.set_value();
  ASSERT_TRUE(standin::JoinThread(busy));
  EXPECT_FALSE(IsWindow(dialog));
}

TEST_F(WindowSystemTest, PostedMessagesArriveInOrderOnTheWindowsThread) {
  standin::ThreadRun run;
  HWND dialog = Start(&run, 701, "eins");
  ASSERT_NE(dialog, nullptr);
  for (WPARAM i = 0; i < 50; ++i) ASSERT_TRUE(PostMessageA(dialog, kRecordOrder, i, 0));
  ASSERT_TRUE(standin::WaitUntil(
      [this] {
        std::lock_guard<std::mutex> guard(shared_.lock);
        return shared_.order.size() == 50;
      },
      "50 posted messages"));
  std::vector<WPARAM> expected;
  for (WPARAM i = 0; i < 50; ++i) expected.push_back(i);
  // All 50 are in and nothing more is posted, so the list is compared without the lock.
  EXPECT_EQ(shared_.order, expected);
  Stop(dialog, run);
}

INT_PTR CALLBACK PlainProc(HWND, UINT message, WPARAM, LPARAM) { return message == WM_INITDIALOG; }

// Empties the calling thread's queue without dispatching and counts the WM_TIMER messages of one
// id; the others it meets are dropped. It sees only windows that this thread created.
int TakeTimerMessages(UINT_PTR id) {
  int count = 0;
  MSG msg;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_TIMER && msg.wParam == id) ++count;
  }
  return count;
}

TEST_F(DesktopTest, TimerMessagesNeverPileUpAndComeAfterPostedOnes) {
  HWND dialog = standin::CreateDialogFromTemplate(MakeDialog(704, "Uhr", {}), nullptr, PlainProc, 0);
  ASSERT_NE(dialog, nullptr);
  ASSERT_NE(SetTimer(dialog, 7, 10, nullptr), 0u);
  std::this_thread::sleep_for(std::chrono::milliseconds(120));
  EXPECT_EQ(TakeTimerMessages(7), 1) << "twelve periods passed, one WM_TIMER waits";

  // Three more periods make the timer due before the message is posted, so the order below comes
  // from priority and not from arrival.
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  PostMessageA(dialog, WM_USER + 1, 0, 0);
  MSG msg;
  ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, static_cast<UINT>(WM_USER + 1)) << "the timer waits for an empty queue";
  ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, static_cast<UINT>(WM_TIMER));
  EXPECT_EQ(msg.hwnd, dialog);

  EXPECT_TRUE(KillTimer(dialog, 7));
  EXPECT_FALSE(KillTimer(dialog, 7));
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  EXPECT_EQ(TakeTimerMessages(7), 0);

  // A timer dies with its window.
  SetTimer(dialog, 8, 10, nullptr);
  DestroyWindow(dialog);
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  EXPECT_EQ(TakeTimerMessages(8), 0);
  EXPECT_FALSE(KillTimer(dialog, 8));
}

TEST_F(DesktopTest, WaitForWindowReportsWhatIsOnScreen) {
  static std::string reported;
  // The timeout is wanted here; the usual handler would fail the test over it. The text goes to a
  // static because the lambda captures nothing.
  standin::SetDesktopFailureHandler([](const std::string& message) { reported = message; });
  HWND dialog = standin::CreateDialogFromTemplate(
      MakeDialog(705, "Sichtbar", {MakeControl(1001, "Button", "Beenden", WS_TABSTOP | WS_DISABLED, 7, 7, 50, 14)}),
      nullptr, PlainProc, 0);
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(standin::WaitForWindow(standin::DialogWithId(999), 50), nullptr);
  // The usual handler comes back right after the wait, so later timeouts fail their tests again.
  standin::SetDesktopFailureHandler(FailTestFromDesktop);
  EXPECT_NE(reported.find("template 999"), std::string::npos) << reported;
  EXPECT_NE(reported.find("\"Sichtbar\""), std::string::npos) << reported;
  EXPECT_NE(reported.find("1001 Button \"Beenden\" disabled"), std::string::npos) << reported;
  DestroyWindow(dialog);
}

}  // namespace
