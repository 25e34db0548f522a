// Acting on controls and reading their state, as the user would see it.
#include "tests/wine/driver/driver.h"

namespace {

// Upper limit for one sent message. Both Send forms and ListItems use it, while
// PressKeyWithControl waits kStepTimeoutMs instead.
constexpr UINT kSendTimeoutMs = 10000;

// Keeps the window's answer apart from the call's own success. An answer of 0, such as
// LB_GETCURSEL gives for the first item, is returned as a value, and only a message that got no
// answer ends the run.
LRESULT Send(HWND window, UINT message, WPARAM wParam, LPARAM lParam, const char* what) {
  DWORD_PTR result = 0;
  if (!SendMessageTimeoutA(window, message, wParam, lParam, SMTO_NORMAL, kSendTimeoutMs, &result)) {
    Fail("%s: no answer within %u s (error %lu)", what, kSendTimeoutMs / 1000, GetLastError());
  }
  // Signed, so that an answer of LB_ERR reaches the callers as -1 and not as a huge count.
  return static_cast<LRESULT>(result);
}

// A user can press only an enabled button of an enabled window.
HWND Pressable(HWND dialog, int id) {
  HWND button = Control(dialog, id);
  if (!IsWindowVisible(dialog)) Fail("button %d: its window %s is hidden", id, Shown(TextOf(dialog)).c_str());
  // A modal window disables its owner but not the owner's buttons, so the button's own state would
  // still read enabled. The dialog therefore has to be checked separately.
  if (!IsWindowEnabled(dialog)) {
    Fail("button %d %s: its window %s is disabled (a modal window is open?)", id, Shown(TextOf(button)).c_str(),
         Shown(TextOf(dialog)).c_str());
  }
  if (!IsWindowEnabled(button)) Fail("button %d %s is disabled", id, Shown(TextOf(button)).c_str());
  return button;
}

}  // namespace

void Click(HWND dialog, int id) {
  HWND button = Pressable(dialog, id);
  // The text is read before the click, because the handler may change the button or close the
  // dialog.
  Log("click %s (%d)", Shown(TextOf(button)).c_str(), id);
  // Returns only when the handler has returned. A handler that runs a modal window would hold this
  // until the timeout, which is what ClickPosted is for.
  Send(button, BM_CLICK, 0, 0, "BM_CLICK");
}

void ClickPosted(HWND dialog, int id) {
  HWND button = Pressable(dialog, id);
  Log("click %s (%d), posted", Shown(TextOf(button)).c_str(), id);
  // Success here means only that the message was queued. The caller has to wait for the effect of
  // the click.
  if (!PostMessageA(button, BM_CLICK, 0, 0)) Fail("PostMessage BM_CLICK to %d failed", id);
}

void SetText(HWND control, const std::string& text) {
  if (Send(control, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()), "WM_SETTEXT") != TRUE) {
    Fail("WM_SETTEXT %s refused by control %d", Shown(text).c_str(), IdOf(control));
  }
}

void Type(HWND control, const std::string& text) {
  for (const char c : text) {
    // The cast keeps bytes above 0x7F positive: 0xE4 goes out as 0xE4, where a signed char would
    // be extended to 0xFFFFFFE4. The lParam of 1 is a repeat count of one.
    Send(control, WM_CHAR, static_cast<unsigned char>(c), 1, "WM_CHAR");
  }
}

std::wstring Wide(const std::string& text) {
  std::wstring wide(text.size() + 1, L'\0');
  // With a length of -1 the terminating zero is converted and counted too: "abc" gives 4, cut to 3
  // below. A count of 0 means failure and yields an empty text.
  const int count = MultiByteToWideChar(1252, 0, text.c_str(), -1, &wide[0], static_cast<int>(wide.size()));
  wide.resize(count > 0 ? static_cast<size_t>(count - 1) : 0);
  return wide;
}

namespace {

// Send through the W call, so that a text in lParam is taken as UTF-16 and keeps characters that
// the ANSI code page lacks.
LRESULT SendWide(HWND window, UINT message, WPARAM wParam, LPARAM lParam, const char* what) {
  DWORD_PTR result = 0;
  if (!SendMessageTimeoutW(window, message, wParam, lParam, SMTO_NORMAL, kSendTimeoutMs, &result)) {
    Fail("%s: no answer within %u s (error %lu)", what, kSendTimeoutMs / 1000, GetLastError());
  }
  return static_cast<LRESULT>(result);
}

}  // namespace

void SetWideText(HWND control, const std::wstring& text) {
  if (SendWide(control, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()), "WM_SETTEXT") != TRUE) {
    Fail("WM_SETTEXT of a wide text refused by control %d", IdOf(control));
  }
}

