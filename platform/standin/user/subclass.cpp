// Stand-in: subclassed controls, the key state and the device contexts that
// draw nothing.
#include <atomic>

#include "standin/user/window_system.h"

namespace standin {
namespace windows {

LRESULT CALLBACK BuiltInControlProc(HWND control, UINT message, WPARAM wParam, LPARAM lParam) {
  Guard guard(WindowLock());
  Window* window = FindLocked(control);
  if (!window || window->kind != WindowKind::Control) return 0;
  FollowUps followUps;
  LRESULT result = ControlMessageLocked(*window, message, wParam, lParam, &followUps);
  guard.unlock();
  SendFollowUps(followUps);
  return result;
}

}  // namespace windows

namespace {
std::atomic<bool> controlKeyDown{false};
}  // namespace

void HoldControlKey(bool down) { controlKeyDown.store(down); }

}  // namespace standin

LRESULT CallWindowProcA(WNDPROC procedure, HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return procedure ? procedure(window, message, wParam, lParam) : 0;
}

SHORT GetKeyState(int virtualKey) {
  if (virtualKey == VK_CONTROL && standin::controlKeyDown.load()) return static_cast<SHORT>(0x8000);
  return 0;
}

namespace {
// Any non-null value will do: nothing reads it.
char deviceContextToken;
}  // namespace

HDC GetDC(HWND window) { return IsWindow(window) ? static_cast<HDC>(&deviceContextToken) : nullptr; }
int ReleaseDC(HWND, HDC dc) { return dc == &deviceContextToken ? 1 : 0; }
BOOL InvertRect(HDC dc, const RECT* rect) { return dc == &deviceContextToken && rect != nullptr; }
