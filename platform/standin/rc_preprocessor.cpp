// Stand-in: the preprocessor and tokenizer of the resource script reader.
//
// It does what the C preprocessor that windres runs does for the scripts of
// resources/: comments, #include, object-like #define expanded token by token
// at each use, #undef, #ifdef/#ifndef/#else/#endif, #pragma once and
// #pragma code_page(65001). #include <windows.h> makes the Win32 constants
// of rc_constants.cpp known, as names that the preprocessor replaces by
// their numbers. Strings are tokenized as windres reads them: "" is a quote,
// and the escapes \n \t \r \\ \" and octal or \x escapes of ASCII characters.
#include <cstdio>
#include <set>

#include "standin/rc_tokens.h"

namespace standin {
namespace rc {
namespace {

const int kMaxIncludeDepth = 16;

// The body is stored as lexed, without expansion, so a use sees the macros that hold at that
// point. The position serves the list of defines that Preprocess builds at the end.
struct Macro {
  std::vector<Token> body;
  int file = 0;
  int line = 0;
};

// The defaults describe a block inside skipped text: with parentActive false, its #else cannot
// turn it on. Directive pushes such a default for a skipped #if.
struct Conditional {
  bool active = false;        // this branch is read
  bool parentActive = false;  // the branch that holds the #ifdef is read
  bool seenElse = false;
  int line = 0;
};

struct State {
  ResourceFileReader readFile = nullptr;
  Preprocessed* out = nullptr;
  std::string* error = nullptr;
  std::map<std::string, Macro> macros;
  // Names as the #include wrote them, so the same file under two spellings counts as two.
  std::set<std::string> onceFiles;
  bool windowsConstants = false;  // after #include <windows.h>
  bool utf8 = false;              // after #pragma code_page(65001)
  int depth = 0;
  int mainEndLine = 1;  // the last line of the main file
};

// One file being read.
struct Cursor {
  // Points at the string that ProcessFile holds, which has to outlive the cursor.
  const std::string* text = nullptr;
  size_t pos = 0;
  int file = 0;
  // Counted by hand: code that moves past a newline must also raise it, or later errors name the
  // wrong line.
  int line = 1;
  std::vector<Conditional> conditionals;

