// The Key dialogs (104: typed twice, 105: typed once): a modal dialog owned
// by `owner`, on the calling thread, which for a job is its worker's.
#pragma once

#include "archive/key_entry.h"
#include "kryvon_win32.h"

// True when the user confirmed a Key: `key` (kKeyBufferSize bytes) then
// holds it, 1 to 126 bytes and a zero. False when the dialog was cancelled,
// closed or could not be opened: `key` is left as it was.
bool AskKey(HWND owner, char* key, KeyPrompt prompt);
