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
  // --threads: the readers of c, the writers of x (1 to kMaxWorkers);
  // 0 for the default (WorkerCount, WriterCount: archiving/worker_count.h).
  int threads = 0;
};

// `leftOutBefore`: paths of the command line already left out (and named).
int CreateArchiveCommand(const char* archive, const char* const* paths, int pathCount, int leftOutBefore,
                         const Options& options);
// 'x' restores, 't' reads through without writing, 'l' lists.
int ReadArchiveCommand(char command, const char* archive, const Options& options);