// Posted, as the keyboard's characters come through the program's message
// loop (where an ANSI loop would turn them into Windows-1252); done when the
// field has grown by the text's length.
void TypeWide(HWND control, const std::wstring& text) {
  // Taken before anything is posted, since the field may already hold text. Nothing should be
  // selected in it: the first character would replace the selection and the length would miss the
  // expected sum.
  const LRESULT before = SendWide(control, WM_GETTEXTLENGTH, 0, 0, "WM_GETTEXTLENGTH");
  for (const wchar_t c : text) {
    if (!PostMessageW(control, WM_CHAR, static_cast<WPARAM>(c), 1)) Fail("PostMessage WM_CHAR failed");
  }
  // A field of 3 characters and a text of 5 must end at 8. If a length limit swallows characters,
  // the sum is not reached and the wait fails, reporting the length it saw.
  const LRESULT expected = before + static_cast<LRESULT>(text.size());
  WaitUntil(
      "the typed characters in control " + std::to_string(IdOf(control)), kStepTimeoutMs,
      [&] { return SendWide(control, WM_GETTEXTLENGTH, 0, 0, "WM_GETTEXTLENGTH") == expected; },
      [&] { return "its text has " + std::to_string(SendWide(control, WM_GETTEXTLENGTH, 0, 0, "WM_GETTEXTLENGTH")); });
}

void PressKey(HWND control, UINT virtualKey) {
  // FocusOf may return null, and PostMessage with a null window would post to the driver's own
  // thread instead of failing.
  if (control == nullptr) Fail("no control to press the key 0x%02x on (no focus?)", virtualKey);
  const UINT scan = MapVirtualKeyA(virtualKey, MAPVK_VK_TO_VSC);
  // Bits 0 to 15 hold the repeat count, bits 16 to 23 the scan code. The release also sets bit 30
  // (was down) and bit 31 (going up): scan code 0x0F gives 0x000F0001 for down and 0xC00F0001 for
  // up.
  const LPARAM down = 1 | (static_cast<LPARAM>(scan) << 16);
  const LPARAM up = down | (1 << 30) | (1u << 31);
  Log("key 0x%02x to control %d", virtualKey, IdOf(control));
  if (!PostMessageA(control, WM_KEYDOWN, virtualKey, down) || !PostMessageA(control, WM_KEYUP, virtualKey, up)) {
    Fail("posting the key 0x%02x failed", virtualKey);
  }
}

bool Enabled(HWND dialog, int id) { return IsWindowEnabled(Control(dialog, id)) != FALSE; }

std::string ControlText(HWND dialog, int id) { return TextOf(Control(dialog, id)); }

void ExpectText(HWND dialog, int id, const std::string& expected) {
  const std::string actual = ControlText(dialog, id);
  if (actual != expected) {
    Fail("control %d of %s reads %s, expected %s", id, Shown(TextOf(dialog)).c_str(), Shown(actual).c_str(),
         Shown(expected).c_str());
  }
}

void ExpectEnabled(HWND dialog, int id, bool enabled) {
  if (Enabled(dialog, id) != enabled) {
    // The check failed, so the actual state is the opposite of `enabled`. That is why the first
    // word is chosen the other way round.
    Fail("control %d %s is %s, expected %s", id, Shown(ControlText(dialog, id)).c_str(),
         enabled ? "disabled" : "enabled", enabled ? "enabled" : "disabled");
  }
}

void ExpectLabels(HWND dialog, const std::vector<std::string>& texts) {
  std::vector<std::string> shown;
  for (HWND child : Descendants(dialog)) shown.push_back(TextOf(child));
  for (const std::string& text : texts) {
    bool found = false;
    // The whole text must match, not a part of it. One control can satisfy several equal entries
    // of `texts`.
    for (const std::string& s : shown) found = found || s == text;
    if (!found) Fail("no control of %s shows %s", Shown(TextOf(dialog)).c_str(), Shown(text).c_str());
  }
}

HWND FocusOf(HWND dialog) {
  GUITHREADINFO info = {};
  // GetGUIThreadInfo refuses the structure unless its size is filled in.
  info.cbSize = sizeof(info);
  // Focus belongs to a thread's input queue, so GetFocus in the driver would not see the
  // program's. The result may be null when nothing has the focus.
  if (!GetGUIThreadInfo(GetWindowThreadProcessId(dialog, nullptr), &info)) {
    Fail("GetGUIThreadInfo failed (error %lu)", GetLastError());
  }
  return info.hwndFocus;
}

BarState ReadBar(HWND dialog, int id) {
  HWND bar = Control(dialog, id);
  BarState state;
  // TRUE asks for the low limit and FALSE for the high one. The lParam stays 0 because a pointer
  // to a PBRANGE of the driver would mean nothing in the program's process.
  state.low = static_cast<int>(Send(bar, PBM_GETRANGE, TRUE, 0, "PBM_GETRANGE"));
  state.high = static_cast<int>(Send(bar, PBM_GETRANGE, FALSE, 0, "PBM_GETRANGE"));
  // The values come from separate messages, so a bar in motion may advance between them.
  state.pos = static_cast<int>(Send(bar, PBM_GETPOS, 0, 0, "PBM_GETPOS"));
  return state;
}

