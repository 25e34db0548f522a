// Stand-in: the module's resources, read from the compiled .res form (see
// module_resources.h for the layout).
#include "standin/kernel/module_resources.h"
#include "standin/kernel/code_page.h"

#include <cstdio>
#include <cstdlib>

namespace standin {
namespace {

// Turns the bytes of a compiled resource file into lists of dialogs and icon group ids.
// ProgramResources starts the work once and keeps the result. ReadModuleResources has
// ReadResourceFile cut the bytes into entries, then hands each dialog entry to ReadDialogTemplate,
// which calls ReadControl for its items. The parsers pull values through a Reader whose `ok` flag,
// once false, stays false, so they read several fields in a row and test the flag afterwards.
// Faults travel upwards as false plus a message.
const int kTypeDialog = 5;       // RT_DIALOG
const int kTypeGroupIcon = 14;   // RT_GROUP_ICON
const uint32_t kSetFont = 0x40;  // DS_SETFONT, also part of DS_SHELLFONT

// A UTF-16 unit in Windows-1252; '?' where the code page has no byte.
char Cp1252Of(uint16_t unit) {
  unsigned char byte;
  return standin::AnsiOfCharacter(unit, &byte) ? static_cast<char>(byte) : '?';
}

// Little-endian values from a block of bytes; reading past its end sets
// `ok` to false and yields zeros.
struct Reader {
  const unsigned char* bytes;
  size_t size;
  size_t pos;
  bool ok;

