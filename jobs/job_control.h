// Job control: the record through which one job's worker thread and the main
// window meet, and the four operations on it that the main window calls. The
// record is the whole interface between the two: the worker gets it as its
// thread's parameter and reaches nothing of the window but what it holds.
// The program's two records are locals of its entry point (ui/main.cpp),
// handed to the main window by reference; a test makes records of its own.
//
//   field          written by                                read by
//   inputs         StartJob, from what the main window        the worker
//                  gives at Start (owner, prompts, selection,
//                  archive path), before the worker exists
//   statusText     the worker; TogglePause ("Pausiert",       the timer tick
//                  "Setze fort..."); FinishJob puts the
//                  worker's last text back
//   workerStatus   StartJob (the text before Start), the      FinishJob
//                  worker (every text it writes)
//   idle           StartJob (false), RequestStop (true);      the tick, the close guard,
//                  the worker (true, as its last write)       TogglePause, the worker
//   paused         the main thread: StartJob, TogglePause     the worker, RequestStop
//   pausesWaited   the worker, as it begins to wait in a      the engine's readers ahead
//                  pause                                      (through the worker)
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
//
// The end is one step under that lock: the worker's last status text is put
// back (over a "Pausiert" or "Setze fort..." that a press wrote after it) and
// idle is set together, and TogglePause looks at idle inside the lock, so a
// finished job always shows how it finished. A worker paused at its end
// waits there for the resume, as at any pause point.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "jobs/job_prompts.h"
#include "kryvon_win32.h"
#include "selection/file_list.h"

constexpr int kEncryptionStatusSize = 384;
constexpr int kDecryptionStatusSize = 255;

// What a worker takes from the main window: set by StartJob before the
// worker starts and left alone while it runs, so the worker reads it without
// a lock and never reads the window itself.
struct JobInputs {
  HWND owner = nullptr;                   // owns the worker's dialogs and message boxes
  const JobPrompts* prompts = nullptr;    // the dialogs that the worker shows from its thread
  FileList* selection = nullptr;          // the encryption job: the user's selection
  char archivePath[kPathFieldSize] = {};  // the decryption job: field 1018 as it read at Start
  bool archivePathTooLong = false;        // field 1018 held more than 259 characters (archivePath empty)
};

// The text of field 1018 into `inputs`: as it stands when it fits a path
// field, otherwise nothing but archivePathTooLong (never a cut path). The
// field is read with room for kPathFieldSize characters, so that a path of
// 260 or more shows as too long.
constexpr int kArchiveFieldReadSize = kPathFieldSize + 1;
void TakeArchivePath(JobInputs* inputs, const char* fieldText);

struct JobControl {
  JobControl(int statusCapacity, LPTHREAD_START_ROUTINE workerRoutine);
  JobControl(const JobControl&) = delete;
  JobControl& operator=(const JobControl&) = delete;

  char statusText[kEncryptionStatusSize];  // statusCapacity bytes of it are used
  char workerStatus[kEncryptionStatusSize] = {};  // the worker's last text, for its end
  std::atomic<bool> idle{true};
  std::atomic<bool> paused{false};
  // How many times the worker has waited in a pause: what was read ahead
  // before such a wait is read again after it (archiving/read_ahead.h).
  std::atomic<uint32_t> pausesWaited{0};
  std::atomic<int32_t> totalMin{0};
  std::atomic<int32_t> totalMax{0};
  std::atomic<int32_t> totalPos{0};
  std::atomic<int32_t> fileMin{0};
  std::atomic<int32_t> fileMax{0};
  std::atomic<int32_t> filePos{0};
  HANDLE workerThread = nullptr;
  DWORD workerThreadId = 0;
  JobInputs inputs;

  const int statusCapacity;  // the terminating zero included
  const LPTHREAD_START_ROUTINE workerRoutine;
  std::mutex lock;                  // statusText, workerStatus, idle at the end, and paused
  std::condition_variable resumed;  // Pause again or Stop
};

// ---- the main thread's operations ------------------------------------------------

// Copies `inputs` into the record and creates the worker thread, with the
// record as its parameter; true when it was created. Refused (false, the
// record's inputs unchanged) while a worker of this record still runs, also
// one that was told to stop.
bool StartJob(JobControl& job, const JobInputs& inputs);
void RequestStop(JobControl& job);
// What a press of Pause did: paused or resumed the job, or nothing (the job
// is idle). The main window sets its button's text from it.
enum class PauseChange { None, Paused, Resumed };
PauseChange TogglePause(JobControl& job);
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
// The worker's last write on every way out: after a pause point, in one
// step under the lock, its last status text (that of SetStatusText, or the
// text before Start when it wrote none) back into statusText, and idle.
void FinishJob(JobControl& job);
