// Stand-in: per-thread message queues, sent and posted messages, timers.
//
// A thread's queue holds, in the order in which GetMessage looks at them:
// messages sent to its windows from other threads (handled inside GetMessage
// and PeekMessage, and while the thread itself waits for a send of its own),
// posted messages and desktop input (in posting order), the quit request,
// and its windows' timers, which produce WM_TIMER only when nothing else is
// waiting and at most once per period.
#include <chrono>
#include <map>

#include "standin/user/window_system.h"

namespace standin {
namespace windows {

namespace {

typedef std::chrono::steady_clock Clock;

// Lives on the stack of the sending thread, which stays in SendMessageA until `done` is set. The
// receiving queue holds a bare pointer to it, so each path that takes one out of a queue must end
// in FinishSentLocked, or the sender waits forever.
struct SentMessage {
  HWND hwnd;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  LRESULT result = 0;
  bool done = false;
  std::condition_variable* senderWake = nullptr;
};

// For input messages lParam may own a heap object, so an entry that is thrown away has to go
// through DropQueuedLocked before it is erased.
struct QueuedMessage {
  MSG msg;
  std::shared_ptr<InputTicket> ticket;  // desktop input only
};

struct Timer {
  HWND hwnd;
  UINT_PTR id;
  // Kept as the program gave it, apart from the minimum; ScaledDuration is applied each time `due`
  // is worked out.
  UINT elapse;
  TIMERPROC proc;
  Clock::time_point due;
};

// Guarded as a whole by WindowLock. The one condition variable serves both waits of the thread:
// for something to retrieve and for the answer to a message it has sent.
struct ThreadQueue {
  DWORD threadId = 0;
  std::deque<SentMessage*> sent;
  std::deque<QueuedMessage> posted;
  std::vector<Timer> timers;
  std::vector<std::shared_ptr<InputTicket>> unsettled;  // taken, not yet dealt with
  std::condition_variable wake;
  bool quit = false;
  int quitCode = 0;
};

// The map is allocated once and not destroyed, so a ThreadExitGuard that runs late in the process
// can still use it.
std::map<DWORD, std::unique_ptr<ThreadQueue>>& Queues() {
  static auto* queues = new std::map<DWORD, std::unique_ptr<ThreadQueue>>;
  return *queues;
}

// Gives null for a thread that has no queue yet; unlike CurrentQueueLocked it does not make one.
ThreadQueue* QueueOfLocked(DWORD threadId) {
  auto found = Queues().find(threadId);
  return found == Queues().end() ? nullptr : found->second.get();
}

void CleanUpThreadLocked(DWORD threadId);

// Ends the thread's windows and queue when the thread ends, as Win32 does.
struct ThreadExitGuard {
  DWORD threadId = 0;
  ~ThreadExitGuard() {
    // Zero means that the thread never had a queue or has been cleaned up already.
    if (!threadId) return;
    Guard guard(WindowLock());
    CleanUpThreadLocked(threadId);
  }
};
thread_local ThreadExitGuard threadExitGuard;

// Makes the queue on the thread's first use and arms the exit guard with it. The reference stays
// valid while other threads add queues, because each queue is held through its own pointer.
ThreadQueue& CurrentQueueLocked() {
  DWORD me = GetCurrentThreadId();
  auto& slot = Queues()[me];
  if (!slot) {
    slot = std::make_unique<ThreadQueue>();
    slot->threadId = me;
    threadExitGuard.threadId = me;
  }
  return *slot;
}

// Frees what lParam owns for the two input kinds that carry a heap object. Other messages pass
// through untouched, so it can be called for any entry.
void FreeInputPayload(UINT message, LPARAM lParam) {
  if (message == kInputType) delete reinterpret_cast<std::string*>(lParam);
  if (message == kInputAnswer) delete reinterpret_cast<DialogAnswer*>(lParam);
}

void DropQueuedLocked(QueuedMessage& queued) {
  if (queued.ticket) DecideLocked(*queued.ticket, false);
  FreeInputPayload(queued.msg.message, queued.msg.lParam);
}

// The caller must hold WindowLock and not touch `sent` after releasing it: the sender may then
// return, and the object goes with its stack frame.
void FinishSentLocked(SentMessage& sent, LRESULT result) {
  sent.result = result;
  sent.done = true;
  if (sent.senderWake) sent.senderWake->notify_all();
}

void CleanUpThreadLocked(DWORD threadId) {
  for (HWND handle : AllWindowsLocked()) {
    // Works on a list of handles and looks each one up again, so a window that has gone since the
    // list was made is skipped.
    Window* window = FindLocked(handle);
    if (window && window->threadId == threadId) RemoveWindowLocked(handle);
  }
  ThreadQueue* queue = QueueOfLocked(threadId);
  if (!queue) return;
  // Senders still waiting for this thread get 0 instead of hanging. This and the settling below
  // must come before the erase, which destroys the queue they read.
  for (SentMessage* sent : queue->sent) FinishSentLocked(*sent, 0);
  for (QueuedMessage& queued : queue->posted) DropQueuedLocked(queued);
  SettleThreadInputLocked(threadId);
  Queues().erase(threadId);
  WindowsChanged().notify_all();
}

// Handles the oldest message sent to this thread from another one.
void HandleOneSentLocked(Guard& guard, ThreadQueue& queue) {
  SentMessage* sent = queue.sent.front();
  // Taken out before the lock is released, so that a nested message loop inside the handler does
  // not handle the same message twice.
  queue.sent.pop_front();
  HWND hwnd = sent->hwnd;
  UINT message = sent->message;
  WPARAM wParam = sent->wParam;
  LPARAM lParam = sent->lParam;
  // SendHere takes WindowLock itself and may run a procedure that sends or posts, so the lock must
  // be free. `sent` remains valid meanwhile because its sender is still waiting.
  guard.unlock();
  LRESULT result = SendHere(hwnd, message, wParam, lParam);
  guard.lock();
  FinishSentLocked(*sent, result);
}

// A null window accepts every message, including those without a window. The range includes both
// ends, and 0 with 0 means no limit: 0x100 to 0x108 accepts 0x108 but not 0x109.
bool Matches(const MSG& msg, HWND filter, UINT filterMin, UINT filterMax) {
  if (filter && msg.hwnd != filter) return false;
  if (filterMin == 0 && filterMax == 0) return true;
  return msg.message >= filterMin && msg.message <= filterMax;
}

MSG MakeMsg(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  MSG msg;
  msg.hwnd = hwnd;
  msg.message = message;
  msg.wParam = wParam;
  msg.lParam = lParam;
  msg.time = GetTickCount();
  msg.pt.x = 0;
  msg.pt.y = 0;
  return msg;
}

enum class Retrieved { Message, Quit, Nothing };

// Each pass looks at the sources in order of priority and starts again after anything that
// released the lock, since the queue may have changed meanwhile. The filter applies to posted
// messages and timers, not to sent messages or the quit request.
Retrieved RetrieveLocked(Guard& guard, ThreadQueue& queue, MSG* out, HWND filter, UINT filterMin, UINT filterMax,
                         bool remove, bool wait) {
  // Back in a message loop: what the thread took before has been dealt with.
  SettleThreadInputLocked(queue.threadId);
  for (;;) {
    if (!queue.sent.empty()) {
      HandleOneSentLocked(guard, queue);
      continue;
    }
    for (auto it = queue.posted.begin(); it != queue.posted.end();) {
      if (!Matches(it->msg, filter, filterMin, filterMax)) {
        ++it;
        continue;
      }
      if (it->ticket) {
        Window* target = FindLocked(it->msg.hwnd);
        // Whether input gets through is judged when it is taken, not when it was posted. A window
        // disabled or hidden in between loses it, even if the caller is just peeking.
        bool reaches = !it->ticket->abandoned && target && EnabledChainLocked(*target) && VisibleChainLocked(*target);
        if (!reaches) {
          DropQueuedLocked(*it);
          it = queue.posted.erase(it);
          continue;
        }
        // A peek that leaves the message in place leaves its ticket undecided too; the decision
        // comes when the message is really taken.
        if (!remove) {
          *out = it->msg;
          return Retrieved::Message;
        }
        // An answer to a common dialog is decided by the dialog itself.
        if (it->msg.message != kInputAnswer) {
          // Taking the input counts as delivery, but it is settled later, when the thread comes
          // back for its next message and has therefore finished handling this one.
          DecideLocked(*it->ticket, true);
          queue.unsettled.push_back(it->ticket);
        }
      }
      *out = it->msg;
      if (remove) queue.posted.erase(it);
      return Retrieved::Message;
    }
    // Reached when no posted message passes the filter, so messages posted before PostQuitMessage
    // still come first. Removing it clears the flag, so one request gives one WM_QUIT.
    if (queue.quit) {
      *out = MakeMsg(nullptr, WM_QUIT, static_cast<WPARAM>(queue.quitCode), 0);
      if (remove) queue.quit = false;
      return Retrieved::Quit;
    }
    Clock::time_point now = Clock::now();
    Clock::time_point earliest = Clock::time_point::max();
    for (Timer& timer : queue.timers) {
      // The procedure travels in lParam, where DispatchMessageA finds it.
      MSG msg = MakeMsg(timer.hwnd, WM_TIMER, timer.id, reinterpret_cast<LPARAM>(timer.proc));
      if (!Matches(msg, filter, filterMin, filterMax)) continue;
      if (timer.due <= now) {
        *out = msg;
        // The next period counts from now, not from the missed due time, so delays do not pile up
        // messages: a period of 100 ms first looked at after 350 ms gives one WM_TIMER, and the
        // next is due at 450 ms.
        if (remove) timer.due = now + ScaledDuration(timer.elapse);
        return Retrieved::Message;
      }
      if (timer.due < earliest) earliest = timer.due;
    }
    if (!wait) return Retrieved::Nothing;
    // The maximum still stands when no timer passes the filter, so there is no deadline to wait
    // for. Both waits release WindowLock, and an early wake-up does no harm because the loop
    // checks everything again.
    if (earliest == Clock::time_point::max()) {
      queue.wake.wait(guard);
    } else {
      queue.wake.wait_until(guard, earliest);
    }
  }
}

// Adds at the end and wakes the window's thread. Nothing is queued if that thread has no queue.
void PostLocked(Window& window, UINT message, WPARAM wParam, LPARAM lParam,
                const std::shared_ptr<InputTicket>& ticket) {
  ThreadQueue* queue = QueueOfLocked(window.threadId);
  if (!queue) return;
  queue->posted.push_back({MakeMsg(window.handle, message, wParam, lParam), ticket});
  queue->wake.notify_all();
}

}  // namespace

// Messages from other threads need an existing queue, so this gives the calling thread one before
// its first retrieval.
void EnsureCurrentThreadQueueLocked() { CurrentQueueLocked(); }

// Does not wait, but still handles messages sent from other threads, so program code may run even
// when the result is false. A pending quit request counts as a message.
bool PeekHere(MSG* msg, HWND window, UINT filterMin, UINT filterMax, bool remove) {
  Guard guard(WindowLock());
  ThreadQueue& queue = CurrentQueueLocked();
  return RetrieveLocked(guard, queue, msg, window, filterMin, filterMax, remove, false) != Retrieved::Nothing;
}

void CleanUpCurrentThread() {
  Guard guard(WindowLock());
  CleanUpThreadLocked(GetCurrentThreadId());
  // Disarms the exit guard so that the clean-up is not repeated at thread end; a new queue would
  // arm it again.
  threadExitGuard.threadId = 0;
}

void DecideLocked(InputTicket& ticket, bool delivered) {
  // The first decision stands, so dropping or deciding the same ticket later changes nothing.
  if (ticket.decided) return;
  ticket.decided = true;
  ticket.delivered = delivered;
  // Input that does not reach the window, or that its dialog has handled
  // already (an answer), needs nothing more.
  if (!delivered || ticket.settled) ticket.settled = true;
  WindowsChanged().notify_all();
}

// Marks all input the thread has taken as dealt with. Waiters are woken only if there was some.
void SettleThreadInputLocked(DWORD threadId) {
  ThreadQueue* queue = QueueOfLocked(threadId);
  if (!queue || queue->unsettled.empty()) return;
  for (auto& ticket : queue->unsettled) ticket->settled = true;
  queue->unsettled.clear();
  WindowsChanged().notify_all();
}

// Takes over the payload in lParam in either case: it is queued with the message or freed here on
// failure. On failure the ticket is left undecided.
bool PostInputLocked(HWND target, UINT message, WPARAM wParam, LPARAM lParam,
                     const std::shared_ptr<InputTicket>& ticket) {
  Window* window = FindLocked(target);
  if (!window || !QueueOfLocked(window->threadId)) {
    FreeInputPayload(message, lParam);
    return false;
  }
  PostLocked(*window, message, wParam, lParam, ticket);
  return true;
}

void PostToWindowLocked(Window& window, UINT message, WPARAM wParam, LPARAM lParam) {
  PostLocked(window, message, wParam, lParam, nullptr);
}

void WakeThreadLocked(DWORD threadId) {
  if (ThreadQueue* queue = QueueOfLocked(threadId)) queue->wake.notify_all();
}

// Searches every thread's queue, so that nothing queued still names the window. Its posted input
// is decided as not delivered, senders waiting on it get 0, and its timers end.
void ForgetWindowInQueuesLocked(HWND handle) {
  for (auto& entry : Queues()) {
    ThreadQueue& queue = *entry.second;
    for (auto it = queue.posted.begin(); it != queue.posted.end();) {
      if (it->msg.hwnd == handle) {
        DropQueuedLocked(*it);
        it = queue.posted.erase(it);
      } else {
        ++it;
      }
    }
    for (auto it = queue.sent.begin(); it != queue.sent.end();) {
      if ((*it)->hwnd == handle) {
        FinishSentLocked(**it, 0);
        it = queue.sent.erase(it);
      } else {
        ++it;
      }
    }
    for (auto it = queue.timers.begin(); it != queue.timers.end();) {
      it = it->hwnd == handle ? queue.timers.erase(it) : it + 1;
    }
  }
}

// Runs the window's procedure on the calling thread; the caller chooses the right thread. The
// subclass pointer is read under the lock, but the call is made without it, because
// BuiltInControlProc locks for itself. A window that no longer exists gives 0.
LRESULT SendHere(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  Guard guard(WindowLock());
  Window* window = FindLocked(hwnd);
  if (!window) return 0;
  if (window->kind == WindowKind::Control) {
    WNDPROC subclass = window->subclass;
    guard.unlock();
    if (subclass) return subclass(hwnd, message, wParam, lParam);
    return BuiltInControlProc(hwnd, message, wParam, lParam);
  }
  guard.unlock();
  return CallDialogWindow(hwnd, message, wParam, lParam);
}

}  // namespace windows
}  // namespace standin

