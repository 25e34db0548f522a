// The user's steps in the program's own windows: the file list editor, the
// key dialogs, "Öffnen..." and watching a job's pane.
#include <cstdio>

#include "resources/resource.h"
#include "tests/wine/driver/steps.h"

// The two jobs have the same set of controls under different ids, so the helpers below take a Pane
// and work for either job. The name appears in their log and failure messages.
const Pane kEncryptionPane = {"encryption",   IDC_ENC_START,    IDC_ENC_STOP,     IDC_ENC_PAUSE,
                              IDC_ENC_STATUS, IDC_ENC_FILE_BAR, IDC_ENC_TOTAL_BAR};
const Pane kDecryptionPane = {"decryption",   IDC_DEC_START,    IDC_DEC_STOP,     IDC_DEC_PAUSE,
                              IDC_DEC_STATUS, IDC_DEC_FILE_BAR, IDC_DEC_TOTAL_BAR};

namespace {

// More than one period of the main window's timer (250 ms).
constexpr double kAfterLastTickSeconds = 0.4;

// Leaves out the time, which moves on with each poll; comparing it would make WatchPane record
// unchanged states as new ones.
bool SameSample(const PaneSample& a, const PaneSample& b) {
  return a.status == b.status && a.file.low == b.file.low && a.file.high == b.file.high && a.file.pos == b.file.pos &&
         a.total.low == b.total.low && a.total.high == b.total.high && a.total.pos == b.total.pos &&
         a.startEnabled == b.startEnabled && a.stopEnabled == b.stopEnabled;
}

std::string DescribeSample(const PaneSample& sample) {
  char text[160];
  std::snprintf(text, sizeof(text), "file %d..%d at %d, total %d..%d at %d, Start %s, Stop %s", sample.file.low,
                sample.file.high, sample.file.pos, sample.total.low, sample.total.high, sample.total.pos,
                sample.startEnabled ? "on" : "off", sample.stopEnabled ? "on" : "off");
  return Shown(sample.status) + ", " + text;
}

}  // namespace

// ---- the file list editor -------------------------------------------------------------

HWND OpenEditor(HWND main) {
  // The editor is modal, so the handler of this button runs until the editor closes. The click is
  // posted because waiting for that handler would block the driver before it could use the editor.
  ClickPosted(main, IDC_EDIT_LIST);
  HWND editor = WaitForDialog("the file list editor", "Dateiliste bearbeiten", {IDC_FILE_LIST, IDC_EDITOR_CLOSE});
  if (GetWindow(editor, GW_OWNER) != main) Fail("the file list editor is not owned by the main window");
  if (IsWindowEnabled(main)) Fail("the main window stays enabled while the modal file list editor is open");
  ExpectNothingClipped(editor);
  return editor;
}

void CloseEditor(HWND editor) {
  Click(editor, IDC_EDITOR_CLOSE);
  // Returns only once the window is destroyed, so the next step does not meet the closing editor.
  WaitClosed(editor, "the file list editor");
}

void AddFilesInEditor(HWND editor, const std::string& folder, const std::vector<std::string>& names) {
  ClickPosted(editor, IDC_ADD_FILES);
  AnswerFileDialogWithFiles(WaitForFileDialog("the open dialog of \"Datei(en) einfügen\""), folder, names);
}

void AddFileInEditor(HWND editor, const std::string& path) {
  ClickPosted(editor, IDC_ADD_FILES);
  AnswerFileDialog(WaitForFileDialog("the open dialog of \"Datei(en) einfügen\""), path);
}

void AddFolderInEditor(HWND editor, const std::string& folder) {
  ClickPosted(editor, IDC_ADD_FOLDER);
  HWND browser = WaitForFolderBrowser("the folder browser of \"Ordner einfügen\"");
  // The decryption's folder browser shows its prompt in the control with the same id, so the text
  // also proves that the right browser was found.
  ExpectText(browser, 0x3742, "Bitte wählen Sie einen Ordner zum Hinzufügen aus:");
  // The browser has no owner: the editor stays usable while it is open.
  if (GetWindow(browser, GW_OWNER) != nullptr) Fail("the folder browser of \"Ordner einfügen\" has an owner");
  if (!IsWindowEnabled(editor)) Fail("the file list editor is disabled while the folder browser is open");
  AnswerFolderBrowser(browser, folder);
}

