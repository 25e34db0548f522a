// The file list editor with a long selection, as a measurement (not a
// scenario of the test command). First 60 files of 30-character names chosen
// at once in "Datei(en) einfügen" (this Wine cut such a selection at the
// dialog's buffer without a word): all 60 must come. Then a list file of 100,000 lines (or the
// number in KRYVON_EDITOR_LINES) loaded through "Liste laden", then the
// editor closed and opened again on that selection. Each is timed from the
// answer that starts it to the list box holding every line, and the
// editor's thread is asked every 20 ms whether it answers: the longest time
// it did not is what a user would see as a hang.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "resources/resource.h"
#include "tests/wine/driver/scenarios.h"
#include "tests/wine/driver/steps.h"

namespace {

const char kLoadQuestion[] =
    "Durch das Laden einer Dateiliste wird die alte überschrieben!\n\nWollen Sie wirklich fortfahren?";

struct Timing {
  DWORD total;
  DWORD longestSilence;
};

// Waits until the editor's list holds `count` items; the list is asked with
// a short timeout, so that a thread busy in a handler shows as silence.
Timing UntilListHolds(HWND editor, LRESULT count, DWORD start) {
  HWND list = GetDlgItem(editor, IDC_FILE_LIST);
  DWORD longest = 0, lastAnswer = start;
  for (;;) {
    DWORD_PTR items = 0;
    const bool answered = SendMessageTimeoutA(list, LB_GETCOUNT, 0, 0, SMTO_ABORTIFHUNG, 20, &items) != 0;
    const DWORD now = GetTickCount();
    if (answered) {
      if (now - lastAnswer > longest) longest = now - lastAnswer;
      lastAnswer = now;
      if (static_cast<LRESULT>(items) == count) return {now - start, longest};
    }
    if (now - start > 120000) Fail("the list holds %lu of %ld items after 120 s", (unsigned long)items, (long)count);
    Sleep(20);
  }
}

}  // namespace

void ScenarioEditorMany() {
  const char* told = std::getenv("KRYVON_EDITOR_LINES");
  const int lines = told != nullptr && std::atoi(told) > 0 ? std::atoi(told) : 100000;
  std::string text;
  for (int i = 0; i < lines; ++i) {
    text += "C:\\Daten\\Ordner " + std::to_string(i / 100) + "\\Datei " + std::to_string(i) + ".txt\r\n";
  }
  WriteFileBytes(settings.scratch + "Viele.lst", text);

  HWND main = StartProgram();
  HWND editor = OpenEditor(main);
  MakeFolder(settings.scratch + "Sechzig");
  std::vector<std::string> sixty;
  for (int i = 0; i < 60; ++i) {
    sixty.push_back("Datei mit dreissig Zeichen" + std::to_string(10 + i) + "!!");
    WriteFileBytes(settings.scratch + "Sechzig\\" + sixty.back(), "z");
  }
  AddFilesInEditor(editor, settings.scratch + "Sechzig", sixty);
  UntilListHolds(editor, 60, GetTickCount());
  const std::vector<std::string> items = ListItems(editor, IDC_FILE_LIST);
  if (items.empty() || items.back() != settings.scratch + "Sechzig\\" + sixty.back()) {
    Fail("the last of 60 chosen files is %s", items.empty() ? "missing" : Shown(items.back()).c_str());
  }
  ClickPosted(editor, IDC_LOAD_LIST);
  AnswerMessageBox({"Achtung", kLoadQuestion, BoxIcon::Question, editor}, IDYES, "many-load-question");
  HWND open = WaitForFileDialog("the open dialog of \"Liste laden\"");
  const DWORD loadStart = GetTickCount();
  AnswerFileDialog(open, settings.scratch + "Viele.lst");
  const Timing load = UntilListHolds(editor, lines, loadStart);
  std::printf(
      "figure: editor under Wine: a list file of %d lines loaded in %lu ms, the editor silent for at most %lu ms\n",
      lines, (unsigned long)load.total, (unsigned long)load.longestSilence);

  CloseEditor(editor);
  const DWORD openStart = GetTickCount();
  editor = OpenEditor(main);
  const Timing reopen = UntilListHolds(editor, lines, openStart);
  std::printf("figure: editor under Wine: opened on a selection of %d entries in %lu ms\n", lines,
              (unsigned long)reopen.total);
  std::fflush(stdout);
  CloseEditor(editor);
  Click(main, IDC_QUIT);
  ExpectProgramExit(0, kStepTimeoutMs);
}
