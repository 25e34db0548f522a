/*
 * Keeps the latest name and byte count in a ProgressLine and redraws the whole line from them when
 * either changes. StartProgress has to come first, as it decides whether anything is shown.
 * ClearProgress also forgets that a line was drawn, so the next change after a message is drawn at
 * once.
 */
#include "kvn/progress.h"

#include <cstdio>
#include <cstring>

#include "kryvon_win32.h"
#include "kvn/terminal.h"

namespace {

constexpr DWORD kRedrawMs = 100;
constexpr size_t kShownName = 40;  // a longer name keeps its end

void Draw(ProgressLine* line) {
  // Avoids a division by zero when the size is unknown; the percentage then jumps to 100 with the
  // first byte. Limiting `done` keeps it from passing 100.
  const uint64_t total = line->total > 0 ? line->total : 1;
  const uint64_t done = line->done < total ? line->done : total;
  const int percent = static_cast<int>(done * 100 / total);
  const double mib = 1024.0 * 1024.0;
  char numbers[80];
  int length =
      std::snprintf(numbers, sizeof(numbers), "\r%3d %%  %8.1f von %.1f MiB  ", percent, done / mib, line->total / mib);
  // German decimals.
  for (char& c : numbers) {
    if (c == '.') c = ',';
  }
  WriteText(stderr, numbers);
  const char* name = line->name;
  const size_t nameLength = std::strlen(name);
  if (nameLength > kShownName) {
    WriteText(stderr, "...");
    // The three dots count towards the 40: a name of 50 characters skips 13 and shows its last 37.
    name += nameLength - kShownName + 3;
  }
  if (line->nameIsPath) {
    WritePath(stderr, name);
  } else {
    WriteName(stderr, name);
  }
  length += static_cast<int>(std::strlen(name));
  // Blanks over what a longer line before left.
  for (int i = length; i < line->drawnLength; ++i) std::fputc(' ', stderr);
  line->drawnLength = length;
  std::fflush(stderr);
}

void Redraw(ProgressLine* line, bool now) {
  if (!line->shown) return;
  const DWORD tick = GetTickCount();
  // The unsigned difference stays right when the tick count wraps round to 0.
  if (!now && line->drawnOnce && tick - line->lastTick < kRedrawMs) return;
  line->lastTick = tick;
  line->drawnOnce = true;
  Draw(line);
}

}  // namespace

void StartProgress(ProgressLine* line, bool shown, uint64_t total) {
  line->shown = shown;
  line->total = total;
  line->done = 0;
  line->name[0] = '\0';
  line->drawnOnce = false;
  line->drawnLength = 0;
}

void ProgressName(ProgressLine* line, const char* name, bool isPath) {
  std::snprintf(line->name, sizeof(line->name), "%s", name);
  line->nameIsPath = isPath;
  Redraw(line, false);
}

void ProgressDone(ProgressLine* line, uint64_t done) {
  line->done = done;
  Redraw(line, false);
}

void ClearProgress(ProgressLine* line) {
  if (!line->shown || !line->drawnOnce) return;
  std::fputc('\r', stderr);
  for (int i = 0; i < line->drawnLength; ++i) std::fputc(' ', stderr);
  std::fputc('\r', stderr);
  std::fflush(stderr);
  line->drawnOnce = false;
  line->drawnLength = 0;
}
