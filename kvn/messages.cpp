#include <cstdio>

#include "kvn/commands.h"
#include "kvn/key_source.h"
#include "kvn/terminal.h"

void Say(const char* text) {
  std::fflush(stdout);
  WriteText(stderr, "kvn: ");
  WriteText(stderr, text);
  WriteText(stderr, "\n");
}

void SayPath(const char* before, const char* path, const char* after) {
  std::fflush(stdout);
  WriteText(stderr, "kvn: ");
  WriteText(stderr, before);
  WriteText(stderr, "\"");
  WritePath(stderr, path);
  WriteText(stderr, "\"");
  WriteText(stderr, after);
  WriteText(stderr, "\n");
}

void SayName(const char* before, const char* name, const char* after) {
  std::fflush(stdout);
  WriteText(stderr, "kvn: ");
  WriteText(stderr, before);
  WriteText(stderr, "\"");
  WriteName(stderr, name);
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
