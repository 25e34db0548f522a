// Stand-in, inside the resource script reader: the statement parser's state
// and the helpers that its parts share. rc_parser.cpp holds the helpers
// (tokens, numbers, styles, texts), rc_dialogs.cpp the dialogs,
// rc_resources.cpp the icons, the manifest and the version block, and
// resource_script.cpp the script's top level.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "standin/rc_tokens.h"
#include "standin/resource_script.h"

namespace standin {
namespace rc {

struct Parser {
  const Preprocessed* script = nullptr;
  const std::vector<Token>* tokens = nullptr;  // ends in kEnd
  size_t pos = 0;
  std::string* error = nullptr;
  ResourceFileReader readFile = nullptr;
  ResourceScript* out = nullptr;
  uint16_t language = 0x0409;  // windres' language before a LANGUAGE statement
  std::map<std::pair<int, long>, std::string> defined;  // where each resource was defined
};

// ---- tokens ---------------------------------------------------------------------
const Token& Peek(const Parser* p);
const Token& Next(Parser* p);  // stays on kEnd
bool Is(const Token& t, const char* word);  // a keyword or a punctuator
bool IsBlockBegin(const Token& t);          // BEGIN or {
bool IsBlockEnd(const Token& t);            // END or }

// Each sets the error "file:line: message" and returns false.
bool Fail(Parser* p, const Token& at, const std::string& message);
bool FailExpected(Parser* p, const Token& at, const std::string& expected);  // names an unknown name as such
bool Expect(Parser* p, const char* word, const std::string& context);
bool ExpectBlockBegin(Parser* p, const std::string& context);
bool ExpectBlockEnd(Parser* p, const std::string& context);

// ---- numbers --------------------------------------------------------------------
bool ParseExpression(Parser* p, uint32_t* value);
// A number in [min, max], read as a signed 32-bit value (unsigned if min >= 0).
bool ParseInt(Parser* p, const std::string& what, long min, long max, long* value);
bool ParseInt(Parser* p, const std::string& what, long min, long max, int* value);
// Terms joined by '|', ORed into `style`, or taken out of it after NOT.
bool ParseStyle(Parser* p, uint32_t* style);

// ---- texts ----------------------------------------------------------------------
// One or more adjacent strings, joined: as Windows-1252, or as plain ASCII.
bool ParseText(Parser* p, const std::string& what, std::string* cp1252);
bool ParseAscii(Parser* p, const std::string& what, std::string* text);
bool SameIgnoringCase(const std::string& a, const char* b);

// ---- resources ------------------------------------------------------------------
// Each is called after "ID TYPE", with `at` the id's token.
bool ParseDialog(Parser* p, int id, const Token& at, bool extended);  // rc_dialogs.cpp
bool ParseIcon(Parser* p, int id);                                  // rc_resources.cpp
bool ParseManifest(Parser* p, int id, const Token& at);             // rc_resources.cpp
bool ParseVersion(Parser* p, int id, const Token& at);              // rc_resources.cpp

}  // namespace rc
}  // namespace standin
