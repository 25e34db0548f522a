// Stand-in: the dialogs of a resource script, DIALOG and DIALOGEX, with
// their controls and the styles that windres gives them.
#include "standin/rc_parser.h"
#include "standin/user.h"

namespace standin {
namespace rc {
namespace {

bool ParseGeometry(Parser* p, int* x, int* y, int* cx, int* cy) {
  return ParseInt(p, "x", -32768, 32767, x) && Expect(p, ",", "after x") &&
         ParseInt(p, "y", -32768, 32767, y) && Expect(p, ",", "after y") &&
         ParseInt(p, "width", -32768, 32767, cx) && Expect(p, ",", "after the width") &&
         ParseInt(p, "height", -32768, 32767, cy);
}

struct ControlStatement {
  const char* keyword;
  const char* className;
  bool hasText;
  uint32_t style;       // without a style in the statement
  uint32_t givenStyle;  // what a style in the statement is ORed into
};

// As windres compiles them; every control also gets WS_CHILD | WS_VISIBLE.
const ControlStatement kControlStatements[] = {
    {"PUSHBUTTON", "Button", true, BS_PUSHBUTTON | WS_TABSTOP, BS_PUSHBUTTON | WS_TABSTOP},
    {"DEFPUSHBUTTON", "Button", true, BS_DEFPUSHBUTTON | WS_TABSTOP, BS_DEFPUSHBUTTON | WS_TABSTOP},
    {"LTEXT", "Static", true, SS_LEFT | WS_GROUP, SS_LEFT},
    {"GROUPBOX", "Button", true, BS_GROUPBOX, BS_GROUPBOX},
    {"EDITTEXT", "Edit", false, ES_LEFT | WS_BORDER | WS_TABSTOP, ES_LEFT | WS_BORDER | WS_TABSTOP},
    {"LISTBOX", "ListBox", false, LBS_NOTIFY | WS_BORDER, LBS_NOTIFY | WS_BORDER},
};

const char* const kPredefinedClasses[] = {"Button", "Edit", "Static", "ListBox", "ScrollBar", "ComboBox"};

// Control ids: IDC_STATIC or a number that fits both template forms.
bool ParseControlId(Parser* p, int* id) { return ParseInt(p, "control id", -1, 32767, id); }

bool ParseOptionalExStyle(Parser* p, ControlTemplate* control) {
  if (!Is(Peek(p), ",")) return true;
  Next(p);
  return ParseExpression(p, &control->exStyle);
}

// CONTROL text, id, class, style, x, y, cx, cy [, exstyle]
bool ParseGenericControl(Parser* p, ControlTemplate* c) {
  if (!ParseText(p, "control text", &c->text) || !Expect(p, ",", "after the control text") ||
      !ParseControlId(p, &c->id) || !Expect(p, ",", "after the control id") ||
      !ParseAscii(p, "class name", &c->className) || !Expect(p, ",", "after the class name")) {
    return false;
  }
  for (const char* predefined : kPredefinedClasses) {
    if (SameIgnoringCase(c->className, predefined)) c->className = predefined;
  }
  c->style = WS_CHILD | WS_VISIBLE;
  return ParseStyle(p, &c->style) && Expect(p, ",", "after the style") &&
         ParseGeometry(p, &c->x, &c->y, &c->cx, &c->cy) && ParseOptionalExStyle(p, c);
}

// KEYWORD ["text",] id, x, y, cx, cy [, style [, exstyle]]
bool ParseControl(Parser* p, DialogTemplate* dialog) {
  const Token& keyword = Next(p);
  ControlTemplate c;
  if (Is(keyword, "CONTROL")) {
    if (!ParseGenericControl(p, &c)) return false;
    dialog->controls.push_back(c);
    return true;
  }
  const ControlStatement* statement = nullptr;
  for (const ControlStatement& s : kControlStatements) {
    if (Is(keyword, s.keyword)) statement = &s;
  }
  if (statement == nullptr) {
    if (keyword.kind == TokenKind::kName) return Fail(p, keyword, "unknown control statement '" + keyword.text + "'");
    return FailExpected(p, keyword, "a control or END");
  }
  c.className = statement->className;
  if (statement->hasText && (!ParseText(p, "control text", &c.text) || !Expect(p, ",", "after the control text"))) {
    return false;
  }
  if (!ParseControlId(p, &c.id) || !Expect(p, ",", "after the control id") ||
      !ParseGeometry(p, &c.x, &c.y, &c.cx, &c.cy)) {
    return false;
  }
  c.style = WS_CHILD | WS_VISIBLE | statement->style;
  if (Is(Peek(p), ",")) {
    Next(p);
    c.style = WS_CHILD | WS_VISIBLE | statement->givenStyle;
    if (!ParseStyle(p, &c.style) || !ParseOptionalExStyle(p, &c)) return false;
  }
  dialog->controls.push_back(c);
  return true;
}

bool ParseFont(Parser* p, DialogTemplate* d) {
  if (!ParseInt(p, "font size", 1, 32767, &d->fontPointSize) || !Expect(p, ",", "after the font size") ||
      !ParseText(p, "font name", &d->fontName)) {
    return false;
  }
  if (!d->extended || !Is(Peek(p), ",")) return true;
  Next(p);
  if (!ParseInt(p, "font weight", 0, 1000, &d->fontWeight)) return false;
  if (!Is(Peek(p), ",")) return true;
  Next(p);
  int italic = 0;
  if (!ParseInt(p, "italic flag", 0, 1, &italic)) return false;
  d->fontItalic = italic != 0;
  if (!Is(Peek(p), ",")) return true;
  Next(p);
  return ParseInt(p, "character set", 0, 255, &d->fontCharset);
}

// The statements between the dialog's size and its BEGIN. The style is built
// as windres builds it: STYLE, CAPTION and FONT each work on the style as it
// stands, and a dialog without STYLE gets WS_POPUP | WS_BORDER | WS_SYSMENU.
bool ParseDialogHeader(Parser* p, DialogTemplate* d, const Token& at) {
  bool styleGiven = false, exStyleGiven = false, captionGiven = false, fontGiven = false;
  uint32_t style = 0;
  while (!IsBlockBegin(Peek(p))) {
    const Token& t = Next(p);
    bool* given = Is(t, "STYLE") ? &styleGiven
                  : Is(t, "EXSTYLE") ? &exStyleGiven
                  : Is(t, "CAPTION") ? &captionGiven
                  : Is(t, "FONT")    ? &fontGiven
                                     : nullptr;
    if (given == nullptr) {
      if (t.kind == TokenKind::kName) return Fail(p, t, "unknown dialog statement '" + t.text + "'");
      return FailExpected(p, t, "a dialog statement or BEGIN");
    }
    if (*given) return Fail(p, t, "second " + t.text + " statement in dialog " + std::to_string(d->id));
    *given = true;
    bool ok = true;
    if (t.text == "STYLE") {
      ok = ParseStyle(p, &style);
    } else if (t.text == "EXSTYLE") {
      ok = ParseExpression(p, &d->exStyle);
    } else if (t.text == "CAPTION") {
      ok = ParseText(p, "caption", &d->caption);
      style |= WS_CAPTION;
    } else {
      ok = ParseFont(p, d);
      style |= DS_SETFONT;
    }
    if (!ok) return false;
  }
  if (!styleGiven) style |= WS_POPUP | WS_BORDER | WS_SYSMENU;
  d->style = style;
  if (fontGiven != ((style & DS_SETFONT) != 0)) {
    return Fail(p, at, fontGiven ? "dialog " + std::to_string(d->id) + " has a FONT, but its style takes DS_SETFONT out"
                                 : "dialog " + std::to_string(d->id) + " has DS_SETFONT in its style, but no FONT");
  }
  return true;
}

}  // namespace

// ID DIALOG[EX] x, y, cx, cy  header statements  BEGIN controls END
bool ParseDialog(Parser* p, int id, const Token& at, bool extended) {
  DialogTemplate d;
  d.id = id;
  d.extended = extended;
  d.language = p->language;
  if (Is(Peek(p), "-")) {
    return Fail(p, Peek(p), "windres refuses a '-' at the start of a dialog's x; write (-x)");
  }
  if (!ParseGeometry(p, &d.x, &d.y, &d.cx, &d.cy)) return false;
  if (Is(Peek(p), ",")) return Fail(p, Peek(p), "a help id after the dialog's size is not supported");
  if (!ParseDialogHeader(p, &d, at)) return false;
  Next(p);  // BEGIN
  while (!IsBlockEnd(Peek(p))) {
    if (Peek(p).kind == TokenKind::kEnd) return Fail(p, at, "dialog " + std::to_string(id) + " has no END");
    if (!ParseControl(p, &d)) return false;
  }
  Next(p);  // END
  p->out->dialogs.push_back(d);
  return true;
}

}  // namespace rc
}  // namespace standin
