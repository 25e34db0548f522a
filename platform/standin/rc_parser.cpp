// Stand-in: the resource script parser's shared helpers: tokens, windres'
// numbers and styles, and texts.
#include "standin/rc_parser.h"

namespace standin {
namespace rc {
namespace {

// Reads the token list that the statement parsers share, through one position that moves only
// forward. Peek looks, Next consumes, and the larger helpers build expressions, styles and texts
// from these two. A failure stores its message through Fail and returns false, so callers chain
// calls with && and stop at the first error; the position is not wound back. The keyword list
// below does not steer parsing: it only decides how an unexpected name is worded in an error.
const char* const kKeywords[] = {
    "LANGUAGE",   "DIALOG",   "DIALOGEX",   "STYLE",         "EXSTYLE",        "CAPTION",
    "FONT",       "BEGIN",    "END",        "PUSHBUTTON",    "DEFPUSHBUTTON",  "LTEXT",
    "GROUPBOX",   "EDITTEXT", "LISTBOX",    "CONTROL",       "NOT",            "ICON",
    "VERSIONINFO", "FILEVERSION", "PRODUCTVERSION", "FILEFLAGSMASK", "FILEFLAGS", "FILEOS",
    "FILETYPE",   "FILESUBTYPE", "BLOCK",   "VALUE",
};

bool IsKeywordName(const std::string& name) {
  for (const char* keyword : kKeywords) {
    if (name == keyword) return true;
  }
  return false;
}

// A constant that the preprocessor replaced keeps its spelling in `text`, so the message says "the
// number WS_CHILD" and not its value.
std::string Describe(const Token& t) {
  switch (t.kind) {
    case TokenKind::kName:
      return "'" + t.text + "'";
    case TokenKind::kNumber:
      return "the number " + t.text;
    case TokenKind::kString:
      return "the string \"" + t.text + "\"";
    case TokenKind::kPunct:
      return "'" + t.text + "'";
    case TokenKind::kEnd:
      break;
  }
  return "the end of the script";
}

}  // namespace

// There is no bounds check: the list must end in kEnd, and Next must never step past it.
const Token& Peek(const Parser* p) { return (*p->tokens)[p->pos]; }

// The reference points into the token list, not at the position, so it still names the consumed
// token after the parser has moved on; ParseUnary and ParseBinary count on that.
const Token& Next(Parser* p) {
  const Token& t = (*p->tokens)[p->pos];
  if (t.kind != TokenKind::kEnd) ++p->pos;
  return t;
}

// Strings are left out on purpose: a caption "END" in quotes must not close a block.
bool Is(const Token& t, const char* word) {
  return (t.kind == TokenKind::kName || t.kind == TokenKind::kPunct) && t.text == word;
}

bool IsBlockBegin(const Token& t) { return Is(t, "BEGIN") || Is(t, "{"); }
bool IsBlockEnd(const Token& t) { return Is(t, "END") || Is(t, "}"); }

bool Fail(Parser* p, const Token& at, const std::string& message) {
  *p->error = rc::Where(*p->script, at) + ": " + message;
  return false;
}

bool FailExpected(Parser* p, const Token& at, const std::string& expected) {
  // A name that is no keyword is most likely a misspelt or undefined constant, so it is named as
  // unknown; a misplaced keyword such as END gets the "expected ..., found" form.
  if (at.kind == TokenKind::kName && !IsKeywordName(at.text)) {
    return Fail(p, at, "unknown name '" + at.text + "'");
  }
  return Fail(p, at, "expected " + expected + ", found " + Describe(at));
}

// Consumes the token only when it matches. `context` completes the message, as in "expected ','
// after x".
bool Expect(Parser* p, const char* word, const std::string& context) {
  if (!Is(Peek(p), word)) return FailExpected(p, Peek(p), std::string("'") + word + "' " + context);
  Next(p);
  return true;
}

// ---- numbers ------------------------------------------------------------------
// windres' expressions: the C operators | ^ & + - * / % and the unary - ~,
// with C's precedence, computed in 64 bits without sign; what a statement
// keeps is the low 32 bits. So -7 / 2 is 0xFFFFFFFC and 7 / -2 is 0.

namespace {

bool ParseBinary(Parser* p, int level, uint64_t* value);

// Takes no sign. ParseStyle calls it directly, so a style term such as ~4 has to stand in
// parentheses.
bool ParsePrimary(Parser* p, uint64_t* value) {
  const Token& t = Peek(p);
  if (t.kind == TokenKind::kNumber) {
    *value = t.value;
    Next(p);
    return true;
  }
  if (Is(t, "(")) {
    Next(p);
    return ParseBinary(p, 0, value) && Expect(p, ")", "to close the '('");
  }
  return FailExpected(p, t, "a number");
}

bool ParseUnary(Parser* p, uint64_t* value) {
  const Token& t = Peek(p);
  if (Is(t, "-") || Is(t, "~") || Is(t, "+")) {
    Next(p);
    if (!ParseUnary(p, value)) return false;
    // Wraps in 64 bits: -7 becomes 0xFFFFFFFFFFFFFFF9. Halved, that is 0x7FFFFFFFFFFFFFFC, whose
    // low half is the 0xFFFFFFFC given above.
    if (t.text == "-") *value = 0u - *value;
    if (t.text == "~") *value = ~*value;
    return true;
  }
  return ParsePrimary(p, value);
}

// The index is the precedence level, loosest first, and each character is one operator.
// kBinaryLevelCount must equal the number of entries, as ParseBinary goes over to ParseUnary
// there.
const char* const kBinaryLevels[] = {"|", "^", "&", "+-", "*/%"};
const int kBinaryLevelCount = 5;

// The right operand is read one level tighter, which makes operators of a level group to the left:
// 10 - 3 - 2 goes 10, 7, 5.
bool ParseBinary(Parser* p, int level, uint64_t* value) {
  if (level == kBinaryLevelCount) return ParseUnary(p, value);
  if (!ParseBinary(p, level + 1, value)) return false;
  for (;;) {
    const Token& op = Peek(p);
    if (op.kind != TokenKind::kPunct || std::string(kBinaryLevels[level]).find(op.text) == std::string::npos) {
      return true;
    }
    Next(p);
    uint64_t right = 0;
    if (!ParseBinary(p, level + 1, &right)) return false;
    switch (op.text[0]) {
      case '|': *value |= right; break;
      case '^': *value ^= right; break;
      case '&': *value &= right; break;
      case '+': *value += right; break;
      case '-': *value -= right; break;
      case '*': *value *= right; break;
      default:
        if (right == 0) return Fail(p, op, "division by zero");
        *value = op.text[0] == '/' ? *value / right : *value % right;
    }
  }
}

}  // namespace

bool ParseExpression(Parser* p, uint32_t* value) {
  uint64_t wide = 0;
  if (!ParseBinary(p, 0, &wide)) return false;
  *value = static_cast<uint32_t>(wide);
  return true;
}

// A number in [min, max], read as a signed 32-bit value.
bool ParseInt(Parser* p, const std::string& what, long min, long max, long* value) {
  // Kept before parsing, so that a range error points at the start of the expression and not
  // behind it.
  const Token& at = Peek(p);
  uint32_t raw = 0;
  if (!ParseExpression(p, &raw)) return false;
  // A -1 arrives as 0xFFFFFFFF; the cast through int32_t makes it -1 again instead of 4294967295.
  long v = static_cast<int32_t>(raw);
  if (min >= 0 && raw > 0x7FFFFFFFu) v = static_cast<long>(raw);
  if (v < min || v > max) {
    return Fail(p, at, what + " " + std::to_string(v) + " is outside " + std::to_string(min) + " to " +
                           std::to_string(max));
  }
  *value = v;
  return true;
}

bool ParseInt(Parser* p, const std::string& what, long min, long max, int* value) {
  long v = 0;
  if (!ParseInt(p, what, min, max, &v)) return false;
  *value = static_cast<int>(v);
  return true;
}

// A style: terms joined by '|', each a number or a parenthesised expression,
// ORed into `style` left to right, or taken out of it after NOT.
bool ParseStyle(Parser* p, uint32_t* style) {
  for (;;) {
    // NOT covers a single term. From 0x50000000, "NOT WS_VISIBLE | WS_BORDER" goes to 0x40000000
    // and then 0x40800000.
    bool remove = false;
    if (Is(Peek(p), "NOT")) {
      Next(p);
      remove = true;
    }
    const Token& t = Peek(p);
    if (t.kind != TokenKind::kNumber && !Is(t, "(")) return FailExpected(p, t, "a style");
    uint64_t wide = 0;
    // ParseExpression would swallow the '|' itself and then trip over a NOT behind it.
    if (!ParsePrimary(p, &wide)) return false;
    uint32_t term = static_cast<uint32_t>(wide);
    *style = remove ? (*style & ~term) : (*style | term);
    if (!Is(Peek(p), "|")) return true;
    Next(p);
  }
}

// ---- texts ----------------------------------------------------------------------

// One or more adjacent strings, joined (windres joins them too).
namespace {

bool ParseUtf8(Parser* p, const std::string& what, std::string* utf8) {
  const Token& first = Peek(p);
  if (first.kind != TokenKind::kString) return FailExpected(p, first, what + " in quotes");
  utf8->clear();
  while (Peek(p).kind == TokenKind::kString) *utf8 += Next(p).text;
  return true;
}

}  // namespace

bool ParseText(Parser* p, const std::string& what, std::string* cp1252) {
  const Token& first = Peek(p);
  std::string utf8;
  if (!ParseUtf8(p, what, &utf8)) return false;
  if (!Utf8ToCp1252(utf8, cp1252)) {
    return Fail(p, first, what + " \"" + utf8 + "\" has a character without a Windows-1252 form");
  }
  return true;
}

bool ParseAscii(Parser* p, const std::string& what, std::string* text) {
  const Token& first = Peek(p);
  if (!ParseUtf8(p, what, text)) return false;
  // Unsigned, because a plain char may be signed and would then never reach 0x80.
  for (unsigned char c : *text) {
    if (c >= 0x80) return Fail(p, first, what + " \"" + *text + "\" must be plain ASCII");
  }
  return true;
}

bool ExpectBlockBegin(Parser* p, const std::string& context) {
  if (!IsBlockBegin(Peek(p))) return FailExpected(p, Peek(p), "BEGIN " + context);
  Next(p);
  return true;
}

bool ExpectBlockEnd(Parser* p, const std::string& context) {
  if (!IsBlockEnd(Peek(p))) return FailExpected(p, Peek(p), "END " + context);
  Next(p);
  return true;
}

bool SameIgnoringCase(const std::string& a, const char* b) {
  size_t i = 0;
  for (; i < a.size() && b[i] != '\0'; ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  // Both must end together: "Edit" against "EditBox" leaves the loop at 4 with 'B' still to come,
  // so they differ.
  return i == a.size() && b[i] == '\0';
}

}  // namespace rc
}  // namespace standin