  bool Has(size_t n) {
    // Written as a subtraction because `pos + n` could wrap around for a huge n. After one failure
    // this returns false even for a read that would fit.
    if (n > size || pos > size - n) ok = false;
    return ok;
  }
  uint32_t Get(int width) {
    if (!Has(width)) return 0;
    uint32_t value = 0;
    // Starts at the highest byte: for 34 12 the value goes from 0x12 to 0x1234. A failed read
    // returns earlier and leaves `pos` where it was.
    for (int i = width - 1; i >= 0; --i) value = value << 8 | bytes[pos + i];
    pos += width;
    return value;
  }
  uint16_t Word() { return static_cast<uint16_t>(Get(2)); }
  uint32_t Dword() { return Get(4); }
  int Short() { return static_cast<int16_t>(Get(2)); }
  // To the next DWORD boundary from `base`, the start of the block's unit.
  void Align(size_t base) { pos = base + ((pos - base + 3) & ~static_cast<size_t>(3)); }
  // A zero-terminated UTF-16 text, as Windows-1252.
  std::string Text() {
    std::string text;
    // The test of `ok` ends the loop when the terminator is missing; the caller then gets the part
    // read so far and must look at `ok`.
    for (uint16_t unit = Word(); ok && unit != 0; unit = Word()) {
      // A pair of surrogates is one character, which Windows-1252 lacks.
      if (unit >= 0xD800 && unit <= 0xDBFF && pos + 1 < size && bytes[pos + 1] >= 0xDC && bytes[pos + 1] <= 0xDF) {
        // Skips the low half, so that the pair adds one '?' and not two.
        Word();
      }
      text += Cp1252Of(unit);
    }
    return text;
  }
  // 0xFFFF and a number (`*number` set), or a text (`*number` -1).
  std::string NameOrNumber(int* number) {
    *number = -1;
    // A number is 0 to 65535, so -1 can't be mistaken for one. A lone zero word gives an empty
    // text and -1, and so does a block that has ended.
    if (Has(2) && bytes[pos] == 0xFF && bytes[pos + 1] == 0xFF) {
      pos += 2;
      *number = Word();
      return "";
    }
    return Text();
  }
};

bool Fail(std::string* error, const std::string& message) {
  *error = message;
  return false;
}

// Indexed by class number less 0x80, so the order matters: 0x82 gives index 2, "Static".
const char* const kPredefinedClasses[] = {"Button", "Edit", "Static", "ListBox", "ScrollBar", "ComboBox"};

// Returns true even if the block ended midway, with zeros and empty texts in the fields; the
// caller has to check the reader's `ok`.
bool ReadControl(Reader* r, bool extended, ControlTemplate* c, std::string* error, const std::string& where) {
  // The two forms hold the style words in opposite order, and only the extended one begins with a
  // help id.
  if (extended) {
    r->Dword();  // help id
    c->exStyle = r->Dword();
    c->style = r->Dword();
  } else {
    c->style = r->Dword();
    c->exStyle = r->Dword();
  }
  c->x = r->Short();
  c->y = r->Short();
  c->cx = r->Short();
  c->cy = r->Short();
  c->id = extended ? static_cast<int32_t>(r->Dword()) : r->Short();
  int classNumber = 0, textNumber = 0;
  std::string className = r->NameOrNumber(&classNumber);
  if (classNumber >= 0x80 && classNumber <= 0x85) {
    c->className = kPredefinedClasses[classNumber - 0x80];
  } else if (classNumber >= 0) {
    return Fail(error, where + ": unknown class number " + std::to_string(classNumber));
  } else {
    c->className = className;
  }
  c->text = r->NameOrNumber(&textNumber);
  if (textNumber >= 0) return Fail(error, where + ": a text that is a resource number is not supported");
  uint16_t creationData = r->Word();
  if (r->Has(creationData)) r->pos += creationData;
  return true;
}

}  // namespace

bool ReadResourceFile(const unsigned char* bytes, size_t size, std::vector<ResourceEntry>* entries,
                      std::string* error) {
  entries->clear();
  Reader r{bytes, size, 0, true};
  bool first = true;
  while (r.pos < size) {
    size_t start = r.pos;
    std::string at = "resource at offset " + std::to_string(start);
    uint32_t dataSize = r.Dword();
    uint32_t headerSize = r.Dword();
    int type = 0, id = 0;
    r.NameOrNumber(&type);
    r.NameOrNumber(&id);
    r.Align(start);
    r.Dword();  // data version
    r.Word();   // memory flags
    uint16_t language = r.Word();
    r.Dword();  // version
    r.Dword();  // characteristics
    if (!r.ok) return Fail(error, at + ": the header runs past the end of the file");
    // Besides refusing a wrong size, this makes each round move forward by at least the header
    // just read, so the loop ends.
    if (headerSize < r.pos - start) {
      return Fail(error, at + ": the header size " + std::to_string(headerSize) + " is smaller than the header");
    }
    // The second subtraction can't wrap, because it is evaluated only once the header is known to
    // fit.
    if (headerSize > size - start || dataSize > size - start - headerSize) {
      return Fail(error, at + ": the data runs past the end of the file");
    }
    if (first && (type != 0 || id != 0 || dataSize != 0)) {
      return Fail(error, "not a 32-bit resource file: it does not begin with an empty resource");
    }
    if (!first && type >= 0 && id >= 0) {
      ResourceEntry entry;
      entry.type = type;
      entry.id = id;
      entry.language = language;
      entry.data = bytes + start + headerSize;
      entry.size = dataSize;
      entries->push_back(entry);
    }
    first = false;
    // With a header of 32 bytes and 5 of data, 37 is rounded up to 40. Missing padding after the
    // last resource is accepted: `pos` then lies past `size` and the loop ends.
    r.pos = start + ((headerSize + dataSize + 3) & ~static_cast<size_t>(3));
  }
  if (first) return Fail(error, "not a 32-bit resource file: it is empty");
  return true;
}

bool ReadDialogTemplate(const ResourceEntry& entry, DialogTemplate* dialog, std::string* error) {
  DialogTemplate d;
  d.id = entry.id;
  d.language = entry.language;
  std::string where = "dialog " + std::to_string(entry.id);
  Reader r{entry.data, entry.size, 0, true};
  // An extended template begins with the words 1 and 0xFFFF, where a plain one has its style.
  d.extended = entry.size >= 4 && r.Word() == 1 && r.Word() == 0xFFFF;
  if (d.extended) {
    r.Dword();  // help id
    d.exStyle = r.Dword();
    d.style = r.Dword();
  } else {
    // The test above has already consumed bytes of the style, so reading starts again.
    r.pos = 0;
    d.style = r.Dword();
    d.exStyle = r.Dword();
  }
  int count = r.Word();
  d.x = r.Short();
  d.y = r.Short();
  d.cx = r.Short();
  d.cy = r.Short();
  int menu = 0, windowClass = 0;
  // A zero word, meaning no menu, comes back as an empty text and -1 and passes.
  if (!r.NameOrNumber(&menu).empty() || menu >= 0) return Fail(error, where + " has a menu, which is not supported");
  if (!r.NameOrNumber(&windowClass).empty() || windowClass >= 0) {
    return Fail(error, where + " has a window class, which is not supported");
  }
  d.caption = r.Text();
  // Without this bit the font fields are absent from the data, and reading them would swallow the
  // first control.
  if (d.style & kSetFont) {
    d.fontPointSize = r.Word();
    if (d.extended) {
      d.fontWeight = r.Word();
      d.fontItalic = r.Get(1) != 0;
      d.fontCharset = static_cast<int>(r.Get(1));
    }
    d.fontName = r.Text();
  }
  if (!r.ok) return Fail(error, where + " ends in its header");
  for (int i = 0; i < count && r.ok; ++i) {
    // Offset 0 is the template's own start, since this reader covers the entry's data alone.
    r.Align(0);
    ControlTemplate c;
    if (!ReadControl(&r, d.extended, &c, error, where + ", control " + std::to_string(i + 1))) return false;
    d.controls.push_back(c);
  }
  // Also catches a last control that was cut short but still appended. `*dialog` is written only
  // after this check, so a failure leaves it untouched.
  if (!r.ok) return Fail(error, where + " ends before its last control");
  *dialog = d;
  return true;
}

// The pointer leads into `dialogs` and is valid only while that vector stays unchanged.
const DialogTemplate* ModuleResources::FindDialog(int id) const {
  for (const DialogTemplate& dialog : dialogs) {
    if (dialog.id == id) return &dialog;
  }
  return nullptr;
}

bool ModuleResources::HasIconGroup(int id) const {
  for (int group : iconGroups) {
    if (group == id) return true;
  }
  return false;
}

bool ReadModuleResources(const unsigned char* bytes, size_t size, ModuleResources* resources, std::string* error) {
  *resources = ModuleResources();
  std::vector<ResourceEntry> entries;
  if (!ReadResourceFile(bytes, size, &entries, error)) return false;
  // Collected in a local, so that a fault in a later dialog leaves `*resources` empty, not half
  // filled.
  ModuleResources read;
  for (const ResourceEntry& entry : entries) {
    if (entry.type == kTypeDialog) {
      DialogTemplate dialog;
      if (!ReadDialogTemplate(entry, &dialog, error)) return false;
      read.dialogs.push_back(dialog);
    } else if (entry.type == kTypeGroupIcon) {
      // Only the id is kept; the group's data is not looked at.
      read.iconGroups.push_back(entry.id);
    }
  }
  *resources = read;
  return true;
}

const ModuleResources& ProgramResources() {
  // A static local is initialised once even if several threads arrive together. The object is
  // never deleted, so the reference stays valid while the process exits.
  static const ModuleResources* const resources = [] {
    ModuleResources* read = new ModuleResources();
    std::string error;
    if (!ReadModuleResources(kModuleResourceData, kModuleResourceSize, read, &error)) {
      std::fprintf(stderr, "The module's resources cannot be read: %s\n", error.c_str());
      std::abort();
    }
    return read;
  }();
  return *resources;
}

}  // namespace standin
