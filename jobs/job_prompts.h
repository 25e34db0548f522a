// The prompts of a worker: the dialogs and message boxes that a job shows
// the user from its own worker thread. jobs/ says what it asks and what it
// does with the answer; ui/, where every dialog lives, provides the table
// (ui/prompt_dialogs.h) and hands it to the record at Start. A test may hand in
// one of its own.
#pragma once

#include "archive/key_entry.h"
#include "kryvon_win32.h"

struct JobPrompts {
  // The save dialog for the new archive's path, owned by `owner`: true and
  // the full path in `path` (kPathFieldSize bytes) when the user chose one
  // that fits a path field; false when the dialog was cancelled or failed,
  // or (after a message that says why) when the chosen path is too long.
  bool (*askArchivePath)(HWND owner, char* path);
  // The folder browser for the output folder, without an owner: true with
  // the folder, ending in a backslash, in `folder` (at least MAX_PATH + 1
  // bytes) when the user chose one with a file-system path; false
  // otherwise, `folder` then unchanged.
  bool (*chooseOutputFolder)(char* folder);
  // The Key dialog, owned by `owner` (AskKey, ui/key_dialog.h).
  bool (*askKey)(HWND owner, char* key, KeyPrompt prompt);
  // A message box with OK, owned by `owner`; returns once it has been closed.
  // `icon` is one of the MB_ICON... values.
  void (*tell)(HWND owner, const char* text, const char* caption, UINT icon);
};
