// The terminal on Windows: a console gets its characters through
// WriteConsoleW (the program's texts are Windows-1252, names are in the
// system's ANSI code page), so the umlauts show right whatever the console's
// code page is; a redirected stream gets the bytes as they stand. The hidden
// line is read from CONIN$ with the echo switched off by SetConsoleMode.
#include <atomic>
#include <cstring>
#include <cwchar>
#include <string>

#include "kryvon_win32.h"
#include "kvn/terminal.h"

namespace {

std::atomic<bool> interrupted{false};

// Set (manual reset) by RunCleanedUp; made before the handler is installed
// and never closed, so the handler's thread always finds it.
HANDLE cleanedUp = nullptr;

// The system ends the process at most about 5 s after CTRL_CLOSE_EVENT
// (a log-off or shutdown gives about as long); the clean-up after a stop
// takes one data block and a DeleteFileA, far less. The bound keeps the
// handler from waiting for ever where the main thread never gets to its
// end (blocked in a read of a pipe that nobody feeds, say).
constexpr DWORD kCleanUpWaitMs = 4000;

// Runs on a thread of its own that the system starts for each event.
// Ctrl+C and Ctrl+Break only ask for the stop: the main thread ends the run.
// After a close, log-off or shutdown the process is ended when this returns,
// so it asks for the stop and then waits until the main thread says that the
// run is cleaned up (the temporary archive deleted).
BOOL WINAPI OnControl(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT: interrupted = true; return TRUE;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      interrupted = true;
      if (cleanedUp != nullptr) WaitForSingleObject(cleanedUp, kCleanUpWaitMs);
      return TRUE;
    default: return FALSE;
  }
}

HANDLE ConsoleOf(FILE* stream) {
  const int number = _fileno(stream);
  const DWORD which = number == 1 ? STD_OUTPUT_HANDLE : number == 2 ? STD_ERROR_HANDLE : 0;
  if (which == 0) return nullptr;
  HANDLE handle = GetStdHandle(which);
  DWORD mode;
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE || !GetConsoleMode(handle, &mode)) return nullptr;
  return handle;
}

void WriteWide(HANDLE console, const char* text, UINT codePage) {
  const int length = static_cast<int>(std::strlen(text));
  if (length == 0) return;
  std::wstring wide(static_cast<size_t>(length), L'\0');
  const int count = MultiByteToWideChar(codePage, 0, text, length, &wide[0], length);
  DWORD written;
  if (count > 0) WriteConsoleW(console, wide.data(), static_cast<DWORD>(count), &written, nullptr);
}

void Write(FILE* stream, const char* text, UINT codePage) {
  HANDLE console = ConsoleOf(stream);
  if (console == nullptr) {
    std::fputs(text, stream);
    return;
  }
  std::fflush(stream);
  WriteWide(console, text, codePage);
}

}  // namespace

bool IsTerminal(FILE* stream) { return ConsoleOf(stream) != nullptr; }

void WriteText(FILE* stream, const char* text) { Write(stream, text, 1252); }

void WriteName(FILE* stream, const char* name) { Write(stream, name, CP_ACP); }

void WritePath(FILE* stream, const char* path) { Write(stream, path, CP_ACP); }

void WriteWide(FILE* stream, const wchar_t* text) {
  HANDLE console = ConsoleOf(stream);
  const int length = static_cast<int>(std::wcslen(text));
  if (console != nullptr) {
    std::fflush(stream);
    DWORD written;
    if (length > 0) WriteConsoleW(console, text, static_cast<DWORD>(length), &written, nullptr);
    return;
  }
  // A redirected stream gets the system's ANSI bytes, '?' for what they lack.
  std::string bytes(static_cast<size_t>(length) * 2 + 1, '\0');
  const int count = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, text, length, &bytes[0],
                                        static_cast<int>(bytes.size()), "?", nullptr);
  if (count > 0) std::fwrite(bytes.data(), 1, static_cast<size_t>(count), stream);
}

