// The dialog templates as the dialog manager builds them from the program's
// own resources: each dialog is opened for real, and in WM_INITDIALOG, before
// the dialog is shown or the focus placed, its children are read back in
// z-order (which is tab order) and compared with the tables below. One source
// for both builds: on Windows it checks what windres compiled into the
// executable and the real dialog manager made of it, on the stand-in what it
// made of the .res file that windres compiles from the same script.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "kryvon_win32.h"
#include "resources/resource.h"

namespace {

// ---- what the templates must hold ---------------------------------------------

// The kinds of control the templates use, each with the class the dialog
// manager gives it and the style bits that make it that kind.
enum ControlKind {
  kPushButton,
  kDefaultButton,
  kGroupBox,
  kLabel,  // left-aligned static text
  kEdit,
  kListBox,
  kProgressBar,
};

struct ExpectedControl {
  int id;
  ControlKind kind;
  const char* text;  // Windows-1252, as the program reads it
  int x, y, cx, cy;  // dialog units
  DWORD styleSet;    // beyond what the kind requires
  DWORD styleClear;  // beyond what the kind forbids
  bool disabled;
};

struct ExpectedDialog {
  int id;
  const char* caption;
  int cx, cy;  // dialog units
  DWORD styleSet, styleClear;
  DWORD exStyleSet, exStyleClear;
  std::vector<ExpectedControl> controls;  // template order
};

const DWORD kNoStyle = 0;
const DWORD kLabelGroup = WS_GROUP;  // "starts a group"
const DWORD kKeyField = ES_PASSWORD;

ExpectedDialog MainWindow() {
  return {IDD_MAIN,
          "Kryvon",
          256,
          201,
          WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | DS_CENTER,
          WS_CHILD | WS_THICKFRAME | WS_MAXIMIZEBOX | DS_MODALFRAME,
          WS_EX_APPWINDOW,
          WS_EX_DLGMODALFRAME,
          {
              {IDC_QUIT, kPushButton, "Beenden", 199, 180, 50, 14, kNoStyle, kNoStyle, false},
              {IDC_ABOUT, kPushButton, "Über...", 7, 180, 50, 14, kNoStyle, kNoStyle, false},
              {IDC_STATIC, kGroupBox, "Verschlüsseln", 7, 7, 242, 82, kNoStyle, kNoStyle, false},
              {IDC_ENC_START, kPushButton, "Start", 16, 19, 39, 14, kNoStyle, kNoStyle, false},
              {IDC_ENC_STOP, kPushButton, "Stop", 60, 19, 39, 14, kNoStyle, kNoStyle, true},
              {IDC_ENC_PAUSE, kPushButton, "Pause", 104, 19, 39, 14, kNoStyle, kNoStyle, true},
              {IDC_EDIT_LIST, kPushButton, "Dateiliste bearbeiten >>", 156, 19, 91, 14, kNoStyle, kNoStyle, false},
              {IDC_STATIC, kLabel, "Datei:", 16, 58, 21, 8, kNoStyle, kNoStyle, false},
              {IDC_STATIC, kLabel, "Gesamt:", 16, 73, 28, 8, kNoStyle, kNoStyle, false},
              {IDC_ENC_STATUS, kLabel, "Nicht aktiv", 60, 36, 181, 16, kNoStyle, kNoStyle, false},
              {IDC_ENC_FILE_BAR, kProgressBar, "", 60, 56, 181, 12, kNoStyle, kNoStyle, false},
              {IDC_ENC_TOTAL_BAR, kProgressBar, "", 60, 71, 181, 12, kNoStyle, kNoStyle, false},
              {IDC_STATIC, kGroupBox, "Entschlüsseln", 7, 92, 242, 82, kNoStyle, kNoStyle, false},
              {IDC_DEC_START, kPushButton, "Start", 16, 104, 39, 14, kNoStyle, kNoStyle, false},
              {IDC_DEC_STOP, kPushButton, "Stop", 60, 104, 39, 14, kNoStyle, kNoStyle, true},
              {IDC_DEC_PAUSE, kPushButton, "Pause", 104, 104, 39, 14, kNoStyle, kNoStyle, true},
              {IDC_OPEN_ARCHIVE, kPushButton, "Öffnen...", 198, 104, 44, 14, kNoStyle, kNoStyle, false},
              {IDC_STATIC, kLabel, "Datei:", 16, 143, 21, 8, kNoStyle, kNoStyle, false},
              {IDC_STATIC, kLabel, "Gesamt:", 16, 158, 28, 8, kNoStyle, kNoStyle, false},
              {IDC_DEC_STATUS, kLabel, "Nicht aktiv", 60, 122, 181, 16, kNoStyle, kNoStyle, false},
              {IDC_DEC_FILE_BAR, kProgressBar, "", 60, 141, 181, 12, kNoStyle, kNoStyle, false},
              {IDC_DEC_TOTAL_BAR, kProgressBar, "", 60, 156, 181, 12, kNoStyle, kNoStyle, false},
              // The archive's path is shown in clear.
              {IDC_ARCHIVE_PATH, kEdit, "", 151, 104, 40, 14, kNoStyle, ES_PASSWORD, false},
              {IDC_STATIC, kLabel, "Status:", 16, 36, 24, 8, kNoStyle, kNoStyle, false},
              {IDC_STATIC, kLabel, "Status:", 16, 122, 24, 8, kNoStyle, kNoStyle, false},
          }};
}

ExpectedDialog FileListEditor() {
  return {IDD_FILE_LIST,
          "Dateiliste bearbeiten",
          431,
          164,
          WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_CENTER | DS_SHELLFONT,
          WS_CHILD | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX,
          0,
          WS_EX_APPWINDOW,
          {
              {IDC_EDITOR_CLOSE, kDefaultButton, "Schließen", 248, 137, 176, 20, kNoStyle, kNoStyle, false},
              {IDC_FILE_LIST, kListBox, "", 7, 7, 417, 94, kNoStyle, kNoStyle, false},
              {IDC_ADD_FILES, kPushButton, "Datei(en) einfügen", 12, 114, 72, 14, kNoStyle, kNoStyle, false},
              {IDC_ADD_FOLDER, kPushButton, "Ordner einfügen", 87, 114, 67, 14, kNoStyle, kNoStyle, false},
              {IDC_DELETE_SELECTION, kPushButton, "Auswahl löschen", 12, 131, 72, 14, kNoStyle, kNoStyle, false},
              {IDC_DELETE_ALL, kPushButton, "Alles löschen", 87, 131, 67, 14, kNoStyle, kNoStyle, false},
              {IDC_STATIC, kGroupBox, "Liste bearbeiten", 7, 104, 150, 47, kNoStyle, kNoStyle, false},
              {IDC_STATIC, kGroupBox, "Speichern / Laden", 163, 104, 77, 47, kNoStyle, kNoStyle, false},
              {IDC_SAVE_LIST, kPushButton, "Liste speichern", 168, 114, 67, 14, kNoStyle, kNoStyle, false},
              {IDC_LOAD_LIST, kPushButton, "Liste laden", 168, 131, 67, 14, kNoStyle, kNoStyle, false},
              {IDC_STATIC, kLabel,
               "Ihre Änderungen an der Dateiliste werden direkt übernommen! Einmal vorgenommene "
               "Änderungen können nicht rückgängig gemacht werden!",
               248, 103, 176, 32, kLabelGroup, kNoStyle, false},
          }};
}

const char kKeyPrompt[] = "Geben Sie hier den Key für das Archiv ein (max. 127 Zeichen):";

const DWORD kKeyDialogStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
const DWORD kKeyDialogNotStyle = WS_CHILD | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX | DS_CENTER;

// The rectangles that differ from the first layout were widened (or made
// taller) where Tahoma 8 cut their texts; see the notes in resources/*.rc.
// The key dialogs are 232 units wide and their prompt 218 (the warning of
// 104: 165), so that the texts show whole in Tahoma 8 (resources/dialog_key.rc).
ExpectedDialog KeyTwice() {
  return {IDD_KEY_TWICE,
          "Key eingeben",
          232,
          105,
          kKeyDialogStyle,
          kKeyDialogNotStyle,
          0,
          WS_EX_APPWINDOW,
          {
              {IDC_KEY, kEdit, "", 7, 18, 206, 14, kKeyField, kNoStyle, false},
              {IDC_KEY_REPEAT, kEdit, "", 7, 46, 206, 14, kKeyField, kNoStyle, false},
              {IDOK, kDefaultButton, "OK", 7, 84, 50, 14, kNoStyle, kNoStyle, false},
              {IDCANCEL, kPushButton, "Abbrechen", 61, 84, 50, 14, kNoStyle, kNoStyle, false},
              {IDC_SHOW_KEY, kPushButton, "Key anzeigen", 151, 84, 62, 14, kNoStyle, kNoStyle, false},
              {IDC_STATIC, kLabel, kKeyPrompt, 7, 7, 218, 8, kNoStyle, kNoStyle, false},
              {IDC_STATIC, kLabel, "ACHTUNG: Dieser Key ist nicht rekonstruierbar!", 7, 66, 165, 8, kNoStyle, kNoStyle,
               false},
              {IDC_STATIC, kLabel, "Wiederholung:", 7, 35, 52, 8, kNoStyle, kNoStyle, false},
          }};
}

ExpectedDialog KeyOnce() {
  return {IDD_KEY_ONCE,
          "Key eingeben",
          232,
          82,
          kKeyDialogStyle,
          kKeyDialogNotStyle,
          0,
          WS_EX_APPWINDOW,
          {
              {IDC_KEY, kEdit, "", 7, 18, 206, 14, kKeyField, kNoStyle, false},
              {IDOK, kDefaultButton, "OK", 7, 61, 50, 14, kNoStyle, kNoStyle, false},
              {IDCANCEL, kPushButton, "Abbrechen", 61, 61, 50, 14, kNoStyle, kNoStyle, false},
              {IDC_SHOW_KEY, kPushButton, "Key anzeigen", 151, 61, 62, 14, kNoStyle, kNoStyle, false},
              {IDC_STATIC, kLabel, kKeyPrompt, 7, 7, 218, 8, kNoStyle, kNoStyle, false},
              {IDC_STATIC, kLabel,
               "ACHTUNG: Falls dieser Key falsch ist, kann das zum Programmabbruch oder zu "
               "Datenmüll auf der Festplatte kommen!",
               7, 34, 206, 26, kNoStyle, kNoStyle, false},
          }};
}

// What each kind requires of class and style. A "border" may come out as
// WS_BORDER or, made three-dimensional by the dialog manager, as
// WS_EX_CLIENTEDGE.
struct KindRule {
  const char* className;
  bool checkButtonType;
  DWORD buttonType;
  bool checkStaticType;
  DWORD styleSet;
  DWORD styleClear;
  bool border;
};

KindRule RuleFor(ControlKind kind) {
  switch (kind) {
    case kPushButton: return {"Button", true, BS_PUSHBUTTON, false, WS_TABSTOP, 0, false};
    case kDefaultButton: return {"Button", true, BS_DEFPUSHBUTTON, false, WS_TABSTOP, 0, false};
    case kGroupBox: return {"Button", true, BS_GROUPBOX, false, 0, WS_TABSTOP, false};
    case kLabel: return {"Static", false, 0, true, 0, WS_TABSTOP | WS_BORDER, false};
    case kEdit:
      return {"Edit",
              false,
              0,
              false,
              WS_TABSTOP | ES_AUTOHSCROLL,
              ES_MULTILINE | ES_READONLY | ES_CENTER | ES_RIGHT | ES_UPPERCASE | ES_LOWERCASE,
              true};
    case kListBox:
      // Not WS_VSCROLL and WS_HSCROLL: a list box hides the scroll bars that
      // its contents do not need and clears their styles with them, so an
      // empty list shows neither. The linked resources test reads them from
      // the compiled template.
      return {"ListBox",
              false,
              0,
              false,
              WS_TABSTOP | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT,
              LBS_SORT | LBS_MULTIPLESEL | LBS_EXTENDEDSEL,
              true};
    case kProgressBar:
      // No border here: the dialog manager turns WS_BORDER into
      // WS_EX_CLIENTEDGE, and the themed progress bar removes that edge and
      // draws its own frame (seen under Wine). The linked resources test
      // reads the border from the compiled template.
      return {"msctls_progress32", false, 0, false, 0, WS_TABSTOP | PBS_SMOOTH | PBS_VERTICAL, false};
  }
  return {"", false, 0, false, 0, 0, false};
}

// ---- what the dialog manager built ---------------------------------------------

struct SeenControl {
  int id = 0;
  std::string className;
  std::string text;
  DWORD style = 0;
  DWORD exStyle = 0;
  bool enabled = false;
  RECT rect = {0, 0, 0, 0};      // client coordinates of the dialog
  RECT expected = {0, 0, 0, 0};  // the table's rectangle, mapped
};

struct SeenDialog {
  int templateId = 0;
  const ExpectedDialog* expected = nullptr;
  bool initialised = false;
  std::string caption;
  DWORD style = 0;
  DWORD exStyle = 0;
  RECT client = {0, 0, 0, 0};
  RECT expectedClient = {0, 0, 0, 0};
  std::vector<SeenControl> controls;
};

std::string WindowText(HWND window) {
  char text[512] = "";
  GetWindowTextA(window, text, sizeof(text));
  return text;
}

std::string ClassName(HWND window) {
  char name[256] = "";
  GetClassNameA(window, name, sizeof(name));
  return name;
}

// A dialog-unit rectangle {x, y, cx, cy} in pixels, each value mapped on its
// own, as the dialog manager places and sizes a control.
RECT MapDialogUnits(HWND dialog, int x, int y, int cx, int cy) {
  RECT units = {x, y, cx, cy};
  MapDialogRect(dialog, &units);
  return {units.left, units.top, units.left + units.right, units.top + units.bottom};
}

void Record(HWND dialog, SeenDialog* seen) {
  seen->initialised = true;
  seen->caption = WindowText(dialog);
  seen->style = static_cast<DWORD>(GetWindowLongA(dialog, GWL_STYLE));
  seen->exStyle = static_cast<DWORD>(GetWindowLongA(dialog, GWL_EXSTYLE));
  GetClientRect(dialog, &seen->client);
  seen->expectedClient = MapDialogUnits(dialog, 0, 0, seen->expected->cx, seen->expected->cy);

  size_t index = 0;
  for (HWND child = GetWindow(dialog, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT), ++index) {
    SeenControl control;
    control.id = GetDlgCtrlID(child);
    control.className = ClassName(child);
    control.text = WindowText(child);
    control.style = static_cast<DWORD>(GetWindowLongA(child, GWL_STYLE));
    control.exStyle = static_cast<DWORD>(GetWindowLongA(child, GWL_EXSTYLE));
    control.enabled = IsWindowEnabled(child) != FALSE;
    GetWindowRect(child, &control.rect);
    MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&control.rect), 2);
    if (index < seen->expected->controls.size()) {
      const ExpectedControl& e = seen->expected->controls[index];
      control.expected = MapDialogUnits(dialog, e.x, e.y, e.cx, e.cy);
    }
    seen->controls.push_back(control);
  }
}

