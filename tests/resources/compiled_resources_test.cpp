// The check of the compiled resources (native build): what a script of ours
// must not hold although windres compiles it. The build's compile step
// (cmake/CompileResources.cmake) refuses whatever windres warns about, such
// as a second resource of one type and id, of which windres keeps the last
// in silence; this test reads the .res file for the rest:
//
// - every resource is numbered: the program looks its resources up by number;
// - a control id lies in -1..32767 (statics are -1; DIALOG templates keep
//   ids in 16 bits, and the program's ids are positive);
// - every text (caption, font name, class name, control text, version
//   value) has a Windows-1252 form, the code page in which the program reads
//   its texts; windres stores them as UTF-16;
// - a template with DS_SETFONT has a font (windres writes an empty one when
//   the style asks for a font that the script does not give);
// - the manifest lies under id 1, the one Windows reads for a program;
// - the version block has one string table and one translation, and the
//   table is named after the translation.
//
// The build's kryvon.res must pass, and each rule has a fixture that breaks
// it. The file is read by a decoder of its own here, not by the stand-in's.
#include <gtest/gtest.h>
#include <iconv.h>

#include <cctype>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "resources/resource.h"
#include "standin/kernel/module_resources.h"
#include "tests/support/script_compiler.h"

namespace {

const uint32_t kSetFont = 0x40;  // DS_SETFONT, also part of DS_SHELLFONT

// ---- the .res file ------------------------------------------------------------------

// Little-endian values from a block of bytes; reading past its end sets `ok`
// to false.
struct Reader {
  const std::string* bytes;
  size_t pos;
  bool ok;

