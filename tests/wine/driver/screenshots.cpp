// Pictures of what is on screen, read back from the screen through GDI and
// kept as BMP files; the runner converts them to PNG.
#include <cstdio>

#include "tests/wine/driver/driver.h"

namespace {

// Upper bound on the captures compared by Screenshot. With the pause after each one, a window that
// never stops changing costs about 10 * 80 = 800 ms, and its last capture is saved all the same.
constexpr int kSteadyTries = 10;
constexpr DWORD kSteadyPauseMs = 80;

bool WriteBmp(const std::string& path, int width, int height, const std::vector<uint32_t>& pixels) {
  // BMP rows are padded to a multiple of four bytes: a width of 5 gives 15 + 3 = 18, masked down
  // to 16. The padding stays zero because the row buffer is cleared once and only its first width
  // * 3 bytes are rewritten.
  const int rowBytes = (width * 3 + 3) & ~3;
  BITMAPFILEHEADER file = {};
  BITMAPINFOHEADER info = {};
  info.biSize = sizeof(info);
  info.biWidth = width;
  info.biHeight = height;  // bottom-up
  info.biPlanes = 1;
  info.biBitCount = 24;
  info.biCompression = BI_RGB;
  info.biSizeImage = static_cast<DWORD>(rowBytes * height);
  file.bfType = 0x4d42;  // "BM"
  file.bfOffBits = sizeof(file) + sizeof(info);
  file.bfSize = file.bfOffBits + info.biSizeImage;
  FILE* out = std::fopen(path.c_str(), "wb");
  if (out == nullptr) return false;
  bool ok = std::fwrite(&file, sizeof(file), 1, out) == 1 && std::fwrite(&info, sizeof(info), 1, out) == 1;
  std::vector<unsigned char> row(static_cast<size_t>(rowBytes), 0);
  // The pixels are stored top row first, the file bottom row first, so the rows are walked
  // backwards.
  for (int y = height - 1; ok && y >= 0; --y) {
    for (int x = 0; x < width; ++x) {
      const uint32_t p = pixels[static_cast<size_t>(y) * width + x];
      row[x * 3 + 0] = static_cast<unsigned char>(p);
      row[x * 3 + 1] = static_cast<unsigned char>(p >> 8);
      row[x * 3 + 2] = static_cast<unsigned char>(p >> 16);
    }
    ok = std::fwrite(row.data(), row.size(), 1, out) == 1;
  }
  // The file is closed even after a failed write, and the close counts too, since buffered data
  // may reach the disk only then.
  return std::fclose(out) == 0 && ok;
}

}  // namespace

// On failure *pixels keeps its old content, so callers must look at the result first.
bool CaptureScreen(const RECT& rect, std::vector<uint32_t>* pixels) {
  const int width = rect.right - rect.left;
  const int height = rect.bottom - rect.top;
  if (width <= 0 || height <= 0) return false;
  HDC screen = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(screen);
  BITMAPINFO info = {};
  info.bmiHeader.biSize = sizeof(info.bmiHeader);
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;  // top-down
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(memory, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  bool ok = bitmap != nullptr;
  if (ok) {
    HGDIOBJ old = SelectObject(memory, bitmap);
    ok = BitBlt(memory, 0, 0, width, height, screen, rect.left, rect.top, SRCCOPY | CAPTUREBLT) != FALSE;
    // GDI may batch the blit, so it has to be flushed before the bitmap's memory is read directly.
    GdiFlush();
    if (ok) {
      const uint32_t* source = static_cast<const uint32_t*>(bits);
      pixels->assign(source, source + static_cast<size_t>(width) * height);
      // The top byte of a 32-bit pixel has no defined content; clearing it lets two equal pictures
      // compare equal.
      for (uint32_t& p : *pixels) p &= 0x00ffffff;
    }
    // A bitmap cannot be deleted while it is selected into a device context. Its bits go with it,
    // which is why they were copied out above.
    SelectObject(memory, old);
    DeleteObject(bitmap);
  }
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);
  return ok;
}

// A picture that cannot be taken or written is only logged and does not fail the scenario. An
// empty settings.shots turns the pictures off.
void Screenshot(HWND window, const char* name, bool waitUntilSteady) {
  if (settings.shots.empty()) return;
  RECT rect = {};
  if (!GetWindowRect(window, &rect)) {
    Log("screenshot %s: the window is gone", name);
    return;
  }
  // Painted: the same picture twice in a row.
  std::vector<uint32_t> pixels;
  // Empty at first, so the first capture never matches and a steady picture takes at least two.
  std::vector<uint32_t> previous;
  for (int i = 0; i < (waitUntilSteady ? kSteadyTries : 1); ++i) {
    if (!CaptureScreen(rect, &pixels)) {
      Log("screenshot %s: the screen could not be read", name);
      return;
    }
    if (pixels == previous) break;
    previous = pixels;
    Sleep(kSteadyPauseMs);
  }
  const std::string path = settings.shots + settings.scenario + "-" + name + ".bmp";
  if (!WriteBmp(path, rect.right - rect.left, rect.bottom - rect.top, pixels)) {
    Log("screenshot %s: could not write %s", name, path.c_str());
    return;
  }
  Log("screenshot %s", path.c_str());
}
