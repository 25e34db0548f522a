// Tests on the desktop: a failed desktop call (a wait that timed out, a
// window that is not there) fails the running test with a description of the
// screen, and every test must leave no window, thread or item list behind.
// Dialog templates are built in code, so these tests need none of the
// program's resources.
#pragma once

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kryvon_win32.h"
#include "standin/testing/desktop.h"

inline void FailTestFromDesktop(const std::string& message) { ADD_FAILURE() << message; }

class DesktopTest : public ::testing::Test {
 protected:
  void SetUp() override {
    standin::SetDesktopFailureHandler(FailTestFromDesktop);
    standin::ResetDesktop();
  }
  void TearDown() override {
    EXPECT_EQ(standin::DesktopLeftovers(), "");
    standin::ResetDesktop();
    standin::SetTimeScale(1.0);
  }
};

inline standin::ControlTemplate MakeControl(int id, const char* className, const char* text, DWORD style, int x, int y,
                                            int cx, int cy) {
  standin::ControlTemplate control;
  control.id = id;
  control.className = className;
  control.text = text;
  control.style = style | WS_CHILD | WS_VISIBLE;
  control.x = x;
  control.y = y;
  control.cx = cx;
  control.cy = cy;
  return control;
}

// A dialog in "MS Shell Dlg" 8 with the given controls, at 0,0 relative to
// its owner (DS_CENTER adds centring).
inline standin::DialogTemplate MakeDialog(int id, const char* caption, std::vector<standin::ControlTemplate> controls,
                                          DWORD extraStyle = 0) {
  standin::DialogTemplate dialog;
  dialog.id = id;
  dialog.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT | extraStyle;
  dialog.cx = 220;
  dialog.cy = 105;
  dialog.caption = caption;
  dialog.fontPointSize = 8;
  dialog.fontName = "MS Shell Dlg";
  dialog.controls = std::move(controls);
  return dialog;
}

// Pumps the calling thread's messages, as a modeless dialog's loop would,
// until nothing is left.
inline void PumpPending(HWND dialog) {
  MSG msg;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (!IsDialogMessageA(dialog, &msg)) DispatchMessageA(&msg);
  }
}