  bool Has(size_t n) {
    if (pos + n > bytes->size()) ok = false;
    return ok;
  }
  uint32_t Get(int size) {
    if (!Has(size)) return 0;
    uint32_t v = 0;
    for (int i = size - 1; i >= 0; --i) v = v << 8 | static_cast<unsigned char>((*bytes)[pos + i]);
    pos += size;
    return v;
  }
  uint16_t Word() { return static_cast<uint16_t>(Get(2)); }
  uint32_t Dword() { return Get(4); }
  void Align4(size_t base) { pos = base + ((pos - base + 3) & ~size_t(3)); }
  std::u16string Text() {
    std::u16string text;
    for (uint16_t c = Word(); ok && c != 0; c = Word()) text += static_cast<char16_t>(c);
    return text;
  }
  // 0xFFFF and a number (`*number` set), or a text (`*number` -1).
  std::u16string NameOrNumber(int* number) {
    *number = -1;
    if (Has(2) && static_cast<unsigned char>((*bytes)[pos]) == 0xFF &&
        static_cast<unsigned char>((*bytes)[pos + 1]) == 0xFF) {
      pos += 2;
      *number = Word();
      return u"";
    }
    return Text();
  }
};

std::string Ascii(const std::u16string& text) {
  std::string out;
  for (char16_t c : text) out += c < 0x80 ? static_cast<char>(c) : '?';
  return out;
}

bool HasCp1252Form(const std::u16string& text) {
  if (text.empty()) return true;
  iconv_t convert = iconv_open("CP1252", "UTF-16LE");
  if (convert == reinterpret_cast<iconv_t>(-1)) return false;
  std::string in;
  for (char16_t c : text) {
    in += static_cast<char>(c & 0xFF);
    in += static_cast<char>(c >> 8);
  }
  std::string out(text.size() * 2, '\0');
  char* inPtr = &in[0];
  char* outPtr = &out[0];
  size_t inLeft = in.size(), outLeft = out.size();
  bool converted = iconv(convert, &inPtr, &inLeft, &outPtr, &outLeft) != static_cast<size_t>(-1) && inLeft == 0;
  iconv_close(convert);
  return converted;
}

// What the check read, so that a test can tell that it read the file whole.
struct Checked {
  std::set<int> dialogs;
  size_t controls = 0;
  std::set<int> manifests;
  size_t versionValues = 0;
  std::vector<std::string> faults;
};

void CheckText(const std::u16string& text, const std::string& what, Checked* out) {
  if (!HasCp1252Form(text)) out->faults.push_back(what + " has a character without a Windows-1252 form");
}

void CheckDialog(const std::string& data, int id, Checked* out) {
  std::string where = "dialog " + std::to_string(id);
  out->dialogs.insert(id);
  Reader r{&data, 0, true};
  bool extended = data.size() >= 4 && r.Word() == 1 && r.Word() == 0xFFFF;
  uint32_t style = 0;
  if (extended) {
    r.Dword();  // help id
    r.Dword();  // extended style
    style = r.Dword();
  } else {
    r.pos = 0;
    style = r.Dword();
    r.Dword();
  }
  int count = r.Word();
  r.pos += 8;  // x, y, cx, cy
  int number = 0;
  r.NameOrNumber(&number);  // menu
  r.NameOrNumber(&number);  // window class
  CheckText(r.Text(), where + ": the caption", out);
  if (style & kSetFont) {
    uint16_t pointSize = r.Word();
    if (extended) r.pos += 4;  // weight, italic, character set
    std::u16string font = r.Text();
    if (pointSize == 0 || font.empty()) out->faults.push_back(where + ": DS_SETFONT without a font");
    CheckText(font, where + ": the font name", out);
  }
  for (int i = 0; i < count && r.ok; ++i) {
    std::string at = where + ", control " + std::to_string(i + 1);
    r.Align4(0);
    r.pos += extended ? 12 : 8;  // (help id,) styles
    r.pos += 8;                  // x, y, cx, cy
    int32_t controlId = extended ? static_cast<int32_t>(r.Dword()) : static_cast<int16_t>(r.Word());
    if (controlId < -1 || controlId > 32767) {
      out->faults.push_back(at + ": id " + std::to_string(controlId) + " outside -1..32767");
    }
    CheckText(r.NameOrNumber(&number), at + ": the class name", out);
    CheckText(r.NameOrNumber(&number), at + ": the text", out);
    uint16_t extra = r.Word();
    r.pos += extra;
    ++out->controls;
  }
  if (!r.ok) out->faults.push_back(where + " cannot be read");
}

struct VersionNode {
  std::u16string key;
  std::u16string text;  // a text value
  std::string bytes;    // a binary value
  std::vector<VersionNode> children;
};

bool ReadVersionNode(Reader* r, VersionNode* node) {
  size_t start = r->pos;
  uint16_t length = r->Word();
  uint16_t valueLength = r->Word();
  uint16_t type = r->Word();
  node->key = r->Text();
  r->Align4(0);
  if (type == 1) {
    for (int i = 0; i < valueLength && r->ok; ++i) node->text += static_cast<char16_t>(r->Word());
    while (!node->text.empty() && node->text.back() == 0) node->text.pop_back();
  } else if (r->Has(valueLength)) {
    node->bytes = r->bytes->substr(r->pos, valueLength);
    r->pos += valueLength;
  }
  r->Align4(0);
  while (r->ok && r->pos < start + length) {
    VersionNode child;
    if (!ReadVersionNode(r, &child)) return false;
    node->children.push_back(child);
    r->Align4(0);
  }
  return r->ok && length >= 6;
}

void CheckVersion(const std::string& data, Checked* out) {
  Reader r{&data, 0, true};
  VersionNode root;
  if (!ReadVersionNode(&r, &root) || root.key != u"VS_VERSION_INFO") {
    out->faults.push_back("the version block cannot be read");
    return;
  }
  std::vector<std::string> tables, translations;
  for (const VersionNode& block : root.children) {
    for (const VersionNode& child : block.children) {
      if (block.key == u"StringFileInfo") {
        tables.push_back(Ascii(child.key));
        for (const VersionNode& value : child.children) {
          CheckText(value.text, "version block: value " + Ascii(value.key), out);
          ++out->versionValues;
        }
      } else if (block.key == u"VarFileInfo" && child.key == u"Translation") {
        for (size_t i = 0; i + 4 <= child.bytes.size(); i += 4) {
          Reader pair{&child.bytes, i, true};
          uint16_t language = pair.Word();
          uint16_t codePage = pair.Word();
          char name[16];
          std::snprintf(name, sizeof(name), "%04x%04x", language, codePage);
          translations.push_back(name);
        }
      }
    }
  }
  if (tables.size() > 1) out->faults.push_back("version block: more than one string table");
  if (translations.size() > 1) out->faults.push_back("version block: more than one translation");
  if (tables.size() == 1 && translations.size() == 1) {
    std::string table = tables[0];
    for (char& c : table) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (table != translations[0]) {
      out->faults.push_back("version block: string table " + tables[0] + " does not match the translation " +
                            translations[0]);
    }
  }
}

Checked CheckCompiledResources(const std::string& res) {
  Checked out;
  Reader r{&res, 0, true};
  while (r.ok && r.pos + 8 <= res.size()) {
    size_t entry = r.pos;
    uint32_t dataSize = r.Dword();
    uint32_t headerSize = r.Dword();
    int type = 0, id = 0;
    std::u16string typeName = r.NameOrNumber(&type);
    std::u16string name = r.NameOrNumber(&id);
    if (!r.ok || headerSize < r.pos - entry || entry + headerSize + dataSize > res.size()) {
      out.faults.push_back("the file cannot be read at offset " + std::to_string(entry));
      return out;
    }
    std::string data = res.substr(entry + headerSize, dataSize);
    if (type < 0 || id < 0) {
      out.faults.push_back("a resource named \"" + Ascii(type < 0 ? typeName : name) + "\" instead of numbered");
    } else if (type == 5) {  // RT_DIALOG
      CheckDialog(data, id, &out);
    } else if (type == 24) {  // RT_MANIFEST
      out.manifests.insert(id);
      if (id != 1) {
        out.faults.push_back("a manifest under id " + std::to_string(id) + ", where Windows does not read it");
      }
    } else if (type == 16) {  // RT_VERSION
      CheckVersion(data, &out);
    }
    r.pos = entry + ((headerSize + dataSize + 3) & ~uint32_t(3));
  }
  if (res.size() < 32) out.faults.push_back("not a resource file");
  return out;
}

std::string Lines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

// ---- the program's resources -----------------------------------------------------------

TEST(CompiledResources, TheProgramsFilePassesTheCheck) {
  std::string res;
  ASSERT_TRUE(ReadHostFile(KRYVON_COMPILED_RESOURCES, &res)) << KRYVON_COMPILED_RESOURCES;
  Checked checked = CheckCompiledResources(res);
  EXPECT_EQ(Lines(checked.faults), "");
  // The check read the whole file: every dialog, the manifest, the version block.
  EXPECT_EQ(checked.dialogs, (std::set<int>{IDD_MAIN, IDD_FILE_LIST, IDD_KEY_TWICE, IDD_KEY_ONCE}));
  EXPECT_GT(checked.controls, 4u);
  EXPECT_EQ(checked.manifests, std::set<int>{1});
  EXPECT_GT(checked.versionValues, 0u);
}

// What the stand-in reads is the compiled file, byte for byte.
TEST(CompiledResources, TheModulesResourcesAreTheCompiledFile) {
  std::string res;
  ASSERT_TRUE(ReadHostFile(KRYVON_COMPILED_RESOURCES, &res)) << KRYVON_COMPILED_RESOURCES;
  std::string linked(reinterpret_cast<const char*>(standin::kModuleResourceData), standin::kModuleResourceSize);
  EXPECT_TRUE(linked == res) << "linked " << linked.size() << " bytes, compiled " << res.size();
}

// ---- each rule broken by a fixture ----------------------------------------------------------

const char kSoundScript[] =
    u8"#pragma code_page(65001)\n"
    u8"#include <windows.h>\n"
    u8"LANGUAGE LANG_GERMAN, SUBLANG_GERMAN\n"
    u8"101 DIALOGEX 0, 0, 100, 50\n"
    u8"STYLE WS_POPUP | WS_CAPTION\n"
    u8"CAPTION \"Schließen\"\n"
    u8"FONT 8, \"MS Shell Dlg\"\n"
    u8"BEGIN\n"
    u8"  PUSHBUTTON \"Öffnen...\", 1001, 1, 2, 30, 10\n"
    u8"  LTEXT \"5 € – „gut“\", -1, 1, 14, 30, 10\n"
    u8"  CONTROL \"\", 32767, \"msctls_progress32\", WS_BORDER, 1, 26, 30, 10\n"
    u8"END\n"
    u8"1 RT_MANIFEST \"fixture.manifest\"\n"
    u8"VS_VERSION_INFO VERSIONINFO\n"
    u8"FILEVERSION 1, 0, 1, 0\n"
    u8"BEGIN\n"
    u8"  BLOCK \"StringFileInfo\"\n"
    u8"  BEGIN\n"
    u8"    BLOCK \"040704b0\"\n"
    u8"    BEGIN\n"
    u8"      VALUE \"FileDescription\", \"Verschlüsselung\"\n"
    u8"    END\n"
    u8"  END\n"
    u8"  BLOCK \"VarFileInfo\"\n"
    u8"  BEGIN\n"
    u8"    VALUE \"Translation\", 0x407, 1200\n"
    u8"  END\n"
    u8"END\n";

// The sound script with `from` replaced by `to` (UTF-8 both, as the script
// is); empty if `from` is not there.
std::string Broken(const std::string& from, const std::string& to) {
  std::string script = kSoundScript;
  size_t at = script.find(from);
  if (at == std::string::npos) return "";
  return script.replace(at, from.size(), to);
}

class CompiledResourcesCheck : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(compiler_.Ready()) << "no temporary folder";
    ASSERT_TRUE(compiler_.Write("fixture.manifest", "<?xml version=\"1.0\"?>\n<assembly/>\n"));
    ASSERT_TRUE(compiler_.Write("fixture.ico", Icon()));
  }
  // A 1 x 1 icon of 32 bits.
  static std::string Icon() {
    std::string icon("\0\0\1\0\1\0", 6);
    const unsigned char entry[16] = {1, 1, 0, 0, 1, 0, 32, 0, 48, 0, 0, 0, 22, 0, 0, 0};
    icon.append(reinterpret_cast<const char*>(entry), sizeof(entry));
    const unsigned char header[40] = {40, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 1, 0, 32, 0};
    icon.append(reinterpret_cast<const char*>(header), sizeof(header));
    icon.append(4, '\x40');  // the pixel
    icon.append(4, '\0');    // the mask, one row of 32 bits
    return icon;
  }
  ScriptCompiler compiler_;
};

