// Waiting with timeouts.
#include "tests/wine/driver/driver.h"

namespace {

// The pause between two tests of a condition, and so also the finest step at which WatchPane can
// see a pane change.
constexpr DWORD kPollMs = 20;

}  // namespace

// The condition is tested first, so one that already holds returns without sleeping, even with a
// timeout of 0. If the program ends, the wait fails at once with its exit code. The loop relies on
// Fail not returning.
void WaitUntil(const std::string& what, DWORD timeoutMs, const std::function<bool()>& ready,
               const std::function<std::string()>& seen) {
  const DWORD start = GetTickCount();
  for (;;) {
    if (ready()) return;
    if (!ProgramRunning()) {
      DWORD code = 0;
      GetExitCodeProcess(ProgramProcess(), &code);
      Fail("kryvon.exe ended (exit code %lu) while the driver waited for %s", code, what.c_str());
    }
    // The unsigned difference stays right when the tick count wraps: from 0xfffffff0 to 0x10 it
    // gives 32.
    if (GetTickCount() - start >= timeoutMs) {
      Fail("waited %.1f s for %s%s", timeoutMs / 1000.0, what.c_str(), seen ? ("; saw " + seen()).c_str() : "");
    }
    Sleep(kPollMs);
  }
}

HWND WaitForDialog(const char* what, const char* caption, const std::vector<int>& ids, DWORD timeoutMs,
                   const std::vector<int>& absentIds) {
  HWND found = nullptr;
  WaitUntil(what, timeoutMs, [&] {
    found = FindDialog(caption, ids, absentIds);
    return found != nullptr;
  });
  return found;
}

void WaitClosed(HWND window, const char* what, DWORD timeoutMs) {
  WaitUntil(std::string(what) + " to close", timeoutMs, [&] { return !IsWindow(window); });
}

void Pause(DWORD ms) { Sleep(ms); }

HWND SameThreadOwner(HWND dialog) {
  HWND owner = GetWindow(dialog, GW_OWNER);
  if (owner == nullptr || GetWindowThreadProcessId(owner, nullptr) != GetWindowThreadProcessId(dialog, nullptr)) {
    return nullptr;
  }
  return owner;
}

void WaitForHandler(HWND window) {
  if (window == nullptr) return;
  DWORD_PTR result = 0;
  // WM_NULL has no effect, but it is answered only when the window's thread takes messages again.
  // A window destroyed in the meantime is no failure.
  if (!SendMessageTimeoutA(window, WM_NULL, 0, 0, SMTO_NORMAL, kStepTimeoutMs, &result) && IsWindow(window)) {
    Fail("waited %lu s for the handler of %s to return", kStepTimeoutMs / 1000, Shown(TextOf(window)).c_str());
  }
}
