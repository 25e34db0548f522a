// kvn's commands, behind the argument parsing of main.cpp.
#pragma once

// The exit codes.
constexpr int kExitDone = 0;        // all done
constexpr int kExitLeftOut = 1;     // some entries left out, each named on standard error
constexpr int kExitBadArchive = 2;  // wrong Key, or a damaged archive
constexpr int kExitFailed = 3;      // usage or I/O error, or stopped by Ctrl+C

struct Options {
  const char* keyFile = nullptr;       // as typed
  const char* outputFolder = nullptr;  // as typed; x only
  bool quiet = false;
};

// `leftOutBefore`: paths of the command line already left out (and named).
int CreateArchiveCommand(const char* archive, const char* const* paths, int pathCount, int leftOutBefore,
                         const Options& options);
// 'x' restores, 't' reads through without writing, 'l' lists.
int ReadArchiveCommand(char command, const char* archive, const Options& options);

// ---- shared by the commands -----------------------------------------------------
// "kvn: " and a text (Windows-1252) on a line of its own on standard error.
void Say(const char* text);
// "kvn: " text, a path (program form) in quotes, and a text after it.
void SayPath(const char* before, const char* path, const char* after);
// The same for a stored name.
void SayName(const char* before, const char* name, const char* after);
// The same for a name or argument as the system has it.
void SayArgument(const char* before, const wchar_t* argument, const char* after);
// The Key as the options say: from the key file, or asked on the terminal.
bool GetKey(const Options& options, bool twice, char* key);
// Gets the Key (GetKey) and runs `command` with its keystream, then wipes
// both; kExitFailed when no Key came that can be used.
struct Keystream;
int RunWithKey(const Options& options, bool twice, int (*command)(void* context, const Keystream& key), void* context);