  bool AtEnd() const { return pos >= text->size(); }
  // Gives '\0' beyond the end, so lookahead needs no bounds check. A zero byte in the text looks
  // the same, which is why loops ask AtEnd.
  char Peek(size_t ahead = 0) const {
    return pos + ahead < text->size() ? (*text)[pos + ahead] : '\0';
  }
  // The innermost entry is enough, because a block opened in skipped text is itself never active.
  bool Skipping() const { return !conditionals.empty() && !conditionals.back().active; }
};

// `file` indexes out->files, so the file must have been entered there before anything in it can
// fail.
bool Fail(State* s, int file, int line, const std::string& message) {
  *s->error = s->out->files[file] + ":" + std::to_string(line) + ": " + message;
  return false;
}

bool IsNameStart(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}

bool IsNameChar(char c) { return IsNameStart(c) || (c >= '0' && c <= '9'); }

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string Printable(char c) {
  unsigned char u = static_cast<unsigned char>(c);
  if (u > 0x20 && u < 0x7f) return std::string("'") + c + "'";
  char hex[8];
  std::snprintf(hex, sizeof(hex), "0x%02x", u);
  return hex;
}

// Skips blanks, comments and line continuations, but not the end of a line.
bool SkipBlanks(State* s, Cursor* c) {
  while (!c->AtEnd()) {
    char ch = c->Peek();
    if (ch == ' ' || ch == '\t' || ch == '\r' || ch == '\f' || ch == '\v') {
      ++c->pos;
    } else if (ch == '\\' && (c->Peek(1) == '\n' || (c->Peek(1) == '\r' && c->Peek(2) == '\n'))) {
      // Backslash and LF are two characters, backslash and CR LF three.
      c->pos += c->Peek(1) == '\n' ? 2 : 3;
      ++c->line;
    } else if (ch == '/' && c->Peek(1) == '/') {
      while (!c->AtEnd() && c->Peek() != '\n') ++c->pos;
    } else if (ch == '/' && c->Peek(1) == '*') {
      int startLine = c->line;
      c->pos += 2;
      while (!(c->Peek() == '*' && c->Peek(1) == '/')) {
        if (c->AtEnd()) return Fail(s, c->file, startLine, "comment /* is not closed");
        if (c->Peek() == '\n') ++c->line;
        ++c->pos;
      }
      c->pos += 2;
    } else {
      break;
    }
  }
  return true;
}

bool AtLineEnd(const Cursor& c) { return c.AtEnd() || c.Peek() == '\n'; }

std::string ReadName(Cursor* c) {
  size_t start = c->pos;
  while (!c->AtEnd() && IsNameChar(c->Peek())) ++c->pos;
  return c->text->substr(start, c->pos - start);
}

// Reads the C forms: 0x1FL is 31, 010 is 8. A digit too large for the base stops the first loop
// and then fails as a suffix, so 08 and 12a are refused.
bool ParseNumber(const std::string& digits, uint32_t* value) {
  size_t i = 0;
  int base = 10;
  if (digits.size() > 1 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
    base = 16;
    i = 2;
  } else if (digits[0] == '0') {
    base = 8;
  }
  size_t first = i;
  uint64_t v = 0;
  for (; i < digits.size(); ++i) {
    int d = HexDigit(digits[i]);
    if (d < 0 || d >= base) break;
    v = v * base + d;
    // Tested after each digit, so the 64-bit sum cannot overflow however long the number is:
    // 4294967295 passes, 4294967296 does not.
    if (v > 0xFFFFFFFFu) return false;
  }
  // Refuses a bare "0x".
  if (base == 16 && i == first) return false;
  for (size_t suffix = 0; i < digits.size(); ++i, ++suffix) {
    char ch = digits[i];
    if (suffix >= 3 || (ch != 'l' && ch != 'L' && ch != 'u' && ch != 'U')) return false;
  }
  *value = static_cast<uint32_t>(v);
  return true;
}

// Starts behind the backslash, which LexString has consumed, and leaves the cursor behind the
// escape.
bool LexEscape(State* s, Cursor* c, int startLine, std::string* text) {
  char ch = c->Peek();
  int value = -1;
  switch (ch) {
    case 'n': value = '\n'; ++c->pos; break;
    case 't': value = '\t'; ++c->pos; break;
    case 'r': value = '\r'; ++c->pos; break;
    case '\\': value = '\\'; ++c->pos; break;
    case '"': value = '"'; ++c->pos; break;
    case 'x': {
      ++c->pos;
      value = 0;
      int count = 0;
      for (; count < 2 && HexDigit(c->Peek()) >= 0; ++count) value = value * 16 + HexDigit(c->Peek()), ++c->pos;
      if (count == 0) return Fail(s, c->file, startLine, "escape \\x without hex digits");
      // Two digits are the limit: \x41 is 'A', but \x41B is refused and not split into 'A' and
      // 'B'.
      if (HexDigit(c->Peek()) >= 0) return Fail(s, c->file, startLine, "escape \\x with more than two hex digits");
      break;
    }
    default:
      // Up to three octal digits: \101 is 65, 'A'. \0 and \777, which is 511, are read here and
      // then refused by the range check below.
      if (ch >= '0' && ch <= '7') {
        value = 0;
        for (int count = 0; count < 3 && c->Peek() >= '0' && c->Peek() <= '7'; ++count) {
          value = value * 8 + (c->Peek() - '0');
          ++c->pos;
        }
      } else {
        return Fail(s, c->file, startLine, "unknown escape \\" + std::string(1, ch) + " in a string");
      }
  }
  // windres drops escaped bytes outside ASCII, and a zero ends the text.
  if (value <= 0 || value >= 0x80) {
    return Fail(s, c->file, startLine, "an escape in a string must give an ASCII character (1 to 127)");
  }
  *text += static_cast<char>(value);
  return true;
}

bool LexString(State* s, Cursor* c, Token* t) {
  int startLine = c->line;
  ++c->pos;  // the opening quote
  t->kind = TokenKind::kString;
  for (;;) {
    if (AtLineEnd(*c)) return Fail(s, c->file, startLine, "string is not closed on its line");
    char ch = c->Peek();
    if (ch == '"') {
      ++c->pos;
      // A doubled quote goes on with the same string: "a""b" is one token, a"b. With a blank
      // between them they are two tokens, which the parser joins to ab.
      if (c->Peek() != '"') return true;
      t->text += '"';
      ++c->pos;
    } else if (ch == '\\') {
      ++c->pos;
      if (!LexEscape(s, c, startLine, &t->text)) return false;
    } else {
      if (static_cast<unsigned char>(ch) >= 0x80 && !s->utf8) {
        return Fail(s, c->file, startLine,
                    "text outside ASCII before #pragma code_page(65001); windres would read it "
                    "in another code page");
      }
      t->text += ch;
      ++c->pos;
    }
  }
}

// The cursor must stand on a character that SkipBlanks left, and not on a newline.
bool LexToken(State* s, Cursor* c, Token* t) {
  t->file = c->file;
  t->line = c->line;
  char ch = c->Peek();
  if (IsNameStart(ch)) {
    t->kind = TokenKind::kName;
    t->text = ReadName(c);
    if (t->text == "L" && c->Peek() == '"') {
      return Fail(s, c->file, c->line, "wide strings (L\"...\") are not supported; write UTF-8");
    }
    return true;
  }
  if (ch >= '0' && ch <= '9') {
    t->kind = TokenKind::kNumber;
    // Letters are taken along with the digits, so 12abc is one bad number and not a number
    // followed by a name.
    t->text = ReadName(c);
    if (!ParseNumber(t->text, &t->value)) {
      return Fail(s, c->file, c->line, "bad number '" + t->text + "'");
    }
    return true;
  }
  if (ch == '"') return LexString(s, c, t);
  static const std::string punctuators = ",|(){}+-*/%&^~";
  if (ch != '\0' && punctuators.find(ch) != std::string::npos) {
    t->kind = TokenKind::kPunct;
    t->text = std::string(1, ch);
    ++c->pos;
    return true;
  }
  return Fail(s, c->file, c->line, "unexpected character " + Printable(ch));
}

// The tokens up to the end of the line.
bool LexLine(State* s, Cursor* c, std::vector<Token>* tokens) {
  // Stops before the newline and expands nothing, as suits a #define body.
  for (;;) {
    if (!SkipBlanks(s, c)) return false;
    if (AtLineEnd(*c)) return true;
    Token t;
    if (!LexToken(s, c, &t)) return false;
    tokens->push_back(t);
  }
}

// Appends `t` to the output, each macro and constant replaced by what it
// stands for; the replacement is placed where `t` stands.
void Expand(State* s, const Token& t, int file, int line, std::set<std::string>* active,
            std::vector<Token>* out) {
  if (t.kind == TokenKind::kName) {
    auto macro = s->macros.find(t.text);
    // `active` holds the macros being expanded, which keeps a self-reference from recursing for
    // ever: with #define A A + 1, a use of A gives A + 1, the inner A staying a name.
    if (macro != s->macros.end() && active->count(t.text) == 0) {
      active->insert(t.text);
      for (const Token& b : macro->second.body) Expand(s, b, file, line, active, out);
      // Taken out again, so that a second A in the same outer body is still expanded.
      active->erase(t.text);
      return;
    }
    uint32_t value = 0;
    // A macro of the same name wins over the Windows constant.
    if (macro == s->macros.end() && s->windowsConstants && LookUpWindowsConstant(t.text, &value)) {
      Token number = t;
      number.kind = TokenKind::kNumber;
      number.value = value;
      number.file = file;
      number.line = line;
      out->push_back(number);
      return;
    }
  }
  Token placed = t;
  // A body token takes the position of the use, so a parser error points at the script line and
  // not at the #define.
  placed.file = file;
  placed.line = line;
  out->push_back(placed);
}

// Declared ahead because IncludeDirective and ProcessFile call each other.
bool ProcessFile(State* s, const std::string& name, int fromFile, int fromLine);

bool ExpectLineEnd(State* s, Cursor* c, const std::string& directive) {
  if (!SkipBlanks(s, c)) return false;
  if (!AtLineEnd(*c)) return Fail(s, c->file, c->line, "unexpected text after #" + directive);
  return true;
}

bool IncludeDirective(State* s, Cursor* c) {
  if (!SkipBlanks(s, c)) return false;
  int line = c->line;
  char open = c->Peek();
  char close = open == '"' ? '"' : open == '<' ? '>' : '\0';
  if (close == '\0') return Fail(s, c->file, line, "#include wants \"file\" or <header>");
  size_t start = ++c->pos;
  while (!AtLineEnd(*c) && c->Peek() != close) ++c->pos;
  if (AtLineEnd(*c)) return Fail(s, c->file, line, "#include name is not closed");
  std::string name = c->text->substr(start, c->pos - start);
  ++c->pos;
  // Done before the file is read, which also leaves the cursor at the line end, where the outer
  // file resumes.
  if (!ExpectLineEnd(s, c, "include")) return false;
  if (open == '<') {
    if (name == "windows.h" || name == "commctrl.h" || name == "winresrc.h") {
      // No file is read for these headers: they only switch on the constant table, and nothing
      // switches it off again.
      s->windowsConstants = true;
      return true;
    }
    return Fail(s, c->file, line, "unknown system header <" + name + ">");
  }
  return ProcessFile(s, name, c->file, line);
}

bool DefineDirective(State* s, Cursor* c, bool define) {
  const char* directive = define ? "define" : "undef";
  if (!SkipBlanks(s, c)) return false;
  if (!IsNameStart(c->Peek())) return Fail(s, c->file, c->line, std::string("#") + directive + " wants a name");
  Macro macro;
  macro.file = c->file;
  macro.line = c->line;
  std::string name = ReadName(c);
  if (!define) {
    // Removing a name that was never defined does nothing, as in C.
    s->macros.erase(name);
    return ExpectLineEnd(s, c, directive);
  }
  // Only a '(' right behind the name makes a function-like macro; #define X (1) has a blank there
  // and gets the body (1).
  if (c->Peek() == '(') {
    return Fail(s, c->file, c->line, "function-like macro " + name + "(...) is not supported");
  }
  if (!LexLine(s, c, &macro.body)) return false;
  // A second #define of a name replaces the first without an error.
  s->macros[name] = macro;
  return true;
}

bool PragmaDirective(State* s, Cursor* c) {
  int line = c->line;
  std::vector<Token> tokens;
  if (!LexLine(s, c, &tokens)) return false;
  if (tokens.size() == 1 && tokens[0].text == "once") {
    s->onceFiles.insert(s->out->files[c->file]);
    return true;
  }
  if (tokens.size() == 4 && tokens[0].text == "code_page" && tokens[1].text == "(" &&
      tokens[2].kind == TokenKind::kNumber && tokens[3].text == ")") {
    if (tokens[2].value != 65001) {
      return Fail(s, c->file, line, "only #pragma code_page(65001) is supported: the scripts are UTF-8");
    }
    s->utf8 = true;
    return true;
  }
  return Fail(s, c->file, line, "unknown #pragma");
}

bool IsDefined(State* s, const std::string& name) {
  uint32_t value = 0;
  return s->macros.count(name) != 0 || (s->windowsConstants && LookUpWindowsConstant(name, &value));
}

bool ConditionalDirective(State* s, Cursor* c, const std::string& directive) {
  int line = c->line;
  if (directive == "ifdef" || directive == "ifndef") {
    Conditional cond;
    cond.line = line;
    // Inside skipped text the name is not evaluated; the block is only recorded so that its #endif
    // finds a partner.
    cond.parentActive = !c->Skipping();
    if (cond.parentActive) {
      if (!SkipBlanks(s, c)) return false;
      if (!IsNameStart(c->Peek())) return Fail(s, c->file, line, "#" + directive + " wants a name");
      bool defined = IsDefined(s, ReadName(c));
      cond.active = directive == "ifdef" ? defined : !defined;
      if (!ExpectLineEnd(s, c, directive)) return false;
    }
    c->conditionals.push_back(cond);
    return true;
  }
  if (c->conditionals.empty()) return Fail(s, c->file, line, "#" + directive + " without #ifdef");
  Conditional& cond = c->conditionals.back();
  // Copied, because pop_back below ends the life of what `cond` refers to.
  bool parentActive = cond.parentActive;
  if (directive == "else") {
    if (cond.seenElse) return Fail(s, c->file, line, "second #else");
    cond.seenElse = true;
    // Flips the branch, but only where the surrounding text is read.
    cond.active = cond.parentActive && !cond.active;
  } else {
    c->conditionals.pop_back();
  }
  return !parentActive || ExpectLineEnd(s, c, directive);
}

bool Directive(State* s, Cursor* c) {
  if (!SkipBlanks(s, c)) return false;
  if (AtLineEnd(*c)) return true;  // a lone '#'
  int line = c->line;
  std::string directive = ReadName(c);
  if (directive == "ifdef" || directive == "ifndef" || directive == "else" || directive == "endif") {
    return ConditionalDirective(s, c, directive);
  }
  if (c->Skipping()) {
    // #if is an error in text that is read, but in skipped text it must still be pushed, or its
    // #endif would close the outer block.
    if (directive == "if") {
      Conditional cond;
      cond.line = line;
      c->conditionals.push_back(cond);
    }
    while (!AtLineEnd(*c)) ++c->pos;
    return true;
  }
  if (directive == "include") return IncludeDirective(s, c);
  if (directive == "define") return DefineDirective(s, c, true);
  if (directive == "undef") return DefineDirective(s, c, false);
  if (directive == "pragma") return PragmaDirective(s, c);
  if (directive == "if" || directive == "elif") {
    return Fail(s, c->file, line, "#" + directive + " is not supported; use #ifdef or #ifndef");
  }
  return Fail(s, c->file, line, "unknown directive #" + directive);
}

// Skips one character of a line that an #ifdef leaves out; a string is
// skipped whole, so that a quoted "/*" opens no comment.
void SkipOmitted(Cursor* c) {
  // One character at a time is enough, since ProcessFile runs SkipBlanks between the calls and so
  // finds the comments and line ends.
  if (c->Peek() != '"') {
    ++c->pos;
    return;
  }
  ++c->pos;
  while (!AtLineEnd(*c) && c->Peek() != '"') ++c->pos;
  if (!c->AtEnd() && c->Peek() == '"') ++c->pos;
}

// `fromFile` and `fromLine` place the #include for errors; a negative fromFile marks the main
// file, which no directive asked for.
bool ProcessFile(State* s, const std::string& name, int fromFile, int fromLine) {
  if (s->onceFiles.count(name) != 0) return true;
  // The main file counts as one, so up to 16 files can be open at once and a file that includes
  // itself stops here.
  if (s->depth >= kMaxIncludeDepth) {
    return Fail(s, fromFile, fromLine,
                "#include nested more than " + std::to_string(kMaxIncludeDepth) + " deep (a cycle?)");
  }
  std::string text;
  if (!s->readFile(name, &text)) {
    // The main file is not in out->files yet, so Fail would have no name to look up.
    if (fromFile < 0) {
      *s->error = name + ": cannot read the file";
      return false;
    }
    return Fail(s, fromFile, fromLine, "cannot read \"" + name + "\"");
  }
  Cursor c;
  c.text = &text;
  // The size before push_back is the index of the new entry. A file included twice gets two
  // entries.
  c.file = static_cast<int>(s->out->files.size());
  s->out->files.push_back(name);
  // Skips a UTF-8 byte order mark, which LexToken would refuse.
  if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) c.pos = 3;