INT_PTR CALLBACK RecordingProc(HWND dialog, UINT message, WPARAM, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    Record(dialog, reinterpret_cast<SeenDialog*>(lParam));
    EndDialog(dialog, 1);
    return TRUE;
  }
  return FALSE;
}

void OpenCommonControls() {
  INITCOMMONCONTROLSEX controls = {sizeof(controls), ICC_PROGRESS_CLASS | ICC_STANDARD_CLASSES};
  InitCommonControlsEx(&controls);
}

bool OpenAndRecord(const ExpectedDialog& expected, SeenDialog* seen) {
  OpenCommonControls();
  seen->templateId = expected.id;
  seen->expected = &expected;
  INT_PTR result = DialogBoxParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(expected.id), nullptr, RecordingProc,
                                   reinterpret_cast<LPARAM>(seen));
  return result == 1 && seen->initialised;
}

std::string Hex(DWORD value) {
  char text[16];
  std::snprintf(text, sizeof(text), "0x%08lx", static_cast<unsigned long>(value));
  return text;
}

bool SameClass(const std::string& seen, const char* expected) {
  // Window class names are not case-sensitive.
  if (seen.size() != std::strlen(expected)) return false;
  for (size_t i = 0; i < seen.size(); ++i) {
    char a = seen[i], b = expected[i];
    if (a >= 'A' && a <= 'Z') a = static_cast<char>(a - 'A' + 'a');
    if (b >= 'A' && b <= 'Z') b = static_cast<char>(b - 'A' + 'a');
    if (a != b) return false;
  }
  return true;
}

