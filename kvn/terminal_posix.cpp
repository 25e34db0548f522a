// The terminal on Linux: UTF-8 out, termios for the hidden line, signals for
// Ctrl+C and its kin. Program paths are the stand-in's: drive Z: is "/".
#include <fcntl.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <initializer_list>
#include <string>

#include "kryvon_win32.h"
#include "kvn/terminal.h"
#include "kvn/text.h"

namespace {

volatile sig_atomic_t interrupted = 0;

void OnSignal(int) { interrupted = 1; }

void WriteBytes(int fd, const char* bytes, size_t length) {
  while (length > 0) {
    const ssize_t written = write(fd, bytes, length);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;
    bytes += written;
    length -= static_cast<size_t>(written);
  }
}

}  // namespace

bool IsTerminal(FILE* stream) { return isatty(fileno(stream)) == 1; }

void WriteText(FILE* stream, const char* text) { std::fputs(Utf8FromWindows1252(text).c_str(), stream); }

// Names in the program are Windows-1252, as the stand-in gives them (it
// speaks UTF-8 to the file system), and stored names are too.
void WriteName(FILE* stream, const char* name) { std::fputs(Utf8FromWindows1252(name).c_str(), stream); }

void WriteWide(FILE* stream, const wchar_t* text) { std::fputs(Utf8FromWide(text).c_str(), stream); }

std::vector<std::wstring> WideArguments(int argc, char** argv) {
  std::vector<std::wstring> arguments;
  for (int i = 1; i < argc; ++i) arguments.push_back(WideFromUtf8(argv[i]));
  return arguments;
}

void WritePath(FILE* stream, const char* path) {
  std::string shown = path;
  if (shown.size() >= 3 && (shown[0] == 'Z' || shown[0] == 'z') && shown[1] == ':' && shown[2] == '\\') {
    shown.erase(0, 2);
  }
  for (char& c : shown) {
    if (c == '\\') c = '/';
  }
  WriteName(stream, shown.c_str());
}

LineRead ReadHiddenLine(const char* prompt, char* line, size_t size) {
  int fd = STDIN_FILENO;
  bool opened = false;
  if (isatty(fd) != 1) {
    fd = open("/dev/tty", O_RDWR | O_CLOEXEC);
    if (fd < 0) return LineRead::NoTerminal;
    opened = true;
  }
  const std::string shown = Utf8FromWindows1252(prompt);
  const int out = opened ? fd : STDERR_FILENO;
  WriteBytes(out, shown.data(), shown.size());

  struct termios before;
  const bool hidden = tcgetattr(fd, &before) == 0;
  if (hidden) {
    struct termios quiet = before;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    quiet.c_lflag |= ECHONL;
    tcsetattr(fd, TCSAFLUSH, &quiet);
  }
  LineRead result = LineRead::Read;
  bool tooLong = false;
  size_t length = 0;
  char c = '\0';
  for (;;) {
    // A signal that came before the read began would not interrupt it.
    if (interrupted) {
      result = LineRead::Interrupted;
      break;
    }
    const ssize_t got = read(fd, &c, 1);
    if (got < 0 && errno == EINTR && !interrupted) continue;
    if (interrupted) {
      result = LineRead::Interrupted;
      break;
    }
    if (got <= 0) {
      if (length == 0 && !tooLong) result = LineRead::Failed;
      break;
    }
    if (c == '\n') break;
    // A line too long is read to its end, and nothing more of it kept.
    if (length + 1 >= size) {
      tooLong = true;
    } else {
      line[length++] = c;
    }
  }
  SecureZeroMemory(&c, sizeof(c));
  if (tooLong && result == LineRead::Read) result = LineRead::Failed;
  line[length] = '\0';
  if (hidden) tcsetattr(fd, TCSAFLUSH, &before);
  if (result == LineRead::Interrupted) WriteBytes(out, "\n", 1);
  if (opened) close(fd);
  return result;
}

// Every signal that would end kvn where it stands, leaving the temporary
// archive behind, ends the run at its next poll instead: Ctrl+C (SIGINT),
// kill and a system shutdown (SIGTERM), a closed terminal (SIGHUP), and a
// reader of standard output or error that has gone (SIGPIPE: the write that
// raised it fails with EPIPE and the run goes on to its stop; no message
// that cannot be written ends it before the temporary file is deleted).
void CatchInterrupt() {
  struct sigaction action;
  std::memset(&action, 0, sizeof(action));
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no restart: a read at the prompt returns
  for (const int number : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) sigaction(number, &action, nullptr);
}

// The process ends when the main thread does; no one waits for it here.
void RunCleanedUp() {}

bool InterruptRequested() { return interrupted != 0; }

bool ToProgramPath(const char* typed, char* path) {
  std::string spelled = typed;
  // An absolute Linux path lies on drive Z:, which is "/".
  if (!spelled.empty() && spelled[0] == '/') spelled = "Z:" + spelled;
  const DWORD length = GetFullPathNameA(spelled.c_str(), MAX_PATH, path, nullptr);
  return length > 0 && length < MAX_PATH;
}
