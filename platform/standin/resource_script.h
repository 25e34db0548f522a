// Stand-in: the program's resources, read from the same .rc text that
// windres compiles into kryvon.exe.
//
// The build embeds every file of resources/ (the .rc files, resource.h, the
// icons and the manifest) into the stand-in as bytes; ParseResourceScript
// reads the main script with its #include and #define lines and yields the
// dialog templates as the dialog manager will build them: each control with
// its class, the text converted from the script's UTF-8 to Windows-1252, and
// the style that the resource compiler gives its statement.
//
// The script language is the subset that resources/ uses, read as
// i686-w64-mingw32-windres reads it (checked against windres 2.40 by
// tests/platform/resource_script_windres_test.cpp, which compiles the same
// scripts with windres and compares the binary templates):
//
// - Preprocessing: // and /* */ comments, #include "file" through the
//   reader, #include <windows.h> (or <commctrl.h>, <winresrc.h>), which makes
//   the Win32 constants known, object-like #define (expanded token by token,
//   as the C preprocessor does), #undef, #ifdef/#ifndef/#else/#endif,
//   #pragma once and #pragma code_page(65001). Text outside plain ASCII is
//   an error before #pragma code_page(65001), since windres would read it
//   in another code page.
// - Statements: LANGUAGE; ID DIALOG/DIALOGEX x, y, cx, cy with STYLE,
//   EXSTYLE, CAPTION, FONT and the controls PUSHBUTTON, DEFPUSHBUTTON, LTEXT,
//   GROUPBOX, EDITTEXT, LISTBOX and CONTROL; ID ICON "file"; 1 RT_MANIFEST
//   "file" (1 24 "file"); VS_VERSION_INFO VERSIONINFO.
// - Styles: a control starts from WS_CHILD | WS_VISIBLE and its statement's
//   style; a style expression ORs its terms in and NOT takes a term out,
//   left to right. Given a style, LTEXT starts from SS_LEFT without WS_GROUP,
//   as windres compiles it. A dialog without STYLE gets WS_POPUP | WS_BORDER
//   | WS_SYSMENU; CAPTION adds WS_CAPTION and FONT adds DS_SETFONT at the
//   point where they stand.
// - Numbers: the C operators | ^ & + - * / % ~ in 64 bits without sign, of
//   which a statement keeps the low 32 (so -7 / 2 is -4, as with windres).
//
// Anything else is an error with file and line: an unknown statement,
// keyword or name, a text without a Windows-1252 form, and also what windres
// would take without a word but what is a fault in a script of ours: a
// duplicate resource id (windres keeps the last), a second STYLE, CAPTION,
// EXSTYLE or FONT in one dialog, DS_SETFONT without FONT, a control id
// outside -1..32767, a manifest under an id other than 1, a version block
// whose string table does not match its translation.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace standin {

struct ControlTemplate {
  int id = -1;
  // "Button", "Edit", "Static", "ListBox"; a CONTROL's class as written
  // (e.g. "msctls_progress32"), the predefined ones spelt as above.
  std::string className;
  std::string text;       // Windows-1252
  uint32_t style = 0;     // WS_CHILD | WS_VISIBLE included, as compiled
  uint32_t exStyle = 0;
  int x = 0, y = 0, cx = 0, cy = 0;  // dialog units
};

struct DialogTemplate {
  int id = 0;
  bool extended = false;  // DIALOGEX
  uint16_t language = 0;  // e.g. 0x0407
  uint32_t style = 0;     // DS_SETFONT included when a FONT statement is given
  uint32_t exStyle = 0;
  int x = 0, y = 0, cx = 0, cy = 0;  // dialog units
  std::string caption;               // Windows-1252
  int fontPointSize = 0;
  std::string fontName;
  int fontWeight = 0;      // DIALOGEX only
  bool fontItalic = false;  // DIALOGEX only
  int fontCharset = 1;     // DIALOGEX only; DEFAULT_CHARSET unless given
  std::vector<ControlTemplate> controls;  // template order
};

struct IconResource {
  int id = 0;
  uint16_t language = 0;
  std::string fileName;  // as named in the script
};

struct VersionResource {
  uint16_t language = 0;
  uint32_t fileVersion[4] = {0, 0, 0, 0};
  uint32_t productVersion[4] = {0, 0, 0, 0};
  uint32_t fileFlagsMask = 0;
  uint32_t fileFlags = 0;
  uint32_t fileOs = 0;
  uint32_t fileType = 0;
  uint32_t fileSubtype = 0;
  std::string blockName;                      // e.g. "040704b0"
  std::map<std::string, std::string> values;  // Windows-1252
  uint16_t translationLanguage = 0;
  uint16_t translationCodePage = 0;
};

struct ResourceScript {
  // The script's own #define names whose value is a number (IDC_STATIC is
  // -1), from resource.h and the script; not the Win32 constants.
  std::map<std::string, long> defines;
  std::vector<DialogTemplate> dialogs;  // script order
  std::vector<IconResource> icons;      // script order
  std::vector<std::string> manifests;   // file names; the id is always 1
  VersionResource version;
  bool hasVersion = false;

  const DialogTemplate* FindDialog(int id) const;
};

// Reads `fileName` and everything it includes through `readFile`, which
// returns false for a file it does not have. On a fault, returns false with
// the file, line and reason in `error`.
typedef bool (*ResourceFileReader)(const std::string& name, std::string* contents);
bool ParseResourceScript(const std::string& fileName, ResourceFileReader readFile,
                         ResourceScript* script, std::string* error);

// The embedded resources/ files of this build.
bool ReadEmbeddedResource(const std::string& name, std::string* contents);

// The program's resources, parsed from the embedded kryvon.rc once; aborts
// with the parser's message if the script cannot be read.
const ResourceScript& ProgramResources();

// UTF-8 to Windows-1252; false if a character has no Windows-1252 form.
bool Utf8ToCp1252(const std::string& utf8, std::string* cp1252);

}  // namespace standin
