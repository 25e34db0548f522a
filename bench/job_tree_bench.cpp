// kryvon_job_tree_bench TREE ARCHIVE KEY [LIMIT]: the encryption job's own
// run on a tree, in the real program at the stand-in's desktop, as a user
// makes it: the editor's "Ordner hinzufügen" puts TREE (a host folder) into
// the selection, then Start, the archive's path ARCHIVE (a host path) in the
// save dialog, the Key KEY typed twice, and the wait for "Fertig". Time runs
// fifty times faster, so that the job's fixed pauses (500 ms before
// collecting, 1000 ms after it) cost 30 ms in all.
//
// The clock runs from the Key dialog's OK to "Fertig" in the status field,
// and is read once more when the status first says how many files were
// found (the end of collecting). A run that has not ended after LIMIT
// seconds (unless told: none) is stopped with "Stop" and reported as
// stopped; the job answers a Stop once the walk of the folder it is
// collecting has ended, so a stopped run can take longer than LIMIT. Prints one line of fields for bench/many-files.sh:
//   seconds=S collecting=S files=N stopped=0|1 before_kib=K peak_kib=K
// where the peak is this process's maximum resident set (getrusage), and
// before_kib that peak with the main window open, just before Start.
// Exit code 0, or 1 with a message on standard error.
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "kryvon_win32.h"
#include "resources/resource.h"
#include "standin/testing/desktop.h"
#include "bench/bench_clock.h"

namespace {

using namespace standin;
using bench::Clock;
using bench::Seconds;
using bench::WindowsPath;

bool desktopFailed = false;

void ReportFailure(const std::string& message) {
  desktopFailed = true;
  std::fprintf(stderr, "kryvon_job_tree_bench: %s\n", message.c_str());
}

long PeakKib() {
  struct rusage usage;
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

bool EndsWith(const std::string& text, const char* end) {
  const size_t length = std::strlen(end);
  return text.size() >= length && text.compare(text.size() - length, length, end) == 0;
}

// The editor opened from the main window, the folder added through its
// folder browser, the editor closed again.
bool SelectFolder(HWND main, const std::string& folder) {
  if (!Click(Control(main, IDC_EDIT_LIST))) return false;
  HWND editor = WaitForWindow(DialogWithId(IDD_FILE_LIST));
  if (editor == nullptr || !Click(Control(editor, IDC_ADD_FOLDER))) return false;
  HWND browser = WaitForWindow(WindowOfKind(WindowKind::FolderBrowser));
  if (browser == nullptr || !AnswerFolderBrowser(browser, folder)) return false;
  // The editor adds the item on its thread once the browser has closed.
  HWND list = Control(editor, IDC_FILE_LIST);
  return WaitUntil([&] { return ListItemsOf(list).size() == 1; }, "the folder in the editor's list") &&
         Click(Control(editor, IDC_EDITOR_CLOSE)) && WaitForWindowGone(editor);
}

// Start, the archive's path, the Key twice; true once the Key dialog has
// taken OK, with the clock's start in `start`.
bool StartEncryption(HWND main, const std::string& archive, const std::string& key, Clock::time_point* start) {
  if (!Click(Control(main, IDC_ENC_START))) return false;
  HWND save = WaitForWindow(WindowOfKind(WindowKind::SaveDialog));
  if (save == nullptr || !AnswerFileDialog(save, archive)) return false;
  HWND keyTwice = WaitForWindow(DialogWithId(IDD_KEY_TWICE));
  if (keyTwice == nullptr || !Type(Control(keyTwice, IDC_KEY), key) || !Type(Control(keyTwice, IDC_KEY_REPEAT), key)) {
    return false;
  }
  *start = Clock::now();
  return Click(Control(keyTwice, IDOK));
}

struct Outcome {
  double seconds = 0;
  double collecting = -1;  // not seen yet
  long files = -1;
  bool stopped = false;
  std::string lastStatus;
};

// Watches the status field every 2 ms until "Fertig" (true), another end of
// the run (false), or the limit (then Stop, and true with `stopped`).
bool WatchRun(HWND main, Clock::time_point start, double limit, Outcome* outcome) {
  HWND status = Control(main, IDC_ENC_STATUS);
  for (;;) {
    const std::string text = TextOf(status);
    outcome->lastStatus = text;
    if (outcome->collecting < 0 && EndsWith(text, " Datei(en) gefunden")) {
      outcome->collecting = Seconds(start);
      outcome->files = std::atol(text.c_str());
    }
    if (text == "Fertig") {
      outcome->seconds = Seconds(start);
      return true;
    }
    if (text.compare(0, 6, "Fertig") == 0 || text.compare(0, 6, "Fehler") == 0 ||
        text == "Vorgang abgebrochen. Bereit.") {
      ReportFailure("the run ended with \"" + text + "\":\n" + DescribeScreen());
      return false;
    }
    if (limit > 0 && Seconds(start) > limit) {
      outcome->seconds = Seconds(start);
      outcome->stopped = true;
      return Click(Control(main, IDC_ENC_STOP)) &&
             WaitUntil([&] { return TextOf(status) == "Vorgang abgebrochen. Bereit."; }, "the stopped run's end",
                       60000);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4 || argc > 5) {
    std::fprintf(stderr, "usage: kryvon_job_tree_bench TREE ARCHIVE KEY [LIMIT_SECONDS]\n");
    return 1;
  }
  const std::string tree = WindowsPath(argv[1]);
  const std::string archive = WindowsPath(argv[2]);
  const std::string key = argv[3];
  const double limit = argc == 5 ? std::atof(argv[4]) : 0;

  SetDesktopFailureHandler(ReportFailure);
  SetTimeScale(0.02);
  ThreadRun program = RunProgram();
  HWND main = WaitForWindow(DialogWithId(IDD_MAIN));
  Outcome outcome;
  Clock::time_point start;
  long beforeKib = 0;
  const bool ran = main != nullptr && SelectFolder(main, tree) && (beforeKib = PeakKib()) > 0 &&
                   StartEncryption(main, archive, key, &start) && WatchRun(main, start, limit, &outcome);
  const long peakKib = PeakKib();
  if (!ran) {
    std::fprintf(stderr, "kryvon_job_tree_bench: the run failed; last status \"%s\"\n", outcome.lastStatus.c_str());
    return 1;  // the program's threads end with the process
  }
  if (!WaitUntil([&] { return IsEnabledNow(Control(main, IDC_ENC_START)); }, "the encryption pane idle") ||
      !Click(Control(main, IDC_QUIT)) || !JoinThread(program) || desktopFailed) {
    return 1;
  }
  std::printf("seconds=%.3f collecting=%.3f files=%ld stopped=%d before_kib=%ld peak_kib=%ld\n", outcome.seconds,
              outcome.collecting, outcome.files, outcome.stopped ? 1 : 0, beforeKib, peakKib);
  return 0;
}
