// The main window as it comes up and what it does without a job: the
// About box, "Öffnen...", jobs refused at their start, and the ways to
// close it.
#include "resources/resource.h"
#include "tests/wine/driver/scenarios.h"
#include "tests/wine/driver/steps.h"

namespace {

struct ControlText {
  int id;
  const char* text;
  bool enabled;
};

// Dialog 101 as the template starts it.
const ControlText kMainControls[] = {
    {IDC_QUIT, "Beenden", true},           {IDC_ABOUT, "Über...", true},
    {IDC_ENC_START, "Start", true},        {IDC_ENC_STOP, "Stop", false},
    {IDC_ENC_PAUSE, "Pause", false},       {IDC_EDIT_LIST, "Dateiliste bearbeiten >>", true},
    {IDC_ENC_STATUS, "Nicht aktiv", true}, {IDC_DEC_START, "Start", true},
    {IDC_DEC_STOP, "Stop", false},         {IDC_DEC_PAUSE, "Pause", false},
    {IDC_OPEN_ARCHIVE, "Öffnen...", true}, {IDC_DEC_STATUS, "Nicht aktiv", true},
    {IDC_ARCHIVE_PATH, "", true},
};

const int kBars[] = {IDC_ENC_FILE_BAR, IDC_ENC_TOTAL_BAR, IDC_DEC_FILE_BAR, IDC_DEC_TOTAL_BAR};

void ExpectFreshMainWindow(HWND main) {
  for (const ControlText& control : kMainControls) {
    ExpectText(main, control.id, control.text);
    ExpectEnabled(main, control.id, control.enabled);
  }
  ExpectLabels(main, {"Verschlüsseln", "Entschlüsseln", "Datei:", "Gesamt:", "Status:"});
  ExpectNothingClipped(main);
  for (const int id : kBars) {
    const BarState bar = ReadBar(main, id);
    if (bar.pos != bar.low) Fail("the bar %d starts at %d of %d..%d, expected empty", id, bar.pos, bar.low, bar.high);
  }
  HWND focus = FocusOf(main);
  if (focus != GetDlgItem(main, IDC_QUIT)) {
    Fail("the focus starts on %d %s, expected \"Beenden\"", focus ? IdOf(focus) : 0,
         Shown(focus ? TextOf(focus) : "").c_str());
  }
  Log("the main window shows its template: texts, enabled states, empty bars, focus on \"Beenden\"");
}

}  // namespace

void ScenarioMainWindow() {
  HWND main = StartProgram();
  ExpectFreshMainWindow(main);
  Screenshot(main, "main-window");

  ClickPosted(main, IDC_ABOUT);
  AnswerMessageBox({"Über Kryvon", "Über Kryvon:\n\nProgramm zum Ver- und Entschlüsseln von Dateien\n\n",
                    BoxIcon::Information, main, true},
                   IDOK, "about-box");

  // "Öffnen..." puts the chosen archive into field 1018 ...
  const std::string archive = settings.scratch + "Gewählt Ä.kvn";
  WriteFileBytes(archive, "not read");
  ClickPosted(main, IDC_OPEN_ARCHIVE);
  AnswerFileDialog(WaitForFileDialog("the open dialog of \"Öffnen...\""), archive);
  ExpectText(main, IDC_ARCHIVE_PATH, archive);

  // ... and cancelling it empties the field, also a path typed there.
  SetText(Control(main, IDC_ARCHIVE_PATH), settings.scratch + "getippt.kvn");
  ClickPosted(main, IDC_OPEN_ARCHIVE);
  CancelDialog(WaitForFileDialog("the open dialog of \"Öffnen...\""), "the cancelled open dialog");
  ExpectText(main, IDC_ARCHIVE_PATH, "");

  // A decryption started next finds no archive chosen.
  ClickPosted(main, IDC_DEC_START);
  AnswerMessageBox({"Achtung", "Wählen Sie zuerst eine Archivdatei aus!", BoxIcon::Warning, main}, IDOK,
                   "no-archive-chosen");
  WaitPaneIdle(main, kDecryptionPane);
  ExpectText(main, IDC_DEC_STATUS, "Nicht aktiv");

  // An archive path that does not exist is refused only after the output
  // folder has been chosen.
  SetText(Control(main, IDC_ARCHIVE_PATH), settings.scratch + "fehlt.kvn");
  ClickPosted(main, IDC_DEC_START);
  AnswerFolderBrowser(WaitForFolderBrowser("the folder browser of the decryption"), settings.scratch);
  AnswerMessageBox({"Fehler", "Kann Archivdatei nicht zum Lesen öffnen!", BoxIcon::Warning, main}, IDOK,
                   "archive-unreadable");
  WaitPaneIdle(main, kDecryptionPane);
  ExpectText(main, IDC_DEC_STATUS, "Nicht aktiv");

  // An encryption with nothing selected.
  ClickPosted(main, IDC_ENC_START);
  AnswerMessageBox({"Achtung", "Keine Dateien ausgewählt!", BoxIcon::Warning, main}, IDOK, "nothing-selected");
  WaitPaneIdle(main, kEncryptionPane);
  ExpectText(main, IDC_ENC_STATUS, "Nicht aktiv");

  Click(main, IDC_QUIT);
  ExpectProgramExit(0, kStepTimeoutMs);
}

void ScenarioClosing() {
  // Esc does nothing. Tab moves the focus from "Beenden" to "Über...", and
  // Enter presses the focused button; Tab round to "Beenden" again, and
  // Enter ends the program.
  HWND main = StartProgram();
  HWND quit = Control(main, IDC_QUIT);
  PressKey(quit, VK_ESCAPE);
  Pause(700);
  if (!IsWindow(main) || !IsWindowVisible(main)) Fail("Esc closed the main window");
  ExpectNoMessageBox();
  PressKey(FocusOf(main), VK_TAB);
  WaitUntil("the focus to move to \"Über...\"", kStepTimeoutMs,
            [&] { return FocusOf(main) == GetDlgItem(main, IDC_ABOUT); });
  PressKey(FocusOf(main), VK_RETURN);
  AnswerMessageBox({"Über Kryvon", "Über Kryvon:", BoxIcon::Information, main, true}, IDOK, "about-by-enter");
  for (int i = 0; i < 20 && FocusOf(main) != quit; ++i) {
    HWND before = FocusOf(main);
    PressKey(before, VK_TAB);
    WaitUntil("the focus to move on from " + Shown(TextOf(before)), kStepTimeoutMs,
              [&] { return FocusOf(main) != before; });
  }
  if (FocusOf(main) != quit) Fail("Tab never brought the focus back to \"Beenden\"");
  PressKey(quit, VK_RETURN);
  ExpectProgramExit(0, kStepTimeoutMs);

  // The title bar's close box.
  main = StartProgram();
  Log("the close box (WM_SYSCOMMAND SC_CLOSE)");
  PostMessageA(main, WM_SYSCOMMAND, SC_CLOSE, 0);
  ExpectProgramExit(0, kStepTimeoutMs);
}
