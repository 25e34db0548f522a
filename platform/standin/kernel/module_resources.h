// Stand-in: the module's resources, in the form a resource compiler writes.
//
// On Windows the linker puts the compiled resources into the executable,
// where FindResource finds them. The stand-in reads the same compiled form:
// the bytes of a .res file, which one object of the program's link defines
// under the two names below (the program's build compiles its script into a
// .res file and embeds it). The stand-in names no resource of its own and
// knows no file of the program.
//
// A .res file is a sequence of resources, each on a DWORD boundary from the
// start of the file:
//
//   DWORD DataSize, HeaderSize
//   TYPE, NAME     each 0xFFFF and a WORD number, or a zero-terminated UTF-16 name
//   (padding to a DWORD boundary)
//   DWORD DataVersion; WORD MemoryFlags, LanguageId; DWORD Version, Characteristics
//   BYTE data[DataSize], starting HeaderSize bytes after the header's start
//
// The first resource is an empty one of type 0 and name 0, which marks the
// file as a 32-bit one; a file without it is refused.
//
// Of the resources the stand-in's calls use the dialogs (RT_DIALOG, for
// DialogBoxParamA) and the icon groups (RT_GROUP_ICON, for LoadIconA). A
// dialog template is read as DIALOG (DLGTEMPLATE) or DIALOGEX (DLGTEMPLATEEX
// with its DLGITEMTEMPLATEEX items, each item on a DWORD boundary from the
// template's start); its texts become Windows-1252, the code page in which
// the program reads them, a character without a Windows-1252 form becoming
// '?' as Windows converts it. Templates with a menu, a window class or a
// control whose text is a resource number are refused: the stand-in has none
// of these. A resource with a name instead of a number is passed over, since
// the stand-in's calls look resources up by number only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace standin {

// The module's compiled resources, defined by the program's link.
extern const unsigned char kModuleResourceData[];
extern const size_t kModuleResourceSize;

struct ControlTemplate {
  int id = -1;  // a DIALOG template's 16-bit id is read with its sign (0xFFFF is -1)
  // "Button", "Edit", "Static", "ListBox", "ScrollBar", "ComboBox" for the
  // predefined classes given by number; a class given by name as it stands
  // in the template (windres writes them in capitals, e.g.
  // "MSCTLS_PROGRESS32"; class names do not depend on case).
  std::string className;
  std::string text;    // Windows-1252
  uint32_t style = 0;  // as compiled, WS_CHILD | WS_VISIBLE included
  uint32_t exStyle = 0;
  int x = 0, y = 0, cx = 0, cy = 0;  // dialog units
};

struct DialogTemplate {
  int id = 0;
  bool extended = false;  // DIALOGEX
  uint16_t language = 0;  // e.g. 0x0407
  uint32_t style = 0;     // DS_SETFONT included when the template has a font
  uint32_t exStyle = 0;
  int x = 0, y = 0, cx = 0, cy = 0;  // dialog units
  std::string caption;               // Windows-1252
  int fontPointSize = 0;
  std::string fontName;
  int fontWeight = 0;                     // DIALOGEX only
  bool fontItalic = false;                // DIALOGEX only
  int fontCharset = 1;                    // DIALOGEX only; DEFAULT_CHARSET otherwise
  std::vector<ControlTemplate> controls;  // template order, which is tab order
};

// One numbered resource of a .res file; `data` points into the file's bytes.
struct ResourceEntry {
  int type = 0;
  int id = 0;
  uint16_t language = 0;
  const unsigned char* data = nullptr;
  size_t size = 0;
};

// The numbered resources of a .res file, in file order. On a fault, false
// with the offset and reason in `error`.
bool ReadResourceFile(const unsigned char* bytes, size_t size, std::vector<ResourceEntry>* entries, std::string* error);

// One RT_DIALOG resource's template; on a fault, false with the reason.
bool ReadDialogTemplate(const ResourceEntry& entry, DialogTemplate* dialog, std::string* error);

struct ModuleResources {
  std::vector<DialogTemplate> dialogs;  // file order
  std::vector<int> iconGroups;          // the ids of the RT_GROUP_ICON resources
  // The first of that id, as the file holds it; nullptr if there is none.
  const DialogTemplate* FindDialog(int id) const;
  bool HasIconGroup(int id) const;
};

// The dialogs and icon groups of a .res file; on a fault, false with the
// resource and reason in `error`.
bool ReadModuleResources(const unsigned char* bytes, size_t size, ModuleResources* resources, std::string* error);

// The module's resources, read from kModuleResourceData once; aborts with
// the reader's message if they cannot be read.
const ModuleResources& ProgramResources();

}  // namespace standin
