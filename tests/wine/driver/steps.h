// The user's steps in the program's own windows, shared by the scenarios:
// the file list editor, the key dialogs, starting the jobs and watching
// their panes.
#pragma once

#include "tests/wine/driver/driver.h"

HWND OpenEditor(HWND main);
void CloseEditor(HWND editor);
// "Datei(en) einfügen" with several files of one folder, or with one file.
void AddFilesInEditor(HWND editor, const std::string& folder, const std::vector<std::string>& names);
void AddFileInEditor(HWND editor, const std::string& path);
// "Ordner einfügen" with the folder browser.
void AddFolderInEditor(HWND editor, const std::string& folder);

// The key dialogs: 104 (typed twice) or 105 (typed once).
HWND WaitForKeyDialog(bool twice, HWND main);
void EnterKey(HWND dialog, const std::string& key, const std::string& repeated);
// Encryption's Start, the save dialog answered with `archive`; returns the
// key dialog 104 that follows.
HWND StartEncryptionUntilKey(HWND main, const std::string& archive);
// The same, and the Key typed twice alike.
void StartEncryption(HWND main, const std::string& archive, const std::string& key);
// Decryption's Start, the folder browser answered with `output`; returns
// the key dialog 105 that follows.
HWND StartDecryption(HWND main, const std::string& output);
// "Öffnen..." with the archive; field 1018 then holds its path.
void ChooseArchive(HWND main, const std::string& archive);

struct Pane {
  const char* name;
  int start;
  int stop;
  int pause;
  int status;
  int fileBar;
  int totalBar;
};
extern const Pane kEncryptionPane;
extern const Pane kDecryptionPane;

struct PaneSample {
  double time;
  std::string status;
  BarState file;
  BarState total;
  bool startEnabled;
  bool stopEnabled;
};
PaneSample SamplePane(HWND main, const Pane& pane);
// Samples the pane until its job has ended (Start enabled and Stop disabled
// for longer than one tick of the main window's timer) and returns every
// sample that differed from the one before; `onSample`, if given, sees each
// of them as it comes.
std::vector<PaneSample> WatchPane(HWND main, const Pane& pane, DWORD timeoutMs = kJobTimeoutMs,
                                  const std::function<void(const PaneSample&)>& onSample = nullptr);
void WaitForStatus(HWND main, const Pane& pane, const std::string& text);
// Waits as WatchPane does, for a job that ends without much to watch.
void WaitPaneIdle(HWND main, const Pane& pane);
// The rank of a status text in a run's order, or -1 for a text that the run
// never shows.
using StatusRank = std::function<int(const std::string&)>;
// Fails unless every text seen after the pane's text before the run (which
// may show first) has a rank, ranks never go down, and each of `required`
// was seen.
void ExpectStatusOrder(const std::vector<PaneSample>& samples, const std::string& before, const StatusRank& rank,
                       const std::vector<std::string>& required);
// How many different positions the bar took while its range was 0..high.
int DistinctPositions(const std::vector<PaneSample>& samples, bool fileBar, int high);
void ExpectBar(HWND main, int id, int low, int high, int pos);
// The pane's status line texts in the order they were seen.
std::vector<std::string> StatusTexts(const std::vector<PaneSample>& samples);
std::string Describe(const std::vector<std::string>& texts);
// Fails unless the pane's buttons are those of a running job (or of an idle one).
void ExpectPaneRunning(HWND main, const Pane& pane, bool running);
