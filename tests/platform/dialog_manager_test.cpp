// Modal dialogs built from templates, run on a thread of their own while the
// test acts as the user: what the dialog shows, clicks, keys, typing, the
// close box, owners, timers, and two dialogs on two threads at once.
#include <string>

#include "dialog_recorder.h"

namespace {

// Shows dialogs built in code on a second thread and checks, from the test thread, what their
// procedure received and what the windows look like. Open starts the thread and returns the
// dialog's handle. The test then sends clicks, keys or text, waits until RecordingProc has stored
// the expected messages in a DialogRecord, ends the dialog and joins the thread with Finish to get
// its result. The record is shared by both threads, so its lists and counters are read through
// locking accessors while a dialog is open. Tests that must survive a Cancel clear endOnCancel
// first and set it again before the end.
const int kKeyDialog = 604;
const int kField = 1021;
const int kRepeat = 1023;
const int kShow = 1022;
// Neither IDOK (1) nor IDCANCEL (2), so a command with this id can be told apart from Enter's
// fallback and from Esc.
const int kClose = 8;

// A key dialog as the program has it: two password fields, the default
// button OK, Cancel and a third button that starts disabled.
standin::DialogTemplate KeyDialog(DWORD extraStyle = 0) {
  // The order of the controls matters: it is the child order and tab order the tests compare, and
  // kField comes first so that it gets the initial focus.
  return MakeDialog(
      kKeyDialog, "Key eingeben",
      {MakeControl(kField, "Edit", "", ES_PASSWORD | ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, 7, 18, 206, 14),
       MakeControl(kRepeat, "Edit", "", ES_PASSWORD | ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, 7, 46, 206, 14),
       MakeControl(IDOK, "Button", "OK", BS_DEFPUSHBUTTON | WS_TABSTOP, 7, 84, 50, 14),
       MakeControl(IDCANCEL, "Button", "Abbrechen", BS_PUSHBUTTON | WS_TABSTOP, 61, 84, 50, 14),
       MakeControl(kShow, "Button", "Key anzeigen", BS_PUSHBUTTON | WS_TABSTOP | WS_DISABLED, 151, 84, 62, 14),
       MakeControl(-1, "Static", "Geben Sie hier den Key ein:", SS_LEFT, 7, 7, 200, 8)},
      extraStyle);
}

// The same with another default button (id 8), so that Enter's choice between
// the default button and IDOK shows.
standin::DialogTemplate EditorLikeDialog(bool withDefault) {
  // No control here has the id IDOK. A command with IDOK can therefore only be the dialog
  // manager's own fallback for Enter, not a button press.
  return MakeDialog(kKeyDialog, "Liste",
                    {MakeControl(kField, "Edit", "", WS_TABSTOP, 7, 18, 206, 14),
                     MakeControl(kRepeat, "Edit", "", WS_TABSTOP, 7, 46, 206, 14),
                     MakeControl(kClose, "Button", "Schließen",
                                 (withDefault ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON) | WS_TABSTOP, 7, 84, 50, 14),
                     MakeControl(IDCANCEL, "Button", "Abbrechen", BS_PUSHBUTTON | WS_TABSTOP, 61, 84, 50, 14),
                     MakeControl(kShow, "Button", "Aus", BS_PUSHBUTTON | WS_TABSTOP | WS_DISABLED, 151, 84, 62, 14)});
}

// Returns TRUE for WM_INITDIALOG and FALSE otherwise, which leaves the remaining messages to the
// default handling. It never ends the dialog, so the tests remove an owner with DestroyWindow.
INT_PTR CALLBACK OwnerProc(HWND, UINT message, WPARAM, LPARAM) { return message == WM_INITDIALOG; }

// Fixture for one modal dialog at a time. Each successful Open must be followed by something that
// ends the dialog and then by Finish, because the dialog's thread uses record_ until it is joined.
class DialogsTest : public DesktopTest {
 protected:
  // Shows the dialog modally on a new thread and waits until it is on screen.
  HWND Open(const standin::DialogTemplate& dialogTemplate, HWND owner = nullptr) {
    // The template and the owner are captured by value, since callers pass temporaries such as
    // KeyDialog() that are gone once Open returns. Only the record is reached through this, so the
    // fixture must outlive the thread.
    run_ = standin::RunOnThread(
        [this, dialogTemplate, owner]() {
          return standin::DialogBoxFromTemplate(dialogTemplate, owner, RecordingProc,
                                                reinterpret_cast<LPARAM>(&record_));
        },
        "dialog thread");
    // The window is looked up by its template id, so dialogs that are open at the same time need
    // different ids.
    return standin::WaitForWindow(standin::DialogWithId(dialogTemplate.id));
  }
  INT_PTR Finish() {
    // No dialog here returns -100 (the results are 2, 77 or -1), so a join that delivers nothing
    // cannot pass for a real result.
    INT_PTR result = -100;
    EXPECT_TRUE(standin::JoinThread(run_, standin::kDefaultWaitMs, &result));
    return result;
  }
  // A modeless owner window on the test thread.
  HWND MakeOwner(DWORD extraStyle = 0) {
    // Id 600 differs from kKeyDialog, so a wait for the dialog under test does not find the owner
    // instead.
    standin::DialogTemplate owner =
        MakeDialog(600, "Kryvon", {MakeControl(1001, "Button", "Beenden", WS_TABSTOP, 199, 180, 50, 14)}, extraStyle);
    owner.cx = 256;
    owner.cy = 201;
    return standin::CreateDialogFromTemplate(owner, nullptr, OwnerProc, 0);
  }

