// Job control between a worker and the main thread: start, stop, pause
// without suspending the worker, and the record's fields as the tick sees
// them. The worker here is a small routine of the test's own that moves data
// in blocks with a poll point after each, as the jobs do.
#include "jobs/job_control.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>

namespace {

using std::chrono::milliseconds;

JobControl* testJob = nullptr;
std::atomic<int> workersRunning{0};
std::atomic<int> mostWorkersAtOnce{0};
std::atomic<bool> releaseStopPath{true};

// The test's workers take nothing from a window.
const JobInputs kNoInputs;

const char kLongA[] = "Verschlüssle \"C:\\AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA\"...";
const char kLongB[] = "Verschlüssle \"C:\\BBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBB\"...";

// Counts blocks into filePos until stopped; its stop path takes a while
// (until the test releases it), as the encryption job's deleting does.
DWORD WINAPI BlockWorker(LPVOID) {
  JobControl& job = *testJob;
  int now = ++workersRunning;
  int most = mostWorkersAtOnce;
  while (now > most && !mostWorkersAtOnce.compare_exchange_weak(most, now)) {
  }
  SetStatusText(job, "Arbeite...");
  for (int32_t block = 0; block < 100000000; ++block) {
    job.filePos = block;
    if (block % 1000 == 0) SetStatusText(job, (block / 1000) % 2 ? kLongA : kLongB);
    if (StopRequested(job)) break;
  }
  while (!releaseStopPath) std::this_thread::sleep_for(milliseconds(1));
  SetStatusText(job, job.idle ? "Vorgang abgebrochen. Bereit." : "Fertig");
  --workersRunning;
  FinishJob(job);
  return 0;
}

std::string Status(JobControl& job) {
  char text[kEncryptionStatusSize];
  CopyStatusText(job, text, sizeof(text));
  return text;
}

bool WaitFor(const std::function<bool()>& condition, int ms = 5000) {
  auto until = std::chrono::steady_clock::now() + milliseconds(ms);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(milliseconds(1));
  }
  return true;
}

class JobControlTest : public testing::Test {
 protected:
  void SetUp() override {
    testJob = &job;
    workersRunning = 0;
    mostWorkersAtOnce = 0;
    releaseStopPath = true;
  }
  void TearDown() override {
    releaseStopPath = true;
    RequestStop(job);
    EXPECT_TRUE(WaitFor([this] { return !WorkerRunning(job); }));
    if (job.workerThread) CloseHandle(job.workerThread);
  }
  JobControl job{kEncryptionStatusSize, BlockWorker};
};

TEST_F(JobControlTest, StartsIdleWithItsInitialStatus) {
  EXPECT_TRUE(IsIdle(job));
  EXPECT_FALSE(job.paused);
  EXPECT_FALSE(WorkerRunning(job));
  EXPECT_EQ(Status(job), "Nicht aktiv");
}

TEST_F(JobControlTest, StopIsSeenAtTheNextPollPointAndTheWorkerEndsItsStopPath) {
  ASSERT_TRUE(StartJob(job, kNoInputs));
  EXPECT_FALSE(IsIdle(job));
  ASSERT_TRUE(WaitFor([this] { return job.filePos > 10; }));
  releaseStopPath = false;
  RequestStop(job);
  EXPECT_TRUE(IsIdle(job)) << "idle from the moment of the request";
  EXPECT_TRUE(WorkerRunning(job)) << "the worker still runs its stop path";
  EXPECT_FALSE(StartJob(job, kNoInputs)) << "no second worker while the first still runs";
  releaseStopPath = true;
  ASSERT_TRUE(WaitFor([this] { return !WorkerRunning(job); }));
  EXPECT_EQ(Status(job), "Vorgang abgebrochen. Bereit.");
  EXPECT_TRUE(StartJob(job, kNoInputs));
  EXPECT_EQ(mostWorkersAtOnce, 1);
}

