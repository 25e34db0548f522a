#include "ui/key_dialog.h"

#include <cstring>
#include <cwchar>
#include <new>

#include "resources/resource.h"
#include "selection/code_page.h"

namespace {

// What one AskKey call shares with its own dialog, through lParam: nothing is
// shared between two calls, so two dialogs open at once never see each
// other's Key.
struct KeyRequest {
  char key[kKeyBufferSize];
};

// Every read of a key field takes at most 126 characters, while the field
// accepts 127: a 127th character typed is dropped.
constexpr int kFieldReadSize = 127;

// The dialog is a wide one, so that its fields keep what was typed: an ANSI
// dialog's message loop would turn a typed character that Windows-1252 lacks
// into a look-alike ("c" for "č") or another letter, and the Key would not
// be the one the user typed. The field is read in its real characters and
// taken only when Windows-1252 holds each of them.
bool ReadKeyField(HWND dialog, int id, char* buffer) {
  wchar_t typed[kFieldReadSize];
  GetDlgItemTextW(dialog, id, typed, kFieldReadSize);
  const bool fits = Windows1252FromWide(typed, buffer, kFieldReadSize) == NameFit::Fits;
  SecureZeroMemory(typed, sizeof(typed));
  if (!fits) SecureZeroMemory(buffer, kFieldReadSize);
  return fits;
}

void Wipe(char* buffer) { SecureZeroMemory(buffer, kKeyBufferSize); }

// An edit control keeps its text in a block of its own and its undo text in
// another, and frees both unwiped when it is destroyed; emptying a field
// writes only a zero at the start of its block. So before the dialog ends,
// each key field's text is overwritten in place by filler characters (no
// undo, so the Key is not copied into the undo text), the undo text is
// given up, and then the field is emptied. One character at a time: an
// edit control copies the text that a replacement deletes into a block of
// its own and frees it unwiped (Wine's does), so replacing the whole Key at
// once would leave the whole Key in that block.
void WipeKeyField(HWND dialog, int id) {
  wchar_t typed[kFieldReadSize + 1];
  GetDlgItemTextW(dialog, id, typed, kFieldReadSize + 1);
  const size_t length = std::wcslen(typed);
  SecureZeroMemory(typed, sizeof(typed));
  for (size_t at = 0; at < length; ++at) {
    SendDlgItemMessageA(dialog, id, EM_SETSEL, at, at + 1);
    SendDlgItemMessageA(dialog, id, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>("*"));
  }
  SendDlgItemMessageA(dialog, id, EM_EMPTYUNDOBUFFER, 0, 0);
  SetDlgItemTextA(dialog, id, "");
}

// A field's text block grows while the Key is typed, and the block it
// outgrows is freed with the Key's first characters in it, out of reach of
// any wipe. Filled once to its limit before anything is typed, the block
// holds a Key of any length from the start.
void PrepareKeyField(HWND dialog, int id) {
  SendDlgItemMessageA(dialog, id, EM_LIMITTEXT, kFieldReadSize, 0);
  char filler[kFieldReadSize + 1];
  std::memset(filler, '*', kFieldReadSize);
  filler[kFieldReadSize] = '\0';
  SetDlgItemTextA(dialog, id, filler);
  SendDlgItemMessageA(dialog, id, EM_EMPTYUNDOBUFFER, 0, 0);
  SetDlgItemTextA(dialog, id, "");
}

// Every way out of a key dialog (OK, Cancel, Esc, the close box) passes here.
void EndKeyDialog(HWND dialog, INT_PTR result) {
  WipeKeyField(dialog, IDC_KEY);
  if (GetDlgItem(dialog, IDC_KEY_REPEAT) != nullptr) WipeKeyField(dialog, IDC_KEY_REPEAT);
  EndDialog(dialog, result);
}

// A Key with a character that Windows-1252 lacks is refused before the
// dialog ends, as is an empty one.
void RefuseOutsideCodePage(HWND dialog) {
  MessageBoxA(dialog,
              "Der Key enthält Zeichen, die nicht in Windows-1252 darstellbar sind!\n\n"
              "Ein solcher Key würde nicht so verwendet, wie er eingegeben wurde. Bitte verwenden Sie nur "
              "Buchstaben, Ziffern und Zeichen aus Windows-1252.",
              "Achtung", MB_OK | MB_ICONEXCLAMATION);
}

// An empty Key would leave the transform without a byte to use: it is
// refused before the dialog ends.
bool RefuseEmptyKey(HWND dialog, const char* key) {
  if (key[0] != '\0') return false;
  MessageBoxA(dialog, "Bitte geben Sie einen Key ein!\n\nEin leerer Key ist nicht möglich.", "Achtung",
              MB_OK | MB_ICONEXCLAMATION);
  return true;
}

// Shown as typed, every character in its own form.
void ShowKey(HWND dialog) {
  wchar_t shown[kFieldReadSize];
  GetDlgItemTextW(dialog, IDC_KEY, shown, kFieldReadSize);
  if (MessageBoxA(dialog, "Wollen Sie den Key wirklich anzeigen?", "Sicher?", MB_YESNO | MB_ICONQUESTION) == IDYES) {
    MessageBoxW(dialog, shown, L"Key:", MB_OK | MB_ICONINFORMATION);
  }
  SecureZeroMemory(shown, sizeof(shown));
}

void ConfirmOnce(HWND dialog, KeyRequest* request) {
  char typed[kKeyBufferSize];
  if (!ReadKeyField(dialog, IDC_KEY, typed)) {
    RefuseOutsideCodePage(dialog);
  } else if (!RefuseEmptyKey(dialog, typed)) {
    std::memcpy(request->key, typed, sizeof(typed));
    EndKeyDialog(dialog, 1);
  }
  Wipe(typed);
}

void ConfirmTwice(HWND dialog, KeyRequest* request) {
  char first[kKeyBufferSize];
  char second[kKeyBufferSize];
  const bool firstFits = ReadKeyField(dialog, IDC_KEY, first);
  const bool secondFits = ReadKeyField(dialog, IDC_KEY_REPEAT, second);
  if (!firstFits || !secondFits) {
    RefuseOutsideCodePage(dialog);
  } else if (std::strcmp(first, second) != 0) {
    // Byte for byte up to and including the terminating zero; case counts.
    MessageBoxA(dialog, "Die beiden Keys stimmen nicht überein!", "Achtung", MB_OK | MB_ICONINFORMATION);
  } else if (!RefuseEmptyKey(dialog, first)) {
    std::memcpy(request->key, first, sizeof(first));
    EndKeyDialog(dialog, 1);
  }
  Wipe(first);
  Wipe(second);
}

INT_PTR KeyDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam, bool twice) {
  switch (message) {
    case WM_INITDIALOG:
      SetWindowLongPtrA(dialog, DWLP_USER, lParam);
      PrepareKeyField(dialog, IDC_KEY);
      if (twice) PrepareKeyField(dialog, IDC_KEY_REPEAT);
      SetFocus(GetDlgItem(dialog, IDC_KEY));
      return FALSE;  // the focus is set
    case WM_COMMAND: {
      KeyRequest* request = reinterpret_cast<KeyRequest*>(GetWindowLongPtrA(dialog, DWLP_USER));
      switch (LOWORD(wParam)) {
        case IDOK:
          if (twice) {
            ConfirmTwice(dialog, request);
          } else {
            ConfirmOnce(dialog, request);
          }
          break;
        case IDCANCEL: EndKeyDialog(dialog, 0); break;
        case IDC_SHOW_KEY: ShowKey(dialog); break;
      }
      return TRUE;
    }
    case WM_CLOSE: EndKeyDialog(dialog, 0); return TRUE;
  }
  return FALSE;
}

INT_PTR CALLBACK KeyOnceProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  return KeyDialogProc(dialog, message, wParam, lParam, false);
}

INT_PTR CALLBACK KeyTwiceProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  return KeyDialogProc(dialog, message, wParam, lParam, true);
}

}  // namespace

bool AskKey(HWND owner, char* key, KeyPrompt prompt) {
  KeyRequest* request = new (std::nothrow) KeyRequest;
  if (request == nullptr) return false;
  Wipe(request->key);
  const bool twice = prompt == KeyPrompt::Twice;
  // The exe's module holds the templates; the call is safe on the worker's thread.
  INT_PTR result = DialogBoxParamW(GetModuleHandleA(nullptr), MAKEINTRESOURCEW(twice ? IDD_KEY_TWICE : IDD_KEY_ONCE),
                                   owner, twice ? KeyTwiceProc : KeyOnceProc, reinterpret_cast<LPARAM>(request));
  const bool confirmed = result == 1;
  if (confirmed) std::memcpy(key, request->key, kKeyBufferSize);
  Wipe(request->key);
  delete request;
  return confirmed;
}
