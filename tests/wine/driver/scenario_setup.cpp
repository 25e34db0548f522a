// The setup (kryvon-VERSION-setup.exe) page by page as a user goes through
// it, and the .kvn association that it registers, run as the shell runs it.
// tests/package/setup_check.sh runs both in a Wine prefix of its own.
#include <cstdlib>
#include <string>
#include <vector>

#include "resources/resource.h"
#include "tests/wine/driver/scenarios.h"
#include "tests/wine/driver/steps.h"

namespace {

// The setup's window: the outer dialog with the buttons Back (3), Next (1)
// and Cancel (2); each page is a child dialog in it.
constexpr int kNext = 1;
constexpr int kFolderField = 1019;

HWND SetupWindow() {
  HWND window = nullptr;
  WaitUntil("the setup's window", kStepTimeoutMs, [&] {
    window = FindDialog(nullptr, {kNext, 2, 3});
    return window != nullptr;
  });
  return window;
}

// A visible control of the window of this class whose text contains `text`
// (any text when empty), or null.
HWND VisibleControl(HWND window, const char* className, const std::string& text) {
  for (HWND child : Descendants(window)) {
    if (!IsWindowVisible(child) || ClassOf(child) != className) continue;
    if (text.empty() || TextOf(child).find(text) != std::string::npos) return child;
  }
  return nullptr;
}

HWND WaitForPage(HWND window, const char* what, const char* className, const std::string& text) {
  HWND control = nullptr;
  WaitUntil(std::string("the page ") + what, kJobTimeoutMs, [&] {
    control = VisibleControl(window, className, text);
    return control != nullptr && IsWindowEnabled(GetDlgItem(window, kNext));
  }, [&] { return DescribeScreen(); });
  Log("page: %s", what);
  return control;
}

void Next(HWND window) { ClickPosted(window, kNext); }

}  // namespace

void ScenarioSetupPages() {
  const char* folder = std::getenv("KRYVON_SETUP_FOLDER");
  if (folder == nullptr || *folder == '\0') Fail("KRYVON_SETUP_FOLDER names no folder to install into");
  LaunchProgram("");
  HWND window = SetupWindow();
  if (TextOf(window).find("Kryvon") == std::string::npos) Fail("the setup's caption is %s", Shown(TextOf(window)).c_str());

  WaitForPage(window, "welcome", "Static", "Willkommen");
  Screenshot(window, "first-page");
  Next(window);

  // The notice: LIESMICH, with what the program is not.
  WaitForPage(window, "notice", "Static", "Was Kryvon nicht ist");
  HWND notice = nullptr;
  for (HWND child : Descendants(window)) {
    if (IsWindowVisible(child) && ClassOf(child).find("RichEdit") != std::string::npos) notice = child;
  }
  if (notice == nullptr || TextOf(notice).find("KEINE sichere Verschl\xfcsselung") == std::string::npos) {
    Fail("the notice page does not show LIESMICH: %s", notice ? Shown(TextOf(notice).substr(0, 200)).c_str() : "no text field");
  }
  Screenshot(window, "notice");
  Next(window);

  HWND field = WaitForPage(window, "folder", "Edit", "");
  if (IdOf(field) != kFolderField) field = GetDlgItem(GetParent(field), kFolderField);
  if (TextOf(field).find("\\AppData\\Local\\Programs\\Kryvon") == std::string::npos) {
    Fail("the folder page proposes %s, not the user's Programs folder", Shown(TextOf(field)).c_str());
  }
  SetText(field, folder);
  Next(window);

  HWND tree = WaitForPage(window, "components", "SysTreeView32", "");
  (void)tree;
  Screenshot(window, "components");
  Next(window);

  HWND run = WaitForPage(window, "finish", "Button", "Kryvon starten");
  // Not started here: the association check starts it.
  if (SendMessageA(run, BM_GETCHECK, 0, 0) == BST_CHECKED) Click(GetParent(run), IdOf(run));
  if (SendMessageA(run, BM_GETCHECK, 0, 0) == BST_CHECKED) Fail("\"Kryvon starten\" could not be unticked");
  Screenshot(window, "finish");
  Next(window);
  ExpectProgramExit(0, kStepTimeoutMs);
}

void ScenarioAssociation() {
  char command[1024] = "";
  LONG size = sizeof(command);
  const LONG read = RegQueryValueA(HKEY_CURRENT_USER, "Software\\Classes\\Kryvon.Archiv\\shell\\open\\command", command, &size);
  if (read != ERROR_SUCCESS) Fail("the association has no command (error %ld)", read);
  const std::string expected = "\"" + settings.exe + "\" \"%1\"";
  if (command != expected) Fail("the association's command is %s, expected %s", Shown(command).c_str(), Shown(expected).c_str());

  // As the shell runs it: %1 replaced by the archive's path.
  const std::string archive = settings.scratch + "Urlaub Übersicht.kvn";
  WriteSampleFile(archive, 64, 7);
  std::string arguments = std::string(command).substr(expected.size() - 4);
  arguments.replace(arguments.find("%1"), 2, archive);
  HWND main = StartProgramWith(arguments);
  ExpectText(main, IDC_ARCHIVE_PATH, archive);
  Screenshot(main, "opened");
  Click(main, IDC_QUIT);
  ExpectProgramExit(0, kStepTimeoutMs);
}
