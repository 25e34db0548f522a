// Stand-in: MessageBoxA.
//
// A window of class "#32770" with the caption, an icon static (0x440) for an
// MB_ICON* type, the text in a static with id 0xFFFF and the buttons of the
// type (German texts, as on the target systems). The owner is disabled while
// the box is open, and enabled again afterwards only if it was enabled; the
// modal loop runs on the calling thread. Esc and the close box give IDCANCEL
// when there is a Cancel button, IDOK for a lone OK button, and nothing
// otherwise (the close box is then disabled).
#include <algorithm>

#include "standin/kernel/code_page.h"
#include "standin/user/window_system.h"

namespace standin {
namespace windows {

namespace {

struct ButtonSpec {
  int id;
  const char* text;
};

std::vector<ButtonSpec> ButtonsOf(UINT type) {
  switch (type & MB_TYPEMASK) {
    case MB_OKCANCEL: return {{IDOK, "OK"}, {IDCANCEL, "Abbrechen"}};
    case MB_ABORTRETRYIGNORE: return {{IDABORT, "&Abbrechen"}, {IDRETRY, "&Wiederholen"}, {IDIGNORE, "&Ignorieren"}};
    case MB_YESNOCANCEL: return {{IDYES, "&Ja"}, {IDNO, "&Nein"}, {IDCANCEL, "Abbrechen"}};
    case MB_YESNO: return {{IDYES, "&Ja"}, {IDNO, "&Nein"}};
    case MB_RETRYCANCEL: return {{IDRETRY, "&Wiederholen"}, {IDCANCEL, "Abbrechen"}};
    default: return {{IDOK, "OK"}};
  }
}

bool HasButton(const MessageBoxData& data, int id) {
  return std::find(data.buttons.begin(), data.buttons.end(), id) != data.buttons.end();
}

// What Esc and the close box give: IDCANCEL, IDOK for a lone OK, else nothing.
int CancelAnswer(const MessageBoxData& data) {
  if (HasButton(data, IDCANCEL)) return IDCANCEL;
  if (data.buttons.size() == 1 && data.buttons[0] == IDOK) return IDOK;
  return 0;
}

INT_PTR CALLBACK MessageBoxProc(HWND box, UINT message, WPARAM wParam, LPARAM) {
  std::shared_ptr<MessageBoxData> data;
  {
    Guard guard(WindowLock());
    Window* window = FindLocked(box);
    if (!window) return FALSE;
    data = window->messageBox;
  }
  if (!data) return FALSE;
  if (message == WM_COMMAND) {
    int id = LOWORD(wParam);
    if (HasButton(*data, id)) {
      EndDialog(box, id);
    } else if (id == IDCANCEL && CancelAnswer(*data)) {
      EndDialog(box, CancelAnswer(*data));
    }
    return TRUE;
  }
  if (message == WM_SYSCOMMAND && (wParam & 0xFFF0) == SC_CLOSE && !CancelAnswer(*data)) {
    return TRUE;  // the close box is disabled
  }
  return FALSE;
}

HWND BuildMessageBox(HWND ownerTop, const char* text, const char* caption, UINT type) {
  auto data = std::make_shared<MessageBoxData>();
  data->text = text ? text : "";
  data->caption = caption ? caption : "Fehler";
  data->type = type;
  std::vector<ButtonSpec> buttons = ButtonsOf(type);
  for (const ButtonSpec& button : buttons) data->buttons.push_back(button.id);

  // A size from the text: 6 x 13 pixels a character, buttons of 75 x 23.
  int lines = 1, longest = 0, current = 0;
  for (char c : data->text) {
    if (c == '\n') {
      ++lines;
      current = 0;
    } else {
      longest = std::max(longest, ++current);
    }
  }
  bool hasIcon = (type & MB_ICONMASK) != 0;
  int textLeft = hasIcon ? 60 : 16;
  int textWidth = std::min(longest * 6 + 8, 900);
  int textHeight = lines * 13;
  int buttonsWidth = static_cast<int>(buttons.size()) * 81;
  int width = std::max(textLeft + textWidth + 16, buttonsWidth + 32);
  int height = std::max(textHeight, hasIcon ? 32 : 0) + 24 + 23 + 24;

  Guard guard(WindowLock());
  Window* box =
      CreateWindowLocked(WindowKind::MessageBox, "#32770", data->caption,
                         WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME, WS_EX_DLGMODALFRAME, 0, nullptr, ownerTop);
  box->dialogProc = MessageBoxProc;
  box->messageBox = data;
  PlaceTopLevelLocked(*box, 0, 0, width, height, true);
  HWND handle = box->handle;
  if (hasIcon) {
    Window* icon = CreateWindowLocked(WindowKind::Control, "Static", "", WS_CHILD | WS_VISIBLE | SS_ICON, 0, 0x440,
                                      handle, nullptr);
    PlaceChildLocked(*icon, *FindLocked(handle), 16, 16, 32, 32);
  }
  Window* label = CreateWindowLocked(WindowKind::Control, "Static", data->text, WS_CHILD | WS_VISIBLE | SS_NOPREFIX, 0,
                                     0xFFFF, handle, nullptr);
  PlaceChildLocked(*label, *FindLocked(handle), textLeft, 24, textWidth, textHeight);
  size_t defaultIndex = (type & MB_DEFMASK) >> 8;
  if (defaultIndex >= buttons.size()) defaultIndex = 0;
  int left = width - buttonsWidth - 8;
  for (size_t i = 0; i < buttons.size(); ++i) {
    DWORD style = WS_CHILD | WS_VISIBLE | WS_TABSTOP | (i == defaultIndex ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON);
    Window* button =
        CreateWindowLocked(WindowKind::Control, "Button", buttons[i].text, style, 0, buttons[i].id, handle, nullptr);
    PlaceChildLocked(*button, *FindLocked(handle), left + static_cast<int>(i) * 81, height - 35, 75, 23);
    // The default button starts with the focus, so Enter presses it.
    if (i == defaultIndex) SetFocusLocked(*FindLocked(handle), button->handle);
  }
  return handle;
}

}  // namespace

}  // namespace windows
}  // namespace standin

using namespace standin::windows;

int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
  HWND ownerTop = nullptr;
  if (owner) {
    Guard guard(WindowLock());
    ownerTop = TopLevelOfLocked(owner);
    if (!ownerTop) {
      SetLastError(1400);  // ERROR_INVALID_WINDOW_HANDLE
      return 0;
    }
  }
  HWND box = BuildMessageBox(ownerTop, text, caption, type);
  bool ownerWasEnabled = ownerTop && DisableOwnerForModal(ownerTop);
  return static_cast<int>(RunModal(box, ownerTop, ownerWasEnabled));
}

int MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type) {
  const std::string ansiText = text ? standin::AnsiFromWide(text) : std::string();
  const std::string ansiCaption = caption ? standin::AnsiFromWide(caption) : std::string();
  return MessageBoxA(owner, text ? ansiText.c_str() : nullptr, caption ? ansiCaption.c_str() : nullptr, type);
}
