// Texts that do not fit their controls. Every dialog of the program uses
// "MS Shell Dlg" at 8 points; the driver measures each label and button
// text with that font, as the platform substitutes it, and compares the
// room it needs (wrapped at the control's width for a label, on one line
// for a button) with the control's client area.
#include <cstdio>
#include <cstring>

#include "tests/wine/driver/driver.h"

namespace {

HFONT DialogFont(HDC dc) {
  LOGFONTA font = {};
  font.lfHeight = -MulDiv(8, GetDeviceCaps(dc, LOGPIXELSY), 72);
  font.lfWeight = FW_NORMAL;
  font.lfCharSet = DEFAULT_CHARSET;
  std::strcpy(font.lfFaceName, "MS Shell Dlg");
  return CreateFontIndirectA(&font);
}

// The width of the text on one line (GetTextExtentPoint32), and the lines
// it takes wrapped at `width` (DrawText's word break, as a static control
// breaks it).
SIZE OneLine(HDC dc, const std::string& text) {
  SIZE size = {};
  GetTextExtentPoint32A(dc, text.c_str(), static_cast<int>(text.size()), &size);
  return size;
}

int WrappedHeight(HDC dc, const std::string& text, int width) {
  RECT rect = {0, 0, width, 0};
  DrawTextA(dc, text.c_str(), static_cast<int>(text.size()), &rect, DT_CALCRECT | DT_EXPANDTABS | DT_WORDBREAK);
  return rect.bottom - rect.top;
}

}  // namespace

void ExpectNothingClipped(HWND dialog) {
  // A label of the dialog is cut when its text needs more room than its
  // rectangle: a cut text is a fault, there are no exceptions.
  const std::string caption = TextOf(dialog);
  HDC dc = GetDC(nullptr);
  HFONT font = DialogFont(dc);
  HGDIOBJ old = SelectObject(dc, font);
  std::string clipped;
  int measured = 0;
  for (HWND control : Descendants(dialog)) {
    const std::string kind = ClassOf(control);
    const LONG style = GetWindowLongA(control, GWL_STYLE);
    const bool label = kind == "Static" && (style & SS_TYPEMASK) <= SS_RIGHT;
    const LONG buttonType = style & BS_TYPEMASK;
    const bool button = kind == "Button" && (buttonType == BS_PUSHBUTTON || buttonType == BS_DEFPUSHBUTTON);
    const std::string text = TextOf(control);
    if ((!label && !button) || text.empty() || !IsWindowVisible(control)) continue;
    RECT client = {};
    GetClientRect(control, &client);
    // A push button draws its text on one line inside its border and focus
    // frame. A label whose rectangle holds one line must take its text on
    // that line; a taller one may wrap it, within its height.
    const int width = client.right - (button ? 6 : 0);
    const SIZE line = OneLine(dc, text);
    const bool oneLine = button || client.bottom < 2 * line.cy;
    const int height = oneLine ? line.cy : WrappedHeight(dc, text, width);
    const bool fits = oneLine ? line.cx <= width && line.cy <= client.bottom : height <= client.bottom;
    char figures[160];
    std::snprintf(figures, sizeof(figures), "control %d needs %ldx%d, has %dx%ld: ", IdOf(control),
                  oneLine ? line.cx : static_cast<long>(width), height, width, client.bottom);
    if (!fits) clipped += std::string("  ") + figures + Shown(text) + "\n";
    ++measured;
  }
  Log("text fit of %s: %d texts measured, %s", Shown(caption).c_str(), measured, clipped.empty() ? "all whole" : "some cut");
  SelectObject(dc, old);
  DeleteObject(font);
  ReleaseDC(nullptr, dc);
  if (!clipped.empty()) Fail("texts of %s do not fit their controls:\n%s", Shown(caption).c_str(), clipped.c_str());
}