void ExpectBits(DWORD value, DWORD set, DWORD clear, const std::string& what) {
  EXPECT_EQ(value & set, set) << what << ": " << Hex(value) << " lacks " << Hex(set & ~value);
  EXPECT_EQ(value & clear, 0u) << what << ": " << Hex(value) << " has " << Hex(value & clear);
}

void ExpectControl(const ExpectedControl& e, const SeenControl& seen, const std::string& where) {
  KindRule rule = RuleFor(e.kind);
  EXPECT_EQ(seen.id, e.id) << where;
  EXPECT_TRUE(SameClass(seen.className, rule.className))
      << where << ": class " << seen.className << ", expected " << rule.className;
  EXPECT_EQ(seen.text, e.text) << where;

  DWORD set = WS_CHILD | WS_VISIBLE | rule.styleSet | e.styleSet;
  DWORD clear = rule.styleClear | e.styleClear;
  if (e.disabled)
    set |= WS_DISABLED;
  else
    clear |= WS_DISABLED;
  ExpectBits(seen.style, set, clear, where + " style");
  EXPECT_EQ(seen.enabled, !e.disabled) << where;
  if (rule.checkButtonType) {
    EXPECT_EQ(seen.style & BS_TYPEMASK, rule.buttonType) << where << " button type";
  }
  if (rule.checkStaticType) {
    EXPECT_EQ(seen.style & SS_TYPEMASK, DWORD(SS_LEFT)) << where << " static type";
  }
  if (rule.border) {
    bool bordered = (seen.style & WS_BORDER) != 0 || (seen.exStyle & WS_EX_CLIENTEDGE) != 0;
    EXPECT_TRUE(bordered) << where << ": no border, style " << Hex(seen.style) << " exstyle " << Hex(seen.exStyle);
  }

  EXPECT_EQ(seen.rect.left, seen.expected.left) << where << " left";
  EXPECT_EQ(seen.rect.top, seen.expected.top) << where << " top";
  EXPECT_EQ(seen.rect.right - seen.rect.left, seen.expected.right - seen.expected.left) << where << " width";
  EXPECT_EQ(seen.rect.bottom - seen.rect.top, seen.expected.bottom - seen.expected.top) << where << " height";
}