using namespace standin::windows;

LRESULT SendMessageA(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  DWORD me = GetCurrentThreadId();
  Guard guard(WindowLock());
  Window* window = FindLocked(hwnd);
  if (!window) return 0;
  // Built-in controls answer on any thread; a click runs on the button's own.
  // A subclassed control's procedure is the program's: on the control's thread.
  bool here = window->threadId == me ||
              (window->kind == WindowKind::Control && !window->subclass && message != BM_CLICK);
  if (here) {
    guard.unlock();
    return SendHere(hwnd, message, wParam, lParam);
  }
  ThreadQueue* target = QueueOfLocked(window->threadId);
  if (!target) return 0;
  // The sender needs a queue of its own, even if it has no windows, because the answer arrives
  // through that queue's `wake`.
  ThreadQueue& queue = CurrentQueueLocked();
  SentMessage sent;
  sent.hwnd = hwnd;
  sent.message = message;
  sent.wParam = wParam;
  sent.lParam = lParam;
  sent.senderWake = &queue.wake;
  target->sent.push_back(&sent);
  target->wake.notify_all();
  // While waiting, this thread answers what other threads send to it.
  while (!sent.done) {
    // Without this, two threads sending to each other at the same time would both wait forever.
    if (!queue.sent.empty()) {
      HandleOneSentLocked(guard, queue);
    } else {
      queue.wake.wait(guard);
    }
  }
  return sent.result;
}