  // Set limit, limitedId and timerMs before Open: they are plain fields that the procedure reads
  // in WM_INITDIALOG. The two atomic flags may also be changed while the dialog is open.
  DialogRecord record_;
  // Holds a single thread, so a second Open in the same test has to wait until Finish has joined
  // the first.
  standin::ThreadRun run_;
};

TEST_F(DialogsTest, BuildsTheTemplateWithTextsStatesAndTabOrder) {
  HWND dialog = Open(KeyDialog());
  ASSERT_NE(dialog, nullptr);
  standin::WindowInfo info;
  ASSERT_TRUE(standin::ReadWindow(dialog, &info));
  EXPECT_EQ(info.kind, standin::WindowKind::Dialog);
  EXPECT_EQ(info.className, "#32770");
  EXPECT_EQ(info.text, "Key eingeben");
  EXPECT_EQ(info.threadId, standin::ThreadIdOf(run_)) << "the dialog belongs to the thread that showed it";

  // Children in template order; a DIALOG template keeps -1 as 0xFFFF.
  std::vector<int> ids;
  // GetWindow follows the z-order of the children, which for a freshly created dialog is the order
  // of its template.
  for (HWND child = GetWindow(dialog, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
    ids.push_back(GetDlgCtrlID(child));
  }
  EXPECT_EQ(ids, (std::vector<int>{kField, kRepeat, IDOK, IDCANCEL, kShow, 0xFFFF}));
  EXPECT_EQ(standin::TextOf(standin::Control(dialog, 0xFFFF)), "Geben Sie hier den Key ein:");
  EXPECT_EQ(standin::TextOf(standin::Control(dialog, IDCANCEL)), "Abbrechen");
  EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dialog, kShow))) << "WS_DISABLED in the template";
  EXPECT_TRUE(IsWindowEnabled(GetDlgItem(dialog, IDOK)));
  EXPECT_EQ(GetWindowLongA(GetDlgItem(dialog, kField), GWL_STYLE) & ES_PASSWORD, ES_PASSWORD);

  // WM_INITDIALOG: the first tab stop in wParam, the init parameter in lParam;
  // its TRUE result put the focus there.
  {
    // These fields have no accessor, so the test takes the lock itself. The braces release it
    // before Esc is pressed: the procedure needs the same lock for WM_COMMAND and WM_DESTROY, and
    // Finish would wait for a blocked thread.
    std::lock_guard<std::mutex> guard(record_.lock);
    EXPECT_EQ(record_.firstTabStop, GetDlgItem(dialog, kField));
    EXPECT_EQ(record_.initParam, reinterpret_cast<LPARAM>(&record_));
    EXPECT_EQ(record_.thread, info.threadId);
  }
  EXPECT_EQ(standin::FocusOf(dialog), GetDlgItem(dialog, kField));

  // Esc arrives as WM_COMMAND with IDCANCEL. With endOnCancel at its default of true,
  // RecordingProc calls EndDialog with IDCANCEL, which Finish returns.
  ASSERT_TRUE(standin::PressEsc(dialog));
  EXPECT_EQ(Finish(), IDCANCEL);
  EXPECT_FALSE(IsWindow(dialog)) << "destroyed at the end";
  std::lock_guard<std::mutex> guard(record_.lock);
  EXPECT_TRUE(record_.destroyed) << "WM_DESTROY reached the procedure";
}

