// The fuzz target over kvn's key file (kvn/key_source.h, --key-file): an
// input is a key file's whole content. It is put on a RAM disk (/dev/shm
// when it is there, otherwise $TMPDIR; KRYVON_FUZZ_SCRATCH names another
// folder) and read with KeyFromFile, as kvn reads it.
//
// After every input these are crashes (abort with a message): an outcome
// other than the rules give, worked out here on their own from the bytes
// (one LF or CR LF at the end is not part of the Key; then an empty Key,
// one with a 0x00, one of more than 126 bytes and a file of more than 1024
// bytes are refused); a Key other than the bytes as they stand where they
// are ASCII or not UTF-8 at all; a Key given that is empty, longer than 126
// bytes or without its terminating zero in the buffer; a write past the
// Key buffer (AddressSanitizer).
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "archive/key_entry.h"
#include "archive/keyed_transform.h"
#include "kryvon_win32.h"
#include "kvn/key_source.h"
#include "standin/kernel/drives.h"
#include "tests/fuzz/fuzz_scratch.h"

namespace {

std::string* keyFile = nullptr;  // host path of C:\key.txt

[[noreturn]] void Fail(const std::string& what) { FuzzFail("key file fuzz target", what); }

std::string* scratchRoot = nullptr;

void SetUp() {
  const std::string made = MakeFuzzScratch("kryvon-key-fuzz");
  if (made.empty()) Fail("cannot make the scratch folder");
  scratchRoot = new std::string(made);
  keyFile = new std::string(*scratchRoot + "/key.txt");
  std::atexit([] {
    ::unlink(keyFile->c_str());
    ::rmdir(scratchRoot->c_str());
  });
  standin::ResetDrives();
  standin::UnmapDrive('Z');
  if (!standin::MapDrive('C', *scratchRoot)) Fail("cannot map the drive");
}

// Whether `bytes` is well-formed UTF-8 (no overlong forms, no surrogates,
// nothing above U+10FFFF).
bool WellFormedUtf8(const std::string& bytes) {
  size_t i = 0;
  while (i < bytes.size()) {
    const unsigned char c = static_cast<unsigned char>(bytes[i]);
    size_t more;
    uint32_t least;
    uint32_t code;
    if (c < 0x80) {
      ++i;
      continue;
    } else if (c >= 0xC2 && c <= 0xDF) {
      more = 1, least = 0x80, code = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
      more = 2, least = 0x800, code = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      more = 3, least = 0x10000, code = c & 0x07;
    } else {
      return false;
    }
    for (size_t k = 1; k <= more; ++k) {
      if (i + k >= bytes.size()) return false;
      const unsigned char next = static_cast<unsigned char>(bytes[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      code = code << 6 | (next & 0x3F);
    }
    if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
    i += more + 1;
  }
  return true;
}

bool Ascii(const std::string& bytes) {
  for (char c : bytes) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

const char* Name(KeyProblem problem) {
  switch (problem) {
    case KeyProblem::None: return "None";
    case KeyProblem::Empty: return "Empty";
    case KeyProblem::TooLong: return "TooLong";
    case KeyProblem::Mismatch: return "Mismatch";
    case KeyProblem::ZeroByte: return "ZeroByte";
    case KeyProblem::NotWindows1252: return "NotWindows1252";
    case KeyProblem::FileUnreadable: return "FileUnreadable";
    case KeyProblem::NoTerminal: return "NoTerminal";
    case KeyProblem::Unreadable: return "Unreadable";
    case KeyProblem::Interrupted: return "Interrupted";
  }
  return "?";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (keyFile == nullptr) SetUp();
  FILE* file = ::fopen64(keyFile->c_str(), "wb");
  if (file == nullptr || (size > 0 && std::fwrite(data, 1, size, file) != size) || std::fclose(file) != 0) {
    Fail("cannot write the key file");
  }
  char key[kKeyBufferSize];
  std::memset(key, 0xA5, sizeof(key));
  const KeyProblem got = KeyFromFile("C:\\key.txt", key);

  // The rules, on their own.
  std::string content(reinterpret_cast<const char*>(data), size);
  std::string raw = content;
  if (!raw.empty() && raw.back() == '\n') {
    raw.pop_back();
    if (!raw.empty() && raw.back() == '\r') raw.pop_back();
  }
  KeyProblem expected = KeyProblem::None;
  bool exact = false;  // the Key is the bytes as they stand
  if (size > 1024) {
    expected = KeyProblem::TooLong;
  } else if (raw.empty()) {
    expected = KeyProblem::Empty;
  } else if (raw.find('\0') != std::string::npos) {
    expected = KeyProblem::ZeroByte;
  } else if (Ascii(raw) || !WellFormedUtf8(raw)) {
    expected = raw.size() > kMaxKeyLength ? KeyProblem::TooLong : KeyProblem::None;
    exact = true;
  }
  const bool converted = !exact && expected == KeyProblem::None;  // UTF-8 beyond ASCII
  if (converted) {
    // Converted to Windows-1252: each character one byte, so the Key is
    // shorter than the bytes; refused when a character has no such byte.
    if (got != KeyProblem::None && got != KeyProblem::NotWindows1252 && got != KeyProblem::TooLong) {
      Fail(std::string("a UTF-8 key file gave ") + Name(got));
    }
  } else if (got != expected) {
    Fail(std::string("the key file gave ") + Name(got) + ", not " + Name(expected));
  }
  if (got == KeyProblem::None) {
    const void* end = std::memchr(key, '\0', sizeof(key));
    if (end == nullptr) Fail("a Key without its terminating zero");
    const size_t length = static_cast<const char*>(end) - key;
    if (length == 0 || length > kMaxKeyLength) Fail("a Key of " + std::to_string(length) + " bytes");
    if (exact && std::string(key, length) != raw) Fail("a Key other than the file's bytes");
    if (converted && length >= raw.size()) Fail("a converted Key no shorter than its UTF-8");
  }
  return 0;
}