LRESULT SendDlgItemMessageA(HWND dialog, int id, UINT message, WPARAM wParam, LPARAM lParam) {
  HWND control = GetDlgItem(dialog, id);
  return control ? SendMessageA(control, message, wParam, lParam) : 0;
}

// A null window puts the message in the calling thread's own queue. No wake-up is needed there, as
// that thread is the one running.
BOOL PostMessageA(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  Guard guard(WindowLock());
  if (!hwnd) {
    ThreadQueue& queue = CurrentQueueLocked();
    queue.posted.push_back({MakeMsg(nullptr, message, wParam, lParam), nullptr});
    return TRUE;
  }
  Window* window = FindLocked(hwnd);
  if (!window) {
    SetLastError(1400);  // ERROR_INVALID_WINDOW_HANDLE
    return FALSE;
  }
  PostLocked(*window, message, wParam, lParam, nullptr);
  return TRUE;
}

// Sets a flag instead of posting, which lets the messages already waiting go first. A second call
// before the flag is taken replaces the exit code.
void PostQuitMessage(int exitCode) {
  Guard guard(WindowLock());
  ThreadQueue& queue = CurrentQueueLocked();
  queue.quit = true;
  queue.quitCode = exitCode;
}

BOOL GetMessageA(LPMSG msg, HWND window, UINT filterMin, UINT filterMax) {
  Guard guard(WindowLock());
  // The third result besides TRUE and FALSE: a loop that tests just for non-zero goes on after -1,
  // with `msg` not filled in.
  if (window && !FindLocked(window)) return -1;
  ThreadQueue& queue = CurrentQueueLocked();
  Retrieved got = RetrieveLocked(guard, queue, msg, window, filterMin, filterMax, true, true);
  return got == Retrieved::Quit ? FALSE : TRUE;
}

