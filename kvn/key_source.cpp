/*
 * Obtains the Key for a command, from a key file or by hidden typing, and lends it to that command
 * as a Keystream. Both sources end in TakeKey, so the same rules hold for either. A failure
 * travels up as a KeyProblem to GetKey, which prints it, and RunWithKey then returns kExitFailed
 * without calling the command.
 */
#include "kvn/key_source.h"

#include <cstdio>
#include <cstring>

#include "archive/keyed_transform.h"
#include "kryvon_win32.h"
#include "kvn/messages.h"
#include "kvn/terminal.h"
#include "kvn/text.h"

namespace {

// Room for the longest Key in UTF-8 (three bytes for every Windows-1252
// character), and more, so that a longer one is seen as too long.
constexpr size_t kRawSize = 1024;

// Takes `length` raw bytes as the Key into `key`.
KeyProblem TakeKey(char* raw, size_t length, char* key) {
  if (length == 0) return KeyProblem::Empty;
  // The Key is handed on as zero-terminated text, which a zero byte inside would cut short.
  if (std::memchr(raw, '\0', length) != nullptr) return KeyProblem::ZeroByte;
  // Converts in place and updates length, so the limit below counts characters: 100 times "ü"
  // arrives as 200 bytes and counts as 100. Bytes that are not valid UTF-8 are kept as they stand.
  if (IsUtf8(raw, length) && !Windows1252FromUtf8(raw, &length)) return KeyProblem::NotWindows1252;
  if (length > kMaxKeyLength) return KeyProblem::TooLong;
  std::memcpy(key, raw, length);
  key[length] = '\0';
  return KeyProblem::None;
}

KeyProblem FromLineRead(LineRead read) {
  switch (read) {
    case LineRead::Read: return KeyProblem::None;
    case LineRead::NoTerminal: return KeyProblem::NoTerminal;
    case LineRead::Interrupted: return KeyProblem::Interrupted;
    case LineRead::Failed: break;
  }
  return KeyProblem::Unreadable;
}

}  // namespace

KeyProblem KeyFromFile(const char* path, char* key) {
  FILE* file = fopen(path, "rb");
  if (file == nullptr) return KeyProblem::FileUnreadable;
  char raw[kRawSize + 1];
  // Asks for one byte more than kRawSize: 1024 bytes still go to TakeKey, while a full 1025 show
  // that the file is too long.
  const size_t got = std::fread(raw, 1, sizeof(raw), file);
  const bool failed = std::ferror(file) != 0;
  std::fclose(file);
  KeyProblem problem;
  if (failed) {
    problem = KeyProblem::FileUnreadable;
  } else if (got > kRawSize) {
    problem = KeyProblem::TooLong;
  } else {
    size_t length = got;
    // Drops a single line end, as editors add one: "abc\r\n" goes from 5 bytes to 3, but "abc\n\n"
    // keeps its first newline as part of the Key.
    if (length > 0 && raw[length - 1] == '\n') {
      --length;
      if (length > 0 && raw[length - 1] == '\r') --length;
    }
    problem = TakeKey(raw, length, key);
  }
  // Every path after the read comes through here. A plain memset could be optimised away, since
  // raw is not used again.
  SecureZeroMemory(raw, sizeof(raw));
  return problem;
}

KeyProblem KeyFromTerminal(bool twice, char* key) {
  char first[kRawSize];
  char second[kRawSize];
  KeyProblem problem = FromLineRead(ReadHiddenLine("Key: ", first, sizeof(first)));
  if (problem == KeyProblem::None && twice) {
    problem = FromLineRead(ReadHiddenLine("Key wiederholen: ", second, sizeof(second)));
    // Byte for byte as typed, as the dialog compares; case counts.
    if (problem == KeyProblem::None && std::strcmp(first, second) != 0) problem = KeyProblem::Mismatch;
  }
  // The Key's rules are applied only after the repeat has matched, to the first line alone; key
  // stays unwritten on any problem.
  if (problem == KeyProblem::None) problem = TakeKey(first, std::strlen(first), key);
  SecureZeroMemory(first, sizeof(first));
  SecureZeroMemory(second, sizeof(second));
  return problem;
}

const char* KeyProblemText(KeyProblem problem) {
  switch (problem) {
    case KeyProblem::None: return "";
    case KeyProblem::Empty: return "Bitte geben Sie einen Key ein! Ein leerer Key ist nicht möglich.";
    case KeyProblem::TooLong: return "Der Key ist zu lang: höchstens 126 Zeichen sind möglich.";
    case KeyProblem::Mismatch: return "Die beiden Keys stimmen nicht überein!";
    case KeyProblem::ZeroByte: return "Der Key darf kein Nullbyte enthalten.";
    case KeyProblem::NotWindows1252: return "Der Key enthält Zeichen, die es im Zeichensatz Windows-1252 nicht gibt.";
    case KeyProblem::FileUnreadable: return "Die Key-Datei kann nicht gelesen werden.";
    case KeyProblem::NoTerminal:
      return "Kein Terminal, um den Key abzufragen. Geben Sie eine Key-Datei mit --key-file an.";
    case KeyProblem::Unreadable: return "Der Key konnte nicht gelesen werden.";
    case KeyProblem::Interrupted: return "Abgebrochen.";
  }
  return "";
}

bool GetKey(const Options& options, bool twice, char* key) {
  KeyProblem problem;
  // A key file is read once, whatever `twice` says.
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
  // The result is already held in code, so the Keystream can go before the return; a command must
  // not keep a reference to it.
  WipeKeystream(keystream);
  delete keystream;
  return code;
}
