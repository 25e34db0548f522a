// The stand-in's resource script reader against windres: the same script is
// read by ParseResourceScript and compiled by i686-w64-mingw32-windres into
// a .res file, whose binary templates this test decodes; both must agree
// control by control. windres' own .rc output cannot serve here: it writes
// full styles but reads them back ORed with each statement's defaults, and
// it upper-cases class names.
#include <gtest/gtest.h>
#include <iconv.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "standin/rc_tokens.h"
#include "standin/resource_script.h"

namespace {

using standin::ControlTemplate;
using standin::DialogTemplate;
using standin::ResourceScript;
using standin::VersionResource;

// The name holds no folder, so the shell that std::system starts looks it up in PATH.
const char kWindres[] = "i686-w64-mingw32-windres";

// ---- files ----------------------------------------------------------------------

bool ReadDiskFile(const std::string& path, std::string* contents) {
  // Binary mode hands the bytes over unchanged, which the .res file, the icons and the
  // byte-for-byte manifest check rely on.
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream text;
  // Inserting an empty file sets the failbit of text, which nobody looks at, so an empty file
  // still gives an empty string and true.
  text << in.rdbuf();
  *contents = text.str();
  return true;
}

bool WriteDiskFile(const std::string& path, const std::string& contents) {
  std::ofstream out(path, std::ios::binary);
  out << contents;
  return static_cast<bool>(out);
}

// KRYVON_SOURCE_DIR wins when it is set. Otherwise the folder is cut out of this source file's own
// path: /src/tests/platform/x.cpp gives /src. A path without that middle part comes back whole.
std::string SourceDirectory() {
  const char* fromEnvironment = std::getenv("KRYVON_SOURCE_DIR");
  if (fromEnvironment != nullptr) return fromEnvironment;
  std::string file = __FILE__;
  return file.substr(0, file.rfind("/tests/platform/"));
}

// The folder whose files the reader hands to the parser.
std::string& ReaderFolder() {
  // The folder is shared state because the reader callback receives only a file name.
  // AgreesWithWindres sets it before it parses, and Compare later reads icons and manifests
  // through the same setting.
  static std::string folder;
  return folder;
}

// Names are taken relative to ReaderFolder(), so it must be set before this function is handed to
// the parser.
bool ReadFromFolder(const std::string& name, std::string* contents) {
  return ReadDiskFile(ReaderFolder() + "/" + name, contents);
}

// Owns one folder on disk from construction to destruction. path() is empty when the folder could
// not be made, and WindresTest::SetUp checks for that before a test body runs.
class TemporaryFolder {
 public:
  TemporaryFolder() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base != nullptr ? base : "/tmp") + "/kryvon_rc_XXXXXX";
    // mkdtemp overwrites the six X in place, so it needs a writable, zero-terminated buffer and
    // not the constant characters of the string.
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (mkdtemp(buffer.data()) != nullptr) path_ = buffer.data();
  }
  ~TemporaryFolder() {
    // With an error code remove_all reports a failure without throwing, which a destructor must
    // not do.
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// The shell returns a nonzero status both when the program is not found and when it fails, so a
// single comparison with 0 covers the two cases.
bool WindresInstalled() {
  return std::system((std::string(kWindres) + " --version >/dev/null 2>&1").c_str()) == 0;
}

// Compiles `input` with windres into `res`; false with windres' messages.
bool CompileWithWindres(const std::string& input, const std::string& includeFolder, const std::string& res,
                        std::string* messages) {
  // std::system gives back nothing but a status, so the output goes to a log beside the .res file
  // and is read from there, whether or not the compilation succeeded.
  std::string log = res + ".log";
  // The quotes let the paths hold spaces. The include folder is passed so that windres finds the
  // included scripts, icons and manifests in the same folder as the parser does.
  std::string command = std::string(kWindres) + " -I '" + includeFolder + "' -i '" + input + "' -O res -o '" + res +
                        "' >'" + log + "' 2>&1";
  bool ok = std::system(command.c_str()) == 0;
  ReadDiskFile(log, messages);
  return ok;
}

// ---- the compiled .res file ----------------------------------------------------------

std::string Utf16ToCp1252(const std::u16string& text, bool* ok) {
  // An empty text needs no conversion, and returning here also keeps iconv from being called with
  // empty buffers. ok is never set to true in this function, so a caller can pass one flag through
  // many calls and test it at the end.
  if (text.empty()) return "";
  iconv_t convert = iconv_open("CP1252", "UTF-16LE");
  std::string in;
  // The low byte goes first whatever the byte order of the host, to match the UTF-16LE given to
  // iconv. The euro sign U+20AC becomes AC 20 and is converted to the single byte 80.
  for (char16_t c : text) {
    in += static_cast<char>(c & 0xFF);
    in += static_cast<char>(c >> 8);
  }
  // A CP1252 character takes one byte, so two bytes for each UTF-16 unit are more than enough; the
  // unused tail is cut off after the conversion.
  std::string out(text.size() * 2, '\0');
  char* inPtr = &in[0];
  char* outPtr = &out[0];
  size_t inLeft = in.size(), outLeft = out.size();
  // iconv fails at a character that CP1252 lacks. What was converted up to there is still
  // returned, but ok tells the caller that the text is incomplete.
  if (iconv(convert, &inPtr, &inLeft, &outPtr, &outLeft) == static_cast<size_t>(-1)) *ok = false;
  iconv_close(convert);
  out.resize(out.size() - outLeft);
  return out;
}

struct CompiledIcon {
  int id = 0;
  uint16_t language = 0;
  // Taken from the icon group's header and compared with the count in the header of the .ico file.
  int imageCount = 0;
};

struct CompiledManifest {
  int id = 0;
  std::string bytes;
};

// What DecodeRes collects from one .res file. Dialogs and version data use the parser's own types,
// so both sides can be compared field by field.
struct Compiled {
  std::vector<DialogTemplate> dialogs;
  std::vector<CompiledIcon> icons;
  std::vector<CompiledManifest> manifests;
  VersionResource version;
  bool hasVersion = false;
  // Compare copies these into its differences, so a single entry makes the comparison fail even if
  // all the fields agree.
  std::vector<std::string> faults;  // what the decoder could not read
};

// Reads little-endian values from one resource's bytes.
struct Reader {
  const std::string* bytes;
  size_t pos;
  bool ok;

  // ok never returns to true, so after one failed check each later read fails as well. Callers can
  // therefore read a run of fields and look at ok once at the end.
  bool Has(size_t n) {
    if (pos + n > bytes->size()) ok = false;
    return ok;
  }
  uint32_t Get(int size) {
    // A failed read gives 0 and leaves pos where it was.
    if (!Has(size)) return 0;
    uint32_t v = 0;
    // The loop starts at the highest byte, so 2C 01 gives 0x012C, which is 300. The cast keeps
    // bytes from 0x80 up from being sign-extended into the higher bits.
    for (int i = size - 1; i >= 0; --i) v = v << 8 | static_cast<unsigned char>((*bytes)[pos + i]);
    pos += size;
    return v;
  }
  uint16_t Word() { return static_cast<uint16_t>(Get(2)); }
  uint32_t Dword() { return Get(4); }
  int16_t Short() { return static_cast<int16_t>(Get(2)); }
  // Rounds the distance from base, not pos itself, up to a multiple of four: with base 10, pos 41
  // becomes 42, as the distance grows from 31 to 32. The result can lie past the end of the bytes;
  // the next read notices that.
  void Align4(size_t base = 0) { pos = base + ((pos - base + 3) & ~size_t(3)); }
  // The zero that ends the text is consumed too. At the end of the data the loop stops because ok
  // has become false, and the part read so far is returned.
  std::u16string Text() {
    std::u16string text;
    for (uint16_t c = Word(); ok && c != 0; c = Word()) text += static_cast<char16_t>(c);
    return text;
  }
  // A name or an ordinal: 0xFFFF and a number, or a zero-terminated text.
  std::u16string NameOrOrdinal(int* ordinal) {
    *ordinal = -1;
    // An ordinal of -1 means that a text was read or that nothing was left. A field holding only a
    // zero word therefore gives an empty text and -1, which is how DecodeDialog recognises an
    // absent menu or window class.
    if (!Has(2)) return u"";
    if (static_cast<unsigned char>((*bytes)[pos]) == 0xFF && static_cast<unsigned char>((*bytes)[pos + 1]) == 0xFF) {
      pos += 2;
      *ordinal = Word();
      return u"";
    }
    return Text();
  }
};

// Dialog templates store the six predefined classes as the numbers 0x80 to 0x85, so 0x82 gives
// "Static". Another number sets ok to false; with -1 the class was stored as text and name is
// used.
std::string ClassName(int ordinal, const std::u16string& name, bool* ok) {
  static const char* const kPredefined[] = {"Button", "Edit", "Static", "ListBox", "ScrollBar", "ComboBox"};
  if (ordinal >= 0x80 && ordinal <= 0x85) return kPredefined[ordinal - 0x80];
  if (ordinal >= 0) {
    *ok = false;
    return "";
  }
  return Utf16ToCp1252(name, ok);
}

void DecodeDialog(const std::string& data, int id, uint16_t language, Compiled* out) {
  DialogTemplate d;
  d.id = id;
  d.language = language;
  Reader r{&data, 0, true};
  bool textsOk = true;
  // An extended template opens with the words 1 and 0xFFFF. The size check comes first so that
  // very short data does not fail inside this test.
  d.extended = data.size() >= 4 && r.Word() == 1 && r.Word() == 0xFFFF;
  int count = 0;
  if (d.extended) {
    r.Dword();  // help id
    // The extended form stores the extended style before the style; the plain form has them the
    // other way round. The controls below differ in the same way.
    d.exStyle = r.Dword();
    d.style = r.Dword();
  } else {
    // The test for the extended form has already consumed one or two words, which here belong to
    // the style.
    r.pos = 0;
    d.style = r.Dword();
    d.exStyle = r.Dword();
  }
  count = r.Word();
  // The comma operator evaluates from left to right, so the four words are read in the order in
  // which they are stored.
  d.x = r.Short(), d.y = r.Short(), d.cx = r.Short(), d.cy = r.Short();
  int menu = 0, windowClass = 0;
  // The window class is read when the menu turned out to be absent, since || stops at the first
  // true part. If a menu is present, the fields after it are read from the wrong place, but the
  // fault recorded here fails the comparison anyway.
  if (!r.NameOrOrdinal(&menu).empty() || menu >= 0 || !r.NameOrOrdinal(&windowClass).empty() || windowClass >= 0) {
    out->faults.push_back("dialog " + std::to_string(id) + " has a menu or a window class");
  }
  d.caption = Utf16ToCp1252(r.Text(), &textsOk);
  // Font data follows the caption just when this style bit is set. DS_SHELLFONT contains the bit,
  // so such dialogs take this branch too. Weight, italic and character set exist in the extended
  // form alone.
  if (d.style & 0x40) {  // DS_SETFONT
    d.fontPointSize = r.Word();
    if (d.extended) {
      d.fontWeight = r.Word();
      d.fontItalic = r.Get(1) != 0;
      d.fontCharset = static_cast<int>(r.Get(1));
    }
    d.fontName = Utf16ToCp1252(r.Text(), &textsOk);
  }
  // The stored count is not trusted on its own: the loop also ends as soon as a read runs past the
  // data.
  for (int i = 0; i < count && r.ok; ++i) {
    ControlTemplate c;
    // Each control starts on a multiple of four counted from the start of the template, while the
    // texts before it can end on any even position.
    r.Align4();
    if (d.extended) {
      r.Dword();  // help id
      c.exStyle = r.Dword();
      c.style = r.Dword();
    } else {
      c.style = r.Dword();
      c.exStyle = r.Dword();
    }
    c.x = r.Short(), c.y = r.Short(), c.cx = r.Short(), c.cy = r.Short();
    // A plain template has 16 bits for the id and an extended one 32. Both are read as signed, so
    // IDC_STATIC comes out as -1 from FFFF as well as from FFFFFFFF.
    c.id = d.extended ? static_cast<int32_t>(r.Dword()) : r.Short();
    int classOrdinal = 0, textOrdinal = 0;
    std::u16string className = r.NameOrOrdinal(&classOrdinal);
    c.className = ClassName(classOrdinal, className, &textsOk);
    c.text = Utf16ToCp1252(r.NameOrOrdinal(&textOrdinal), &textsOk);
    // A text given as a number would otherwise look like an empty text, so it counts as
    // undecodable.
    if (textOrdinal >= 0) textsOk = false;
    // The length of the control's creation data, whose content is skipped and not compared.
    uint16_t extra = r.Word();
    r.pos += extra;
    d.controls.push_back(c);
  }
  // The dialog is added even after a failure, so the dialog count stays right and the report shows
  // the fault itself.
  if (!r.ok || !textsOk) out->faults.push_back("dialog " + std::to_string(id) + " cannot be decoded");
  out->dialogs.push_back(d);
}

// One block of the version resource. Blocks nest, and a block's value is kept either as text or as
// bytes, depending on its type word.
struct VersionNode {
  std::string key;
  std::u16string text;  // a text value
  std::string bytes;    // a binary value
  std::vector<VersionNode> children;
};

// Reads one block and, by calling itself, the blocks inside it. For the root, a header of 6 bytes
// and a key of 15 characters with its zero take 38 bytes; aligned, the value starts at 40, and its
// 52 bytes end at 92, where the first child begins.
bool DecodeVersionNode(Reader* r, VersionNode* node) {
  size_t start = r->pos;
  uint16_t length = r->Word();
  uint16_t valueLength = r->Word();
  uint16_t type = r->Word();
  bool ok = true;
  node->key = Utf16ToCp1252(r->Text(), &ok);
  r->Align4();
  if (type == 1) {
    // The value length of a text block counts 16-bit units, that of a binary block counts bytes.
    // The closing zeros are included in it and are removed afterwards.
    for (int i = 0; i < valueLength && r->ok; ++i) node->text += static_cast<char16_t>(r->Word());
    while (!node->text.empty() && node->text.back() == 0) node->text.pop_back();
  } else if (r->Has(valueLength)) {
    node->bytes = r->bytes->substr(r->pos, valueLength);
    r->pos += valueLength;
  }
  r->Align4();
  // length covers the header, the value and the children, so it marks where the list of children
  // ends. A child consumes at least its three header words or fails, so the loop cannot stand
  // still.
  while (r->ok && r->pos < start + length) {
    VersionNode child;
    if (!DecodeVersionNode(r, &child)) return false;
    node->children.push_back(child);
    r->Align4();
  }
  // Aligning after the last child can carry pos a few bytes beyond the block's end, hence >= and
  // not ==.
  return ok && r->ok && r->pos >= start + length;
}

void DecodeVersion(const std::string& data, uint16_t language, Compiled* out) {
  Reader r{&data, 0, true};
  VersionNode root;
  // The root's value is the fixed part of the version information, thirteen 32-bit values or 52
  // bytes.
  bool ok = DecodeVersionNode(&r, &root) && root.key == "VS_VERSION_INFO" && root.bytes.size() == 52;
  VersionResource& v = out->version;
  v.language = language;
  if (ok) {
    Reader fixed{&root.bytes, 0, true};
    // The signature that opens the fixed part.
    ok = fixed.Dword() == 0xFEEF04BD;
    fixed.Dword();  // structure version
    uint32_t parts[4];
    for (uint32_t& part : parts) part = fixed.Dword();
    // Each 32-bit value packs two parts of a version, the first in the high half: 0x00010002 gives
    // 1 and 2.
    v.fileVersion[0] = parts[0] >> 16, v.fileVersion[1] = parts[0] & 0xFFFF;
    v.fileVersion[2] = parts[1] >> 16, v.fileVersion[3] = parts[1] & 0xFFFF;
    v.productVersion[0] = parts[2] >> 16, v.productVersion[1] = parts[2] & 0xFFFF;
    v.productVersion[2] = parts[3] >> 16, v.productVersion[3] = parts[3] & 0xFFFF;
    v.fileFlagsMask = fixed.Dword();
    v.fileFlags = fixed.Dword();
    v.fileOs = fixed.Dword();
    v.fileType = fixed.Dword();
    v.fileSubtype = fixed.Dword();
  }
  for (const VersionNode& block : root.children) {
    // Exactly one string table is accepted, because VersionResource has room for one block name
    // and one set of values.
    if (block.key == "StringFileInfo" && block.children.size() == 1) {
      v.blockName = block.children[0].key;
      for (const VersionNode& value : block.children[0].children) {
        v.values[value.key] = Utf16ToCp1252(value.text, &ok);
      }
    } else if (block.key == "VarFileInfo" && block.children.size() == 1 &&
               block.children[0].key == "Translation" && block.children[0].bytes.size() == 4) {
      // Two words, language and code page: the bytes 07 04 B0 04 give 0x407 and 1200.
      Reader translation{&block.children[0].bytes, 0, true};
      v.translationLanguage = translation.Word();
      v.translationCodePage = translation.Word();
    } else {
      ok = false;
    }
  }
  if (!ok) out->faults.push_back("the version resource cannot be decoded");
  // Set even if decoding failed, so the report names the fault and does not also claim that the
  // version resource is missing.
  out->hasVersion = true;
}

// Walks the entries of the .res file, each a header followed by its data, and hands the data to
// the decoder for its type. It returns false when the entries themselves are damaged; trouble
// inside one resource goes to faults and the walk continues.
bool DecodeRes(const std::string& res, Compiled* out) {
  Reader r{&res, 0, true};
  // Eight bytes hold the two sizes that open an entry; fewer than that at the end are not taken
  // for an entry.
  while (r.ok && r.pos + 8 <= res.size()) {
    size_t entry = r.pos;
    uint32_t dataSize = r.Dword();
    uint32_t headerSize = r.Dword();
    int type = 0, name = 0;
    r.NameOrOrdinal(&type);
    r.NameOrOrdinal(&name);
    r.Align4(entry);
    r.Dword();  // data version
    r.Word();   // memory flags
    uint16_t language = r.Word();
    // The header's remaining fields are skipped by using headerSize. Both sizes are checked
    // against the file before the data is cut out.
    if (!r.ok || entry + headerSize + dataSize > res.size()) return false;
    std::string data = res.substr(entry + headerSize, dataSize);
    // A type or name stored as text leaves -1. The parsed resources are matched by number, so
    // these cannot be compared.
    if (type < 0 || name < 0) {
      out->faults.push_back("a resource with a name instead of a number");
    } else if (type == 5) {
      DecodeDialog(data, name, language, out);
    } else if (type == 14) {
      // Starts at offset 4 because the group header has two words, reserved and type, before the
      // image count.
      Reader group{&data, 4, true};
      out->icons.push_back({name, language, group.Word()});
    } else if (type == 24) {
      out->manifests.push_back({name, data});
    } else if (type == 16) {
      // Type 0 belongs to the empty entry that opens a 32-bit .res file; it falls through the
      // tests below without a fault.
      DecodeVersion(data, language, out);
    } else if (type != 0 && type != 3) {  // 3: the icon images of the groups
      out->faults.push_back("a resource of type " + std::to_string(type));
    }
    // The next entry starts on a multiple of four: a header of 32 bytes with 22 bytes of data
    // moves on by 56. Setting pos from entry also makes it irrelevant how much the code above has
    // read.
    r.pos = entry + ((headerSize + dataSize + 3) & ~uint32_t(3));
  }
  return r.ok;
}

// ---- the comparison ---------------------------------------------------------------

std::string Hex(uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof(text), "0x%08x", value);
  return text;
}