// The C runtime's wide arguments, split by the very rules that gave argv
// (quotes, backslashes), without the shell's CommandLineToArgvW, which would
// bring the window system along.
struct WideStartupInfo {
  int newMode;
};
extern "C" int __wgetmainargs(int* argc, wchar_t*** argv, wchar_t*** environment, int expandWildcards,
                              WideStartupInfo* startup);

std::vector<std::wstring> WideArguments(int, char**) {
  std::vector<std::wstring> arguments;
  int count = 0;
  wchar_t** wide = nullptr;
  wchar_t** environment = nullptr;
  WideStartupInfo startup = {0};
  if (__wgetmainargs(&count, &wide, &environment, 0, &startup) != 0 || wide == nullptr) return arguments;
  for (int i = 1; i < count; ++i) arguments.push_back(wide[i]);
  return arguments;
}

LineRead ReadHiddenLine(const char* prompt, char* line, size_t size) {
  HANDLE input = CreateFileA("CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                             OPEN_EXISTING, 0, nullptr);
  if (input == INVALID_HANDLE_VALUE) return LineRead::NoTerminal;
  DWORD before;
  if (!GetConsoleMode(input, &before)) {
    CloseHandle(input);
    return LineRead::NoTerminal;
  }
  HANDLE output = CreateFileA("CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, 0, nullptr);
  if (output != INVALID_HANDLE_VALUE) WriteWide(output, prompt, 1252);
  SetConsoleMode(input, (before & ~static_cast<DWORD>(ENABLE_ECHO_INPUT)) | ENABLE_LINE_INPUT | ENABLE_PROCESSED_INPUT);

  // The line goes into a buffer of fixed size, so that no copy of the Key is
  // left in memory that is not wiped; what does not fit is read and dropped
  // (such a Key is far too long anyway, and refused as that).
  LineRead result = LineRead::Read;
  wchar_t typed[512];
  size_t length = 0;
  wchar_t chunk[64];
  for (bool ended = false; !ended;) {
    DWORD got = 0;
    const BOOL read = ReadConsoleW(input, chunk, 64, &got, nullptr);
    if (interrupted) {
      result = LineRead::Interrupted;
      break;
    }
    if (!read || got == 0) {
      result = LineRead::Failed;
      break;
    }
    for (DWORD i = 0; i < got && !ended; ++i) {
      if (chunk[i] == L'\n') {
        ended = true;
      } else if (length < sizeof(typed) / sizeof(typed[0])) {
        typed[length++] = chunk[i];
      }
    }
  }
  SecureZeroMemory(chunk, sizeof(chunk));
  SetConsoleMode(input, before);
  if (output != INVALID_HANDLE_VALUE) {
    WriteWide(output, "\r\n", 1252);
    CloseHandle(output);
  }
  CloseHandle(input);

  while (length > 0 && typed[length - 1] == L'\r') --length;
  line[0] = '\0';
  if (result == LineRead::Read && length > 0) {
    const int count = WideCharToMultiByte(CP_UTF8, 0, typed, static_cast<int>(length), line, static_cast<int>(size) - 1,
                                          nullptr, nullptr);
    if (count <= 0) {
      result = LineRead::Failed;
      line[0] = '\0';
    } else {
      line[count] = '\0';
    }
  }
  SecureZeroMemory(typed, sizeof(typed));
  return result;
}

void CatchInterrupt() {
  cleanedUp = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  SetConsoleCtrlHandler(OnControl, TRUE);
}

void RunCleanedUp() {
  if (cleanedUp != nullptr) SetEvent(cleanedUp);
}

bool InterruptRequested() { return interrupted; }

bool ToProgramPath(const char* typed, char* path) {
  const DWORD length = GetFullPathNameA(typed, MAX_PATH, path, nullptr);
  return length > 0 && length < MAX_PATH;
}
