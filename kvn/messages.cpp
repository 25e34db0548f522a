#include <cstdio>

#include "archive/key_entry.h"
#include "archive/keyed_transform.h"
#include "kryvon_win32.h"
#include "kvn/commands.h"
#include "kvn/key_source.h"
#include "kvn/terminal.h"

void Say(const char* text) {
  std::fflush(stdout);
  WriteText(stderr, "kvn: ");
  WriteText(stderr, text);
  WriteText(stderr, "\n");
}

namespace {

// "kvn: " before, `what` in quotes as `write` writes it, after.
void SayQuoted(const char* before, void (*write)(FILE*, const char*), const char* what, const char* after) {
  std::fflush(stdout);
  WriteText(stderr, "kvn: ");
  WriteText(stderr, before);
  WriteText(stderr, "\"");
  write(stderr, what);
  WriteText(stderr, "\"");
  WriteText(stderr, after);
  WriteText(stderr, "\n");
}

}  // namespace

void SayPath(const char* before, const char* path, const char* after) { SayQuoted(before, WritePath, path, after); }

void SayName(const char* before, const char* name, const char* after) { SayQuoted(before, WriteName, name, after); }

void SayArgument(const char* before, const wchar_t* argument, const char* after) {
  std::fflush(stdout);
  WriteText(stderr, "kvn: ");
  WriteText(stderr, before);
  WriteText(stderr, "\"");
  WriteWide(stderr, argument);
  WriteText(stderr, "\"");
  WriteText(stderr, after);
  WriteText(stderr, "\n");
}

bool GetKey(const Options& options, bool twice, char* key) {
  KeyProblem problem;
  if (options.keyFile != nullptr) {
    char path[260];
    problem = ToProgramPath(options.keyFile, path) ? KeyFromFile(path, key) : KeyProblem::FileUnreadable;
  } else {
    problem = KeyFromTerminal(twice, key);
  }
  if (problem == KeyProblem::None) return true;
  Say(KeyProblemText(problem));
  return false;
}

int RunWithKey(const Options& options, bool twice, int (*command)(void* context, const Keystream& key), void* context) {
  char key[kKeyBufferSize] = {};
  if (!GetKey(options, twice, key)) {
    SecureZeroMemory(key, sizeof(key));
    return kExitFailed;
  }
  Keystream* keystream = new Keystream;
  const int code = TakeKeyIntoKeystream(keystream, key, sizeof(key)) ? command(context, *keystream) : kExitFailed;
  WipeKeystream(keystream);
  delete keystream;
  return code;
}