TEST_F(DialogsTest, ControlsSitAtTheirMappedTemplateRectangles) {
  HWND owner = MakeOwner(DS_CENTER);
  ASSERT_NE(owner, nullptr);
  HWND dialog = Open(KeyDialog(), owner);
  ASSERT_NE(dialog, nullptr);

  // Horizontal units are quarters and vertical units eighths of the font's base size, so mapping 4
  // and 8 yields the base units themselves, here 6 and 13 pixels.
  RECT units = {4, 8, 0, 0};
  ASSERT_TRUE(MapDialogRect(dialog, &units));
  EXPECT_EQ(units.left, 6);
  EXPECT_EQ(units.top, 13);

  // OK at 7,84 with 50 x 14 dialog units, relative to the dialog's client
  // area; position and size are each mapped, as the dialog manager does.
  RECT expected = {7, 84, 50, 14};
  // right and bottom hold a width and a height here, not edges. The width of 50 units becomes 50 *
  // 6 / 4 = 75 pixels, without the left offset entering the rounding.
  MapDialogRect(dialog, &expected);
  RECT button;
  ASSERT_TRUE(GetWindowRect(GetDlgItem(dialog, IDOK), &button));
  // GetWindowRect answers in screen coordinates, so the corner has to be converted before it can
  // be compared with the template position. The size needs no conversion.
  POINT corner = {button.left, button.top};
  ASSERT_TRUE(ScreenToClient(dialog, &corner));
  EXPECT_EQ(corner.x, expected.left);
  EXPECT_EQ(corner.y, expected.top);
  EXPECT_EQ(button.right - button.left, expected.right);
  EXPECT_EQ(button.bottom - button.top, expected.bottom);

  // Template position 0,0 puts the client area at the owner's client origin.
  POINT origin = {0, 0};
  MapWindowPoints(dialog, owner, &origin, 1);
  EXPECT_EQ(origin.x, 0);
  EXPECT_EQ(origin.y, 0);
  RECT client;
  GetClientRect(dialog, &client);
  RECT size = {0, 0, 220, 105};
  MapDialogRect(dialog, &size);
  // cx and cy of a template describe the client area without caption and frame: 220 units give 220
  // * 6 / 4 = 330 pixels.
  EXPECT_EQ(client.right, size.right);
  EXPECT_EQ(client.bottom, size.bottom);

  // The owner is centred on the 1280 x 1024 screen.
  RECT ownerRect;
  GetWindowRect(owner, &ownerRect);
  EXPECT_EQ(ownerRect.left, (1280 - (ownerRect.right - ownerRect.left)) / 2);
  EXPECT_EQ(ownerRect.top, (1024 - (ownerRect.bottom - ownerRect.top)) / 2);

  // The dialog ends and its thread is joined before the owner goes, since destroying an owner also
  // destroys the windows it owns.
  standin::PressEsc(dialog);
  Finish();
  DestroyWindow(owner);
}