// ---- key dialogs and the archive field -------------------------------------------------------

HWND WaitForKeyDialog(bool twice, HWND main) {
  // Used for dialog 105 only; the list for dialog 104 is written out below because it has the
  // repeat field as well.
  const std::vector<int> ids = {IDC_KEY, IDC_SHOW_KEY, IDOK, IDCANCEL};
  // Both dialogs have the same caption, and 104 contains every control looked for in 105. Dialog
  // 105 can therefore be told apart only by the absence of IDC_KEY_REPEAT; without that condition
  // a 104 would pass for a 105.
  HWND dialog = twice ? WaitForDialog("the key dialog 104 (Key typed twice)", "Key eingeben",
                                      {IDC_KEY, IDC_KEY_REPEAT, IDC_SHOW_KEY, IDOK, IDCANCEL})
                      : WaitForDialog("the key dialog 105 (Key typed once)", "Key eingeben", ids, kStepTimeoutMs,
                                      {IDC_KEY_REPEAT});
  if (GetWindow(dialog, GW_OWNER) != main) Fail("the key dialog is not owned by the main window");
  ExpectText(dialog, IDOK, "OK");
  ExpectText(dialog, IDCANCEL, "Abbrechen");
  ExpectText(dialog, IDC_SHOW_KEY, "Key anzeigen");
  ExpectLabels(dialog, {"Geben Sie hier den Key für das Archiv ein (max. 127 Zeichen):"});
  if (twice) {
    ExpectLabels(dialog, {"ACHTUNG: Dieser Key ist nicht rekonstruierbar!", "Wiederholung:"});
  } else {
    ExpectLabels(dialog, {"ACHTUNG: Falls dieser Key falsch ist, kann das zum Programmabbruch oder zu Datenmüll "
                          "auf der Festplatte kommen!"});
  }
  ExpectNothingClipped(dialog);
  return dialog;
}

// Each field is emptied before typing, so that nothing already in it becomes part of the Key. For
// dialog 105 `repeated` is not typed and affects only the log line, so ScenarioWrongKey passes the
// same Key twice.
void EnterKey(HWND dialog, const std::string& key, const std::string& repeated) {
  SetText(Control(dialog, IDC_KEY), "");
  Type(Control(dialog, IDC_KEY), key);
  // Asked with GetDlgItem because Control fails the run for a missing control, and dialog 105 has
  // no repeat field.
  if (GetDlgItem(dialog, IDC_KEY_REPEAT) != nullptr) {
    SetText(Control(dialog, IDC_KEY_REPEAT), "");
    Type(Control(dialog, IDC_KEY_REPEAT), repeated);
  }
  Log("typed the Key %s%s", Shown(key).c_str(), key == repeated ? "" : (" and " + Shown(repeated)).c_str());
  // Does not wait for the dialog to close. What follows depends on the Key: StartEncryption waits
  // for the closing itself, while ScenarioWrongKey expects a message box after a wrong one.
  ClickPosted(dialog, IDOK);
}

void ChooseArchive(HWND main, const std::string& archive) {
  ClickPosted(main, IDC_OPEN_ARCHIVE);
  AnswerFileDialog(WaitForFileDialog("the open dialog of \"Öffnen...\""), archive);
  // Compared as text, so `archive` must be spelled just as the program shows it.
  ExpectText(main, IDC_ARCHIVE_PATH, archive);
}

HWND StartEncryptionUntilKey(HWND main, const std::string& archive) {
  ClickPosted(main, IDC_ENC_START);
  HWND save = WaitForFileDialog("the save dialog of the encryption");
  // Checked while the save dialog is still open: the job counts as running from the press of
  // Start, before it has a file name or a Key, and the file list cannot be edited from then on.
  ExpectPaneRunning(main, kEncryptionPane, true);
  ExpectText(main, IDC_ENC_PAUSE, "Pause");
  ExpectEnabled(main, IDC_EDIT_LIST, false);
  AnswerFileDialog(save, archive);
  return WaitForKeyDialog(true, main);
}

