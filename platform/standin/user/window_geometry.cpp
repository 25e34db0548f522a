// Stand-in: window rectangles on a virtual 1280 x 1024 screen.
//
// A top-level dialog has a frame of 3 pixels and a caption of 20; its client
// area is the template's size in dialog units. Without DS_CENTER the template
// position places the client area relative to the owner's client origin (the
// screen's without an owner); the window is then kept on the screen.
#include "standin/user/window_system.h"

namespace standin {
namespace windows {

namespace {

const int kScreenWidth = 1280;
const int kScreenHeight = 1024;
const int kCaptionHeight = 20;

int FrameOf(const Window& window) {
  if (window.style & WS_THICKFRAME) return 4;
  if ((window.style & (WS_DLGFRAME | WS_BORDER)) || (window.style & DS_MODALFRAME) ||
      (window.exStyle & WS_EX_DLGMODALFRAME)) {
    return 3;
  }
  return 0;
}

int ChildBorderOf(const Window& window) {
  if (window.exStyle & WS_EX_CLIENTEDGE) return 2;
  if (window.style & WS_BORDER) return 1;
  return 0;
}

}  // namespace

POINT ClientOriginOfLocked(HWND handle) {
  POINT origin = {0, 0};
  if (Window* window = FindLocked(handle)) {
    origin.x = window->clientRect.left;
    origin.y = window->clientRect.top;
  }
  return origin;
}

void PlaceTopLevelLocked(Window& window, int x, int y, int cx, int cy, bool centre) {
  int frame = FrameOf(window);
  int caption = (window.style & WS_CAPTION) == WS_CAPTION ? kCaptionHeight : 0;
  int width = cx + 2 * frame;
  int height = cy + 2 * frame + caption;
  int left, top;
  if (centre) {
    left = (kScreenWidth - width) / 2;
    top = (kScreenHeight - height) / 2;
  } else {
    POINT origin = ClientOriginOfLocked(window.owner);
    left = origin.x + x - frame;
    top = origin.y + y - frame - caption;
    if (left + width > kScreenWidth) left = kScreenWidth - width;
    if (top + height > kScreenHeight) top = kScreenHeight - height;
    if (left < 0) left = 0;
    if (top < 0) top = 0;
  }
  window.windowRect = {left, top, left + width, top + height};
  window.clientRect = {left + frame, top + frame + caption, left + frame + cx, top + frame + caption + cy};
}

void PlaceChildLocked(Window& child, const Window& parent, int x, int y, int cx, int cy) {
  int left = parent.clientRect.left + x;
  int top = parent.clientRect.top + y;
  child.windowRect = {left, top, left + cx, top + cy};
  int border = ChildBorderOf(child);
  child.clientRect = {left + border, top + border, left + cx - border, top + cy - border};
  if (child.clientRect.right < child.clientRect.left) child.clientRect.right = child.clientRect.left;
  if (child.clientRect.bottom < child.clientRect.top) child.clientRect.bottom = child.clientRect.top;
}

}  // namespace windows
}  // namespace standin

using namespace standin::windows;

BOOL GetClientRect(HWND hwnd, LPRECT rect) {
  Guard guard(WindowLock());
  Window* window = FindLocked(hwnd);
  if (!window || !rect) return FALSE;
  rect->left = 0;
  rect->top = 0;
  rect->right = window->clientRect.right - window->clientRect.left;
  rect->bottom = window->clientRect.bottom - window->clientRect.top;
  return TRUE;
}
