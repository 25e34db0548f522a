/*
 * Carries a job from the main thread to its worker and back through one JobControl. StartJob fills
 * the inputs before the thread exists, so they need no lock; afterwards both sides meet in idle,
 * paused and the status texts. The worker sleeps on resumed, and whoever wakes it first changes
 * idle or paused under the lock, then notifies.
 */
#include "jobs/job_control.h"

#include <cstdio>
#include <cstring>

namespace {

// With the lock held.
void WriteStatus(JobControl& job, const char* text) { std::snprintf(job.statusText, job.statusCapacity, "%s", text); }

// With the lock held: waits while paused, unless a stop was requested.
void WaitForResume(JobControl& job, std::unique_lock<std::mutex>& held) {
  // Counted only when the wait below will really block: a stopped job passes through with the
  // count unchanged.
  if (job.paused.load() && !job.idle.load()) ++job.pausesWaited;
  job.resumed.wait(held, [&job] { return !job.paused.load() || job.idle.load(); });
}

}  // namespace

void TakeArchivePath(JobInputs* inputs, const char* fieldText) {
  // The terminating zero needs a byte too: in a field of 260 bytes, 259 characters fit and 260 do
  // not.
  inputs->archivePathTooLong = std::strlen(fieldText) >= sizeof(inputs->archivePath);
  std::snprintf(inputs->archivePath, sizeof(inputs->archivePath), "%s",
                inputs->archivePathTooLong ? "" : fieldText);
}

JobControl::JobControl(int capacity, LPTHREAD_START_ROUTINE routine)
    : statusCapacity(capacity), workerRoutine(routine) {
  std::snprintf(statusText, statusCapacity, "%s", "Nicht aktiv");
}

bool StartJob(JobControl& job, const JobInputs& inputs) {
  if (WorkerRunning(job)) return false;
  // The last worker has ended, but its handle stays open until it is closed here.
  if (job.workerThread != nullptr) {
    CloseHandle(job.workerThread);
    job.workerThread = nullptr;
  }
  job.inputs = inputs;
  {
    std::lock_guard<std::mutex> held(job.lock);
    std::snprintf(job.workerStatus, job.statusCapacity, "%s", job.statusText);
    job.idle = false;
    job.paused = false;
  }
  job.workerThread = CreateThread(nullptr, 0, job.workerRoutine, &job, 0, &job.workerThreadId);
  if (job.workerThread != nullptr) return true;
  // No worker exists to set idle, so it is taken back here; otherwise the record would look busy
  // forever.
  job.idle = true;
  return false;
}

void RequestStop(JobControl& job) {
  {
    // Without the lock, a stop could fall between the worker's test of idle and its sleep, and the
    // notification would be lost.
    std::lock_guard<std::mutex> held(job.lock);
    job.idle = true;
  }
  job.resumed.notify_all();
}

PauseChange TogglePause(JobControl& job) {
  bool resume;
  {
    // idle is looked at inside the lock: the worker's end sets it there.
    std::lock_guard<std::mutex> held(job.lock);
    if (job.idle) return PauseChange::None;
    resume = job.paused;
    job.paused = !resume;
    WriteStatus(job, resume ? "Setze fort..." : "Pausiert");
  }
  if (resume) job.resumed.notify_all();
  return resume ? PauseChange::Resumed : PauseChange::Paused;
}

bool IsIdle(const JobControl& job) { return job.idle; }

bool WorkerRunning(const JobControl& job) {
  return job.workerThread != nullptr && WaitForSingleObject(job.workerThread, 0) == WAIT_TIMEOUT;
}

void CopyStatusText(JobControl& job, char* out, size_t outSize) {
  std::lock_guard<std::mutex> held(job.lock);
  std::snprintf(out, outSize, "%s", job.statusText);
}

void SetStatusText(JobControl& job, const char* text) {
  std::unique_lock<std::mutex> held(job.lock);
  WaitForResume(job, held);
  WriteStatus(job, text);
  std::snprintf(job.workerStatus, job.statusCapacity, "%s", job.statusText);
}

void WaitWhilePaused(JobControl& job) {
  // Keeps frequent polling cheap by not taking the lock; a pause set just after this look is met
  // at the next pause point.
  if (!job.paused) return;
  std::unique_lock<std::mutex> held(job.lock);
  WaitForResume(job, held);
}

bool StopRequested(JobControl& job) {
  WaitWhilePaused(job);
  return job.idle;
}

void FinishJob(JobControl& job) {
  std::unique_lock<std::mutex> held(job.lock);
  WaitForResume(job, held);
  WriteStatus(job, job.workerStatus);
  job.idle = true;
}