TEST_F(DialogsTest, ClickReachesTheProcedureOnItsThreadOnlyWhenEnabled) {
  HWND dialog = Open(KeyDialog());
  ASSERT_NE(dialog, nullptr);
  record_.endOnCancel = false;
  HWND ok = GetDlgItem(dialog, IDOK);
  HWND show = GetDlgItem(dialog, kShow);

  // RecordingProc records IDOK but does not end the dialog on it, so OK can serve as a harmless
  // command while the dialog stays open.
  EXPECT_TRUE(standin::Click(ok));
  EXPECT_FALSE(standin::Click(show)) << "a disabled button ignores the click";
  // The command is handled on the dialog's thread, so the test has to wait for it. The assertion
  // also keeps the index 0 below within the list.
  ASSERT_TRUE(standin::WaitUntil([this] { return record_.Commands().size() == 1; }, "one command"));
  Command command = record_.Commands()[0];
  EXPECT_EQ(command.id, IDOK);
  EXPECT_EQ(command.code, BN_CLICKED);
  EXPECT_EQ(command.source, reinterpret_cast<LPARAM>(ok));
  EXPECT_EQ(command.thread, standin::ThreadIdOf(run_));

  // Enabled from another thread, the button takes clicks; BM_CLICK sent from
  // the test thread also runs on the dialog's thread.
  EnableWindow(show, TRUE);
  EXPECT_TRUE(standin::Click(show));
  // SendMessageA to a window of another thread returns after that thread has handled the message,
  // so this click's command has been recorded by then.
  SendMessageA(show, BM_CLICK, 0, 0);
  ASSERT_TRUE(standin::WaitUntil([this] { return record_.Commands().size() == 3; }, "three commands"));
  EXPECT_EQ(record_.Clicked(), (std::vector<int>{IDOK, kShow, kShow}));
  EXPECT_EQ(record_.Commands()[2].thread, standin::ThreadIdOf(run_));

  // Must be set before the click, because the procedure reads the flag when IDCANCEL arrives.
  // Otherwise the dialog would stay open and Finish would fail to join.
  record_.endOnCancel = true;
  standin::Click(GetDlgItem(dialog, IDCANCEL));
  EXPECT_EQ(Finish(), IDCANCEL);
}

// One situation in which Enter is pressed, with the id that the resulting WM_COMMAND must carry.
struct EnterCase {
  const char* name;
  bool withDefault;
  bool defaultDisabled;
  int focusClick;  // a push button clicked first, which takes the focus; 0: none
  int expected;
};

class EnterTest : public DialogsTest, public ::testing::WithParamInterface<EnterCase> {};

// Checks the order of choice: a push button with the focus wins, then an enabled default button,
// and IDOK is sent if neither applies, even though this dialog has no such control.
TEST_P(EnterTest, EnterPressesTheFocusedButtonElseTheDefaultElseIdOk) {
  const EnterCase& enter = GetParam();
  HWND dialog = Open(EditorLikeDialog(enter.withDefault));
  ASSERT_NE(dialog, nullptr);
  // The last case clicks and then presses Abbrechen. Without this, the first IDCANCEL would end
  // the dialog before Enter is tried.
  record_.endOnCancel = false;
  // Done after opening, so the button keeps its default style and is merely disabled. Enter must
  // then pass over it and send IDOK.
  if (enter.defaultDisabled) EnableWindow(GetDlgItem(dialog, kClose), FALSE);
  if (enter.focusClick) {
    ASSERT_TRUE(standin::Click(GetDlgItem(dialog, enter.focusClick)));
    ASSERT_TRUE(standin::WaitUntil([this] { return record_.Clicked().size() == 1; }, "the click"));
    EXPECT_EQ(standin::FocusOf(dialog), GetDlgItem(dialog, enter.focusClick));
  } else {
    EXPECT_EQ(standin::FocusOf(dialog), GetDlgItem(dialog, kField)) << "an edit field has the focus";
  }
  ASSERT_TRUE(standin::PressEnter(dialog));
  // Clicking a button to give it the focus already records one command, so Enter's command is the
  // second in that case and the first otherwise. Either way it is the last one, which back()
  // reads.
  size_t expectedCount = enter.focusClick ? 2 : 1;
  ASSERT_TRUE(standin::WaitUntil([&] { return record_.Clicked().size() == expectedCount; }, "Enter's command"));
  EXPECT_EQ(record_.Clicked().back(), enter.expected) << enter.name;

  record_.endOnCancel = true;
  standin::PressEsc(dialog);
  EXPECT_EQ(Finish(), IDCANCEL);
}

