// Stand-in: the icons, the manifest and the version block of a resource
// script.
#include <cstdio>

#include "standin/rc_parser.h"

namespace standin {
namespace rc {
namespace {

// Turns a failed read into an error at token `at`, so the message names the place in the script
// that asked for the file.
bool ReadNamedFile(Parser* p, const Token& at, const std::string& name, std::string* contents) {
  if (!p->readFile(name, contents)) return Fail(p, at, "cannot read \"" + name + "\"");
  return true;
}

// Reads two bytes with the low one first: 34 12 gives 0x1234. The casts to unsigned char keep
// bytes from 0x80 up from being sign-extended into the other half. There is no bounds check, so
// the caller must know that offset + 1 lies inside `bytes`.
uint16_t Word(const std::string& bytes, size_t offset) {
  return static_cast<uint16_t>(static_cast<unsigned char>(bytes[offset]) |
                               static_cast<unsigned char>(bytes[offset + 1]) << 8);
}

// ---- version information -------------------------------------------------------

bool ParseVersionNumber(Parser* p, uint32_t parts[4]) {
  for (int i = 0; i < 4; ++i) {
    long part = 0;
    if (!ParseInt(p, "version part", 0, 65535, &part)) return false;
    parts[i] = static_cast<uint32_t>(part);
    // Fewer than four parts are accepted and the others keep their value, zero in a new
    // VersionResource: "1, 2" gives 1, 2, 0, 0. A comma after the fourth part is left unread, and
    // the statement loop then rejects it.
    if (!Is(Peek(p), ",") || i == 3) break;
    Next(p);
  }
  return true;
}

bool ParseFixedVersionInfo(Parser* p, VersionResource* v) {
  std::map<std::string, bool> seen;
  while (!IsBlockBegin(Peek(p))) {
    const Token& t = Next(p);
    // The numeric statements differ only in the field they fill, so the keyword picks a pointer
    // and one ParseExpression call serves them. Null means a version statement or an error.
    uint32_t* number = Is(t, "FILEFLAGSMASK") ? &v->fileFlagsMask
                       : Is(t, "FILEFLAGS")   ? &v->fileFlags
                       : Is(t, "FILEOS")      ? &v->fileOs
                       : Is(t, "FILETYPE")    ? &v->fileType
                       : Is(t, "FILESUBTYPE") ? &v->fileSubtype
                                              : nullptr;
    bool isVersion = Is(t, "FILEVERSION") || Is(t, "PRODUCTVERSION");
    if (number == nullptr && !isVersion) {
      if (t.kind == TokenKind::kName) return Fail(p, t, "unknown VERSIONINFO statement '" + t.text + "'");
      return FailExpected(p, t, "a VERSIONINFO statement or BEGIN");
    }
    // The lookup enters an unseen keyword as false, so only a repeated one fails here.
    if (seen[t.text]) return Fail(p, t, "second " + t.text + " statement");
    seen[t.text] = true;
    bool ok = number != nullptr ? ParseExpression(p, number)
                                : ParseVersionNumber(p, t.text == "FILEVERSION" ? v->fileVersion : v->productVersion);
    if (!ok) return false;
  }
  Next(p);  // BEGIN
  return true;
}

// BLOCK "StringFileInfo" BEGIN BLOCK "040704b0" BEGIN VALUE "Name", "text" ... END END
bool ParseStringFileInfo(Parser* p, VersionResource* v) {
  if (!ExpectBlockBegin(p, "of StringFileInfo") || !Expect(p, "BLOCK", "in StringFileInfo") ||
      !ParseAscii(p, "string table name", &v->blockName) || !ExpectBlockBegin(p, "of the string table")) {
    return false;
  }
  while (!IsBlockEnd(Peek(p))) {
    // Kept before anything is consumed, so that a duplicate is reported at its VALUE keyword.
    const Token& at = Peek(p);
    std::string key, value;
    if (!Expect(p, "VALUE", "or END in the string table") || !ParseAscii(p, "value name", &key) ||
        !Expect(p, ",", "after the value name") || !ParseText(p, "value", &value)) {
      return false;
    }
    // Without this test the assignment below would silently replace the earlier text. Names that
    // differ in case count as different keys.
    if (v->values.count(key) != 0) return Fail(p, at, "second VALUE \"" + key + "\"");
    v->values[key] = value;
  }
  Next(p);  // END of the string table
  // A second string table fails here, because its BLOCK stands where the END is required.
  return ExpectBlockEnd(p, "of StringFileInfo (one string table only)");
}

// BLOCK "VarFileInfo" BEGIN VALUE "Translation", language, code page END
bool ParseVarFileInfo(Parser* p, VersionResource* v) {
  const Token* at = nullptr;
  std::string key;
  long language = 0, codePage = 0;
  if (!ExpectBlockBegin(p, "of VarFileInfo") || !Expect(p, "VALUE", "in VarFileInfo")) return false;
  at = &Peek(p);
  if (!ParseAscii(p, "value name", &key)) return false;
  if (key != "Translation") return Fail(p, *at, "VarFileInfo holds \"Translation\" only");
  if (!Expect(p, ",", "after \"Translation\"") || !ParseInt(p, "language", 0, 65535, &language) ||
      !Expect(p, ",", "after the language") || !ParseInt(p, "code page", 0, 65535, &codePage) ||
      !ExpectBlockEnd(p, "of VarFileInfo (one translation only)")) {
    return false;
  }
  // Both fields are set only once the closing END has been read; the limit of 65535 given to
  // ParseInt lets the numbers fit 16 bits.
  v->translationLanguage = static_cast<uint16_t>(language);
  v->translationCodePage = static_cast<uint16_t>(codePage);
  return true;
}

}  // namespace

// ID ICON "file.ico"
bool ParseIcon(Parser* p, int id) {
  const Token& at = Peek(p);
  IconResource icon;
  icon.id = id;
  icon.language = p->language;
  std::string contents;
  if (!ParseAscii(p, "icon file name", &icon.fileName) || !ReadNamedFile(p, at, icon.fileName, &contents)) {
    return false;
  }
  // The icon directory: reserved 0, type 1, the image count, 16 bytes per image.
  if (contents.size() < 6 || Word(contents, 0) != 0 || Word(contents, 2) != 1 || Word(contents, 4) == 0 ||
      contents.size() < 6 + 16u * Word(contents, 4)) {
    // The test for 6 bytes comes first so that the Word calls stay inside the contents. One image
    // needs at least 6 + 16 = 22 bytes, two need 38; the image data behind the directory is not
    // examined.
    return Fail(p, at, "\"" + icon.fileName + "\" is not an icon file");
  }
  // Only the name is kept; the contents were read just for the check.
  p->out->icons.push_back(icon);
  return true;
}

// 1 RT_MANIFEST "file.manifest"; an executable's manifest is found under id 1 only.
bool ParseManifest(Parser* p, int id, const Token& at) {
  if (id != 1) return Fail(p, at, "the manifest must have id 1, the id that Windows reads for a program");
  std::string fileName, contents;
  // A separate position from `at`, so that an unreadable file is reported at its name and a wrong
  // id at the caller's token.
  const Token& nameAt = Peek(p);
  if (!ParseAscii(p, "manifest file name", &fileName) || !ReadNamedFile(p, nameAt, fileName, &contents)) return false;
  p->out->manifests.push_back(fileName);
  return true;
}

// VS_VERSION_INFO VERSIONINFO fixed statements BEGIN blocks END
bool ParseVersion(Parser* p, int id, const Token& at) {
  if (id != 1) return Fail(p, at, "VERSIONINFO must have id 1 (VS_VERSION_INFO)");
  VersionResource v;
  v.language = p->language;
  if (!ParseFixedVersionInfo(p, &v)) return false;
  bool strings = false, translation = false;
  while (!IsBlockEnd(Peek(p))) {
    const Token& blockAt = Peek(p);
    std::string name;
    if (!Expect(p, "BLOCK", "or END in VERSIONINFO") || !ParseAscii(p, "block name", &name)) return false;
    // Points at the flag of the block just named, so one test catches duplicates of either kind.
    // The blocks may come in either order, and both may be absent.
    bool* seen = name == "StringFileInfo" ? &strings : name == "VarFileInfo" ? &translation : nullptr;
    if (seen == nullptr) return Fail(p, blockAt, "unknown BLOCK \"" + name + "\"");
    if (*seen) return Fail(p, blockAt, "second BLOCK \"" + name + "\"");
    *seen = true;
    if (!(name == "StringFileInfo" ? ParseStringFileInfo(p, &v) : ParseVarFileInfo(p, &v))) return false;
  }
  Next(p);  // END
  // Can be checked only after the loop, since either block may come first. Language 0x0407 with
  // code page 1200 (0x04b0) gives "040704b0"; case is ignored because the script may write the hex
  // digits in capitals.
  if (strings && translation) {
    char expected[16];
    std::snprintf(expected, sizeof(expected), "%04x%04x", v.translationLanguage, v.translationCodePage);
    if (!SameIgnoringCase(v.blockName, expected)) {
      return Fail(p, at, "string table \"" + v.blockName + "\" does not match the translation " + expected);
    }
  }
  // Stored only after every check has passed, so a faulty block leaves the output's version
  // untouched.
  p->out->version = v;
  p->out->hasVersion = true;
  return true;
}

}  // namespace rc
}  // namespace standin