// Reports what it got: its thread's parameter and the record's inputs as
// the worker reads them; runs until stopped.
std::atomic<void*> parameterSeen{nullptr};
std::atomic<HWND> ownerSeen{nullptr};
std::string archivePathSeen;  // written before parameterSeen, read once that is seen
DWORD WINAPI InputsWorker(LPVOID parameter) {
  JobControl& job = *static_cast<JobControl*>(parameter);
  archivePathSeen = job.inputs.archivePath;
  ownerSeen = job.inputs.owner;
  parameterSeen = parameter;
  while (!StopRequested(job)) std::this_thread::sleep_for(milliseconds(1));
  FinishJob(job);
  return 0;
}

TEST(JobControlInputs, TheWorkerGetsItsRecordAsParameterWithTheInputsOfItsStart) {
  JobControl job(kDecryptionStatusSize, InputsWorker);
  JobInputs inputs;
  inputs.owner = reinterpret_cast<HWND>(0x1234);
  std::strcpy(inputs.archivePath, "C:\\erst.kvn");
  parameterSeen = nullptr;
  ASSERT_TRUE(StartJob(job, inputs));
  ASSERT_TRUE(WaitFor([] { return parameterSeen.load() != nullptr; }));
  EXPECT_EQ(parameterSeen.load(), &job);
  EXPECT_EQ(ownerSeen.load(), inputs.owner);
  EXPECT_EQ(archivePathSeen, "C:\\erst.kvn");

  // Refused while the worker runs: the inputs it reads stay those of its start.
  JobInputs second = inputs;
  std::strcpy(second.archivePath, "C:\\zweit.kvn");
  second.owner = nullptr;
  EXPECT_FALSE(StartJob(job, second));
  EXPECT_STREQ(job.inputs.archivePath, "C:\\erst.kvn");
  EXPECT_EQ(job.inputs.owner, inputs.owner);
  RequestStop(job);
  ASSERT_TRUE(WaitFor([&] { return !WorkerRunning(job); }));

  // The next start brings its own.
  parameterSeen = nullptr;
  ASSERT_TRUE(StartJob(job, second));
  ASSERT_TRUE(WaitFor([] { return parameterSeen.load() != nullptr; }));
  EXPECT_EQ(ownerSeen.load(), nullptr);
  EXPECT_EQ(archivePathSeen, "C:\\zweit.kvn");
  RequestStop(job);
  ASSERT_TRUE(WaitFor([&] { return !WorkerRunning(job); }));
  CloseHandle(job.workerThread);
}

TEST_F(JobControlTest, ProgressStandsStillWhilePausedAndGoesOnAfterResume) {
  ASSERT_TRUE(StartJob(job, kNoInputs));
  ASSERT_TRUE(WaitFor([this] { return job.filePos > 10; }));
  EXPECT_EQ(TogglePause(job), PauseChange::Paused);
  EXPECT_TRUE(job.paused);
  EXPECT_EQ(Status(job), "Pausiert");
  // Within one block the worker reaches its pause point; from then on
  // nothing moves, and the pause's text stays.
  std::this_thread::sleep_for(milliseconds(20));
  const int32_t halted = job.filePos;
  std::this_thread::sleep_for(milliseconds(100));
  EXPECT_EQ(job.filePos, halted);
  EXPECT_EQ(Status(job), "Pausiert");

  EXPECT_EQ(TogglePause(job), PauseChange::Resumed);
  EXPECT_FALSE(job.paused);
  EXPECT_TRUE(WaitFor([&] { return job.filePos > halted + 10; }));
}

TEST_F(JobControlTest, ResumeShowsSetzeFortUntilTheWorkersNextStatus) {
  ASSERT_TRUE(StartJob(job, kNoInputs));
  ASSERT_TRUE(WaitFor([this] { return job.filePos > 10; }));
  TogglePause(job);
  std::this_thread::sleep_for(milliseconds(20));
  TogglePause(job);
  const std::string after = Status(job);
  EXPECT_TRUE(after == "Setze fort..." || after == kLongA || after == kLongB) << after;
  EXPECT_TRUE(WaitFor([this] { return Status(job) != "Setze fort..."; }));
}