// The suite names its cases by index because the texts in name contain spaces, which GoogleTest
// does not accept in test names. The text appears in the failure message instead.
INSTANTIATE_TEST_SUITE_P(Cases, EnterTest,
                         ::testing::Values(EnterCase{"default button", true, false, 0, kClose},
                                           EnterCase{"disabled default button", true, true, 0, IDOK},
                                           EnterCase{"no default button", false, false, 0, IDOK},
                                           EnterCase{"focus on a push button", true, false, IDCANCEL, IDCANCEL}),
                         [](const ::testing::TestParamInfo<EnterCase>& info) { return std::to_string(info.index); });

TEST_F(DialogsTest, TabWalksTheEnabledTabStopsInTemplateOrder) {
  HWND dialog = Open(EditorLikeDialog(true));
  ASSERT_NE(dialog, nullptr);
  std::vector<int> visited;
  // Four controls are enabled tab stops. Starting from kField, the fourth press comes back to it
  // and the fifth reaches kRepeat again, which shows that the walk wraps around.
  for (int i = 0; i < 5; ++i) {
    ASSERT_TRUE(standin::PressTab(dialog));
    visited.push_back(GetDlgCtrlID(standin::FocusOf(dialog)));
  }
  // From the first field: the second, Schließen, Abbrechen, then around,
  // passing over the disabled button.
  EXPECT_EQ(visited, (std::vector<int>{kRepeat, kClose, IDCANCEL, kField, kRepeat}));
  standin::PressEsc(dialog);
  Finish();
}

TEST_F(DialogsTest, CloseBoxAndAltF4BecomeCancelThroughWmClose) {
  HWND dialog = Open(KeyDialog());
  ASSERT_NE(dialog, nullptr);
  // With both end flags off, RecordingProc returns FALSE for WM_CLOSE. The default handling then
  // turns it into IDCANCEL, which is recorded without ending the dialog, so one dialog serves for
  // several closes.
  record_.endOnCancel = false;
  ASSERT_TRUE(standin::CloseBox(dialog));
  ASSERT_TRUE(standin::WaitUntil([this] { return record_.Clicked().size() == 1; }, "IDCANCEL from WM_CLOSE"));
  // Needs no wait of its own: IDCANCEL results from WM_CLOSE, so the close was counted before the
  // command was recorded.
  EXPECT_EQ(record_.Closes(), 1);
  EXPECT_EQ(record_.Clicked()[0], IDCANCEL);

  ASSERT_TRUE(standin::PressAltF4(dialog));
  ASSERT_TRUE(standin::WaitUntil([this] { return record_.Clicked().size() == 2; }, "IDCANCEL from Alt+F4"));
  EXPECT_EQ(record_.Closes(), 2);

  // With Cancel disabled, WM_CLOSE still arrives but sends no IDCANCEL.
  EnableWindow(GetDlgItem(dialog, IDCANCEL), FALSE);
  ASSERT_TRUE(standin::CloseBox(dialog));
  ASSERT_TRUE(standin::WaitUntil([this] { return record_.Closes() == 3; }, "the third WM_CLOSE"));
  standin::Click(GetDlgItem(dialog, IDOK));  // a marker behind it in the queue
  // That nothing arrives cannot be waited for. The OK click is handled after the close, so an
  // IDCANCEL caused by it would stand at index 2 in place of IDOK.
  ASSERT_TRUE(standin::WaitUntil([this] { return record_.Clicked().size() == 3; }, "the marker"));
  EXPECT_EQ(record_.Clicked()[2], IDOK) << "no IDCANCEL came before the marker";

  // A procedure that ends the dialog on WM_CLOSE itself.
  record_.endOnClose = true;
  // Cancel is still disabled, so the dialog can end here only through the procedure's own
  // EndDialog with 77.
  ASSERT_TRUE(standin::CloseBox(dialog));
  EXPECT_EQ(Finish(), 77);
}