TEST_F(CompiledResourcesCheck, EachRuleHasItsFault) {
  struct Case {
    const char* what;
    std::string script;
    const char* fault;  // nullptr: none
  } cases[] = {
      {"the sound script", kSoundScript, nullptr},
      {"a control id past 32767", Broken("32767", "32768"), "dialog 101, control 3: id 32768 outside -1..32767"},
      {"a control id below -1", Broken("-1, 1, 14", "-2, 1, 14"), "dialog 101, control 2: id -2 outside -1..32767"},
      {"a caption with an arrow", Broken(u8"Schließen", u8"Weiter →"),
       "dialog 101: the caption has a character without a Windows-1252 form"},
      {"a control text beyond the Basic Multilingual Plane", Broken(u8"Öffnen...", u8"Öffnen 😀"),
       "dialog 101, control 1: the text has a character without a Windows-1252 form"},
      {"a version value with a check mark", Broken(u8"Verschlüsselung", u8"Verschlüsselung ✓"),
       "version block: value FileDescription has a character without a Windows-1252 form"},
      {"DS_SETFONT without FONT",
       Broken(u8"STYLE WS_POPUP | WS_CAPTION\nCAPTION \"Schließen\"\nFONT 8, \"MS Shell Dlg\"\n",
              "STYLE WS_POPUP | WS_CAPTION | DS_SETFONT\n"),
       "dialog 101: DS_SETFONT without a font"},
      {"a manifest under id 2", Broken("1 RT_MANIFEST", "2 RT_MANIFEST"),
       "a manifest under id 2, where Windows does not read it"},
      {"a string table of another translation", Broken("\"040704b0\"", "\"040904b0\""),
       "version block: string table 040904b0 does not match the translation 040704b0"},
      {"two translations", Broken("0x407, 1200", "0x407, 1200, 0x409, 1200"),
       "version block: more than one translation"},
      {"a named dialog", Broken("101 DIALOGEX", "MAIN DIALOGEX"), "a resource named \"MAIN\" instead of numbered"},
  };
  for (const Case& c : cases) {
    ASSERT_FALSE(c.script.empty()) << c.what << ": the replaced text is not in the sound script";
    std::string res, messages;
    ASSERT_TRUE(compiler_.Compile(c.script, &res, &messages)) << c.what << ":\n" << messages;
    Checked checked = CheckCompiledResources(res);
    if (c.fault == nullptr) {
      EXPECT_EQ(Lines(checked.faults), "") << c.what;
      EXPECT_EQ(checked.dialogs, std::set<int>{101}) << c.what;
      EXPECT_EQ(checked.controls, 3u) << c.what;
      EXPECT_EQ(checked.versionValues, 1u) << c.what;
    } else {
      EXPECT_EQ(Lines(checked.faults), std::string(c.fault) + "\n") << c.what;
    }
  }
}

