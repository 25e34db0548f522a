// Waiting with timeouts.
#include "tests/wine/driver/driver.h"

namespace {

constexpr DWORD kPollMs = 20;

}  // namespace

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
    if (GetTickCount() - start >= timeoutMs) {
      Fail("waited %.1f s for %s%s", timeoutMs / 1000.0, what.c_str(),
           seen ? ("; saw " + seen()).c_str() : "");
    }
    Sleep(kPollMs);
  }
}

HWND WaitForDialog(const char* what, const char* caption, const std::vector<int>& ids, DWORD timeoutMs) {
  HWND found = nullptr;
  WaitUntil(what, timeoutMs, [&] {
    found = FindDialog(caption, ids);
    return found != nullptr;
  });
  return found;
}

void WaitClosed(HWND window, const char* what, DWORD timeoutMs) {
  WaitUntil(std::string(what) + " to close", timeoutMs, [&] { return !IsWindow(window); });
}

void Pause(DWORD ms) { Sleep(ms); }
