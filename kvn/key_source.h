// Where kvn takes the Key from: the terminal, typed without echo (twice for
// a new archive), or a key file for scripts. Never from the command line,
// where every process list would show it.
//
// The rules are the dialog program's: 1 to 126 bytes, nothing longer (the
// dialog's field takes no more), none empty. The Key is taken in
// Windows-1252, as the dialog program gets it: a Key that is well-formed
// UTF-8 (as a Linux terminal or a key file saved as UTF-8 gives it) is
// converted, any other bytes are taken as they stand.
//
// A key file holds the Key as its whole content; one line end at its end (CR
// LF or LF) is not part of the Key, any other byte is.
#pragma once

#include "archive/key_entry.h"
#include "kvn/commands.h"

struct Keystream;

enum class KeyProblem {
  None,
  Empty,
  TooLong,
  Mismatch,
  ZeroByte,
  NotWindows1252,
  FileUnreadable,
  NoTerminal,
  Unreadable,
  Interrupted,
};

// `key` has kKeyBufferSize bytes; with None it holds the Key and its zero.
// Every other buffer that held a part of the Key is wiped before returning.
KeyProblem KeyFromFile(const char* path, char* key);
KeyProblem KeyFromTerminal(bool twice, char* key);

// The German message for a problem other than None (Windows-1252).
const char* KeyProblemText(KeyProblem problem);

// The Key as the options say: from the key file, or asked on the terminal;
// a problem is said (Say) and gives false.
bool GetKey(const Options& options, bool twice, char* key);
// Gets the Key (GetKey) and runs `command` with its keystream, then wipes
// both; kExitFailed when no Key came that can be used.
int RunWithKey(const Options& options, bool twice, int (*command)(void* context, const Keystream& key), void* context);