// A second resource of one type and id is a warning of windres, which keeps
// the last one; the compile step fails on it and leaves no .res file.
TEST_F(CompiledResourcesCheck, TheCompileStepRefusesAResourceDefinedTwice) {
  struct Case {
    const char* what;
    std::string script;
  } cases[] = {
      {"a dialog", std::string(kSoundScript) + "101 DIALOGEX 0, 0, 10, 10\nBEGIN\nEND\n"},
      {"an icon", std::string(kSoundScript) + "110 ICON \"fixture.ico\"\n110 ICON \"fixture.ico\"\n"},
      {"a manifest", std::string(kSoundScript) + "1 RT_MANIFEST \"fixture.manifest\"\n"},
  };
  std::string res, messages;
  ASSERT_TRUE(compiler_.Compile(std::string(kSoundScript) + "110 ICON \"fixture.ico\"\n", &res, &messages))
      << "the sound script with an icon:\n"
      << messages;
  for (const Case& c : cases) {
    EXPECT_FALSE(compiler_.Compile(c.script, &res, &messages)) << c.what;
    EXPECT_NE(messages.find("duplicate value"), std::string::npos) << c.what << ":\n" << messages;
    EXPECT_FALSE(compiler_.LeftOutput()) << c.what;
  }
}

}  // namespace