LRESULT DispatchMessageA(const MSG* msg) {
  // Messages posted without a window have no procedure to go to, so the program must handle them
  // in its own loop.
  if (!msg || !msg->hwnd) return 0;
  // A timer with a procedure calls it directly with the tick count as last argument, and the
  // window's own procedure does not see the message.
  if (msg->message == WM_TIMER && msg->lParam) {
    reinterpret_cast<TIMERPROC>(msg->lParam)(msg->hwnd, WM_TIMER, msg->wParam, GetTickCount());
    return 0;
  }
  if (IsInputMessage(msg->message)) {
    DeliverInput(msg->hwnd, msg->message, msg->wParam, msg->lParam);
    return 0;
  }
  return SendHere(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

// A window and id name one timer: setting it again replaces its period and procedure and starts
// the period afresh. Only the window's own thread may set one, and a period of 3 is raised to 10.
UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapse, TIMERPROC timerProc) {
  Guard guard(WindowLock());
  Window* window = FindLocked(hwnd);
  if (!window || window->threadId != GetCurrentThreadId()) return 0;
  if (elapse < 10) elapse = 10;  // USER_TIMER_MINIMUM
  ThreadQueue& queue = CurrentQueueLocked();
  Clock::time_point due = Clock::now() + ScaledDuration(elapse);
  for (Timer& timer : queue.timers) {
    if (timer.hwnd == hwnd && timer.id == id) {
      timer.elapse = elapse;
      timer.proc = timerProc;
      timer.due = due;
      queue.wake.notify_all();
      return id ? id : 1;
    }
  }
  queue.timers.push_back({hwnd, id, elapse, timerProc, due});
  queue.wake.notify_all();
  // Zero is the failure result, so a timer whose id is 0 reports 1.
  return id ? id : 1;
}

// Uses the queue of the window's thread, so it works from other threads too. WM_TIMER is made at
// retrieval, so no message from this timer is left in the queue.
BOOL KillTimer(HWND hwnd, UINT_PTR id) {
  Guard guard(WindowLock());
  Window* window = FindLocked(hwnd);
  if (!window) return FALSE;
  ThreadQueue* queue = QueueOfLocked(window->threadId);
  if (!queue) return FALSE;
  for (auto it = queue->timers.begin(); it != queue->timers.end(); ++it) {
    if (it->hwnd == hwnd && it->id == id) {
      queue->timers.erase(it);
      return TRUE;
    }
  }
  return FALSE;
}
