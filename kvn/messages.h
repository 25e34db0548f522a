// kvn's messages: each a line of its own on standard error, after "kvn: ",
// in Windows-1252 as the terminal shows it (kvn/terminal.h); standard
// output, where `l` lists, is flushed first so that the two keep their order.
#pragma once

// "kvn: " and a text (Windows-1252) on a line of its own on standard error.
void Say(const char* text);
// "kvn: " text, a path (program form) in quotes, and a text after it.
void SayPath(const char* before, const char* path, const char* after);
// The same for a stored name.
void SayName(const char* before, const char* name, const char* after);
// The same for a name or argument as the system has it.
void SayArgument(const char* before, const wchar_t* argument, const char* after);
