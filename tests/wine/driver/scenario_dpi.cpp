// The program's dialogs at the display's dpi: the main window, the file
// list editor and both key dialogs, each with every label and button
// measured against its control (with the dialogs' font at this dpi) and kept
// as a screenshot named after the dpi, "<dpi>-main-window" and so on. The
// dpi is the prefix's (HKCU\Control Panel\Desktop, LogPixels);
// tests/wine/dpi-screenshots.sh runs this at 96 and at 144 dpi in prefixes
// of its own. Set KRYVON_EXPECT_DPI to have the run fail at another dpi.
#include <cstdlib>
#include <string>

#include "resources/resource.h"
#include "tests/wine/driver/scenarios.h"
#include "tests/wine/driver/steps.h"

namespace {

const char kKey[] = "Punkte-je-Zoll";

int ScreenDpi() {
  HDC dc = GetDC(nullptr);
  const int dpi = GetDeviceCaps(dc, LOGPIXELSY);
  ReleaseDC(nullptr, dc);
  return dpi;
}

}  // namespace

void ScenarioDpi() {
  // The driver measures in the program's pixels, not in ones scaled for it.
  SetProcessDPIAware();
  const int dpi = ScreenDpi();
  Log("the screen has %d dpi", dpi);
  const char* expected = std::getenv("KRYVON_EXPECT_DPI");
  if (expected != nullptr && *expected != '\0' && std::atoi(expected) != dpi) {
    Fail("the screen has %d dpi, the run wants %s", dpi, expected);
  }
  const std::string prefix = std::to_string(dpi) + "-";
  const std::string file = settings.scratch + "Bild Übersicht.bin";
  const std::string archive = settings.scratch + "Archiv";
  const std::string output = settings.scratch + "Ausgabe\\";
  WriteSampleFile(file, 4096, 1);
  MakeFolder(output);

  // The file on the command line is the selection.
  HWND main = StartProgramWith("\"" + file + "\"");
  ExpectNothingClipped(main);
  Screenshot(main, (prefix + "main-window").c_str());
  HWND editor = OpenEditor(main);
  Screenshot(editor, (prefix + "editor").c_str());
  CloseEditor(editor);

  HWND key = StartEncryptionUntilKey(main, archive);
  Screenshot(key, (prefix + "key-twice").c_str());
  EnterKey(key, kKey, kKey);
  WaitClosed(key, "the key dialog 104");
  WaitPaneIdle(main, kEncryptionPane);
  ExpectText(main, IDC_ENC_STATUS, "Fertig");

  SetText(Control(main, IDC_ARCHIVE_PATH), archive + ".kvn");
  key = StartDecryption(main, output);
  Screenshot(key, (prefix + "key-once").c_str());
  CancelDialog(key, "the key dialog 105");
  WaitPaneIdle(main, kDecryptionPane);

  Click(main, IDC_QUIT);
  ExpectProgramExit(0, kStepTimeoutMs);
}