void ExpectDialog(const ExpectedDialog& expected) {
  SeenDialog seen;
  ASSERT_TRUE(OpenAndRecord(expected, &seen)) << "dialog " << expected.id << " did not open";
  std::string name = "dialog " + std::to_string(expected.id);

  EXPECT_EQ(seen.caption, expected.caption) << name;
  ExpectBits(seen.style, expected.styleSet, expected.styleClear, name + " style");
  ExpectBits(seen.exStyle, expected.exStyleSet, expected.exStyleClear, name + " exstyle");
  EXPECT_EQ(seen.client.right - seen.client.left, seen.expectedClient.right) << name << " width";
  EXPECT_EQ(seen.client.bottom - seen.client.top, seen.expectedClient.bottom) << name << " height";

  ASSERT_EQ(seen.controls.size(), expected.controls.size()) << name << ": number of controls";
  for (size_t i = 0; i < expected.controls.size(); ++i) {
    ExpectControl(
        expected.controls[i], seen.controls[i],
        name + ", control " + std::to_string(i + 1) + " (id " + std::to_string(expected.controls[i].id) + ")");
  }
}

TEST(DialogTemplates, MainWindow) { ExpectDialog(MainWindow()); }

TEST(DialogTemplates, FileListEditor) { ExpectDialog(FileListEditor()); }

