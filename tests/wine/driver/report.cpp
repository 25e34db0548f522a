// The driver's log and its failure report.
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "tests/wine/driver/driver.h"

// Writes the driver's timed log and turns a failure into a report and exit code 1. Log and Fail
// format their text and pass it to Print, which adds the seconds since the start and converts it
// to UTF-8. Fail also describes the screen, takes a screenshot while the program is still up, and
// only then ends the program and the driver. The watchdog calls the same Fail from a thread of its
// own.
RunSettings settings;

namespace {

LARGE_INTEGER startCount;
LARGE_INTEGER countsPerSecond;
// Set by the first Fail and not cleared again, so a failure raised by a step of the report cannot
// start the report anew.
bool failing = false;

// Constructed before main runs, so Seconds has its start count and a divisor other than zero by
// the first log line.
struct Clock {
  Clock() {
    QueryPerformanceFrequency(&countsPerSecond);
    QueryPerformanceCounter(&startCount);
  }
} clockStart;

// The driver's texts are Windows-1252 (as the program's); the log is UTF-8.
std::string Utf8(const std::string& text) {
  // The conversion functions reject a length of 0, so an empty text is returned as it is.
  if (text.empty()) return text;
  const int wide = MultiByteToWideChar(1252, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring w(static_cast<size_t>(wide), L'\0');
  MultiByteToWideChar(1252, 0, text.data(), static_cast<int>(text.size()), &w[0], wide);
  const int bytes = WideCharToMultiByte(CP_UTF8, 0, w.data(), wide, nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<size_t>(bytes), '\0');
  WideCharToMultiByte(CP_UTF8, 0, w.data(), wide, &out[0], bytes, nullptr, nullptr);
  return out;
}

// Text beyond 8191 characters is cut off.
std::string Format(const char* format, va_list arguments) {
  char buffer[8192];
  std::vsnprintf(buffer, sizeof(buffer), format, arguments);
  return buffer;
}

void Print(FILE* stream, const std::string& line) {
  std::fprintf(stream, "[%7.3f s] %s\n", Seconds(), Utf8(line).c_str());
  // Flushed line by line, because TerminateProcess ends the driver without writing out buffered
  // output.
  std::fflush(stream);
}

}  // namespace

double Seconds() {
  LARGE_INTEGER now;
  QueryPerformanceCounter(&now);
  return static_cast<double>(now.QuadPart - startCount.QuadPart) / static_cast<double>(countsPerSecond.QuadPart);
}

// Quotes a text so that it stays on one log line: a, tab, b becomes "a\x09b". The cast to unsigned
// char lets bytes from 0x80 up pass unchanged for Utf8 to convert; as negative values they would
// be taken for control characters.
std::string Shown(const std::string& text) {
  std::string out = "\"";
  for (const char c : text) {
    if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      char hex[8];
      std::snprintf(hex, sizeof(hex), "\\x%02x", static_cast<unsigned char>(c));
      out += hex;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

void Log(const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  const std::string line = Format(format, arguments);
  va_end(arguments);
  Print(stdout, line);
}

void Fail(const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  const std::string line = Format(format, arguments);
  va_end(arguments);
  if (failing) {  // a failure while reporting one, or the watchdog's
    Print(stdout, "FAILED again while reporting: " + line);
    KillProgram();
    std::fflush(stdout);
    TerminateProcess(GetCurrentProcess(), 1);
  }
  failing = true;
  Print(stdout, "FAILED: " + line);
  std::fputs(Utf8("On screen:\n" + DescribeScreen()).c_str(), stdout);
  std::fflush(stdout);
  Screenshot(GetDesktopWindow(), "failure");
  KillProgram();
  std::fflush(stdout);
  // Ends at once, also when called by the watchdog while the scenario's
  // thread is in the middle of a step.
  TerminateProcess(GetCurrentProcess(), 1);
  // Keeps Fail from ever returning, which its callers count on: they go on as if the failed step
  // had succeeded, and Watchdog has no return statement.
  std::abort();
}

namespace {

// The pointer carries the number itself, not an address: 150000 sleeps for 150 s and is reported
// as such.
DWORD WINAPI Watchdog(LPVOID limit) {
  Sleep(static_cast<DWORD>(reinterpret_cast<UINT_PTR>(limit)));
  Fail("the scenario did not end within %lu s", static_cast<unsigned long>(reinterpret_cast<UINT_PTR>(limit) / 1000));
}

}  // namespace

void StartWatchdog(DWORD limitMs) {
  LPVOID limit = reinterpret_cast<LPVOID>(static_cast<UINT_PTR>(limitMs));
  HANDLE thread = CreateThread(nullptr, 0, Watchdog, limit, 0, nullptr);
  if (thread == nullptr) Fail("the watchdog thread could not be started");
  // Closing the handle does not stop the thread, which runs until the limit or the end of the
  // process.
  CloseHandle(thread);
}
