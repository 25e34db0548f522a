// Texts that do not fit their controls. Every dialog of the program uses
// "MS Shell Dlg" at 8 points; the driver measures each label and button
// text with that font, as the platform substitutes it, and compares the
// room it needs (wrapped at the control's width for a label, on one line
// for a button) with the control's client area.
#include <cstdio>
#include <cstring>

#include "tests/wine/driver/driver.h"

namespace {

// Labels whose template size is too small for their text with this
// platform's font; each would show only its first line. They stay listed
// here until the templates give them room, so that no other label can
// start to be cut unnoticed.
struct KnownClipping {
  const char* dialog;
  const char* text;
};
const KnownClipping kKnownClippings[] = {
    {"Key eingeben", "Geben Sie hier den Key für das Archiv ein (max. 127 Zeichen):"},
    {"Key eingeben", "ACHTUNG: Dieser Key ist nicht rekonstruierbar!"},
};

bool Known(const std::string& dialog, const std::string& text) {
  for (const KnownClipping& known : kKnownClippings) {
    if (dialog == known.dialog && text == known.text) return true;
  }
  return false;
}

HFONT DialogFont(HDC dc) {
  LOGFONTA font = {};
  font.lfHeight = -MulDiv(8, GetDeviceCaps(dc, LOGPIXELSY), 72);
  font.lfWeight = FW_NORMAL;
  font.lfCharSet = DEFAULT_CHARSET;
  std::strcpy(font.lfFaceName, "MS Shell Dlg");
  return CreateFontIndirectA(&font);
}

// The size the text needs: wrapped at `width` (label) or on one line.
SIZE Needed(HDC dc, const std::string& text, int width, bool wrap) {
  RECT rect = {0, 0, width, 0};
  DrawTextA(dc, text.c_str(), static_cast<int>(text.size()), &rect,
            DT_CALCRECT | DT_EXPANDTABS | (wrap ? DT_WORDBREAK : DT_SINGLELINE));
  return {rect.right - rect.left, rect.bottom - rect.top};
}

}  // namespace

void ExpectNothingClipped(HWND dialog) {
  const std::string caption = TextOf(dialog);
  HDC dc = GetDC(nullptr);
  HFONT font = DialogFont(dc);
  HGDIOBJ old = SelectObject(dc, font);
  std::string clipped;
  for (HWND control : Descendants(dialog)) {
    const std::string kind = ClassOf(control);
    const LONG style = GetWindowLongA(control, GWL_STYLE);
    const bool label = kind == "Static" && (style & SS_TYPEMASK) <= SS_RIGHT;
    const bool button = kind == "Button" && ((style & BS_TYPEMASK) == BS_PUSHBUTTON || (style & BS_TYPEMASK) == BS_DEFPUSHBUTTON);
    const std::string text = TextOf(control);
    if ((!label && !button) || text.empty() || !IsWindowVisible(control)) continue;
    RECT client = {};
    GetClientRect(control, &client);
    // A push button draws its text inside its border and focus frame.
    const int width = client.right - (button ? 6 : 0);
    const SIZE needed = Needed(dc, text, width, label);
    const bool fits = label ? needed.cy <= client.bottom : needed.cx <= width;
    if (fits) continue;
    char line[160];
    std::snprintf(line, sizeof(line), "control %d needs %ldx%ld, has %ldx%ld: ", IdOf(control), needed.cx, needed.cy,
                  client.right, client.bottom);
    if (Known(caption, text)) {
      Log("known clipping in %s: %s%s", Shown(caption).c_str(), line, Shown(text).c_str());
    } else {
      clipped += std::string("  ") + line + Shown(text) + "\n";
    }
  }
  SelectObject(dc, old);
  DeleteObject(font);
  ReleaseDC(nullptr, dc);
  if (!clipped.empty()) Fail("texts of %s do not fit their controls:\n%s", Shown(caption).c_str(), clipped.c_str());
}
