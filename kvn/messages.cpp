/*
 * Writes each message to standard error in pieces, with the quoted part going through a writer of
 * its own, because a path, a stored name and a system argument are each spelled differently.
 * SayQuoted takes that writer as a parameter for the two narrow forms; SayArgument repeats the
 * same steps because its text is wide.
 */
#include "kvn/messages.h"

#include <cstdio>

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