// Through the wide message: Wine's cross-process LB_GETTEXTA crashed the
// sender (a read of address 0x28 in ntdll). The texts are turned into the
// ANSI code page, as the program's A calls see them.
std::vector<std::string> ListItems(HWND dialog, int id) {
  HWND list = Control(dialog, id);
  std::vector<std::string> items;
  // LB_ERR is -1, so the loop does not run and the list comes back empty.
  const LRESULT count = Send(list, LB_GETCOUNT, 0, 0, "LB_GETCOUNT");
  for (LRESULT i = 0; i < count; ++i) {
    DWORD_PTR length = 0;
    if (!SendMessageTimeoutW(list, LB_GETTEXTLEN, i, 0, SMTO_NORMAL, kSendTimeoutMs, &length)) {
      Fail("LB_GETTEXTLEN: no answer");
    }
    // One more than the length, for the zero that LB_GETTEXT writes after the text.
    std::wstring wide(length + 1, L'\0');
    DWORD_PTR copied = 0;
    if (!SendMessageTimeoutW(list, LB_GETTEXT, i, reinterpret_cast<LPARAM>(&wide[0]), SMTO_NORMAL, kSendTimeoutMs,
                             &copied)) {
      Fail("LB_GETTEXT: no answer");
    }
    // LB_ERR arrives as a huge unsigned number. Seen as signed it is negative and gives an empty
    // item instead of an enormous resize.
    wide.resize(static_cast<LRESULT>(copied) < 0 ? 0 : copied);
    // Leaves two bytes for each wide character, as double-byte code pages need. The length is
    // passed explicitly, so no terminating zero is counted in `bytes`.
    std::string item(wide.size() * 2 + 1, '\0');
    const int bytes = WideCharToMultiByte(CP_ACP, 0, wide.data(), static_cast<int>(wide.size()), &item[0],
                                          static_cast<int>(item.size()), nullptr, nullptr);
    item.resize(bytes < 0 ? 0 : static_cast<size_t>(bytes));
    items.push_back(item);
  }
  return items;
}

void SelectListItem(HWND dialog, int id, int index) {
  // The list answers with the index it selected, or LB_ERR when there is no such item. An index of
  // -1 clears the selection and passes, as its answer is -1 too. The dialog gets no LBN_SELCHANGE
  // from this message.
  if (Send(Control(dialog, id), LB_SETCURSEL, index, 0, "LB_SETCURSEL") != index) {
    Fail("the list %d has no item %d to select", id, index);
  }
}

// Ctrl is held in the program's thread through an input state shared with
// it (AttachThreadInput), so that its GetKeyState sees it; the key itself
// is sent, so that it has been handled when this returns.
void PressKeyWithControl(HWND control, UINT virtualKey) {
  const DWORD programThread = GetWindowThreadProcessId(control, nullptr);
  const DWORD driverThread = GetCurrentThreadId();
  if (!AttachThreadInput(driverThread, programThread, TRUE)) {
    Fail("AttachThreadInput to the program's thread failed (error %lu)", GetLastError());
  }
  BYTE keys[256] = {};
  GetKeyboardState(keys);
  // The high bit marks a key as down. The other keys keep the state just read.
  keys[VK_CONTROL] |= 0x80;
  keys[VK_LCONTROL] |= 0x80;
  SetKeyboardState(keys);
  const UINT scan = MapVirtualKeyA(virtualKey, MAPVK_VK_TO_VSC);
  Log("Ctrl+key 0x%02x to control %d", virtualKey, IdOf(control));
  DWORD_PTR result = 0;
  // A sent message goes straight to the window procedure, past the program's message loop, so no
  // WM_CHAR is made from it. The outcome is only stored here, because the input state has to be
  // restored first.
  const bool sent = SendMessageTimeoutA(control, WM_KEYDOWN, virtualKey, 1 | (static_cast<LPARAM>(scan) << 16),
                                        SMTO_NORMAL, kStepTimeoutMs, &result) != 0;
  // Clears just the down bit and leaves the toggle bit as it was.
  keys[VK_CONTROL] &= 0x7f;
  keys[VK_LCONTROL] &= 0x7f;
  SetKeyboardState(keys);
  AttachThreadInput(driverThread, programThread, FALSE);
  // Must come last: Fail does not return, and failing earlier would leave Ctrl down and the two
  // threads attached.
  if (!sent) Fail("Ctrl+key 0x%02x to control %d was not handled", virtualKey, IdOf(control));
}

int ListSelection(HWND dialog, int id) {
  // -1 (LB_ERR) when nothing is selected.
  return static_cast<int>(Send(Control(dialog, id), LB_GETCURSEL, 0, 0, "LB_GETCURSEL"));
}