// Changes ASCII letters alone, independent of the locale; CP1252 umlauts keep their bytes.
std::string Lower(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

// Collects all mismatches as lines of text, so one run shows everything that differs and not just
// the first field.
class Differences {
 public:
  // Both values must have the same type T, which is why some callers cast one of them.
  template <typename T>
  void Check(const std::string& where, const char* field, const T& parsed, const T& compiled) {
    if (parsed == compiled) return;
    std::ostringstream line;
    line << where << ": " << field << " " << testing::PrintToString(parsed) << " read, "
         << testing::PrintToString(compiled) << " compiled";
    lines_.push_back(line.str());
  }
  void CheckStyle(const std::string& where, const char* field, uint32_t parsed, uint32_t compiled) {
    // Hex writes a fixed eight digits, so equal texts mean equal values, and a message shows the
    // style bits in readable form.
    Check(where, field, Hex(parsed), Hex(compiled));
  }
  void Add(const std::string& line) { lines_.push_back(line); }
  std::string Text() const {
    std::string text;
    for (const std::string& line : lines_) text += line + "\n";
    return text;
  }
  bool Empty() const { return lines_.empty(); }

 private:
  std::vector<std::string> lines_;
};

// p is reported as "read" and c as "compiled". Compare has already paired the two by id; the last
// test of this file passes two parsed dialogs instead.
void CompareDialog(const DialogTemplate& p, const DialogTemplate& c, Differences* diff) {
  std::string where = "dialog " + std::to_string(p.id);
  diff->Check(where, "extended", p.extended, c.extended);
  diff->Check(where, "language", p.language, c.language);
  diff->CheckStyle(where, "style", p.style, c.style);
  diff->CheckStyle(where, "exStyle", p.exStyle, c.exStyle);
  diff->Check(where, "x", p.x, c.x);
  diff->Check(where, "y", p.y, c.y);
  diff->Check(where, "cx", p.cx, c.cx);
  diff->Check(where, "cy", p.cy, c.cy);
  diff->Check(where, "caption", p.caption, c.caption);
  diff->Check(where, "fontPointSize", p.fontPointSize, c.fontPointSize);
  diff->Check(where, "fontName", p.fontName, c.fontName);
  // A plain template does not store these three, so there is nothing on the compiled side to
  // compare them with.
  if (p.extended) {
    diff->Check(where, "fontWeight", p.fontWeight, c.fontWeight);
    diff->Check(where, "fontItalic", p.fontItalic, c.fontItalic);
    diff->Check(where, "fontCharset", p.fontCharset, c.fontCharset);
  }
  diff->Check(where, "control count", p.controls.size(), c.controls.size());
  // Stops at the shorter list; a difference in length has been reported by the count check just
  // before.
  for (size_t i = 0; i < p.controls.size() && i < c.controls.size(); ++i) {
    const ControlTemplate& pc = p.controls[i];
    const ControlTemplate& cc = c.controls[i];
    std::string at = where + " control " + std::to_string(i) + " (id " + std::to_string(pc.id) + ")";
    diff->Check(at, "id", pc.id, cc.id);
    // windres writes a CONTROL's class in capitals; class names are compared without case.
    diff->Check(at, "class", Lower(pc.className), Lower(cc.className));
    diff->Check(at, "text", pc.text, cc.text);
    diff->CheckStyle(at, "style", pc.style, cc.style);
    diff->CheckStyle(at, "exStyle", pc.exStyle, cc.exStyle);
    diff->Check(at, "x", pc.x, cc.x);
    diff->Check(at, "y", pc.y, cc.y);
    diff->Check(at, "cx", pc.cx, cc.cx);
    diff->Check(at, "cy", pc.cy, cc.cy);
  }
}

// Everything the parser read against what windres compiled. windres writes
// the resources sorted by type and id, so they are matched by id.
std::string Compare(const ResourceScript& parsed, const Compiled& compiled, standin::ResourceFileReader readFile) {
  Differences diff;
  for (const std::string& fault : compiled.faults) diff.Add(fault);
  diff.Check("script", "dialog count", parsed.dialogs.size(), compiled.dialogs.size());
  for (const DialogTemplate& dialog : parsed.dialogs) {
    const DialogTemplate* match = nullptr;
    for (const DialogTemplate& c : compiled.dialogs) {
      if (c.id == dialog.id) match = &c;
    }
    if (match == nullptr) {
      diff.Add("dialog " + std::to_string(dialog.id) + " is not compiled");
    } else {
      CompareDialog(dialog, *match, &diff);
    }
  }
  diff.Check("script", "icon count", parsed.icons.size(), compiled.icons.size());
  for (const standin::IconResource& icon : parsed.icons) {
    const CompiledIcon* match = nullptr;
    for (const CompiledIcon& c : compiled.icons) {
      if (c.id == icon.id) match = &c;
    }
    std::string where = "icon " + std::to_string(icon.id);
    std::string file;
    // The six bytes are the header of an .ico file, which must be there before its image count is
    // read from offset 4.
    if (match == nullptr || !readFile(icon.fileName, &file) || file.size() < 6) {
      diff.Add(where + " is not compiled, or its file cannot be read");
      continue;
    }
    diff.Check(where, "language", icon.language, match->language);
    diff.Check(where, "image count", static_cast<int>(static_cast<unsigned char>(file[4]) | file[5] << 8),
               match->imageCount);
  }
  diff.Check("script", "manifest count", parsed.manifests.size(), compiled.manifests.size());
  // Manifests are paired by position. The parser keeps the name of the file, windres its content,
  // so the file is read here and its bytes are compared.
  for (size_t i = 0; i < parsed.manifests.size() && i < compiled.manifests.size(); ++i) {
    std::string file;
    diff.Check("manifest", "id", 1, compiled.manifests[i].id);
    diff.Check("manifest", "readable", readFile(parsed.manifests[i], &file), true);
    diff.Check("manifest", "bytes", file, compiled.manifests[i].bytes);
  }
  diff.Check("script", "version resource", parsed.hasVersion, compiled.hasVersion);
  if (parsed.hasVersion && compiled.hasVersion) {
    const VersionResource& p = parsed.version;
    const VersionResource& c = compiled.version;
    diff.Check("version", "language", p.language, c.language);
    for (int i = 0; i < 4; ++i) {
      diff.Check("version", "fileVersion part", p.fileVersion[i], c.fileVersion[i]);
      diff.Check("version", "productVersion part", p.productVersion[i], c.productVersion[i]);
    }
    diff.CheckStyle("version", "fileFlagsMask", p.fileFlagsMask, c.fileFlagsMask);
    diff.CheckStyle("version", "fileFlags", p.fileFlags, c.fileFlags);
    diff.CheckStyle("version", "fileOs", p.fileOs, c.fileOs);
    diff.CheckStyle("version", "fileType", p.fileType, c.fileType);
    diff.CheckStyle("version", "fileSubtype", p.fileSubtype, c.fileSubtype);
    // The block name is made of hexadecimal digits, so 040704b0 and 040704B0 mean the same.
    diff.Check("version", "blockName", Lower(p.blockName), Lower(c.blockName));
    diff.Check("version", "values", p.values, c.values);
    diff.Check("version", "translationLanguage", p.translationLanguage, c.translationLanguage);
    diff.Check("version", "translationCodePage", p.translationCodePage, c.translationCodePage);
  }
  return diff.Text();
}

// Parses `input` in `folder` with the stand-in and compiles it with windres;
// returns what differs.
::testing::AssertionResult AgreesWithWindres(const std::string& folder, const std::string& input,
                                             const std::string& resFolder, ResourceScript* parsed) {
  std::string error, messages, res;
  // Must come before parsing, since ReadFromFolder takes its folder from here, both for the parser
  // and for Compare below.
  ReaderFolder() = folder;
  // The parser gets the bare name and finds it through the reader, while windres gets the full
  // path.
  if (!standin::ParseResourceScript(input, ReadFromFolder, parsed, &error)) {
    return ::testing::AssertionFailure() << "the stand-in cannot read " << input << ": " << error;
  }
  std::string resPath = resFolder + "/compiled.res";
  if (!CompileWithWindres(folder + "/" + input, folder, resPath, &messages)) {
    return ::testing::AssertionFailure() << "windres cannot compile " << input << ":\n" << messages;
  }
  Compiled compiled;
  if (!ReadDiskFile(resPath, &res) || !DecodeRes(res, &compiled)) {
    return ::testing::AssertionFailure() << "the .res file of " << input << " cannot be decoded";
  }
  std::string differences = Compare(*parsed, compiled, ReadFromFolder);
  if (!differences.empty()) return ::testing::AssertionFailure() << differences;
  return ::testing::AssertionSuccess();
}

// A 16 x 16 icon of 32 bits, one image.
std::string SmallIcon() {
  // The length is given because the text contains zeros, at the first of which the constructor
  // would otherwise stop. The words are reserved 0, type 1 and one image.
  std::string icon("\0\0\1\0\1\0", 6);
  // The image size 0x468 is 1128 bytes: 40 for the header, 1024 for the colours and 64 for the
  // mask. The image starts at offset 22, after 6 + 16 bytes.
  const unsigned char entry[16] = {16, 16, 0, 0, 1, 0, 32, 0, 0x68, 0x04, 0, 0, 22, 0, 0, 0};
  icon.append(reinterpret_cast<const char*>(entry), sizeof(entry));
  // The height is 32, twice that of the icon, because it counts the colour rows and the mask rows
  // together. Bytes not listed are zero.
  const unsigned char header[40] = {40, 0, 0, 0, 16, 0, 0, 0, 32, 0, 0, 0, 1, 0, 32, 0};
  icon.append(reinterpret_cast<const char*>(header), sizeof(header));
  icon.append(16 * 16 * 4, '\x40');  // the colours
  // A mask row has 16 bits and is padded to 4 bytes.
  icon.append(16 * 4, '\0');         // the mask
  return icon;
}

class WindresTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip or a fatal failure in SetUp keeps the test body from running, so the tests need no
    // checks of their own for windres or the folder.
    if (!WindresInstalled()) {
      GTEST_SKIP() << kWindres << " is not installed (Debian package binutils-mingw-w64-i686); "
                   << "the scripts are not compared with the resource compiler";
    }
    ASSERT_FALSE(folder_.path().empty()) << "no temporary folder";
  }
  bool Write(const std::string& name, const std::string& contents) {
    return WriteDiskFile(folder_.path() + "/" + name, contents);
  }
  // googletest creates a new fixture object for each test, so each one starts with an empty folder
  // that disappears with it.
  TemporaryFolder folder_;
};

