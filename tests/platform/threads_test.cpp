// The stand-in's threads, events, waits, critical sections, Sleep and time
// scale. Runs under ThreadSanitizer as well.
#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <set>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "kryvon_win32.h"
#include "standin/testing/time_scale.h"

namespace {

using Clock = std::chrono::steady_clock;

// The cast drops the fraction, so 49.9 ms reads as 49 and a check for at least 50 passes only once
// 50 whole milliseconds have gone by.
long long MillisecondsSince(Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// Polls in real time (not through the stand-in's Sleep) until `condition`
// holds or five seconds have passed.
bool Eventually(const std::function<bool()>& condition) {
  // The deadline comes from the steady clock, so a change of the wall clock neither shortens nor
  // stretches the five seconds.
  const auto deadline = Clock::now() + std::chrono::seconds(5);
  while (!condition()) {
    // The deadline is looked at only after the condition has failed. The condition is therefore
    // tested at least once, and one that comes true during the last sleep still counts.
    if (Clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

class ThreadsTest : public ::testing::Test {
 protected:
  // The time scale is shared by the whole process, so a scale left behind by one test would
  // stretch or shrink the waits of the next. TearDown also runs after a failed ASSERT has ended
  // the test body early.
  void TearDown() override { standin::SetTimeScale(1.0); }
};

// A thread that waits for `go`, then counts itself in `done` and ends with
// `exitCode`.
struct Job {
  // Null means that the job does not wait. Threads get a pointer to the Job, not a copy, so it has
  // to outlive their use of it.
  HANDLE go = nullptr;
  // Null means that the job is not counted.
  std::atomic<int>* done = nullptr;
  DWORD exitCode = 0;
};

// The count goes up before the routine returns, so whoever has waited for the thread's end also
// sees its increment in `done`.
DWORD WINAPI RunJob(LPVOID parameter) {
  Job* job = static_cast<Job*>(parameter);
  if (job->go != nullptr) WaitForSingleObject(job->go, INFINITE);
  if (job->done != nullptr) ++*job->done;
  return job->exitCode;
}

TEST_F(ThreadsTest, ThreadRunsAndEndsWithItsExitCode) {
  // Manual-reset and unsignalled at first: the thread stays blocked until SetEvent, so the checks
  // before that do not depend on timing.
  HANDLE go = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  ASSERT_NE(go, nullptr);
  std::atomic<int> done{0};
  Job job{go, &done, 42};
  HANDLE thread = CreateThread(nullptr, 0, RunJob, &job, 0, nullptr);
  ASSERT_NE(thread, nullptr);

  DWORD exitCode = 0;
  ASSERT_TRUE(GetExitCodeThread(thread, &exitCode));
  EXPECT_EQ(exitCode, STILL_ACTIVE);
  // A timeout of 0 only polls the state, while the next line really blocks for a while. Both have
  // to report a thread that is still running.
  EXPECT_EQ(WaitForSingleObject(thread, 0), WAIT_TIMEOUT);
  EXPECT_EQ(WaitForSingleObject(thread, 20), WAIT_TIMEOUT);

  ASSERT_TRUE(SetEvent(go));
  EXPECT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
  EXPECT_EQ(done.load(), 1);
  ASSERT_TRUE(GetExitCodeThread(thread, &exitCode));
  EXPECT_EQ(exitCode, 42u);
  EXPECT_EQ(WaitForSingleObject(thread, 0), WAIT_OBJECT_0) << "an ended thread stays signalled";

  EXPECT_TRUE(CloseHandle(thread));
  // Clearing the error first makes sure that the code read below comes from the second CloseHandle
  // and not from an earlier call.
  SetLastError(0);
  EXPECT_FALSE(CloseHandle(thread));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  EXPECT_TRUE(CloseHandle(go));
}

TEST_F(ThreadsTest, ThreadIdsAreUniqueAndKnownInsideTheThread) {
  const DWORD mainId = GetCurrentThreadId();
  EXPECT_NE(mainId, 0u);
  EXPECT_EQ(GetCurrentThreadId(), mainId);

  // Has to stay within MAXIMUM_WAIT_OBJECTS (64), because one wait below takes all the handles.
  const int count = 50;
  DWORD reported[count] = {};
  // Each thread writes its own slot, and the slots are read after the wait for all threads, so no
  // lock is needed.
  DWORD seenInside[count] = {};
  HANDLE threads[count];
  for (int i = 0; i < count; ++i) {
    threads[i] = CreateThread(
        nullptr, 0,
        [](LPVOID slot) -> DWORD {
          *static_cast<DWORD*>(slot) = GetCurrentThreadId();
          return 0;
        },
        &seenInside[i], 0, &reported[i]);
    ASSERT_NE(threads[i], nullptr);
  }
  EXPECT_EQ(WaitForMultipleObjects(count, threads, TRUE, 10000), WAIT_OBJECT_0);
  // Starting with the main thread's id, 50 distinct new ids give a set of 51. A duplicate would
  // make it smaller.
  std::set<DWORD> ids = {mainId};
  for (int i = 0; i < count; ++i) {
    EXPECT_EQ(seenInside[i], reported[i]);
    ids.insert(reported[i]);
    CloseHandle(threads[i]);
  }
  EXPECT_EQ(ids.size(), static_cast<size_t>(count + 1));
  // The arrays start as zeros, so an id that was never written would turn up here as 0.
  EXPECT_EQ(ids.count(0), 0u);
}

TEST_F(ThreadsTest, ClosingTheHandleLeavesTheThreadRunning) {
  HANDLE go = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  std::atomic<int> done{0};
  Job job{go, &done, 0};
  HANDLE thread = CreateThread(nullptr, 0, RunJob, &job, 0, nullptr);
  ASSERT_NE(thread, nullptr);
  EXPECT_TRUE(CloseHandle(thread));
  SetLastError(0);
  // The handle is refused at once although the thread behind it is still blocked on `go`: closing
  // ends the handle, not the thread.
  EXPECT_EQ(WaitForSingleObject(thread, 0), WAIT_FAILED);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  SetEvent(go);
  // With its handle closed the thread can no longer be waited for, so its counter is polled
  // instead.
  EXPECT_TRUE(Eventually([&] { return done.load() == 1; }));
  // Closing the event only after the thread is past its wait.
  CloseHandle(go);
}

TEST_F(ThreadsTest, SuspendedThreadStartsOnResume) {
  std::atomic<int> done{0};
  // With no event to wait for, the suspension alone keeps this job from running.
  Job job{nullptr, &done, 7};
  HANDLE thread = CreateThread(nullptr, 0, RunJob, &job, CREATE_SUSPENDED, nullptr);
  ASSERT_NE(thread, nullptr);
  EXPECT_EQ(WaitForSingleObject(thread, 50), WAIT_TIMEOUT);
  EXPECT_EQ(done.load(), 0);
  // ResumeThread returns the suspend count from before the call: 1 for a thread created suspended,
  // and 0 further down, where the thread has already ended but its handle is still open.
  EXPECT_EQ(ResumeThread(thread), 1u);
  EXPECT_EQ(WaitForSingleObject(thread, 5000), WAIT_OBJECT_0);
  EXPECT_EQ(done.load(), 1);
  EXPECT_EQ(ResumeThread(thread), 0u);
  CloseHandle(thread);
}

TEST_F(ThreadsTest, ThreadCreationCanBeMadeToFail) {
  // The argument is the number of creations to fail. The first CreateThread below uses it up, so
  // the second one succeeds.
  standin::FailThreadCreations(1);
  // A default Job neither waits nor counts, so its thread ends at once with exit code 0.
  Job job;
  SetLastError(0);
  EXPECT_EQ(CreateThread(nullptr, 0, RunJob, &job, 0, nullptr), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_ENOUGH_MEMORY));
  HANDLE thread = CreateThread(nullptr, 0, RunJob, &job, 0, nullptr);
  ASSERT_NE(thread, nullptr) << "only the next creation fails";
  EXPECT_EQ(WaitForSingleObject(thread, 5000), WAIT_OBJECT_0);
  CloseHandle(thread);
}

TEST_F(ThreadsTest, ManualResetEventReleasesEveryWaiterUntilReset) {
  HANDLE go = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  std::atomic<int> done{0};
  Job job{go, &done, 0};
  HANDLE threads[4];
  for (HANDLE& thread : threads) {
    thread = CreateThread(nullptr, 0, RunJob, &job, 0, nullptr);
    ASSERT_NE(thread, nullptr);
  }
  // Waiting for any of the four shows that not even one has ended before the event is set.
  EXPECT_EQ(WaitForMultipleObjects(4, threads, FALSE, 30), WAIT_TIMEOUT);
  EXPECT_EQ(done.load(), 0);
  SetEvent(go);
  EXPECT_EQ(WaitForMultipleObjects(4, threads, TRUE, 5000), WAIT_OBJECT_0);
  EXPECT_EQ(done.load(), 4);
  // Polled twice on purpose: the first successful wait must not use up the signal of a
  // manual-reset event.
  EXPECT_EQ(WaitForSingleObject(go, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(go, 0), WAIT_OBJECT_0);
  EXPECT_TRUE(ResetEvent(go));
  EXPECT_EQ(WaitForSingleObject(go, 0), WAIT_TIMEOUT);
  for (HANDLE thread : threads) CloseHandle(thread);
  CloseHandle(go);
}

TEST_F(ThreadsTest, AutoResetEventReleasesOneWaiterPerSet) {
  // Auto-reset and signalled from the start, so the first wait succeeds and takes the signal with
  // it.
  HANDLE event = CreateEventA(nullptr, FALSE, TRUE, nullptr);
  EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT) << "the wait reset it";
  SetEvent(event);
  SetEvent(event);
  EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT) << "two sets do not add up";

  std::atomic<int> done{0};
  Job job{event, &done, 0};
  HANDLE threads[3];
  for (HANDLE& thread : threads) thread = CreateThread(nullptr, 0, RunJob, &job, 0, nullptr);
  for (int released = 1; released <= 3; ++released) {
    SetEvent(event);
    // The released thread has to be seen before the next SetEvent. Two sets in a row leave one
    // signal, so a release would be lost and a thread would stay blocked.
    EXPECT_TRUE(Eventually([&] { return done.load() == released; }));
    // Gives a second thread, wrongly released by the same set, time to show up in the count.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(done.load(), released);
  }
  EXPECT_EQ(WaitForMultipleObjects(3, threads, TRUE, 5000), WAIT_OBJECT_0);
  // Three sets have released three threads, so no signal is left over.
  EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT);
  for (HANDLE thread : threads) CloseHandle(thread);
  CloseHandle(event);
}

TEST_F(ThreadsTest, WaitForAnyGivesTheFirstSignalledObject) {
  HANDLE events[3];
  for (HANDLE& event : events) event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  EXPECT_EQ(WaitForMultipleObjects(3, events, FALSE, 0), WAIT_TIMEOUT);
  SetEvent(events[2]);
  EXPECT_EQ(WaitForMultipleObjects(3, events, FALSE, 0), WAIT_OBJECT_0 + 2);
  // Events 1 and 2 are now both set, and the result changes from index 2 to index 1: the lowest
  // index wins, not the event that was set first.
  SetEvent(events[1]);
  EXPECT_EQ(WaitForMultipleObjects(3, events, FALSE, 0), WAIT_OBJECT_0 + 1);

  // A thread blocked in the wait wakes when one of its objects is set.
  HANDLE pair[2] = {CreateEventA(nullptr, FALSE, FALSE, nullptr), CreateEventA(nullptr, FALSE, FALSE, nullptr)};
  // WAIT_FAILED serves as the mark for a wait that has not returned yet. It is atomic because this
  // thread reads it while the waiter may write it.
  std::atomic<DWORD> result{WAIT_FAILED};
  std::thread waiter([&] { result = WaitForMultipleObjects(2, pair, FALSE, INFINITE); });
  // Gives the waiter time to enter its wait, so that SetEvent has to wake a blocked thread.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(result.load(), WAIT_FAILED) << "still waiting";
  SetEvent(pair[1]);
  waiter.join();
  EXPECT_EQ(result.load(), WAIT_OBJECT_0 + 1);
  EXPECT_EQ(WaitForSingleObject(pair[1], 0), WAIT_TIMEOUT) << "the auto-reset event was taken";
  for (HANDLE event : events) CloseHandle(event);
  for (HANDLE event : pair) CloseHandle(event);
}

TEST_F(ThreadsTest, WaitForAllTakesAutoResetEventsOnlyWhenAllAreSignalled) {
  HANDLE automatic = CreateEventA(nullptr, FALSE, TRUE, nullptr);
  HANDLE manual = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  HANDLE both[2] = {automatic, manual};
  // `automatic` is signalled and `manual` is not. Neither this wait nor the next may take the
  // signal of `automatic`, or the wait after SetEvent(manual) would time out.
  EXPECT_EQ(WaitForMultipleObjects(2, both, TRUE, 0), WAIT_TIMEOUT);
  EXPECT_EQ(WaitForMultipleObjects(2, both, TRUE, 20), WAIT_TIMEOUT);
  SetEvent(manual);
  EXPECT_EQ(WaitForMultipleObjects(2, both, TRUE, 0), WAIT_OBJECT_0);
  // The successful wait took the auto-reset signal and left the manual one set.
  EXPECT_EQ(WaitForSingleObject(automatic, 0), WAIT_TIMEOUT);
  EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_OBJECT_0);

  // Threads and events together: the wait ends when the thread has ended.
  HANDLE go = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  Job job{go, nullptr, 3};
  // `manual` is still signalled, so this wait depends on the thread alone.
  HANDLE mixed[2] = {CreateThread(nullptr, 0, RunJob, &job, 0, nullptr), manual};
  EXPECT_EQ(WaitForMultipleObjects(2, mixed, TRUE, 20), WAIT_TIMEOUT);
  SetEvent(go);
  EXPECT_EQ(WaitForMultipleObjects(2, mixed, TRUE, 5000), WAIT_OBJECT_0);
  CloseHandle(mixed[0]);
  CloseHandle(go);
  CloseHandle(automatic);
  CloseHandle(manual);
}

TEST_F(ThreadsTest, BadHandlesAndArgumentsFail) {
  HANDLE closed = CreateEventA(nullptr, TRUE, TRUE, nullptr);
  CloseHandle(closed);
  HANDLE event = CreateEventA(nullptr, TRUE, TRUE, nullptr);
  Job job;
  HANDLE thread = CreateThread(nullptr, 0, RunJob, &job, 0, nullptr);
  // The thread has ended but its handle stays open, so SetEvent on it below fails for the kind of
  // object and not for a closed handle.
  ASSERT_EQ(WaitForSingleObject(thread, 5000), WAIT_OBJECT_0);

  struct {
    const char* what;
    std::function<bool()> call;  // true when the call reported failure
    DWORD error;
  } cases[] = {
      {"wait on null", [] { return WaitForSingleObject(nullptr, 0) == WAIT_FAILED; }, ERROR_INVALID_HANDLE},
      {"wait on INVALID_HANDLE_VALUE", [] { return WaitForSingleObject(INVALID_HANDLE_VALUE, 0) == WAIT_FAILED; },
       ERROR_INVALID_HANDLE},
      {"wait on a closed handle", [&] { return WaitForSingleObject(closed, 0) == WAIT_FAILED; }, ERROR_INVALID_HANDLE},
      {"wait for no objects", [&] { return WaitForMultipleObjects(0, &event, FALSE, 0) == WAIT_FAILED; },
       ERROR_INVALID_PARAMETER},
      {"wait for too many objects",
       [&] {
         // One handle more than a single wait accepts: 64 + 1 = 65.
         std::vector<HANDLE> many(MAXIMUM_WAIT_OBJECTS + 1, event);
         return WaitForMultipleObjects(static_cast<DWORD>(many.size()), many.data(), FALSE, 0) == WAIT_FAILED;
       },
       ERROR_INVALID_PARAMETER},
      {"wait for one object twice",
       [&] {
         HANDLE twice[2] = {event, event};
         return WaitForMultipleObjects(2, twice, TRUE, 0) == WAIT_FAILED;
       },
       ERROR_INVALID_PARAMETER},
      {"set a thread", [&] { return !SetEvent(thread); }, ERROR_INVALID_HANDLE},
      {"reset a closed event", [&] { return !ResetEvent(closed); }, ERROR_INVALID_HANDLE},
      {"exit code of an event",
       [&] {
         DWORD code;
         return !GetExitCodeThread(event, &code);
       },
       ERROR_INVALID_HANDLE},
      {"resume an event", [&] { return ResumeThread(event) == static_cast<DWORD>(-1); }, ERROR_INVALID_HANDLE},
      {"close null", [] { return !CloseHandle(nullptr); }, ERROR_INVALID_HANDLE},
      {"thread without routine", [] { return CreateThread(nullptr, 0, nullptr, nullptr, 0, nullptr) == nullptr; },
       ERROR_INVALID_PARAMETER},
      {"named event", [] { return CreateEventA(nullptr, TRUE, FALSE, "Kryvon") == nullptr; }, ERROR_INVALID_PARAMETER},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts from 0, so an error left by the case before cannot pass for its own.
    SetLastError(0);
    EXPECT_TRUE(c.call());
    EXPECT_EQ(GetLastError(), c.error);
  }
  CloseHandle(thread);
  CloseHandle(event);
}

TEST_F(ThreadsTest, CriticalSectionIsRecursiveAndExclusive) {
  // Static, because the thread routine below must be a lambda without captures to convert to a
  // function pointer, and such a lambda can still use static variables.
  static CRITICAL_SECTION section;
  InitializeCriticalSection(&section);
  EnterCriticalSection(&section);
  EnterCriticalSection(&section);
  // The third entry by the same thread. The two leaves that follow bring the count from 3 to 1, so
  // the section is still held.
  EXPECT_TRUE(TryEnterCriticalSection(&section));
  LeaveCriticalSection(&section);
  LeaveCriticalSection(&section);

  auto tryFromAnotherThread = [] {
    BOOL entered = FALSE;
    std::thread other([&] {
      entered = TryEnterCriticalSection(&section);
      // A section belongs to the thread that entered it, so the helper thread has to leave it
      // itself before it ends.
      if (entered) LeaveCriticalSection(&section);
    });
    other.join();
    return entered;
  };
  EXPECT_FALSE(tryFromAnotherThread()) << "still held once by this thread";
  LeaveCriticalSection(&section);
  EXPECT_TRUE(tryFromAnotherThread());

  static int counter = 0;
  // The initialiser of a static runs once per process, so a repeated run of the test needs this
  // reset.
  counter = 0;
  HANDLE threads[4];
  for (HANDLE& thread : threads) {
    thread = CreateThread(
        nullptr, 0,
        [](LPVOID) -> DWORD {
          for (int i = 0; i < 20000; ++i) {
            EnterCriticalSection(&section);
            // A plain int on purpose: the section is its sole protection. Without exclusion,
            // increments would be lost and the total would miss 4 * 20000 = 80000.
            ++counter;
            LeaveCriticalSection(&section);
          }
          return 0;
        },
        nullptr, 0, nullptr);
  }
  EXPECT_EQ(WaitForMultipleObjects(4, threads, TRUE, 60000), WAIT_OBJECT_0);
  EXPECT_EQ(counter, 80000);
  for (HANDLE thread : threads) CloseHandle(thread);
  // Deleted after the wait for all four threads, when none of them can still be inside.
  DeleteCriticalSection(&section);
}

TEST_F(ThreadsTest, LastErrorBelongsToEachThread) {
  SetLastError(5);
  HANDLE thread = CreateThread(
      nullptr, 0,
      [](LPVOID) -> DWORD {
        const DWORD initial = GetLastError();
        SetLastError(7);
        // Packs both readings into one exit code: a fresh thread gives 0 * 100 + 7 = 7, while one
        // that inherited the creator's error would give 5 * 100 + 7 = 507.
        return initial * 100 + GetLastError();
      },
      nullptr, 0, nullptr);
  ASSERT_EQ(WaitForSingleObject(thread, 5000), WAIT_OBJECT_0);
  DWORD exitCode = 0;
  GetExitCodeThread(thread, &exitCode);
  EXPECT_EQ(exitCode, 7u) << "a new thread starts with no error";
  // A CloseHandle that succeeds must leave the last error as it was.
  SetLastError(5);
  CloseHandle(thread);
  EXPECT_EQ(GetLastError(), 5u);
}

TEST_F(ThreadsTest, ScaledDurationIsProgramTimeInRealTime) {
  struct {
    double scale;
    uint32_t milliseconds;
    long long nanoseconds;
  } cases[] = {
      {1.0, 250, 250000000},  {0.1, 250, 25000000}, {0.01, 1000, 10000000},
      {2.0, 500, 1000000000}, {1.0, 0, 0},          {0.001, 4294967294u, 4294967294000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.scale);
    standin::SetTimeScale(c.scale);
    EXPECT_EQ(standin::TimeScale(), c.scale);
    // Program milliseconds times the scale, in nanoseconds: 250 ms at 0.1 is 25 ms, or 25000000.
    // The last row uses the longest finite timeout, one below INFINITE; even at 0.001 its result
    // of 4294967294000 does not fit in 32 bits.
    EXPECT_EQ(standin::ScaledDuration(c.milliseconds).count(), c.nanoseconds);
  }
  standin::SetTimeScale(0.5);
  // Zero, negative, NaN and infinite scales are ignored, and the 0.5 set before stays in force.
  for (double refused : {0.0, -1.0, std::nan(""), HUGE_VAL}) {
    standin::SetTimeScale(refused);
    EXPECT_EQ(standin::TimeScale(), 0.5) << refused;
  }
}

TEST_F(ThreadsTest, SleepAndWaitTimeoutsFollowTheTimeScale) {
  auto start = Clock::now();
  Sleep(50);
  EXPECT_GE(MillisecondsSince(start), 50);
  HANDLE event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  start = Clock::now();
  EXPECT_EQ(WaitForSingleObject(event, 60), WAIT_TIMEOUT);
  EXPECT_GE(MillisecondsSince(start), 60);

  // From here on 3000 ms of program time last 30 ms. The upper bound of 1500 lies far below the
  // unscaled 3000, yet leaves room for a slow machine.
  standin::SetTimeScale(0.01);
  start = Clock::now();
  Sleep(3000);  // 30 ms
  EXPECT_GE(MillisecondsSince(start), 30);
  EXPECT_LT(MillisecondsSince(start), 1500);
  start = Clock::now();
  EXPECT_EQ(WaitForSingleObject(event, 3000), WAIT_TIMEOUT);
  EXPECT_GE(MillisecondsSince(start), 30);
  EXPECT_LT(MillisecondsSince(start), 1500);
  CloseHandle(event);
}

TEST_F(ThreadsTest, TickCountCountsRealMilliseconds) {
  // A scale this small would turn the 60 ms below into almost nothing if GetTickCount followed it.
  standin::SetTimeScale(0.001);
  DWORD before = GetTickCount();
  std::this_thread::sleep_for(std::chrono::milliseconds(60));
  // Unsigned subtraction gives the right difference even when the 32-bit tick count wraps to 0
  // between the two readings.
  DWORD elapsed = GetTickCount() - before;
  EXPECT_GE(elapsed, 59u);
  EXPECT_LT(elapsed, 5000u);
  before = GetTickCount();
  Sleep(2000);  // 2 ms of real time
  // Without scaling the sleep would take 2000 ms and break this bound.
  EXPECT_LT(GetTickCount() - before, 1000u);
}

TEST_F(ThreadsTest, TimeScaleIsSharedSafelyBetweenThreads) {
  std::atomic<bool> stop{false};
  std::thread setter([&] {
    for (int i = 0; i < 2000; ++i) standin::SetTimeScale(i % 2 ? 0.5 : 0.25);
    stop = true;
  });
  int readings = 0;
  // The second condition forces at least one reading, even if the setter finishes before this loop
  // starts.
  while (!stop.load() || readings == 0) {
    const long long nanoseconds = standin::ScaledDuration(1000).count();
    // 1000 ms gives 1000000000 at the initial scale of 1.0, and half or a quarter of that at the
    // setter's 0.5 and 0.25. Any other number would mean a half-written scale was read.
    EXPECT_TRUE(nanoseconds == 1000000000 || nanoseconds == 500000000 || nanoseconds == 250000000) << nanoseconds;
    ++readings;
  }
  // The setter uses `stop` by reference, and destroying a std::thread that was not joined ends the
  // program.
  setter.join();
}

}  // namespace
