// Stand-in, inside the resource script reader: the tokens that the
// preprocessor (rc_preprocessor.cpp) hands to the statement parser
// (resource_script.cpp), and the table of Win32 constants (rc_constants.cpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "standin/resource_script.h"

namespace standin {
namespace rc {

enum class TokenKind { kName, kNumber, kString, kPunct, kEnd };

struct Token {
  TokenKind kind = TokenKind::kEnd;
  // kName: the name; kPunct: the character; kString: the text's bytes, UTF-8
  // with the escapes resolved; kNumber: the digits as written.
  std::string text;
  uint32_t value = 0;  // kNumber
  int file = 0;        // index into Preprocessed::files
  int line = 0;        // for a macro's tokens: where the macro was used
};

struct Preprocessed {
  std::vector<std::string> files;  // every file read, by its name
  std::vector<Token> tokens;       // the script after preprocessing, ending in kEnd
  // The script's own macros in their final state, each fully expanded.
  std::map<std::string, std::vector<Token>> defines;
};

// Reads `fileName` and its includes, expands the macros and returns the
// tokens. On a fault returns false with "file:line: reason" in `error`.
bool Preprocess(const std::string& fileName, ResourceFileReader readFile, Preprocessed* out,
                std::string* error);

// "file:line" of a token.
std::string Where(const Preprocessed& script, const Token& token);

// The constants that <windows.h> gives a resource script.
struct WindowsConstant {
  const char* name;
  uint32_t value;
};
bool LookUpWindowsConstant(const std::string& name, uint32_t* value);
const WindowsConstant* WindowsConstants(size_t* count);

}  // namespace rc
}  // namespace standin
