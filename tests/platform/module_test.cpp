// The program's module and its resources as the window system uses them:
// GetModuleHandleA, LoadIconA, and DialogBoxParamA with the shipped templates.
#include "dialog_recorder.h"
#include "resources/resource.h"

namespace {

// Drives module lookup, icon loading and modal dialogs through the Win32 calls and checks handles,
// return values and window states. DialogBoxParam blocks its caller while the dialog is open, so a
// test that opens one runs the call on a second thread, waits for the window by its template id,
// closes it with Esc and joins the thread for the result. Calls expected to fail run directly on
// the test's thread, since they return at once with -1.
TEST_F(DesktopTest, OneProgramModuleAndNoOther) {
  HMODULE module = GetModuleHandleA(nullptr);
  ASSERT_NE(module, nullptr);
  EXPECT_EQ(GetModuleHandleA(nullptr), module);
  EXPECT_EQ(GetModuleHandleA("user32.dll"), nullptr);
}

TEST_F(DesktopTest, EachIconOfTheScriptHasItsOwnHandle) {
  HMODULE module = GetModuleHandleA(nullptr);
  HICON main = LoadIconA(module, MAKEINTRESOURCEA(IDI_MAIN));
  HICON program = LoadIconA(module, MAKEINTRESOURCEA(IDI_PROGRAM));
  ASSERT_NE(main, nullptr);
  ASSERT_NE(program, nullptr);
  EXPECT_NE(main, program);
  EXPECT_EQ(LoadIconA(module, MAKEINTRESOURCEA(IDI_MAIN)), main) << "the same icon each time";
  EXPECT_EQ(standin::IconResourceId(main), IDI_MAIN);
  EXPECT_EQ(standin::IconResourceId(program), IDI_PROGRAM);
  EXPECT_EQ(LoadIconA(module, MAKEINTRESOURCEA(111)), nullptr) << "no such icon";
  EXPECT_EQ(LoadIconA(nullptr, MAKEINTRESOURCEA(IDI_MAIN)), nullptr) << "not the system's icons";
  EXPECT_EQ(LoadIconA(module, "IDI_MAIN"), nullptr) << "the script's icons are numbered";
}

// TRUE for WM_INITDIALOG lets the dialog manager set the focus; FALSE for the rest leaves each
// message to default handling. Nothing here ends the dialog, so the tests remove their owner
// window with DestroyWindow.
INT_PTR CALLBACK OwnerProc(HWND, UINT message, WPARAM, LPARAM) { return message == WM_INITDIALOG; }

TEST_F(DesktopTest, UnknownTemplateFailsWithMinusOne) {
  HWND owner = standin::CreateDialogFromTemplate(MakeDialog(600, "Besitzer", {}), nullptr, OwnerProc, 0);
  ASSERT_NE(owner, nullptr);
  EXPECT_EQ(DialogBoxParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(999), owner, OwnerProc, 0), -1);
  // A modal dialog disables its owner while it is open. A failed call has no closing step that
  // would enable the owner again, so it must not have touched it.
  EXPECT_TRUE(IsWindowEnabled(owner)) << "nothing was disabled";
  EXPECT_EQ(standin::FindWindowMatching(standin::DialogWithId(999)), nullptr);
  DestroyWindow(owner);
}

