// Stand-in: the program's resources, read from the same .rc text that
// windres compiles into kryvon.exe.
//
// The build embeds every file of resources/ (the .rc files, resource.h, the
// icons and the manifest) into the stand-in as bytes; ParseResourceScript
// reads the main script with its #include and #define lines and yields the
// dialog templates as the dialog manager will build them: each control with
// its class, the text converted from the script's UTF-8 to Windows-1252, and
// the style that the resource compiler gives its statement.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace standin {

struct ControlTemplate {
  int id = -1;
  std::string className;  // "Button", "Edit", "Static", "ListBox", "msctls_progress32"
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
  std::vector<ControlTemplate> controls;  // template order
};

struct IconResource {
  int id = 0;
  std::string fileName;  // as named in the script
};

struct VersionResource {
  uint32_t fileVersion[4] = {0, 0, 0, 0};
  uint32_t productVersion[4] = {0, 0, 0, 0};
  std::string blockName;                      // e.g. "040704b0"
  std::map<std::string, std::string> values;  // Windows-1252
  uint16_t translationLanguage = 0;
  uint16_t translationCodePage = 0;
};

struct ResourceScript {
  std::map<std::string, long> defines;  // from resource.h and the script
  std::vector<DialogTemplate> dialogs;  // script order
  std::vector<IconResource> icons;      // script order
  std::vector<std::string> manifests;   // file names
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
