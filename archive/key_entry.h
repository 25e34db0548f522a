// Key entry: asks the user for the archive Key in a modal dialog owned by the
// main window, on the calling worker's thread.
#pragma once

// Room for the longest Key that a field delivers (126 bytes) and its zero.
constexpr int kKeyBufferSize = 128;

// Mode 1 asks for the Key twice (dialog 104), every other mode once (dialog
// 105). True when the user confirmed a Key: `key` (kKeyBufferSize bytes) then
// holds it, 1 to 126 bytes and a zero. False when the dialog was cancelled,
// closed or could not be opened: `key` is left as it was.
bool AskKey(char* key, int mode);