// The knob for a dialog that Windows cannot create: the next call fails as
// an unknown template does, the one after it opens the dialog.
TEST_F(DesktopTest, ADialogBoxThatCannotBeCreatedFailsWithMinusOneOnce) {
  HWND owner = standin::CreateDialogFromTemplate(MakeDialog(600, "Besitzer", {}), nullptr, OwnerProc, 0);
  ASSERT_NE(owner, nullptr);
  // The count of 1 is used up by the direct call below, so the same call on the thread opens the
  // dialog.
  standin::FailNextDialogBoxes(1);
  EXPECT_EQ(DialogBoxParamW(GetModuleHandleA(nullptr), MAKEINTRESOURCEW(IDD_KEY_ONCE), owner, OwnerProc, 0), -1);
  EXPECT_TRUE(IsWindowEnabled(owner)) << "nothing was disabled";
  EXPECT_EQ(standin::FindWindowMatching(standin::DialogWithId(IDD_KEY_ONCE)), nullptr);
  DialogRecord record;
  // The lambda captures by reference, and the dialog procedure gets the address of record, so both
  // locals must outlive the thread's dialog.
  standin::ThreadRun keyRun = standin::RunOnThread([&] {
    return DialogBoxParamW(GetModuleHandleA(nullptr), MAKEINTRESOURCEW(IDD_KEY_ONCE), owner, RecordingProc,
                           reinterpret_cast<LPARAM>(&record));
  });
  HWND key = standin::WaitForWindow(standin::DialogWithId(IDD_KEY_ONCE));
  ASSERT_NE(key, nullptr) << "only one call failed";
  ASSERT_TRUE(standin::PressEsc(key));
  INT_PTR result = 0;
  ASSERT_TRUE(standin::JoinThread(keyRun, standin::kDefaultWaitMs, &result));
  EXPECT_EQ(result, IDCANCEL);
  DestroyWindow(owner);
}

// The key dialog as it ships, owned by the main window as it ships: no
// centring, so its client area starts at the main window's client origin.
TEST_F(DesktopTest, ShippedKeyDialogOpensAtTheMainWindowsClientOrigin) {
  DialogRecord mainRecord, keyRecord;
  HMODULE module = GetModuleHandleA(nullptr);
  standin::ThreadRun mainRun = standin::RunOnThread([&] {
    return DialogBoxParamA(module, MAKEINTRESOURCEA(IDD_MAIN), nullptr, RecordingProc,
                           reinterpret_cast<LPARAM>(&mainRecord));
  });
  HWND mainWindow = standin::WaitForWindow(standin::DialogWithId(IDD_MAIN));
  ASSERT_NE(mainWindow, nullptr);
  standin::ThreadRun keyRun = standin::RunOnThread([&] {
    return DialogBoxParamA(module, MAKEINTRESOURCEA(IDD_KEY_ONCE), mainWindow, RecordingProc,
                           reinterpret_cast<LPARAM>(&keyRecord));
  });
  HWND key = standin::WaitForWindow(standin::DialogWithId(IDD_KEY_ONCE));
  ASSERT_NE(key, nullptr);
  EXPECT_EQ(standin::TextOf(key), "Key eingeben");
  EXPECT_FALSE(IsWindowEnabled(mainWindow));
  // Masking with ES_PASSWORD keeps the field's other style bits out of the comparison.
  EXPECT_EQ(GetWindowLongA(GetDlgItem(key, IDC_KEY), GWL_STYLE) & ES_PASSWORD, ES_PASSWORD);
  // The key dialog's client point (0,0) is converted to the main window's client coordinates; it
  // stays (0,0) just when both client areas start at the same screen point.
  POINT origin = {0, 0};
  MapWindowPoints(key, mainWindow, &origin, 1);
  EXPECT_EQ(origin.x, 0);
  EXPECT_EQ(origin.y, 0);
  // DIALOGEX keeps the statics' id -1 as it is.
  HWND label = GetDlgItem(key, IDC_STATIC);
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(GetDlgCtrlID(label), -1);

  // The key dialog has to close first: its owner is disabled until then, and the checks after the
  // join show it enabled again before Esc goes to it.
  ASSERT_TRUE(standin::PressEsc(key));
  INT_PTR result = 0;
  ASSERT_TRUE(standin::JoinThread(keyRun, standin::kDefaultWaitMs, &result));
  EXPECT_EQ(result, IDCANCEL);
  EXPECT_TRUE(IsWindowEnabled(mainWindow));
  ASSERT_TRUE(standin::PressEsc(mainWindow));
  ASSERT_TRUE(standin::JoinThread(mainRun));
}

}  // namespace
