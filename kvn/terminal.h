// The terminal at kvn's edge, one implementation per system
// (terminal_posix.cpp, terminal_windows.cpp): what is written, how a line is
// read without echo, Ctrl+C, and how a typed path becomes a program path.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

bool IsTerminal(FILE* stream);

// A text of the program (Windows-1252), shown right: as UTF-8 on Linux, in
// the console's own characters on Windows.
void WriteText(FILE* stream, const char* text);
// A stored name, as the archive holds it.
void WriteName(FILE* stream, const char* name);
// A program path (Windows form), as the user spells paths on this system.
void WritePath(FILE* stream, const char* path);
// A name or argument as the system has it, characters outside Windows-1252
// included.
void WriteWide(FILE* stream, const wchar_t* text);

// The arguments after the program's name, in the system's wide form: from
// argv's UTF-8 on Linux (a byte that is no UTF-8 becoming U+FFFD), from the
// wide command line on Windows (never the ANSI argv, whose look-alikes of
// characters outside the code page name other files).
std::vector<std::wstring> WideArguments(int argc, char** argv);

enum class LineRead { Read, NoTerminal, Interrupted, Failed };
// Shows `prompt` (Windows-1252) on the terminal and reads one line from it
// with the echo off, into `line` (`size` bytes, zero-terminated, without the
// line end) in UTF-8. A line longer than size - 1 bytes gives Failed. The
// echo is back on when it returns, also after Ctrl+C.
LineRead ReadHiddenLine(const char* prompt, char* line, size_t size);

// From now on Ctrl+C, and whatever else would end kvn from outside, only
// sets a flag that the steps poll, so that a stopped run deletes its
// temporary archive as after Ctrl+C: on Linux SIGINT, SIGTERM, SIGHUP and
// SIGPIPE (a write to a reader that has gone then fails and the run goes
// on to its stop); on Windows Ctrl+C, Ctrl+Break, and the console's close,
// log-off and shutdown events.
void CatchInterrupt();
bool InterruptRequested();
// Called once a command is over and nothing it made is left half done (the
// temporary archive deleted or in place, the file being restored closed).
// On Windows the system ends the process as soon as the handler of a close,
// log-off or shutdown event returns: that handler sets the flag and waits
// (bounded) for this call. Elsewhere it does nothing.
void RunCleanedUp();

// The full program path of a path as the user typed it (relative to the
// working folder, or absolute), into `path` (MAX_PATH bytes). False when it
// does not fit.
bool ToProgramPath(const char* typed, char* path);