TEST(DialogTemplates, KeyTypedTwice) { ExpectDialog(KeyTwice()); }

TEST(DialogTemplates, KeyTypedOnce) { ExpectDialog(KeyOnce()); }

// The German texts reach the program as Windows-1252 bytes, one byte per
// umlaut or sharp s.
TEST(DialogTemplates, GermanTextsAreWindows1252) {
  SeenDialog main;
  ExpectedDialog mainExpected = MainWindow();
  ASSERT_TRUE(OpenAndRecord(mainExpected, &main));
  SeenDialog editor;
  ExpectedDialog editorExpected = FileListEditor();
  ASSERT_TRUE(OpenAndRecord(editorExpected, &editor));
  ASSERT_GT(main.controls.size(), 16u);
  ASSERT_GT(editor.controls.size(), 0u);

  struct Case {
    const SeenControl& control;
    std::string bytes;
  } cases[] = {
      {main.controls[2], std::string("Verschl\xfcsseln")},
      {main.controls[16], std::string("\xd6"
                                      "ffnen...")},
      {editor.controls[0], std::string("Schlie\xdf"
                                       "en")},
  };
  for (const Case& c : cases) EXPECT_EQ(c.control.text, c.bytes);
}

// The key dialogs have no DS_CENTER and the position 0,0: they open with
// their client area at the top left of their owner's client area.
struct Placement {
  int keyDialog = 0;
  bool opened = false;
  POINT ownerClient = {0, 0};  // screen coordinates
  POINT keyClient = {-1, -1};
};

