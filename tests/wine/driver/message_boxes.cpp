// Message boxes: found by caption, checked by text, icon and owner, answered
// by their buttons.
//
// The icon is recognised by its picture: the icon control's pixels on
// screen against each of the system's message box icons drawn by the driver
// on the same background. (Icon handles belong to the process that loaded
// them, so the program's handle cannot be compared with ours.)
#include <cstdlib>

#include "tests/wine/driver/driver.h"

namespace {

constexpr int kTextId = 0xffff;
constexpr int kIconId = 0x440;  // every message box has it, hidden when it shows no icon
constexpr DWORD kIconTimeoutMs = 3000;

struct IconCandidate {
  BoxIcon icon;
  LPCSTR resource;
};
const IconCandidate kCandidates[] = {
    {BoxIcon::Information, IDI_ASTERISK},
    {BoxIcon::Warning, IDI_EXCLAMATION},
    {BoxIcon::Error, IDI_HAND},
    {BoxIcon::Question, IDI_QUESTION},
};

const char* IconName(BoxIcon icon) {
  switch (icon) {
    case BoxIcon::None: return "no icon";
    case BoxIcon::Information: return "the information icon";
    case BoxIcon::Warning: return "the warning icon";
    case BoxIcon::Error: return "the error icon";
    case BoxIcon::Question: return "the question icon";
  }
  return "?";
}

// The candidate drawn on `background`, as the screen would show it.
bool Render(LPCSTR resource, int width, int height, uint32_t background, std::vector<uint32_t>* pixels) {
  HDC screen = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(screen);
  BITMAPINFO info = {};
  info.bmiHeader.biSize = sizeof(info.bmiHeader);
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(memory, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  bool ok = bitmap != nullptr;
  if (ok) {
    HGDIOBJ old = SelectObject(memory, bitmap);
    uint32_t* target = static_cast<uint32_t*>(bits);
    for (int i = 0; i < width * height; ++i) target[i] = background;
    ok = DrawIconEx(memory, 0, 0, LoadIconA(nullptr, resource), 0, 0, 0, nullptr, DI_NORMAL) != FALSE;
    GdiFlush();
    pixels->assign(target, target + width * height);
    for (uint32_t& p : *pixels) p &= 0x00ffffff;
    SelectObject(memory, old);
    DeleteObject(bitmap);
  }
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);
  return ok;
}

long Distance(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
  long sum = 0;
  for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
    for (int shift = 0; shift < 24; shift += 8) {
      sum += std::abs(static_cast<int>((a[i] >> shift) & 0xff) - static_cast<int>((b[i] >> shift) & 0xff));
    }
  }
  return sum;
}

// The icon that the box shows; `detail` says how close each candidate came.
BoxIcon RecognizeIcon(HWND box, std::string* detail) {
  HWND control = GetDlgItem(box, kIconId);
  if (control == nullptr || !IsWindowVisible(control)) {
    *detail = "no visible icon control";
    return BoxIcon::None;
  }
  RECT rect = {};
  GetWindowRect(control, &rect);
  std::vector<uint32_t> shown;
  if (!CaptureScreen(rect, &shown)) {
    *detail = "the screen could not be read";
    return BoxIcon::None;
  }
  const int width = rect.right - rect.left;
  const int height = rect.bottom - rect.top;
  BoxIcon best = BoxIcon::None;
  long bestDistance = -1;
  *detail = "";
  for (const IconCandidate& candidate : kCandidates) {
    std::vector<uint32_t> drawn;
    if (!Render(candidate.resource, width, height, shown[0], &drawn)) continue;
    const long distance = Distance(shown, drawn);
    *detail += std::string(IconName(candidate.icon)) + " " + std::to_string(distance) + "; ";
    if (bestDistance < 0 || distance < bestDistance) {
      bestDistance = distance;
      best = candidate.icon;
    }
  }
  // A match is close: on average below 4 levels per colour and pixel.
  if (bestDistance < 0 || bestDistance > 4L * 3 * width * height) return BoxIcon::None;
  return best;
}

bool TextMatches(const ExpectedBox& expected, const std::string& text) {
  if (expected.textIsStart) return text.compare(0, expected.text.size(), expected.text) == 0;
  return text == expected.text;
}

}  // namespace

HWND ExpectMessageBox(const ExpectedBox& expected, const char* shot) {
  const std::string what = std::string("the message box ") + Shown(expected.caption) + " with " +
                           (expected.textIsStart ? "a text beginning " : "the text ") + Shown(expected.text);
  HWND box = WaitForDialog(what.c_str(), expected.caption, {kTextId, kIconId});
  const std::string text = TextOf(Control(box, kTextId));
  if (!TextMatches(expected, text)) {
    Fail("the message box %s reads %s, expected %s%s", Shown(expected.caption).c_str(), Shown(text).c_str(),
         expected.textIsStart ? "a text beginning " : "", Shown(expected.text).c_str());
  }
  HWND owner = GetWindow(box, GW_OWNER);
  if (owner != expected.owner) {
    Fail("the message box %s is owned by %p %s, expected %p %s", Shown(expected.caption).c_str(),
         static_cast<void*>(owner), Shown(owner ? TextOf(owner) : "").c_str(), static_cast<void*>(expected.owner),
         Shown(expected.owner ? TextOf(expected.owner) : "").c_str());
  }
  std::string detail;
  BoxIcon icon = BoxIcon::None;
  const DWORD start = GetTickCount();
  do {  // until the box has painted its icon
    icon = RecognizeIcon(box, &detail);
    if (icon == expected.icon) break;
    Sleep(50);
  } while (GetTickCount() - start < kIconTimeoutMs);
  if (icon != expected.icon) {
    Fail("the message box %s shows %s, expected %s (differences: %s)", Shown(expected.caption).c_str(), IconName(icon),
         IconName(expected.icon), detail.c_str());
  }
  Log("message box %s: %s, %s (differences: %s)", Shown(expected.caption).c_str(), Shown(text).c_str(), IconName(icon),
      detail.c_str());
  Screenshot(box, shot);
  return box;
}

void PressBoxButton(HWND box, int button) {
  const std::string caption = TextOf(box);
  HWND owner = SameThreadOwner(box);
  ClickPosted(box, button);
  WaitClosed(box, ("the message box " + Shown(caption)).c_str());
  WaitForHandler(owner);
}

void AnswerMessageBox(const ExpectedBox& expected, int button, const char* shot) {
  PressBoxButton(ExpectMessageBox(expected, shot), button);
}

void ExpectNoMessageBox() {
  HWND box = FindDialog(nullptr, {kTextId, kIconId});
  if (box != nullptr) {
    Fail("a message box %s is open: %s", Shown(TextOf(box)).c_str(), Shown(TextOf(Control(box, kTextId))).c_str());
  }
}
