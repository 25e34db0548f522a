// The Key as the user enters it: the buffer that holds it and the two ways
// of asking for it. The asking itself is a dialog (AskKey, ui/key_dialog.h);
// the console program asks on its terminal.
#pragma once

// Room for the longest Key that a field delivers (126 bytes) and its zero.
constexpr int kKeyBufferSize = 128;

// Twice for a new archive (dialog 104: the two entries must match), once to
// open one (dialog 105).
enum class KeyPrompt { Twice, Once };