TEST_F(JobControlTest, StopWhilePausedWakesTheWorkerAndLeavesPausedSet) {
  ASSERT_TRUE(StartJob(job, kNoInputs));
  ASSERT_TRUE(WaitFor([this] { return job.filePos > 10; }));
  TogglePause(job);
  RequestStop(job);
  ASSERT_TRUE(WaitFor([this] { return !WorkerRunning(job); }));
  EXPECT_TRUE(job.paused) << "a stop leaves paused until the next start";
  EXPECT_EQ(Status(job), "Vorgang abgebrochen. Bereit.");

  EXPECT_EQ(TogglePause(job), PauseChange::None) << "on an idle job: nothing at all";
  EXPECT_TRUE(job.paused);
  EXPECT_EQ(Status(job), "Vorgang abgebrochen. Bereit.");

  ASSERT_TRUE(StartJob(job, kNoInputs));
  EXPECT_FALSE(job.paused) << "a new start clears it";
}

// Writes its last text, then waits for the test before its end.
std::atomic<bool> releaseEnd{false};
DWORD WINAPI LastTextWorker(LPVOID) {
  JobControl& job = *testJob;
  SetStatusText(job, "Fertig");
  while (!releaseEnd) std::this_thread::sleep_for(milliseconds(1));
  FinishJob(job);
  return 0;
}

// A Pause pressed after the worker's last text and before its end holds the
// worker at its end, and the end shows the last text, not "Pausiert".
TEST(JobControlEnd, APauseBetweenTheLastTextAndTheEndLeavesTheLastText) {
  JobControl job(kDecryptionStatusSize, LastTextWorker);
  testJob = &job;
  releaseEnd = false;
  ASSERT_TRUE(StartJob(job, kNoInputs));
  ASSERT_TRUE(WaitFor([&] { return Status(job) == "Fertig"; }));
  EXPECT_EQ(TogglePause(job), PauseChange::Paused);
  releaseEnd = true;
  std::this_thread::sleep_for(milliseconds(100));
  EXPECT_TRUE(WorkerRunning(job)) << "a paused worker waits at its end for the resume";
  EXPECT_FALSE(IsIdle(job));
  EXPECT_EQ(Status(job), "Pausiert");
  EXPECT_EQ(TogglePause(job), PauseChange::Resumed);
  ASSERT_TRUE(WaitFor([&] { return !WorkerRunning(job); }));
  EXPECT_TRUE(IsIdle(job));
  EXPECT_EQ(Status(job), "Fertig") << "the last text, not the pause's";
  EXPECT_FALSE(job.paused);
  EXPECT_EQ(TogglePause(job), PauseChange::None);
  EXPECT_EQ(Status(job), "Fertig");
  CloseHandle(job.workerThread);
}

TEST_F(JobControlTest, StatusTextReachesTheReaderWhole) {
  ASSERT_TRUE(StartJob(job, kNoInputs));
  for (int i = 0; i < 20000; ++i) {
    const std::string text = Status(job);
    ASSERT_TRUE(text == "Nicht aktiv" || text == "Arbeite..." || text == kLongA || text == kLongB) << "torn: " << text;
  }
}

TEST_F(JobControlTest, RandomPauseResumeAndStopNeverHangOrRunTwoWorkers) {
  unsigned seed = 42;
  auto next = [&seed](int range) { return static_cast<int>((seed = seed * 1103515245u + 12345u) >> 16) % range; };
  for (int cycle = 0; cycle < 300; ++cycle) {
    ASSERT_TRUE(WaitFor([this] { return !WorkerRunning(job); })) << "cycle " << cycle;
    ASSERT_TRUE(StartJob(job, kNoInputs)) << "cycle " << cycle;
    for (int presses = next(4); presses > 0; --presses) {
      std::this_thread::sleep_for(std::chrono::microseconds(next(300)));
      TogglePause(job);
    }
    std::this_thread::sleep_for(std::chrono::microseconds(next(300)));
    RequestStop(job);
  }
  ASSERT_TRUE(WaitFor([this] { return !WorkerRunning(job); }));
  EXPECT_EQ(mostWorkersAtOnce, 1);
}

TEST(JobControlRecords, StatusTextIsCutToTheRecordsCapacity) {
  JobControl small(kDecryptionStatusSize, BlockWorker);
  const std::string longText(400, 'x');
  SetStatusText(small, longText.c_str());
  char text[kEncryptionStatusSize];
  CopyStatusText(small, text, sizeof(text));
  EXPECT_EQ(std::strlen(text), static_cast<size_t>(kDecryptionStatusSize - 1));
}

}  // namespace
