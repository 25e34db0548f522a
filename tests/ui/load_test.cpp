// Both jobs at once on large inputs, cycle after cycle, in the real program:
// the real main window with the program's two jobs, on records that the test
// makes as the entry point makes them, and the test is the user at it. Each
// cycle starts both jobs (answering their prompts), then presses Pause and
// Stop of both panes in a sequence drawn from a table, at random moments of a
// seeded generator, and waits for both workers' end. All along, a watcher
// reads what the main window shows. What must hold in every cycle:
//   - each worker ends within a bound (no hang);
//   - every status text the main window shows is one that the jobs write,
//     whole (no torn or foreign text);
//   - a Start pressed while the job's worker runs starts no second worker,
//     and the Start button is never enabled while the worker still runs;
//   - a stopped encryption leaves no archive; a completed one leaves a
//     complete archive, as the reference reader reads it;
//   - a stopped decryption keeps the files it wrote, in archive order, the
//     last one cut where filePos says, and nothing outside the output folder.
// The number of cycles comes from a time budget, with a floor; the seed is
// printed, and KRYVON_LOAD_SEED replays a seed's choices.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "jobs/decryption_job.h"
#include "jobs/encryption_job.h"
#include "jobs/job_control.h"
#include "kryvon_win32.h"
#include "resources/resource.h"
#include "selection/file_list.h"
#include "standin/testing/desktop.h"
#include "tests/support/test_folder.h"
#include "tests/ui/load_checks.h"
#include "ui/main_window.h"

namespace {

using namespace standin;
using namespace load_checks;
using Clock = std::chrono::steady_clock;

constexpr double kTimeScale = 0.002;  // the tick every 0.5 ms; the encryption job waits 1, 2 and 2 ms
constexpr int kMinCycles = 200;
constexpr auto kBudget = std::chrono::seconds(10);  // cycles beyond the floor while time is left
constexpr int kRunBoundMs = 30000;                  // a worker that has not ended by then hangs

const char kKey[] = "Last & Laune 7";

enum Slot { kEnc = 0, kDec = 1 };
struct PaneIds {
  int start, stop, pause, status;
};
constexpr PaneIds kPanes[2] = {{IDC_ENC_START, IDC_ENC_STOP, IDC_ENC_PAUSE, IDC_ENC_STATUS},
                               {IDC_DEC_START, IDC_DEC_STOP, IDC_DEC_PAUSE, IDC_DEC_STATUS}};
const char* const kSlotNames[2] = {"encryption", "decryption"};

// ---- the sequences of presses -------------------------------------------------------

enum class Button { Pause, Stop };
// A press comes at any moment within the job's span, or soon after the one before.
struct Step {
  Button button;
  bool soon;
};
struct Sequence {
  const char* name;
  std::vector<Step> steps;
};
const Sequence kSequences[] = {
    {"Pause, Pause, Stop", {{Button::Pause, false}, {Button::Pause, false}, {Button::Stop, false}}},
    {"Pause, Stop (Stop while paused)", {{Button::Pause, false}, {Button::Stop, false}}},
    {"Stop, Stop (Stop twice)", {{Button::Stop, false}, {Button::Stop, true}}},
    {"Pause, Pause soon after", {{Button::Pause, false}, {Button::Pause, true}}},
    {"Pause, Pause", {{Button::Pause, false}, {Button::Pause, false}}},
    {"Stop", {{Button::Stop, false}}},
    {"no press", {}},
};

// One cycle's choices, all drawn before it runs, so that a seed gives the
// same choices however the threads are timed: which job is started first,
// when the second one is started (after the first one's prompts), and each
// job's presses, as times after its own prompts were answered.
struct Press {
  Clock::duration at;
  Button button;
};
struct CyclePlan {
  int first;
  Clock::duration secondStart;
  const Sequence* sequence[2];
  std::vector<Press> presses[2];
};

Clock::duration Within(std::mt19937& random, Clock::duration range) {
  const long long us = std::chrono::duration_cast<std::chrono::microseconds>(range).count();
  return std::chrono::microseconds(std::uniform_int_distribution<long long>(0, us)(random));
}

CyclePlan Plan(std::mt19937& random, const Clock::duration span[2], Clock::duration soon) {
  CyclePlan plan;
  // The first job's presses wait while the second one's prompts are open.
  // The decryption is the shorter run, often over by then: so it comes
  // second in three cycles of four, where all of its run meets presses.
  plan.first = random() % 4 == 0 ? kDec : kEnc;
  plan.secondStart = Within(random, span[plan.first]);
  for (int slot = 0; slot < 2; ++slot) {
    plan.sequence[slot] = &kSequences[random() % std::size(kSequences)];
    Clock::duration at{0};
    for (const Step& step : plan.sequence[slot]->steps) {
      at += Within(random, step.soon ? soon : span[slot]);
      plan.presses[slot].push_back({at, step.button});
    }
  }
  return plan;
}

// ---- the watcher -------------------------------------------------------------------

// Reads both status lines and Start buttons over and over, as a user's eye
// would, while the test acts. The handle of each job's current worker is
// published by the test thread after its Start.
class Watcher {
 public:
  Watcher(HWND main, const std::set<std::string>* allowed) {
    for (int slot = 0; slot < 2; ++slot) {
      allowed_[slot] = &allowed[slot];
      status_[slot] = Control(main, kPanes[slot].status);
      start_[slot] = Control(main, kPanes[slot].start);
    }
    thread_ = std::thread([this] { Watch(); });
  }
  ~Watcher() { Stop(); }
  void Stop() {
    running_ = false;
    if (thread_.joinable()) thread_.join();
  }
  void Publish(int slot, HANDLE worker) { worker_[slot] = worker; }