void StartEncryption(HWND main, const std::string& archive, const std::string& key) {
  HWND dialog = StartEncryptionUntilKey(main, archive);
  EnterKey(dialog, key, key);
  // Only the dialog is gone at this point; the job may still be running, and its end is awaited
  // with WatchPane or WaitPaneIdle.
  WaitClosed(dialog, "the key dialog 104");
}

HWND StartDecryption(HWND main, const std::string& output) {
  // The archive has to be chosen beforehand, as ScenarioWrongKey does with ChooseArchive, and an
  // earlier run must have ended, since Start is disabled while the pane runs.
  ClickPosted(main, IDC_DEC_START);
  HWND browser = WaitForFolderBrowser("the folder browser of the decryption");
  ExpectText(browser, 0x3742,
             "Bitte wählen Sie den Ordner aus, in dem die entschlüsselten Dateien gespeichert werden:");
  // No owner: the main window stays usable while the browser is open.
  if (GetWindow(browser, GW_OWNER) != nullptr) Fail("the folder browser of the decryption has an owner");
  if (!IsWindowEnabled(main)) Fail("the main window is disabled while the ownerless folder browser is open");
  // As with the encryption, the pane must already show a running job while the first dialog is
  // unanswered. WatchPane depends on this: it can be called right after the Key without taking the
  // idle state before the run for its end.
  ExpectPaneRunning(main, kDecryptionPane, true);
  ExpectText(main, IDC_DEC_PAUSE, "Pause");
  AnswerFolderBrowser(browser, output);
  return WaitForKeyDialog(false, main);
}

// ---- a job's pane -----------------------------------------------------------------------

PaneSample SamplePane(HWND main, const Pane& pane) {
  PaneSample sample;
  // Taken before the reads. The values are fetched one after another from a running program, so
  // one sample can mix the states before and after a tick.
  sample.time = Seconds();
  sample.status = ControlText(main, pane.status);
  sample.file = ReadBar(main, pane.fileBar);
  sample.total = ReadBar(main, pane.totalBar);
  sample.startEnabled = Enabled(main, pane.start);
  sample.stopEnabled = Enabled(main, pane.stop);
  return sample;
}

// The condition given to WaitUntil does the sampling, so the pane is read once per poll and a
// state shorter than the gap between polls can be missed. The job must already be running: a pane
// that is still idle would be taken as ended after 0.4 s.
std::vector<PaneSample> WatchPane(HWND main, const Pane& pane, DWORD timeoutMs,
                                  const std::function<void(const PaneSample&)>& onSample) {
  std::vector<PaneSample> samples;
  double idleSince = -1.0;
  WaitUntil(
      std::string("the ") + pane.name + " job to end", timeoutMs,
      [&] {
        const PaneSample sample = SamplePane(main, pane);
        // The first sample is recorded unconditionally, so the result is not empty and front() and
        // back() below are valid.
        if (samples.empty() || !SameSample(samples.back(), sample)) {
          samples.push_back(sample);
          // Runs inside the poll: a slow callback delays the next sample and uses up part of the
          // timeout.
          if (onSample) onSample(sample);
        }
        // The tick shows the texts and bars before it switches the buttons,
        // so the tick on which the job turns idle may show the texts of a
        // moment before its end; the next tick shows the end itself.
        const bool idle = sample.startEnabled && !sample.stopEnabled;
        // A single sample that is not idle restarts the count. A pane idle since 10.0 s ends the
        // wait with the first sample taken after 10.4 s.
        if (!idle) idleSince = -1.0;
        if (idle && idleSince < 0) idleSince = sample.time;
        return idle && sample.time - idleSince > kAfterLastTickSeconds;
      },
      [&] { return samples.empty() ? std::string("nothing") : DescribeSample(samples.back()); });
  // The last entry is the last change, not the last poll, so the idle time waited at the end is
  // not part of the duration.
  Log("the %s job ended after %.1f s; %u states seen, the last: %s", pane.name,
      samples.back().time - samples.front().time, static_cast<unsigned>(samples.size()),
      DescribeSample(samples.back()).c_str());
  return samples;
}

