// Job control: the record through which one job's worker thread and the main
// window meet, and the four operations on it that the main window calls.
//
//   field          written by                                read by
//   statusText     the worker; TogglePause ("Pausiert",       the timer tick
//                  "Setze fort...")
//   idle           StartJob (false), RequestStop (true);      the tick, the close guard,
//                  the worker (true, as its last write)       TogglePause, the worker
//   paused         the main thread: StartJob, TogglePause     the worker, RequestStop
//   the six progress values: the worker                       the tick
//   workerThread   StartJob                                   WorkerRunning
//
// Stop crosses by polling: idle doubles as the stop request, and the worker
// reads it at its poll points. Pause crosses the same way: the worker is
// never suspended from outside (a thread halted at a random instruction can
// hold a lock that the main thread needs next); it waits, holding nothing, at
// its pause points (every poll point, every status text it writes, and right
// after each prompt) while paused is set, until Pause again or Stop wakes it.
// A short lock guards statusText and the pause handshake; neither side holds
// it across anything slow, so the main thread never waits for a worker.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "kryvon_win32.h"

constexpr int kEncryptionStatusSize = 384;
constexpr int kDecryptionStatusSize = 255;

struct JobControl {
  JobControl(int statusCapacity, LPTHREAD_START_ROUTINE workerRoutine);
  JobControl(const JobControl&) = delete;
  JobControl& operator=(const JobControl&) = delete;

  char statusText[kEncryptionStatusSize];  // statusCapacity bytes of it are used
  std::atomic<bool> idle{true};
  std::atomic<bool> paused{false};
  std::atomic<int32_t> totalMin{0};
  std::atomic<int32_t> totalMax{0};
  std::atomic<int32_t> totalPos{0};
  std::atomic<int32_t> fileMin{0};
  std::atomic<int32_t> fileMax{0};
  std::atomic<int32_t> filePos{0};
  HANDLE workerThread = nullptr;
  DWORD workerThreadId = 0;

  const int statusCapacity;  // the terminating zero included
  const LPTHREAD_START_ROUTINE workerRoutine;
  std::mutex lock;                  // statusText, and paused as the worker waits for it
  std::condition_variable resumed;  // Pause again or Stop
};

// The two jobs' records, for the program's whole run.
extern JobControl encryptionJob;
extern JobControl decryptionJob;

// ---- the main thread's operations ------------------------------------------------

// Creates the worker thread; true when it was created. Refused (false) while
// a worker of this record still runs, also one that was told to stop.
bool StartJob(JobControl& job);
void RequestStop(JobControl& job);
// Pauses or resumes a running job and sets the text of the main window's
// control `pauseButtonId` ("Forts." while paused, "Pause" otherwise).
void TogglePause(JobControl& job, int pauseButtonId);
bool IsIdle(const JobControl& job);
// Whether the worker thread has not yet ended: true for a stopped worker
// that still runs its stop path.
bool WorkerRunning(const JobControl& job);
// The status text, whole, into `out` (room for `outSize` bytes).
void CopyStatusText(JobControl& job, char* out, size_t outSize);

// ---- the worker's side -------------------------------------------------------------

// Writes a status text (cut to the record's capacity). While the job is
// paused, waits for the resume first, so the pause's own text stays.
void SetStatusText(JobControl& job, const char* text);
// A pause point: returns at once unless paused; otherwise waits until Pause
// again or Stop.
void WaitWhilePaused(JobControl& job);
// A poll point: a pause point, then whether a stop was requested.
bool StopRequested(JobControl& job);
// The worker's last write on every way out.
void FinishJob(JobControl& job);