  int torn() const { return torn_; }
  int changes() const { return changes_; }
  int startWhileRunning() const { return startWhileRunning_; }
  std::string Examples() {
    std::lock_guard<std::mutex> held(lock_);
    return examples_;
  }

 private:
  void Watch() {
    std::string last[2];
    bool enabledWhileRunning[2] = {false, false};
    while (running_) {
      for (int slot = 0; slot < 2; ++slot) {
        const std::string text = TextOf(status_[slot]);
        if (text != last[slot]) {
          ++changes_;
          if (allowed_[slot]->count(text) == 0) {
            ++torn_;
            Note(std::string(kSlotNames[slot]) + " showed \"" + text + "\"");
          }
        }
        last[slot] = text;
        // The handle first: a Start enabled now, with that worker still
        // running afterwards, was enabled while it ran.
        HANDLE worker = worker_[slot];
        const bool now =
            worker != nullptr && IsEnabledNow(start_[slot]) && WaitForSingleObject(worker, 0) == WAIT_TIMEOUT;
        if (now && !enabledWhileRunning[slot]) {
          ++startWhileRunning_;
          Note(std::string(kSlotNames[slot]) + ": Start enabled while the worker ran");
        }
        enabledWhileRunning[slot] = now;
      }
      std::this_thread::sleep_for(std::chrono::microseconds(250));  // the tick comes every 500
    }
  }
  void Note(const std::string& example) {
    std::lock_guard<std::mutex> held(lock_);
    if (examples_.size() < 2000) examples_ += "\n  " + example;
  }