void WaitForStatus(HWND main, const Pane& pane, const std::string& text) {
  // Needs the exact text to be on screen during a poll; one that comes and goes between two polls
  // is missed and ends in the timeout.
  WaitUntil(
      "the " + std::string(pane.name) + " status " + Shown(text), kJobTimeoutMs,
      [&] { return ControlText(main, pane.status) == text; }, [&] { return Shown(ControlText(main, pane.status)); });
}

// Goes by the shorter-lived step timeout instead of the job timeout that WatchPane has by default,
// and drops the samples.
void WaitPaneIdle(HWND main, const Pane& pane) { WatchPane(main, pane, kStepTimeoutMs); }

std::vector<std::string> StatusTexts(const std::vector<PaneSample>& samples) {
  std::vector<std::string> texts;
  for (const PaneSample& sample : samples) {
    // Drops only direct repeats, which arise when just a bar or button changed. A text that comes
    // back later is listed again, so that ExpectStatusOrder can notice the step backwards.
    if (texts.empty() || texts.back() != sample.status) texts.push_back(sample.status);
  }
  return texts;
}

std::string Describe(const std::vector<std::string>& texts) {
  std::string out;
  for (const std::string& text : texts) out += (out.empty() ? "" : ", ") + Shown(text);
  return out;
}

// Start is the opposite of Stop and Pause. The Pause button is not part of a PaneSample, so
// watching a pane does not check it.
void ExpectPaneRunning(HWND main, const Pane& pane, bool running) {
  ExpectEnabled(main, pane.start, !running);
  ExpectEnabled(main, pane.stop, running);
  ExpectEnabled(main, pane.pause, running);
}

// With the ranks of ScenarioWrongKey (0 for the file count, 1 for a file's name, 2 for "Fertig")
// the order 0, 1, 1, 2 passes, while 0, 2, 1 fails at the last text.
void ExpectStatusOrder(const std::vector<PaneSample>& samples, const std::string& before, const StatusRank& rank,
                       const std::vector<std::string>& required) {
  const std::vector<std::string> texts = StatusTexts(samples);
  int last = -1;
  for (size_t i = 0; i < texts.size(); ++i) {
    // Excused in first place only. Seen later, the same text goes through `rank` like the others,
    // so a run that falls back to it fails unless it has a fitting rank.
    if (i == 0 && texts[i] == before) continue;
    const int r = rank(texts[i]);
    // Equal ranks pass, so texts that share a rank may follow each other in either order.
    if (r < 0 || r < last) {
      Fail("the status line showed %s %s; all seen: %s", Shown(texts[i]).c_str(),
           r < 0 ? "which this run never shows" : "out of order", Describe(texts).c_str());
    }
    last = r;
  }
  // Polling can miss a short-lived text, so `required` should name only those that stay on screen,
  // such as the final "Fertig".
  for (const std::string& text : required) {
    bool seen = false;
    for (const std::string& t : texts) seen = seen || t == text;
    if (!seen) Fail("the status line never showed %s; all seen: %s", Shown(text).c_str(), Describe(texts).c_str());
  }
  Log("status texts in order: %s", Describe(texts).c_str());
}

int DistinctPositions(const std::vector<PaneSample>& samples, bool fileBar, int high) {
  std::vector<int> positions;
  for (const PaneSample& sample : samples) {
    const BarState& bar = fileBar ? sample.file : sample.total;
    // Skips samples in which the bar had another range: with `high` 200000, a position within
    // 0..3000 is not counted.
    if (bar.low != 0 || bar.high != high) continue;
    bool known = false;
    for (const int p : positions) known = known || p == bar.pos;
    if (!known) positions.push_back(bar.pos);
  }
  return static_cast<int>(positions.size());
}

void ExpectBar(HWND main, int id, int low, int high, int pos) {
  // Read once, without waiting, so the bar must have come to rest; ScenarioWrongKey calls this
  // after WatchPane has returned.
  const BarState bar = ReadBar(main, id);
  if (bar.low != low || bar.high != high || bar.pos != pos) {
    Fail("the bar %d stands at %d of %d..%d, expected %d of %d..%d", id, bar.pos, bar.low, bar.high, pos, low, high);
  }
}