// A script with every statement, default and escape that the reader knows,
// over three files.
TEST_F(WindresTest, EveryStatementAsWindresCompilesIt) {
  ASSERT_TRUE(Write("ids.h",
                    "// Ids of the fixture.\n"
                    "#pragma once\n"
                    "#define IDC_STATIC (-1)\n"
                    "#define IDD_MAIN 101\n"
                    "#define IDC_BASE 1000\n"
                    "#define IDC_SECOND (IDC_BASE + 2)\n"
                    "#define VERSION_NUMBERS 1,0,1,0\n"
                    "#define VERSION_TEXT \"1.0.1.0\"\n"));
  // Included by fixture.rc after its LANGUAGE statement and its code page, so both apply here. The
  // controls with NOT take away a bit that their statement sets by default, and the others keep or
  // extend the defaults.
  ASSERT_TRUE(Write("main_dialog.rc",
                    u8"IDD_MAIN DIALOGEX 0, 0, 256, 201\n"
                    u8"STYLE WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | DS_CENTER\n"
                    u8"EXSTYLE WS_EX_APPWINDOW\n"
                    u8"CAPTION \"Kryvon\"\n"
                    u8"FONT 8, \"MS Shell Dlg\"\n"
                    u8"BEGIN\n"
                    u8"  PUSHBUTTON \"Beenden\", IDC_BASE + 1, 199, 180, 50, 14\n"
                    u8"  GROUPBOX \"Verschlüsseln\", IDC_STATIC, 7, 7, 242, 82\n"
                    u8"  PUSHBUTTON \"Stop\", IDC_SECOND, 60, 19, 39, 14, WS_DISABLED\n"
                    u8"  PUSHBUTTON \"Dateiliste bearbeiten >>\", 1007, 156, 19, 86, 14, NOT WS_TABSTOP\n"
                    u8"  LTEXT \"Datei:\", IDC_STATIC, 16, 58, 20, 8\n"
                    u8"  LTEXT \"Nicht aktiv\", 1010, 60, 36, 181, 16, SS_NOPREFIX\n"
                    u8"  LTEXT \"Status:\", IDC_STATIC, 16, 36, 24, 8, NOT WS_GROUP, WS_EX_TRANSPARENT\n"
                    u8"  CONTROL \"\", 1008, \"msctls_progress32\", WS_BORDER, 60, 56, 181, 12\n"
                    u8"  CONTROL \"\", 1009, \"msctls_progress32\", PBS_SMOOTH | NOT WS_VISIBLE, 60, 71, 181, 12\n"
                    u8"  CONTROL \"Öffnen...\", 1014, \"Button\", BS_PUSHBUTTON | WS_TABSTOP, 198, 104, 44, 14, "
                    u8"WS_EX_STATICEDGE\n"
                    u8"  EDITTEXT 1018, 151, 104, 40, 14, ES_AUTOHSCROLL\n"
                    u8"  EDITTEXT 1019, 151, 120, 40, 14, NOT WS_BORDER | ES_READONLY, WS_EX_CLIENTEDGE\n"
                    u8"  DEFPUSHBUTTON \"OK\", IDOK, 7, 84, 50, 14, NOT WS_TABSTOP | WS_GROUP\n"
                    u8"END\n"));
  ASSERT_TRUE(Write("kryvon.ico", SmallIcon()));
  ASSERT_TRUE(Write("kryvon.manifest", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<assembly/>\n"));
  // Dialog 2 stands before the first LANGUAGE statement and so gets the default language. Dialogs
  // 5 and 6 put STYLE after CAPTION and FONT, where the order could affect implied style bits. The
  // expressions in dialog 7 test precedence: (2 + 3 * 4) is 14, 10 - 2 - 3 is 5, ~0 & 0xFF is 255
  // and (4 | 6 & 1) + (8 ^ 12 | 1) is 4 + 5 = 9. The escapes \101 and \x42 are A and B.
  ASSERT_TRUE(Write(
      "fixture.rc",
      u8"// The fixture's main script.\n"
      u8"#pragma code_page(65001)\n"
      u8"#include <windows.h>\n"
      u8"#include \"ids.h\"\n"
      u8"#include \"ids.h\"\n"
      u8"\n"
      u8"2 DIALOG 10, 20, 30, 40\n"
      u8"BEGIN\n"
      u8"  LTEXT \"before any LANGUAGE\", -1, 1, 2, 3, 4\n"
      u8"END\n"
      u8"\n"
      u8"LANGUAGE LANG_GERMAN, SUBLANG_GERMAN\n"
      u8"#include \"main_dialog.rc\"\n"
      u8"\n"
      u8"103 DIALOGEX 0, 0, 431, 158\n"
      u8"STYLE DS_SHELLFONT | DS_MODALFRAME | DS_CENTER | WS_POPUP | WS_CAPTION | WS_SYSMENU\n"
      u8"CAPTION \"Dateiliste bearbeiten\"\n"
      u8"FONT 8, \"MS Shell Dlg\", 400, 0, 1\n"
      u8"{\n"
      u8"  DEFPUSHBUTTON \"Schließen\", IDCLOSE, 248, 131, 176, 20\n"
      u8"  LISTBOX 1019, 7, 7, 417, 94, WS_VSCROLL | WS_HSCROLL | LBS_NOINTEGRALHEIGHT | WS_TABSTOP\n"
      u8"  LISTBOX 1026, 7, 7, 417, 94\n"
      u8"  LTEXT \"Ihre Änderungen an der Dateiliste werden direkt übernommen! \"\n"
      u8"        \"Einmal vorgenommene Änderungen können nicht rückgängig gemacht werden!\", -1, 248, 103, 176, 26\n"
      u8"}\n"
      u8"\n"
      u8"104 DIALOG 0, 0, 220, 105\n"
      u8"STYLE DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU\n"
      u8"CAPTION \"Key eingeben\"\n"
      u8"FONT 8, \"MS Shell Dlg\"\n"
      u8"BEGIN\n"
      u8"  EDITTEXT 1021, 7, 18, 206, 14, ES_PASSWORD | ES_AUTOHSCROLL\n"
      u8"  PUSHBUTTON \"Key anzeigen\", 1022, 151, 84, 62, 14, WS_GROUP, WS_EX_CLIENTEDGE\n"
      u8"  LTEXT \"Geben Sie hier den Key für das Archiv ein (max. 127 Zeichen):\", -1, 7, 7, 200, 8\n"
      u8"END\n"
      u8"\n"
      u8"// Header statements in unusual orders.\n"
      u8"5 DIALOGEX 0, 0, 10, 10\n"
      u8"CAPTION \"c\"\n"
      u8"STYLE WS_POPUP | NOT WS_CAPTION\n"
      u8"BEGIN\nEND\n"
      u8"6 DIALOGEX 0, 0, 10, 10\n"
      u8"FONT 9, \"Tahoma\", 700, 1\n"
      u8"STYLE WS_POPUP\n"
      u8"BEGIN\nEND\n"
      u8"7 DIALOGEX (-5), -6, 10, 10\n"
      u8"CAPTION \"Preis: 5 € – „gut“ ‚so‘ … Ÿ\"\n"
      u8"BEGIN\n"
      u8"  LTEXT \"Quote \"\"x\"\" back\\\\slash\\nnew line\\ttab\\101\\x42\", -1, 1, 2, 3, 4\n"
      u8"  CONTROL \"\", 9, \"Static\", SS_ICON | NOT WS_CHILD, 1, 2, 3, 4\n"
      u8"  CONTROL \"x\", 10, \"my_class\", 0x100 | NOT 0x10000000 | 0x1, (2 + 3 * 4), -7 / 2, 10 - 2 - 3, "
      u8"~0 & 0xFF, (4 | 6 & 1) + (8 ^ 12 | 1)\n"
      u8"END\n"
      u8"\n"
      u8"LANGUAGE LANG_ENGLISH, SUBLANG_ENGLISH_US\n"
      u8"112 ICON \"kryvon.ico\"\n"
      u8"110 ICON \"kryvon.ico\"\n"
      u8"CREATEPROCESS_MANIFEST_RESOURCE_ID RT_MANIFEST \"kryvon.manifest\"\n"
      u8"\n"
      u8"VS_VERSION_INFO VERSIONINFO\n"
      u8" FILEVERSION VERSION_NUMBERS\n"
      u8" PRODUCTVERSION 1,2\n"
      u8" FILEFLAGSMASK VS_FFI_FILEFLAGSMASK\n"
      u8" FILEFLAGS VS_FF_PRERELEASE\n"
      u8" FILEOS VOS_NT_WINDOWS32\n"
      u8" FILETYPE VFT_APP\n"
      u8" FILESUBTYPE VFT2_UNKNOWN\n"
      u8"BEGIN\n"
      u8"  BLOCK \"StringFileInfo\"\n"
      u8"  BEGIN\n"
      u8"    BLOCK \"040704b0\"\n"
      u8"    BEGIN\n"
      u8"      VALUE \"FileDescription\", \"Ver- und Entschlüsseln von Dateien\"\n"
      u8"      VALUE \"FileVersion\", VERSION_TEXT\n"
      u8"      VALUE \"LegalCopyright\", \"© 2026\"\n"
      u8"    END\n"
      u8"  END\n"
      u8"  BLOCK \"VarFileInfo\"\n"
      u8"  BEGIN\n"
      u8"    VALUE \"Translation\", 0x407, 1200\n"
      u8"  END\n"
      u8"END\n"));
  ResourceScript parsed;
  EXPECT_TRUE(AgreesWithWindres(folder_.path(), "fixture.rc", folder_.path(), &parsed));
  // The comparison covers what was read: the fixture must be read whole.
  EXPECT_EQ(parsed.dialogs.size(), 7u);
  // They stand in the script as 112 and then 110, so pairing by position would fail where pairing
  // by id works.
  EXPECT_EQ(parsed.icons.size(), 2u);
  EXPECT_EQ(parsed.manifests.size(), 1u);
  EXPECT_EQ(parsed.version.values.size(), 3u);
}

// Every Win32 constant of the reader's table has the value that windres'
// <windows.h> gives it: each is compiled as a control's extended style.
TEST_F(WindresTest, EveryWin32ConstantHasTheValueOfWindowsH) {
  size_t count = 0;
  const standin::rc::WindowsConstant* constants = standin::rc::WindowsConstants(&count);
  // Without this check an empty table would pass unnoticed.
  ASSERT_GT(count, 0u);
  std::string script = "#include <windows.h>\n1 DIALOGEX 0, 0, 10, 10\nBEGIN\n";
  for (size_t i = 0; i < count; ++i) {
    // The name is used twice, as the control's text and as its extended style, so a report about a
    // wrong value also leads to the constant. Ids start at 1.
    script += "  CONTROL \"" + std::string(constants[i].name) + "\", " + std::to_string(i + 1) +
              ", \"x\", 0, 0, 0, 1, 1, " + constants[i].name + "\n";
  }
  script += "END\n";
  ASSERT_TRUE(Write("constants.rc", script));
  ResourceScript parsed;
  ASSERT_TRUE(AgreesWithWindres(folder_.path(), "constants.rc", folder_.path(), &parsed));
  // Guards the indexing below.
  ASSERT_EQ(parsed.dialogs[0].controls.size(), count);
  for (size_t i = 0; i < count; ++i) {
    // AgreesWithWindres has shown that the parsed value equals the compiled one; this closes the
    // chain from the table to windres.
    EXPECT_EQ(parsed.dialogs[0].controls[i].exStyle, constants[i].value) << constants[i].name;
  }
}

// The program's own resources/kryvon.rc, compiled by windres from resources/,
// and ProgramResources, which reads the embedded copy.
TEST_F(WindresTest, ProgramResourcesAgreeWithWindres) {
  std::string resources = SourceDirectory() + "/resources";
  std::string script;
  if (!ReadDiskFile(resources + "/kryvon.rc", &script)) {
    GTEST_SKIP() << resources << "/kryvon.rc does not exist yet";
  }
  ResourceScript parsed;
  // The .res file and its log go to the temporary folder, so nothing is written into resources/.
  ASSERT_TRUE(AgreesWithWindres(resources, "kryvon.rc", folder_.path(), &parsed));
  std::string embedded;
  ASSERT_TRUE(standin::ReadEmbeddedResource("kryvon.rc", &embedded));
  EXPECT_EQ(embedded, script) << "the embedded kryvon.rc is not the one in resources/";
  const ResourceScript& program = standin::ProgramResources();
  // Both lists come from the same script in the same order, so they are paired by position once
  // their sizes agree.
  ASSERT_EQ(program.dialogs.size(), parsed.dialogs.size());
  for (size_t i = 0; i < parsed.dialogs.size(); ++i) {
    Differences diff;
    // In these messages "read" stands for the embedded copy and "compiled" for the script parsed
    // from disk.
    CompareDialog(program.dialogs[i], parsed.dialogs[i], &diff);
    EXPECT_TRUE(diff.Empty()) << diff.Text();
  }
}

}  // namespace