  const std::set<std::string>* allowed_[2];
  HWND status_[2];
  HWND start_[2];
  std::atomic<HANDLE> worker_[2] = {{nullptr}, {nullptr}};
  std::atomic<bool> running_{true};
  std::atomic<int> torn_{0};
  std::atomic<int> changes_{0};  // status texts seen, each change once
  std::atomic<int> startWhileRunning_{0};
  std::mutex lock_;
  std::string examples_;
  std::thread thread_;
};

void FailTest(const std::string& message) { ADD_FAILURE() << message; }

unsigned SeedOfThisRun() {
  const char* given = std::getenv("KRYVON_LOAD_SEED");
  if (given != nullptr) return static_cast<unsigned>(std::strtoul(given, nullptr, 10));
  return std::random_device{}();
}

class LoadTest : public testing::Test {
 protected:
  void SetUp() override {
    SetDesktopFailureHandler(FailTest);
    ResetDesktop();
    SetTimeScale(kTimeScale);
    std::string error;
    ASSERT_TRUE(MakeTestFolder(&folder_, &error)) << error;
    INITCOMMONCONTROLSEX controls = {sizeof(controls), ICC_PROGRESS_CLASS | ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&controls);
    inputs_ = MakeInputs(folder_, kKey);
    ASSERT_TRUE(inputs_.made) << "the inputs could not be written";
    for (const std::string& path : inputs_.selection) ASSERT_NE(selection_.Append(path.c_str()), nullptr);
  }
  void TearDown() override {
    if (watcher_) watcher_->Stop();
    if (main_ != nullptr && IsWindow(main_)) {
      // A failed cycle may leave a prompt open: answer everything, stop both.
      SetDesktopFailureHandler(nullptr);
      for (int round = 0; round < 200 && (WorkerRunning(encryptionJob_) || WorkerRunning(decryptionJob_)); ++round) {
        DismissPrompts();
        for (int slot = 0; slot < 2; ++slot) Click(Control(main_, kPanes[slot].stop));
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
      SetDesktopFailureHandler(FailTest);
      if (WorkerRunning(encryptionJob_) || WorkerRunning(decryptionJob_)) {
        // A worker that no Stop ends holds its record's wait, and the
        // process could not even exit: end it here, failed.
        ADD_FAILURE() << "a worker still runs after Stop, the process ends here\n" << DescribeScreen();
        std::fflush(stdout);
        std::fflush(stderr);
        std::_Exit(1);
      }
      Click(Control(main_, IDC_QUIT));
      JoinThread(program_);
    }
    selection_.Clear();
    for (JobControl* job : jobs_) {
      if (job->workerThread != nullptr) CloseHandle(job->workerThread);
      job->workerThread = nullptr;
    }
    RemoveTestFolder(folder_);
    EXPECT_EQ(DesktopLeftovers(), "");
    ResetDesktop();
    SetTimeScale(1.0);
  }

  void DismissPrompts() {
    for (HWND window : WindowsMatching(WindowOfKind(WindowKind::Any))) {
      if (window == main_) continue;
      WindowInfo info;
      if (!ReadWindow(window, &info)) continue;
      if (info.kind == WindowKind::MessageBox) {
        AnswerMessageBox(window, IDOK);
      } else if (info.kind == WindowKind::SaveDialog || info.kind == WindowKind::OpenDialog) {
        CancelFileDialog(window);
      } else if (info.kind == WindowKind::FolderBrowser) {
        CancelFolderBrowser(window);
      } else {
        PressEsc(window);
      }
    }
  }

  // Start, as the user presses it; true when the pane switched to running.
  bool PressStart(int slot) { return Click(Control(main_, kPanes[slot].start)); }

  // While the worker's first prompt is open, the worker surely runs: a
  // Start that reaches the main window past the disabled button must be
  // refused by the job itself, with the same worker and no second prompt.
  void PressStartPastTheButton(int slot, WindowKind prompt) {
    const HANDLE before = jobs_[slot]->workerThread;
    SendMessageA(main_, WM_COMMAND, MAKEWPARAM(kPanes[slot].start, BN_CLICKED),
                 reinterpret_cast<LPARAM>(Control(main_, kPanes[slot].start)));
    ++startsWhileRunning_;
    const bool refused = jobs_[slot]->workerThread == before && !IsIdle(*jobs_[slot]) &&
                         WindowsMatching(WindowOfKind(prompt)).size() == 1;
    if (refused) {
      ++startsRefused_;
    } else {
      ADD_FAILURE() << kSlotNames[slot] << ": a Start while the worker ran was not refused\n" << DescribeScreen();
    }
  }

  bool StartEncryption() {
    if (!PressStart(kEnc)) return false;
    watcher_->Publish(kEnc, encryptionJob_.workerThread);
    HWND save = WaitForWindow(WindowOfKind(WindowKind::SaveDialog));
    if (save == nullptr) return false;
    PressStartPastTheButton(kEnc, WindowKind::SaveDialog);
    if (!AnswerFileDialog(save, inputs_.archivePath)) return false;
    HWND key = WaitForWindow(DialogWithId(IDD_KEY_TWICE));
    return key != nullptr && Type(Control(key, IDC_KEY), kKey) && Type(Control(key, IDC_KEY_REPEAT), kKey) &&
           Click(Control(key, IDOK)) && WaitForWindowGone(key);
  }

  bool StartDecryption() {
    if (!PressStart(kDec)) return false;
    watcher_->Publish(kDec, decryptionJob_.workerThread);
    HWND browser = WaitForWindow(WindowOfKind(WindowKind::FolderBrowser));
    if (browser == nullptr) return false;
    PressStartPastTheButton(kDec, WindowKind::FolderBrowser);
    if (!AnswerFolderBrowser(browser, inputs_.outputFolder)) return false;
    HWND key = WaitForWindow(DialogWithId(IDD_KEY_ONCE));
    return key != nullptr && Type(Control(key, IDC_KEY), kKey) && Click(Control(key, IDOK)) && WaitForWindowGone(key);
  }

  // Both workers' end, and both panes idle again; false when the bound passed.
  bool WaitForBothEnds() {
    const auto until = Clock::now() + std::chrono::milliseconds(kRunBoundMs);
    while (WorkerRunning(encryptionJob_) || WorkerRunning(decryptionJob_) ||
           !IsEnabledNow(Control(main_, IDC_ENC_START)) || !IsEnabledNow(Control(main_, IDC_DEC_START))) {
      if (Clock::now() > until) return false;
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
  }

  // Waits until `at`; false as soon as the job's worker has ended, for then
  // its pane's Pause and Stop do nothing.
  bool WaitWhileRunning(int slot, Clock::time_point at) {
    for (;;) {
      if (!WorkerRunning(*jobs_[slot])) return false;
      const Clock::time_point now = Clock::now();
      if (now >= at) return true;
      std::this_thread::sleep_for(std::min<Clock::duration>(at - now, std::chrono::milliseconds(1)));
    }
  }

  bool StartJobAndAnswer(int slot) { return slot == kEnc ? StartEncryption() : StartDecryption(); }

  // The first job is started; the second one at its planned moment, and each
  // job's presses come at their times after its own prompts. A press that
  // falls due while the second job's prompts are open (the main window
  // takes no input then) comes right after them. Presses for a worker
  // that has ended are left out. False when a start failed.
  bool RunCycle(const CyclePlan& plan, bool stopPressed[2]) {
    struct Due {
      Clock::time_point at;
      int slot;
      Button button;
    };
    std::vector<Due> due;
    auto schedule = [&due, &plan](int slot, Clock::time_point from) {
      for (const Press& press : plan.presses[slot]) due.push_back({from + press.at, slot, press.button});
      std::stable_sort(due.begin(), due.end(), [](const Due& a, const Due& b) { return a.at < b.at; });
    };
    const int second = 1 - plan.first;
    if (!StartJobAndAnswer(plan.first)) return false;
    const Clock::time_point firstAnswered = Clock::now();
    schedule(plan.first, firstAnswered);
    bool secondStarted = false;
    while (!secondStarted || !due.empty()) {
      const Clock::time_point secondAt = firstAnswered + plan.secondStart;
      if (!secondStarted && (due.empty() || secondAt <= due.front().at)) {
        WaitWhileRunning(plan.first, secondAt);  // no need to wait for a moment of a run that has ended
        if (!StartJobAndAnswer(second)) return false;
        schedule(second, Clock::now());
        secondStarted = true;
        continue;
      }
      const Due press = due.front();
      due.erase(due.begin());
      if (!WaitWhileRunning(press.slot, press.at)) continue;
      const PaneIds& ids = kPanes[press.slot];
      const std::string before = StatusOf(press.slot);
      const bool reached = Click(Control(main_, press.button == Button::Stop ? ids.stop : ids.pause));
      if (press.button == Button::Stop && reached) {
        stopPressed[press.slot] = true;
        // Where the stop met the run: inside a file's data, or elsewhere.
        if (before.rfind("Verschlüssle \"", 0) == 0 || before.rfind("Entschlüssle \"", 0) == 0) {
          ++stopsWhileWritingAFile_[press.slot];
        }
      }
    }
    return true;
  }

  std::string StatusOf(int slot) {
    char text[kEncryptionStatusSize];
    CopyStatusText(*jobs_[slot], text, sizeof(text));
    return text;
  }

  // The program's records, as its entry point makes them.
  FileList selection_;
  JobControl encryptionJob_{kEncryptionStatusSize, EncryptionJob};
  JobControl decryptionJob_{kDecryptionStatusSize, DecryptionJob};
  JobControl* const jobs_[2] = {&encryptionJob_, &decryptionJob_};

  TestFolder folder_;
  Inputs inputs_;
  ThreadRun program_;
  HWND main_ = nullptr;
  std::unique_ptr<Watcher> watcher_;
  std::string completeArchive_;  // the first complete archive, as the reference reader read it
  int startsWhileRunning_ = 0;
  int startsRefused_ = 0;
  int stopsWhileWritingAFile_[2] = {0, 0};
};

TEST_F(LoadTest, PauseAndStopAtRandomMomentsWhileBothJobsRun) {
  const unsigned seed = SeedOfThisRun();
  std::printf("load: seed %u (KRYVON_LOAD_SEED=%u replays its choices)\n", seed, seed);
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 random(seed);

  program_ = RunOnThread([this] { return RunMainWindow(encryptionJob_, decryptionJob_, selection_); }, "main thread");
  main_ = WaitForWindow(DialogWithId(IDD_MAIN));
  ASSERT_NE(main_, nullptr);
  ASSERT_TRUE(Type(Control(main_, IDC_ARCHIVE_PATH), inputs_.decryptionArchivePath));
  const std::set<std::string> allowed[2] = {inputs_.encryptionTexts, inputs_.decryptionTexts};
  watcher_ = std::make_unique<Watcher>(main_, allowed);

  // One run of each job alone and untouched: each must complete, and its
  // length is the span within which the presses of a cycle fall.
  Clock::duration span[2];
  for (int slot = 0; slot < 2; ++slot) {
    ASSERT_TRUE(ClearOutputs(folder_, inputs_));
    ASSERT_TRUE(StartJobAndAnswer(slot)) << kSlotNames[slot];
    const auto begun = Clock::now();
    ASSERT_TRUE(WaitForBothEnds()) << DescribeScreen();
    span[slot] = std::max<Clock::duration>(Clock::now() - begun, std::chrono::microseconds(500));
    ASSERT_EQ(StatusOf(slot), "Fertig") << kSlotNames[slot];
    ASSERT_EQ(slot == kEnc ? CheckEncryptionOutcome(folder_, inputs_, "Fertig", kKey, &completeArchive_)
                           : CheckDecryptionOutcome(folder_, inputs_, "Fertig", decryptionJob_.filePos),
              "");
  }
  std::printf("load: an untouched run takes %.1f ms (encryption), %.1f ms (decryption)\n",
              std::chrono::duration<double, std::milli>(span[kEnc]).count(),
              std::chrono::duration<double, std::milli>(span[kDec]).count());
  std::fflush(stdout);
  const Clock::duration soon = std::chrono::microseconds(static_cast<long long>(2 * 250000 * kTimeScale));

  Tally tally;
  int cycles = 0, hangs = 0;
  const auto begun = Clock::now();
  while (cycles < kMinCycles || Clock::now() - begun < kBudget) {
    SCOPED_TRACE("cycle " + std::to_string(cycles));
    ASSERT_TRUE(ClearOutputs(folder_, inputs_));
    const CyclePlan plan = Plan(random, span, soon);
    bool stopPressed[2] = {false, false};
    ASSERT_TRUE(RunCycle(plan, stopPressed)) << DescribeScreen();
    ++cycles;
    if (!WaitForBothEnds()) {
      ++hangs;
      ADD_FAILURE() << "a worker did not end within " << kRunBoundMs << " ms after \"" << plan.sequence[kEnc]->name
                    << "\" / \"" << plan.sequence[kDec]->name << "\"\n"
                    << DescribeScreen();
      break;
    }
    const std::string encEnd = StatusOf(kEnc), decEnd = StatusOf(kDec);
    tally.Count(kEnc, encEnd);
    tally.Count(kDec, decEnd);
    if (!stopPressed[kEnc] && encEnd == kCancelledText) ADD_FAILURE() << "encryption stopped without a Stop";
    if (!stopPressed[kDec] && decEnd == kCancelledText) ADD_FAILURE() << "decryption stopped without a Stop";
    const std::string encFault = CheckEncryptionOutcome(folder_, inputs_, encEnd, kKey, &completeArchive_);
    if (!encFault.empty()) {
      if (encEnd == kCancelledText) ++tally.archivesLeftByAStop;
      ADD_FAILURE() << "encryption after \"" << plan.sequence[kEnc]->name << "\": " << encFault;
    }
    bool cut = false;
    const std::string decFault = CheckDecryptionOutcome(folder_, inputs_, decEnd, decryptionJob_.filePos, &cut);
    if (cut) ++tally.decryptionsCutInAFile;
    if (!decFault.empty()) ADD_FAILURE() << "decryption after \"" << plan.sequence[kDec]->name << "\": " << decFault;
    if (HasFailure()) break;
  }
  const double seconds = std::chrono::duration<double>(Clock::now() - begun).count();
  watcher_->Stop();

  std::printf(
      "figure: pause/stop cycles: %d (seed %u), hangs: %d, torn status texts: %d, "
      "archives left by a stop: %d\n",
      cycles, seed, hangs, watcher_->torn(), tally.archivesLeftByAStop);
  std::printf(
      "load: %.1f s; encryption stopped %d (Stop pressed while a file was written: %d), completed %d; "
      "decryption stopped %d (%d files cut, Stop pressed while a file was written: %d), completed %d; "
      "Start while a worker ran: %d pressed, %d refused; status texts seen: %d\n",
      seconds, tally.stopped[kEnc], stopsWhileWritingAFile_[kEnc], tally.completed[kEnc], tally.stopped[kDec],
      tally.decryptionsCutInAFile, stopsWhileWritingAFile_[kDec], tally.completed[kDec], startsWhileRunning_,
      startsRefused_, watcher_->changes());
  EXPECT_GE(cycles, kMinCycles);
  EXPECT_EQ(hangs, 0);
  EXPECT_EQ(watcher_->torn(), 0) << watcher_->Examples();
  EXPECT_EQ(watcher_->startWhileRunning(), 0) << watcher_->Examples();
  EXPECT_EQ(tally.archivesLeftByAStop, 0);
  EXPECT_EQ(startsRefused_, startsWhileRunning_);

  if (hangs > 0) return;  // the tear-down ends what it can

  ASSERT_TRUE(Click(Control(main_, IDC_QUIT)));
  INT_PTR exitCode = -5;
  ASSERT_TRUE(JoinThread(program_, kDefaultWaitMs, &exitCode));
  EXPECT_EQ(exitCode, 0);
  main_ = nullptr;
}

}  // namespace