  ++s->depth;
  bool lineStart = true;
  for (;;) {
    if (!SkipBlanks(s, &c)) return false;
    if (c.AtEnd()) break;
    char ch = c.Peek();
    if (ch == '\n') {
      ++c.pos;
      ++c.line;
      lineStart = true;
      continue;
    }
    // Blanks and comments may stand before the '#'. Behind other text on the line it is no
    // directive, and LexToken reports it.
    if (ch == '#' && lineStart) {
      ++c.pos;
      if (!Directive(s, &c)) return false;
      continue;
    }
    lineStart = false;
    if (c.Skipping()) {
      SkipOmitted(&c);
      continue;
    }
    Token t;
    if (!LexToken(s, &c, &t)) return false;
    // A new set for each token, as the ban on repeated expansion holds only within one use.
    std::set<std::string> active;
    Expand(s, t, t.file, t.line, &active, &s->out->tokens);
  }
  --s->depth;
  if (fromFile < 0) s->mainEndLine = c.line;
  if (!c.conditionals.empty()) {
    // Names the line of the innermost block left open.
    return Fail(s, c.file, c.conditionals.back().line, "#ifdef without #endif");
  }
  return true;
}

}  // namespace

std::string Where(const Preprocessed& script, const Token& token) {
  return script.files[token.file] + ":" + std::to_string(token.line);
}

bool Preprocess(const std::string& fileName, ResourceFileReader readFile, Preprocessed* out,
                std::string* error) {
  *out = Preprocessed();
  State s;
  s.readFile = readFile;
  s.out = out;
  s.error = error;
  // On failure the output keeps what was read so far, without its kEnd, so it must not be parsed.
  if (!ProcessFile(&s, fileName, -1, 0)) return false;
  Token end;
  end.kind = TokenKind::kEnd;
  end.text = "the end of the script";
  // Index 0 is the main file, the first one entered.
  end.file = 0;
  end.line = s.mainEndLine;
  // The parser's Peek and Next need this last token to stop at.
  out->tokens.push_back(end);
  for (const auto& macro : s.macros) {
    std::vector<Token>& body = out->defines[macro.first];
    // Starts with the macro's own name, as if it were being used. The bodies are expanded with the
    // macros left at the end of the script, so a name removed by #undef does not appear.
    std::set<std::string> active = {macro.first};
    for (const Token& t : macro.second.body) {
      Expand(&s, t, macro.second.file, macro.second.line, &active, &body);
    }
  }
  return true;
}

}  // namespace rc
}  // namespace standin
