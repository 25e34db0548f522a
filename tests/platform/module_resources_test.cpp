// The stand-in's reader of compiled resources, over .res files that windres
// compiles from fixture scripts, as the build compiles the program's own:
// the templates' fields as the script gives them and windres' defaults make
// them, the icon groups, what is passed over, and damaged files refused with
// a reason.
#include <cstring>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "desktop_gtest.h"
#include "standin/kernel/module_resources.h"
#include "tests/support/script_compiler.h"

namespace {

using standin::ControlTemplate;
using standin::DialogTemplate;
using standin::ModuleResources;

// A 16 x 16 icon of 32 bits, one image.
std::string SmallIcon() {
  // The length is given because the bytes contain zeros; without it the string would end at the
  // first one and be empty.
  std::string icon("\0\0\1\0\1\0", 6);
  const unsigned char entry[16] = {16, 16, 0, 0, 1, 0, 32, 0, 0x68, 0x04, 0, 0, 22, 0, 0, 0};
  icon.append(reinterpret_cast<const char*>(entry), sizeof(entry));
  const unsigned char header[40] = {40, 0, 0, 0, 16, 0, 0, 0, 32, 0, 0, 0, 1, 0, 32, 0};
  icon.append(reinterpret_cast<const char*>(header), sizeof(header));
  icon.append(16 * 16 * 4, '\x40');  // the colours
  // One bit a pixel is 2 bytes a row, padded to 4, so the 16 rows take 64 bytes.
  icon.append(16 * 4, '\0');         // the mask
  return icon;
}

// Dialogs of both forms with windres' defaults, texts that need padding to
// the next control, Windows-1252 and what it lacks, class names and numbers;
// beside them resources that the reader passes over.
const char kFixture[] =
    u8"#pragma code_page(65001)\n"
    u8"#include <windows.h>\n"
    u8"\n"
    u8"2 DIALOG 10, 20, 30, 40\n"
    u8"BEGIN\n"
    u8"  LTEXT \"Ab\", -1, 1, 2, 3, 4\n"
    u8"  PUSHBUTTON \"Knopf\", 7, -5, 6, 50, 14\n"
    u8"END\n"
    u8"\n"
    u8"LANGUAGE LANG_GERMAN, SUBLANG_GERMAN\n"
    u8"7 DIALOGEX (-5), -6, 100, 60\n"
    u8"STYLE WS_POPUP | WS_CAPTION\n"
    u8"EXSTYLE WS_EX_APPWINDOW\n"
    u8"CAPTION \"Preis: 5 € – „gut“ … Ÿ → 😀!\"\n"
    u8"FONT 9, \"Tahoma\", 700, 1, 238\n"
    u8"BEGIN\n"
    u8"  CONTROL \"x\", 70000, \"my_class\", 0x100 | 0x1, 1, 2, 3, 4, WS_EX_CLIENTEDGE\n"
    u8"  EDITTEXT 1019, 151, 120, 40, 14, ES_PASSWORD | ES_AUTOHSCROLL\n"
    u8"  DEFPUSHBUTTON \"Schließen\", IDCLOSE, 248, 131, 176, 20\n"
    u8"  LISTBOX 1026, 7, 7, 417, 94\n"
    u8"  GROUPBOX \"Öffnen\", -1, 7, 104, 150, 47\n"
    u8"  LTEXT \"Status:\", -1, 16, 36, 24, 8, NOT WS_GROUP, WS_EX_TRANSPARENT\n"
    u8"END\n"
    u8"\n"
    u8"8 DIALOGEX 0, 0, 50, 50\n"
    u8"STYLE WS_POPUP\n"
    u8"FONT 8, \"MS Shell Dlg\"\n"
    u8"BEGIN\n"
    u8"  CONTROL \"\", 1008, \"msctls_progress32\", WS_BORDER, 1, 2, 30, 10\n"
    u8"  CONTROL \"Los\", 1, \"button\", BS_DEFPUSHBUTTON, 1, 14, 30, 10\n"
    u8"END\n"
    u8"\n"
    u8"NAMED DIALOGEX 0, 0, 10, 10\n"
    u8"BEGIN\n"
    u8"END\n"
    u8"3 OWNTYPE \"fixture.manifest\"\n"
    u8"112 ICON \"small.ico\"\n"
    u8"110 ICON \"small.ico\"\n"
    u8"1 RT_MANIFEST \"fixture.manifest\"\n"
    u8"VS_VERSION_INFO VERSIONINFO\n"
    u8"FILEVERSION 1, 2, 3, 4\n"
    u8"BEGIN\n"
    u8"END\n";

class ModuleResourcesTest : public DesktopTest {
 protected:
  void SetUp() override {
    DesktopTest::SetUp();
    ASSERT_TRUE(compiler_.Ready()) << "no temporary folder";
    // The script names this file and the manifest, so both have to exist before Compile runs. A
    // fatal failure in SetUp keeps the test body from running, so the tests may count on them.
    ASSERT_TRUE(compiler_.Write("small.ico", SmallIcon()));
    ASSERT_TRUE(compiler_.Write("fixture.manifest", "<?xml version=\"1.0\"?>\n<assembly/>\n"));
  }
  // Compiles `script` and reads it; false with the messages or the reader's error.
  ::testing::AssertionResult CompileAndRead(const std::string& script, std::string* res, ModuleResources* resources) {
    std::string messages, error;
    if (!compiler_.Compile(script, res, &messages))
      return ::testing::AssertionFailure() << "not compiled:\n" << messages;
    if (!standin::ReadModuleResources(Bytes(*res), res->size(), resources, &error)) {
      return ::testing::AssertionFailure() << "not read: " << error;
    }
    return ::testing::AssertionSuccess();
  }
  // A view of the string's own bytes, without a copy: it holds only while the string lives and is
  // not changed. The entries that ReadResourceFile gives point into the same bytes.
  static const unsigned char* Bytes(const std::string& res) {
    return reinterpret_cast<const unsigned char*>(res.data());
  }
  ScriptCompiler compiler_;
};

// Compares in template order, as the index decides which control meets which. The count is
// asserted first so that no index runs past the shorter list; that assertion leaves this function
// only, not the calling test.
void ExpectControls(const DialogTemplate& dialog, const std::vector<ControlTemplate>& expected) {
  ASSERT_EQ(dialog.controls.size(), expected.size()) << "dialog " << dialog.id;
  for (size_t i = 0; i < expected.size(); ++i) {
    const ControlTemplate& seen = dialog.controls[i];
    const ControlTemplate& e = expected[i];
    std::string where = "dialog " + std::to_string(dialog.id) + ", control " + std::to_string(i + 1);
    EXPECT_EQ(seen.id, e.id) << where;
    EXPECT_EQ(seen.className, e.className) << where;
    EXPECT_EQ(seen.text, e.text) << where;
    EXPECT_EQ(seen.style, e.style) << where << std::hex << ": style 0x" << seen.style;
    EXPECT_EQ(seen.exStyle, e.exStyle) << where << std::hex << ": exstyle 0x" << seen.exStyle;
    EXPECT_EQ(seen.x, e.x) << where;
    EXPECT_EQ(seen.y, e.y) << where;
    EXPECT_EQ(seen.cx, e.cx) << where;
    EXPECT_EQ(seen.cy, e.cy) << where;
  }
}

ControlTemplate Control(int id, const char* className, const char* text, uint32_t style, uint32_t exStyle, int x, int y,
                        int cx, int cy) {
  ControlTemplate c;
  c.id = id;
  c.className = className;
  c.text = text;
  c.style = style;
  c.exStyle = exStyle;
  c.x = x, c.y = y, c.cx = cx, c.cy = cy;
  return c;
}

// Every control expected below carries both bits, though the script names neither.
const uint32_t kChild = WS_CHILD | WS_VISIBLE;

TEST_F(ModuleResourcesTest, DialogsAsWindresCompilesThem) {
  std::string res;
  ModuleResources resources;
  ASSERT_TRUE(CompileAndRead(kFixture, &res, &resources));
  // The script has four dialogs; NAMED has no number, which leaves 2, 7 and 8.
  ASSERT_EQ(resources.dialogs.size(), 3u) << "the named dialog is passed over";

  // DIALOG: no STYLE gives WS_POPUP | WS_BORDER | WS_SYSMENU; no font; the
  // language before any LANGUAGE statement.
  const DialogTemplate* plain = resources.FindDialog(2);
  ASSERT_NE(plain, nullptr);
  EXPECT_FALSE(plain->extended);
  EXPECT_EQ(plain->language, 0x0409);
  EXPECT_EQ(plain->style, static_cast<uint32_t>(WS_POPUP | WS_BORDER | WS_SYSMENU));
  EXPECT_EQ(plain->exStyle, 0u);
  EXPECT_EQ(plain->x, 10);
  EXPECT_EQ(plain->y, 20);
  EXPECT_EQ(plain->cx, 30);
  EXPECT_EQ(plain->cy, 40);
  EXPECT_EQ(plain->caption, "");
  EXPECT_EQ(plain->fontPointSize, 0);
  EXPECT_EQ(plain->fontName, "");
  // LTEXT brings WS_GROUP and PUSHBUTTON brings WS_TABSTOP without being asked. The old template
  // form stores 16-bit numbers, so -1 and -5 also show that they are read as signed, not as 65535
  // and 65531.
  ExpectControls(*plain, {Control(-1, "Static", "Ab", kChild | SS_LEFT | WS_GROUP, 0, 1, 2, 3, 4),
                          Control(7, "Button", "Knopf", kChild | BS_PUSHBUTTON | WS_TABSTOP, 0, -5, 6, 50, 14)});

  // DIALOGEX with every header field; texts in Windows-1252, '?' for what
  // it lacks (the arrow, and the emoji of two UTF-16 units).
  const DialogTemplate* full = resources.FindDialog(7);
  ASSERT_NE(full, nullptr);
  EXPECT_TRUE(full->extended);
  // From the LANGUAGE statement before this dialog: primary language 7 and sublanguage 1 give (1
  // << 10) | 7 = 0x0407.
  EXPECT_EQ(full->language, 0x0407);
  // DS_SETFONT is not in the STYLE line; the FONT statement adds it.
  EXPECT_EQ(full->style, static_cast<uint32_t>(WS_POPUP | WS_CAPTION | DS_SETFONT));
  EXPECT_EQ(full->exStyle, static_cast<uint32_t>(WS_EX_APPWINDOW));
  EXPECT_EQ(full->x, -5);
  EXPECT_EQ(full->y, -6);
  EXPECT_EQ(full->cx, 100);
  EXPECT_EQ(full->cy, 60);
  // Each escape is one character of the script: the euro sign is 0x80, the dash 0x96. The emoji
  // gives one '?', not one for each of its two units.
  EXPECT_EQ(full->caption, "Preis: 5 \x80 \x96 \x84gut\x93 \x85 \x9f ? ?!");
  EXPECT_EQ(full->fontPointSize, 9);
  EXPECT_EQ(full->fontName, "Tahoma");
  EXPECT_EQ(full->fontWeight, 700);
  EXPECT_TRUE(full->fontItalic);
  EXPECT_EQ(full->fontCharset, 238);
  // The id 70000 does not fit in 16 bits, so it shows that DIALOGEX ids are read in full width.
  // 0x100 | 0x1 in the script gives 0x101, and NOT WS_GROUP takes from the last LTEXT the bit that
  // dialog 2's keeps. Two texts are split literals because the letter after the escape, e or f,
  // would count as a further hex digit.
  ExpectControls(*full,
                 {Control(70000, "MY_CLASS", "x", kChild | 0x101, WS_EX_CLIENTEDGE, 1, 2, 3, 4),
                  Control(1019, "Edit", "", kChild | ES_LEFT | WS_BORDER | WS_TABSTOP | ES_PASSWORD | ES_AUTOHSCROLL, 0,
                          151, 120, 40, 14),
                  Control(IDCLOSE, "Button",
                          "Schlie\xdf"
                          "en",
                          kChild | BS_DEFPUSHBUTTON | WS_TABSTOP, 0, 248, 131, 176, 20),
                  Control(1026, "ListBox", "", kChild | LBS_NOTIFY | WS_BORDER, 0, 7, 7, 417, 94),
                  Control(-1, "Button",
                          "\xd6"
                          "ffnen",
                          kChild | BS_GROUPBOX, 0, 7, 104, 150, 47),
                  Control(-1, "Static", "Status:", kChild | SS_LEFT, WS_EX_TRANSPARENT, 16, 36, 24, 8)});

  // Classes given by name, as windres writes them: in capitals.
  const DialogTemplate* named = resources.FindDialog(8);
  ASSERT_NE(named, nullptr);
  EXPECT_EQ(named->style, static_cast<uint32_t>(WS_POPUP | DS_SETFONT));
  EXPECT_EQ(named->fontPointSize, 8);
  EXPECT_EQ(named->fontName, "MS Shell Dlg");
  // FONT gives just size and name here; weight 0, no italics and charset 1 are what windres fills
  // in.
  EXPECT_EQ(named->fontWeight, 0);
  EXPECT_FALSE(named->fontItalic);
  EXPECT_EQ(named->fontCharset, 1);
  // CONTROL adds no WS_TABSTOP for a push button, unlike DEFPUSHBUTTON in dialog 7.
  ExpectControls(*named, {Control(1008, "MSCTLS_PROGRESS32", "", kChild | WS_BORDER, 0, 1, 2, 30, 10),
                          Control(1, "BUTTON", "Los", kChild | BS_DEFPUSHBUTTON, 0, 1, 14, 30, 10)});
  EXPECT_EQ(resources.FindDialog(3), nullptr) << "id 3 is another type's";
}

// Every numbered resource is listed with its type; icon groups are those of
// RT_GROUP_ICON, not the images (RT_ICON) that they are made of.
TEST_F(ModuleResourcesTest, NumberedResourcesAndIconGroups) {
  std::string res;
  ModuleResources resources;
  ASSERT_TRUE(CompileAndRead(kFixture, &res, &resources));
  std::vector<standin::ResourceEntry> entries;
  std::string error;
  ASSERT_TRUE(standin::ReadResourceFile(Bytes(res), res.size(), &entries, &error)) << error;
  std::set<std::pair<int, int>> seen;
  for (const standin::ResourceEntry& entry : entries) {
    // The entries point into res and do not own their data, so each range has to lie within it.
    EXPECT_TRUE(entry.data >= Bytes(res) && entry.data + entry.size <= Bytes(res) + res.size());
    seen.insert({entry.type, entry.id});
  }
  // Dialogs 2, 7, 8; the images 1 and 2 and their groups 110 and 112; the
  // manifest; the version block. The named dialog and the named type are not listed.
  std::set<std::pair<int, int>> expected = {{5, 2},    {5, 7},    {5, 8},  {3, 1}, {3, 2},
                                            {14, 110}, {14, 112}, {24, 1}, {16, 1}};
  EXPECT_EQ(seen, expected);
  // The set drops duplicates; comparing the counts, 9 on each side, catches a resource listed
  // twice.
  EXPECT_EQ(entries.size(), expected.size());
  EXPECT_TRUE(resources.HasIconGroup(110));
  EXPECT_TRUE(resources.HasIconGroup(112));
  EXPECT_FALSE(resources.HasIconGroup(111));
  EXPECT_FALSE(resources.HasIconGroup(1)) << "an icon image is no group";
}

INT_PTR CALLBACK PlainProc(HWND, UINT message, WPARAM, LPARAM) { return message == WM_INITDIALOG; }

// A dialog built from a template whose classes windres wrote in capitals
// reports them as Windows does, in their registered spelling.
TEST_F(ModuleResourcesTest, ClassesGivenInCapitalsKeepTheirRegisteredNames) {
  std::string res;
  ModuleResources resources;
  ASSERT_TRUE(CompileAndRead(kFixture, &res, &resources));
  const DialogTemplate* named = resources.FindDialog(8);
  ASSERT_NE(named, nullptr);
  HWND dialog = standin::CreateDialogFromTemplate(*named, nullptr, PlainProc, 0);
  ASSERT_NE(dialog, nullptr);
  // Starts empty, so a failed GetClassNameA shows as a wrong name and not as a read of unset
  // memory.
  char className[64] = "";
  GetClassNameA(GetDlgItem(dialog, 1008), className, sizeof(className));
  EXPECT_STREQ(className, "msctls_progress32");
  GetClassNameA(GetDlgItem(dialog, 1), className, sizeof(className));
  EXPECT_STREQ(className, "Button");
  standin::ProgressState bar = standin::ProgressOf(GetDlgItem(dialog, 1008));
  // The upper end of 100 shows that the capitals found the real progress bar class, not just a
  // window with a similar name.
  EXPECT_EQ(bar.high, 100) << "a progress bar, with its default range";
  DestroyWindow(dialog);
}

// ---- damaged files --------------------------------------------------------------

void PutDword(std::string* bytes, size_t offset, uint32_t value) {
  // Writes the value in little-endian order over four existing bytes: 0x7FFFFFFF becomes FF FF FF
  // 7F. The string does not grow, so offset + 3 has to lie inside it.
  for (int i = 0; i < 4; ++i) (*bytes)[offset + i] = static_cast<char>(value >> (8 * i));
}

TEST_F(ModuleResourcesTest, DamagedFilesAreRefusedWithTheirFault) {
  std::string res;
  ModuleResources resources;
  ASSERT_TRUE(CompileAndRead(kFixture, &res, &resources));
  std::vector<standin::ResourceEntry> entries;
  std::string error;
  ASSERT_TRUE(standin::ReadResourceFile(Bytes(res), res.size(), &entries, &error)) << error;
  // 0 can mean not found, because a .res file starts with the empty resource and no template lies
  // at its very start.
  size_t dialogEx = 0;  // where dialog 7's template starts
  for (const standin::ResourceEntry& entry : entries) {
    if (entry.type == 5 && entry.id == 7) dialogEx = entry.data - Bytes(res);
  }
  ASSERT_GT(dialogEx, 0u);
  // The fixed offsets and cuts below reach up to byte 40; a shorter file would put them out of
  // range.
  ASSERT_GE(res.size(), 64u);

  struct Case {
    const char* what;
    std::string bytes;
    const char* fault;
  };
  // Each damage goes to a copy of its own, so a case has one fault and its message can come from
  // nothing else.
  std::string hugeData = res, smallHeader = res, oneControlMore = res;
  // The leading empty resource takes 32 bytes, so the next header starts at offset 32 with its
  // DataSize.
  PutDword(&hugeData, 32, 0x7FFFFFFF);  // the first real resource's DataSize
  PutDword(&smallHeader, 36, 8);        // its HeaderSize
  // Dialog 7 holds six controls; with 7 in the count the reader looks for one more and meets the
  // end of the template.
  oneControlMore[dialogEx + 16] += 1;   // DLGTEMPLATEEX cDlgItems
  // substr(32) removes exactly the empty resource; substr(0, 40) keeps it and 8 bytes of the next
  // header, enough for both sizes but not for the rest.
  const Case cases[] = {
      {"an empty file", "", "empty"},
      {"no leading empty resource", res.substr(32), "not a 32-bit resource file"},
      {"cut in a header", res.substr(0, 40), "the header runs past the end"},
      {"data past the end", hugeData, "the data runs past the end"},
      {"a header size below the header", smallHeader, "the header size 8 is smaller than the header"},
      {"a control more than the template holds", oneControlMore, "dialog 7 ends before its last control"},
  };
  for (const Case& c : cases) {
    ModuleResources read;
    // Put in beforehand, so the check below also shows that a refusal clears what the caller's
    // object already held.
    read.iconGroups.push_back(999);
    std::string fault;
    EXPECT_FALSE(standin::ReadModuleResources(Bytes(c.bytes), c.bytes.size(), &read, &fault)) << c.what;
    EXPECT_NE(fault.find(c.fault), std::string::npos) << c.what << ": " << fault;
    EXPECT_TRUE(read.dialogs.empty() && read.iconGroups.empty()) << c.what << ": nothing half read is kept";
  }
}

// What the stand-in has no part for is refused, not passed over in silence.
TEST_F(ModuleResourcesTest, TemplatesWithPartsTheStandInLacksAreRefused) {
  struct Case {
    const char* script;
    const char* fault;
  } cases[] = {
      {"1 DIALOGEX 0, 0, 10, 10\nMENU 5\nBEGIN\nEND\n", "dialog 1 has a menu"},
      {"1 DIALOGEX 0, 0, 10, 10\nCLASS \"own\"\nBEGIN\nEND\n", "dialog 1 has a window class"},
      {"#include <windows.h>\n1 DIALOGEX 0, 0, 10, 10\nBEGIN\n  ICON 110, 9, 1, 2, 3, 4\nEND\n",
       "dialog 1, control 1: a text that is a resource number"},
  };
  for (const Case& c : cases) {
    std::string res, messages, fault;
    // windres has to accept the script, or the refusal would not be the reader's.
    ASSERT_TRUE(compiler_.Compile(c.script, &res, &messages)) << c.script << messages;
    ModuleResources read;
    EXPECT_FALSE(standin::ReadModuleResources(Bytes(res), res.size(), &read, &fault)) << c.script;
    EXPECT_NE(fault.find(c.fault), std::string::npos) << c.script << ": " << fault;
  }
}

}  // namespace
