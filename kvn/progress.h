// The progress line on standard error: one line, rewritten in place, with
// the percent, the bytes done and in all, and the current file's name, e.g.
//    42 %    448,0 von 1024,0 MiB  Bilder\urlaub.jpg
// Shown only when standard error is a terminal and -q is not given; at most
// ten times a second.
#pragma once

#include <cstdint>

struct ProgressLine {
  bool shown = false;  // false: every call does nothing
  uint64_t total = 0;
  uint64_t done = 0;
  char name[260] = {};
  bool nameIsPath = false;
  uint32_t lastTick = 0;
  bool drawnOnce = false;
  int drawnLength = 0;
};

void StartProgress(ProgressLine* line, bool shown, uint64_t total);
// The file or stored name now worked on (a path in program form, or a name).
void ProgressName(ProgressLine* line, const char* name, bool isPath);
void ProgressDone(ProgressLine* line, uint64_t done);
// Clears the line, so that a message can follow on a line of its own.
void ClearProgress(ProgressLine* line);