POINT ClientOrigin(HWND window) {
  POINT origin = {0, 0};
  MapWindowPoints(window, nullptr, &origin, 1);
  return origin;
}

INT_PTR CALLBACK KeyPlacementProc(HWND dialog, UINT message, WPARAM, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    Placement* placement = reinterpret_cast<Placement*>(lParam);
    placement->keyClient = ClientOrigin(dialog);
    placement->opened = true;
    EndDialog(dialog, 1);
    return TRUE;
  }
  return FALSE;
}

INT_PTR CALLBACK OwnerProc(HWND dialog, UINT message, WPARAM, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    Placement* placement = reinterpret_cast<Placement*>(lParam);
    placement->ownerClient = ClientOrigin(dialog);
    DialogBoxParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(placement->keyDialog), dialog, KeyPlacementProc,
                    lParam);
    EndDialog(dialog, 1);
    return TRUE;
  }
  return FALSE;
}

TEST(DialogTemplates, KeyDialogsOpenAtTheTopLeftOfTheirOwner) {
  OpenCommonControls();
  for (int id : {IDD_KEY_TWICE, IDD_KEY_ONCE}) {
    Placement placement;
    placement.keyDialog = id;
    DialogBoxParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDD_MAIN), nullptr, OwnerProc,
                    reinterpret_cast<LPARAM>(&placement));
    ASSERT_TRUE(placement.opened) << "dialog " << id;
    EXPECT_EQ(placement.keyClient.x, placement.ownerClient.x) << "dialog " << id;
    EXPECT_EQ(placement.keyClient.y, placement.ownerClient.y) << "dialog " << id;
  }
}

}  // namespace