TEST_F(DialogsTest, TypingStopsAtTheFieldsLimitWhileSetTextDoesNot) {
  // Both are set before Open, because the procedure sends EM_LIMITTEXT while it handles
  // WM_INITDIALOG.
  record_.limit = 127;
  record_.limitedId = kField;
  HWND dialog = Open(KeyDialog());
  ASSERT_NE(dialog, nullptr);
  HWND field = GetDlgItem(dialog, kField);
  EXPECT_EQ(SendMessageA(field, EM_GETLIMITTEXT, 0, 0), 127);

  std::string typed;
  // 130 letters are three more than the limit of 127. The running alphabet makes a lost or doubled
  // letter show up in the comparison with the first 127.
  for (int i = 0; i < 130; ++i) typed += static_cast<char>('a' + i % 26);
  ASSERT_TRUE(standin::Type(field, typed));
  char buffer[200];
  // The result counts the characters without the closing zero. The buffer of 200 is larger than
  // the limit, so the cut at 127 comes from the field and not from this call.
  EXPECT_EQ(GetDlgItemTextA(dialog, kField, buffer, sizeof buffer), 127u);
  EXPECT_EQ(std::string(buffer), typed.substr(0, 127));
  EXPECT_EQ(standin::FocusOf(dialog), field) << "typing goes into the field clicked";

  // The repeat field has the default limit; typing replaces what was there.
  HWND repeat = GetDlgItem(dialog, kRepeat);
  ASSERT_TRUE(standin::Type(repeat, typed));
  ASSERT_TRUE(standin::Type(repeat, "kurz"));
  EXPECT_EQ(standin::TextOf(repeat), "kurz");

  ASSERT_TRUE(standin::WaitUntil(
      [this] {
        // EN_CHANGE also comes as WM_COMMAND, but Clicked() keeps only BN_CLICKED, so the full
        // list is searched. Commands() returns a copy, so the lock is not held during the loop.
        for (const Command& command : record_.Commands()) {
          if (command.id == kField && command.code == EN_CHANGE) return true;
        }
        return false;
      },
      "EN_CHANGE from the field"));
  standin::PressEsc(dialog);
  Finish();
}

TEST_F(DialogsTest, InputToADisabledDialogIsIgnored) {
  HWND dialog = Open(KeyDialog());
  ASSERT_NE(dialog, nullptr);
  record_.endOnCancel = false;
  // Disabling the dialog does not change the state of its children. That is why IsEnabledNow and
  // IsWindowEnabled give different answers for the same button below.
  EnableWindow(dialog, FALSE);
  EXPECT_FALSE(standin::Click(GetDlgItem(dialog, IDOK)));
  EXPECT_FALSE(standin::Type(GetDlgItem(dialog, kField), "x"));
  EXPECT_FALSE(standin::PressEnter(dialog));
  EXPECT_FALSE(standin::CloseBox(dialog));
  EXPECT_FALSE(standin::IsEnabledNow(GetDlgItem(dialog, IDOK)));
  EXPECT_TRUE(IsWindowEnabled(GetDlgItem(dialog, IDOK))) << "the button's own state is unchanged";
  EXPECT_EQ(standin::TextOf(GetDlgItem(dialog, kField)), "");

  EnableWindow(dialog, TRUE);
  EXPECT_TRUE(standin::Click(GetDlgItem(dialog, IDOK)));
  ASSERT_TRUE(standin::WaitUntil([this] { return record_.Clicked().size() == 1; }, "the click"));
  // Also shows that the refused CloseBox was not kept and delivered once the dialog was enabled
  // again.
  EXPECT_EQ(record_.Closes(), 0);
  record_.endOnCancel = true;
  standin::PressEsc(dialog);
  Finish();
}

