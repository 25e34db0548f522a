// Stand-in desktop: the program's threads, and the check between tests.
#include <chrono>
#include <condition_variable>
#include <sstream>
#include <thread>

#include "standin/testing/desktop_internal.h"

namespace standin {

struct ThreadRunState {
  std::mutex lock;
  std::condition_variable changed;
  std::string name;
  bool started = false;
  bool finished = false;
  DWORD threadId = 0;
  INT_PTR result = 0;
  std::thread thread;

  ~ThreadRunState() {
    if (!thread.joinable()) return;
    // The last reference may go on the thread itself, which cannot join
    // itself; and a thread still stuck (in a failed test, say in a dialog
    // nobody answers) must not hang the test run: it holds only a weak
    // reference, so it may go on alone until the process ends.
    if (thread.get_id() == std::this_thread::get_id() || !finished) {
      thread.detach();
    } else {
      thread.join();
    }
  }
};

namespace {

// Lock order: runsLock may be taken under the window lock, never the reverse.
std::mutex runsLock;

std::vector<std::weak_ptr<ThreadRunState>>& Runs() {
  static auto* runs = new std::vector<std::weak_ptr<ThreadRunState>>;
  return *runs;
}

}  // namespace

std::string ThreadNameSuffix(DWORD threadId) {
  std::lock_guard<std::mutex> guard(runsLock);
  for (auto& weak : Runs()) {
    std::shared_ptr<ThreadRunState> run = weak.lock();
    if (!run) continue;
    std::lock_guard<std::mutex> runGuard(run->lock);
    if (run->threadId == threadId && run->started) return " " + run->name;
  }
  return "";
}

ThreadRun RunOnThread(std::function<INT_PTR()> body, const std::string& name) {
  auto state = std::make_shared<ThreadRunState>();
  state->name = name;
  {
    std::lock_guard<std::mutex> guard(runsLock);
    auto& runs = Runs();
    for (auto it = runs.begin(); it != runs.end();) it = it->expired() ? runs.erase(it) : it + 1;
    runs.push_back(state);
  }
  std::weak_ptr<ThreadRunState> weak = state;
  std::unique_lock<std::mutex> guard(state->lock);
  state->thread = std::thread([weak, body]() {
    DWORD me = GetCurrentThreadId();
    if (auto run = weak.lock()) {
      std::lock_guard<std::mutex> runGuard(run->lock);
      run->threadId = me;
      run->started = true;
      run->changed.notify_all();
    }
    INT_PTR result = body();
    // Windows the body left are destroyed now, as at a thread's end.
    windows::CleanUpCurrentThread();
    if (auto run = weak.lock()) {
      std::lock_guard<std::mutex> runGuard(run->lock);
      run->result = result;
      run->finished = true;
      run->changed.notify_all();
    }
  });
  state->changed.wait(guard, [&state] { return state->started; });
  return ThreadRun{state};
}

bool JoinThread(const ThreadRun& run, int timeoutMs, INT_PTR* result) {
  if (!run.state) return false;
  {
    std::unique_lock<std::mutex> guard(run.state->lock);
    if (!run.state->changed.wait_for(guard, std::chrono::milliseconds(timeoutMs),
                                     [&run] { return run.state->finished; })) {
      std::string name = run.state->name;
      guard.unlock();
      ReportDesktopFailure("the " + name + " still runs after " + std::to_string(timeoutMs) + " ms");
      return false;
    }
    if (result) *result = run.state->result;
  }
  if (run.state->thread.joinable()) run.state->thread.join();
  return true;
}

bool ThreadFinished(const ThreadRun& run) {
  if (!run.state) return true;
  std::lock_guard<std::mutex> guard(run.state->lock);
  return run.state->finished;
}

DWORD ThreadIdOf(const ThreadRun& run) {
  if (!run.state) return 0;
  std::lock_guard<std::mutex> guard(run.state->lock);
  return run.state->threadId;
}

std::string DesktopLeftovers() {
  std::ostringstream out;
  {
    windows::Guard guard(windows::WindowLock());
    if (!windows::AllWindowsLocked().empty()) out << "windows left:\n" << DescribeWindowsLocked();
  }
  {
    std::lock_guard<std::mutex> guard(runsLock);
    for (auto& weak : Runs()) {
      std::shared_ptr<ThreadRunState> run = weak.lock();
      if (!run) continue;
      std::lock_guard<std::mutex> runGuard(run->lock);
      if (!run->finished) out << "the " << run->name << " (thread " << run->threadId << ") still runs\n";
    }
  }
  if (int unfreed = UnfreedPidlCount()) out << unfreed << " item lists not freed\n";
  if (int foreign = ForeignFreeCount()) out << foreign << " frees of blocks the shell allocator never gave\n";
  return out.str();
}

void ResetDesktop() {
  FailNextListBoxAdds(0);
  FailNextDialogBoxes(0);
  OverfillFileDialogBuffers(false);
  windows::ForgetEditMemories();
  ResetShellAllocatorCounts();
}

}  // namespace standin