TEST_F(DialogsTest, OwnerIsDisabledWhileOpenAndEnabledAfterOnlyIfItWasEnabled) {
  HWND owner = MakeOwner();
  ASSERT_NE(owner, nullptr);
  HWND dialog = Open(KeyDialog(), owner);
  ASSERT_NE(dialog, nullptr);
  EXPECT_FALSE(IsWindowEnabled(owner));
  HWND ownerOfDialog = nullptr;
  standin::WindowInfo info;
  standin::ReadWindow(dialog, &info);
  ownerOfDialog = info.owner;
  EXPECT_EQ(ownerOfDialog, owner);
  // For a popup window such as this dialog, GetParent returns the owner.
  EXPECT_EQ(GetParent(dialog), owner);
  EXPECT_FALSE(standin::IsEnabledNow(GetDlgItem(owner, 1001))) << "the owner's controls take no input";
  standin::PressEsc(dialog);
  Finish();
  // Checked after Finish, when the modal call has returned and has therefore restored the owner's
  // state.
  EXPECT_TRUE(IsWindowEnabled(owner));

  // An owner that was disabled before stays disabled.
  EnableWindow(owner, FALSE);
  // The modal call must remember how it found the owner. Enabling it unconditionally at the end
  // would pass the first half of this test and fail here.
  dialog = Open(KeyDialog(), owner);
  ASSERT_NE(dialog, nullptr);
  standin::PressEsc(dialog);
  Finish();
  EXPECT_FALSE(IsWindowEnabled(owner));
  DestroyWindow(owner);
}

TEST_F(DialogsTest, TimerTicksOnTheDialogsThreadAndFollowsTheTimeScale) {
  standin::SetTimeScale(0.02);  // 250 ms become 5 ms
  record_.timerMs = 250;
  HWND dialog = Open(KeyDialog());
  ASSERT_NE(dialog, nullptr);
  // At the full 250 ms, 20 ticks would take 5000 ms, more than the 2000 given to the wait. At 5 ms
  // they take about 100, so the wait succeeds only if the scale is applied.
  ASSERT_TRUE(standin::WaitUntil([this] { return record_.Timers() >= 20; }, "20 ticks", 2000));
  standin::PressEsc(dialog);
  Finish();
}

TEST_F(DialogsTest, HandlesOfDestroyedWindowsStayInvalid) {
  HWND dialog = Open(KeyDialog());
  ASSERT_NE(dialog, nullptr);
  HWND field = GetDlgItem(dialog, kField);
  standin::PressEsc(dialog);
  Finish();
  EXPECT_FALSE(IsWindow(dialog));
  EXPECT_FALSE(IsWindow(field));
  HWND again = Open(KeyDialog());
  ASSERT_NE(again, nullptr);
  // The same template must yield new handles. If values were reused, a handle kept from the first
  // dialog would suddenly refer to a window of the second.
  EXPECT_NE(again, dialog);
  EXPECT_NE(GetDlgItem(again, kField), field);
  EXPECT_FALSE(IsWindow(field));
  standin::PressEsc(again);
  Finish();
}

TEST_F(DialogsTest, UnknownControlClassFailsWithMinusOneAndLeavesTheOwnerAlone) {
  HWND owner = MakeOwner();
  standin::DialogTemplate broken = KeyDialog();
  broken.controls.push_back(MakeControl(5, "SysTreeView32", "", 0, 0, 0, 10, 10));
  // Called directly on the test thread because no dialog is expected to appear. A modal loop would
  // block this thread, with nobody left to act as the user.
  EXPECT_EQ(standin::DialogBoxFromTemplate(broken, owner, RecordingProc, reinterpret_cast<LPARAM>(&record_)), -1);
  EXPECT_TRUE(IsWindowEnabled(owner));
  DestroyWindow(owner);
}

// Two threads each show a modal dialog owned by the same window.
TEST_F(DialogsTest, TwoModalDialogsOnTwoThreadsShareAnOwner) {
  HWND owner = MakeOwner();
  ASSERT_NE(owner, nullptr);
  // The fixture's record_ and run_ serve one dialog, so each dialog here gets its own. The threads
  // use these locals by reference, so both must be joined before the test returns.
  DialogRecord firstRecord, secondRecord;
  standin::DialogTemplate first = KeyDialog();
  standin::DialogTemplate second = KeyDialog();
  second.id = kKeyDialog + 1;
  second.caption = "Zweiter";
  standin::ThreadRun firstRun = standin::RunOnThread([&] {
    return standin::DialogBoxFromTemplate(first, owner, RecordingProc, reinterpret_cast<LPARAM>(&firstRecord));
  });
  // The first dialog must be on screen before the second thread starts. That fixes which of them
  // finds the owner enabled and so which one has to enable it again.
  HWND firstDialog = standin::WaitForWindow(standin::DialogWithId(first.id));
  standin::ThreadRun secondRun = standin::RunOnThread([&] {
    return standin::DialogBoxFromTemplate(second, owner, RecordingProc, reinterpret_cast<LPARAM>(&secondRecord));
  });
  HWND secondDialog = standin::WaitForWindow(standin::DialogWithId(second.id));
  ASSERT_NE(firstDialog, nullptr);
  ASSERT_NE(secondDialog, nullptr);
  EXPECT_NE(standin::ThreadIdOf(firstRun), standin::ThreadIdOf(secondRun));
  EXPECT_FALSE(IsWindowEnabled(owner));

  ASSERT_TRUE(standin::Type(GetDlgItem(firstDialog, kField), "erster"));
  ASSERT_TRUE(standin::Type(GetDlgItem(secondDialog, kField), "zweiter"));
  EXPECT_EQ(standin::TextOf(GetDlgItem(firstDialog, kField)), "erster");
  EXPECT_EQ(standin::TextOf(GetDlgItem(secondDialog, kField)), "zweiter");

  // The second found the owner disabled, so its end leaves it disabled; the
  // first enables it again.
  secondRecord.endOnClose = true;
  ASSERT_TRUE(standin::CloseBox(secondDialog));
  INT_PTR result = 0;
  ASSERT_TRUE(standin::JoinThread(secondRun, standin::kDefaultWaitMs, &result));
  // 77 comes from WM_CLOSE and IDCANCEL from Esc, so the two results also show that each dialog
  // ended by its own route.
  EXPECT_EQ(result, 77);
  EXPECT_FALSE(IsWindowEnabled(owner));
  EXPECT_TRUE(IsWindow(firstDialog));
  ASSERT_TRUE(standin::PressEsc(firstDialog));
  ASSERT_TRUE(standin::JoinThread(firstRun, standin::kDefaultWaitMs, &result));
  EXPECT_EQ(result, IDCANCEL);
  EXPECT_TRUE(IsWindowEnabled(owner));
  // The close box of the second dialog must not have reached the first one's procedure.
  EXPECT_EQ(firstRecord.Closes(), 0);
  DestroyWindow(owner);
}

}  // namespace
