// The stand-in's resource script reader: each statement's styles, the
// preprocessor, texts and escapes, and the errors. The expected styles are
// what i686-w64-mingw32-windres 2.40 compiled from the same lines (measured
// with probe scripts; resource_script_windres_test.cpp compares whole
// scripts with windres on every run).
#include <gtest/gtest.h>
#include <iconv.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "standin/resource_script.h"

namespace {

using standin::ControlTemplate;
using standin::DialogTemplate;
using standin::ParseResourceScript;
using standin::ResourceScript;

// The file system of these tests: names and contents that ReadFromFiles serves to the parser. The
// map is shared by the whole program, so the fixture clears it before each test.
std::map<std::string, std::string>& Files() {
  static std::map<std::string, std::string> files;
  return files;
}

// The reader that the parser calls for main.rc and for the files it names. False means that there
// is no such file, and contents is then left alone.
bool ReadFromFiles(const std::string& name, std::string* contents) {
  auto file = Files().find(name);
  if (file == Files().end()) return false;
  *contents = file->second;
  return true;
}

// Parses `script` as main.rc, beside the other files in Files().
bool Parse(const std::string& script, ResourceScript* out, std::string* error) {
  // Replaces main.rc from an earlier call but keeps the other files, so a test can set up includes
  // once and parse several scripts against them.
  Files()["main.rc"] = script;
  return ParseResourceScript("main.rc", ReadFromFiles, out, error);
}

const char kPrelude[] = "#include <windows.h>\n#pragma code_page(65001)\n";

// Wraps control lines in the smallest complete dialog, with the Win32 names known and UTF-8 texts
// allowed.
std::string DialogWith(const std::string& controls) {
  return std::string(kPrelude) + "1 DIALOGEX 0, 0, 100, 50\nBEGIN\n" + controls + "\nEND\n";
}

// Styles are compared as text so that a failure shows both in hex, where single style bits can be
// told apart. "0x" and eight digits need 11 bytes with the closing zero.
std::string Hex(uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof(text), "0x%08x", value);
  return text;
}

// Clears the shared files before each test, so a file left by one test cannot satisfy an include
// in another.
class ResourceScriptTest : public ::testing::Test {
 protected:
  void SetUp() override { Files().clear(); }
};

TEST_F(ResourceScriptTest, ControlStatementsGetWindresStyles) {
  // One control line with the class and styles it must give. The lines share id, position and
  // size, which lets the loop check those against fixed numbers.
  struct Case {
    const char* line;
    const char* className;
    uint32_t style;
    uint32_t exStyle;
  };
  // The styles build on 0x50000000, WS_CHILD | WS_VISIBLE. An EDITTEXT adds WS_BORDER 0x00800000
  // and WS_TABSTOP 0x00010000, giving 0x50810000. NOT takes a bit out of what the statement set by
  // itself, so NOT WS_BORDER leaves 0x50010000.
  const Case cases[] = {
      {"PUSHBUTTON \"a\", 5, 7, -8, 30, 40", "Button", 0x50010000, 0},
      {"PUSHBUTTON \"a\", 5, 7, -8, 30, 40, WS_DISABLED", "Button", 0x58010000, 0},
      {"PUSHBUTTON \"a\", 5, 7, -8, 30, 40, NOT WS_TABSTOP", "Button", 0x50000000, 0},
      {"PUSHBUTTON \"a\", 5, 7, -8, 30, 40, WS_DISABLED, WS_EX_CLIENTEDGE", "Button", 0x58010000, 0x200},
      {"DEFPUSHBUTTON \"a\", 5, 7, -8, 30, 40", "Button", 0x50010001, 0},
      {"DEFPUSHBUTTON \"a\", 5, 7, -8, 30, 40, NOT WS_TABSTOP | WS_GROUP", "Button", 0x50020001, 0},
      {"LTEXT \"a\", 5, 7, -8, 30, 40", "Static", 0x50020000, 0},
      {"LTEXT \"a\", 5, 7, -8, 30, 40, NOT WS_GROUP", "Static", 0x50000000, 0},
      // Given any style, LTEXT starts from SS_LEFT alone: WS_GROUP is gone.
      {"LTEXT \"a\", 5, 7, -8, 30, 40, SS_NOPREFIX", "Static", 0x50000080, 0},
      {"LTEXT \"a\", 5, 7, -8, 30, 40, 0, WS_EX_TRANSPARENT", "Static", 0x50000000, 0x20},
      {"GROUPBOX \"a\", 5, 7, -8, 30, 40", "Button", 0x50000007, 0},
      {"GROUPBOX \"a\", 5, 7, -8, 30, 40, WS_TABSTOP", "Button", 0x50010007, 0},
      {"EDITTEXT 5, 7, -8, 30, 40", "Edit", 0x50810000, 0},
      {"EDITTEXT 5, 7, -8, 30, 40, ES_AUTOHSCROLL", "Edit", 0x50810080, 0},
      {"EDITTEXT 5, 7, -8, 30, 40, ES_PASSWORD | ES_AUTOHSCROLL", "Edit", 0x508100a0, 0},
      {"EDITTEXT 5, 7, -8, 30, 40, NOT WS_BORDER", "Edit", 0x50010000, 0},
      {"LISTBOX 5, 7, -8, 30, 40", "ListBox", 0x50800001, 0},
      {"LISTBOX 5, 7, -8, 30, 40, LBS_NOINTEGRALHEIGHT | WS_VSCROLL | WS_HSCROLL | WS_TABSTOP", "ListBox",
       0x50b10101, 0},
      {"CONTROL \"\", 5, \"msctls_progress32\", WS_BORDER, 7, -8, 30, 40", "msctls_progress32", 0x50800000, 0},
      {"CONTROL \"\", 5, \"msctls_progress32\", 0, 7, -8, 30, 40", "msctls_progress32", 0x50000000, 0},
      {"CONTROL \"\", 5, \"msctls_progress32\", NOT WS_VISIBLE, 7, -8, 30, 40", "msctls_progress32", 0x40000000,
       0},
      {"CONTROL \"a\", 5, \"BUTTON\", BS_PUSHBUTTON | WS_TABSTOP, 7, -8, 30, 40, WS_EX_STATICEDGE", "Button",
       0x50010000, 0x20000},
      {"CONTROL \"\", 5, \"static\", SS_ICON | NOT WS_CHILD, 7, -8, 30, 40", "Static", 0x10000003, 0},
      {"CONTROL \"\", 5, \"x\", 0x100 | NOT 0x10000000 | 0x1, 7, -8, 30, 40", "x", 0x40000101, 0},
      {"CONTROL \"\", 5, \"x\", (0x100 | 0x1) | WS_POPUP, 7, -8, 30, 40", "x", 0xd0000101, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    ResourceScript script;
    std::string error;
    ASSERT_TRUE(Parse(DialogWith(c.line), &script, &error)) << error;
    ASSERT_EQ(script.dialogs.size(), 1u);
    // Exactly one control must come out, as a line read as two controls or none would otherwise go
    // unseen or index an empty list.
    ASSERT_EQ(script.dialogs[0].controls.size(), 1u);
    const ControlTemplate& control = script.dialogs[0].controls[0];
    // CONTROL with "BUTTON" or "static" must give the registered spelling, "Button" or "Static"; a
    // class that is not a standard one keeps the script's spelling.
    EXPECT_EQ(control.className, c.className);
    EXPECT_EQ(Hex(control.style), Hex(c.style));
    EXPECT_EQ(Hex(control.exStyle), Hex(c.exStyle));
    EXPECT_EQ(control.id, 5);
    EXPECT_EQ(control.x, 7);
    // The negative y also checks that a minus is taken as a sign inside a control line.
    EXPECT_EQ(control.y, -8);
    EXPECT_EQ(control.cx, 30);
    EXPECT_EQ(control.cy, 40);
  }
}

TEST_F(ResourceScriptTest, ControlsKeepTemplateOrderTextsAndIds) {
  ResourceScript script;
  std::string error;
  // The last line puts expressions where numbers usually stand: 2 * 3 + 1 is 7, (90 - 6) is 84,
  // and IDOK comes from the Win32 names as 1.
  ASSERT_TRUE(Parse(DialogWith("  PUSHBUTTON \"Beenden\", 1001, 199, 180, 50, 14\n"
                               "  LTEXT \"Datei:\", -1, 16, 58, 20, 8\n"
                               "  EDITTEXT 1018, 151, 104, 40, 14, ES_AUTOHSCROLL\n"
                               "  CONTROL \"\", 1008, \"msctls_progress32\", WS_BORDER, 60, 56, 181, 12\n"
                               "  DEFPUSHBUTTON \"OK\", IDOK, 2 * 3 + 1, (90 - 6), 50, 14\n"),
                    &script, &error))
      << error;
  // Template order is more than a matter of looks, since it is also the tab order of the dialog.
  const std::vector<ControlTemplate>& controls = script.dialogs[0].controls;
  ASSERT_EQ(controls.size(), 5u);
  EXPECT_EQ(controls[0].id, 1001);
  EXPECT_EQ(controls[0].text, "Beenden");
  EXPECT_EQ(controls[0].x, 199);
  EXPECT_EQ(controls[0].y, 180);
  EXPECT_EQ(controls[1].id, -1);
  EXPECT_EQ(controls[1].text, "Datei:");
  EXPECT_EQ(controls[2].id, 1018);
  // EDITTEXT has no text argument; its first argument is the id, and the text must come out empty
  // instead of taking something from a neighbour.
  EXPECT_EQ(controls[2].text, "");
  EXPECT_EQ(controls[2].className, "Edit");
  EXPECT_EQ(controls[3].id, 1008);
  EXPECT_EQ(controls[3].cx, 181);
  EXPECT_EQ(controls[3].cy, 12);
  EXPECT_EQ(controls[4].id, 1);
  EXPECT_EQ(controls[4].x, 7);
  EXPECT_EQ(controls[4].y, 84);
}

TEST_F(ResourceScriptTest, DialogStyleFollowsItsStatementsInOrder) {
  struct Case {
    const char* header;
    uint32_t style;
  };
  // STYLE replaces the default 0x80880000, while CAPTION adds WS_CAPTION and FONT adds DS_SETFONT:
  // 0x80880000 with 0x00c00000 makes 0x80c80000. CAPTION and FONT keep their effect when STYLE
  // comes later, but a NOT in that later STYLE removes the bits, and a CAPTION after it puts them
  // back.
  const Case cases[] = {
      {"", 0x80880000},  // WS_POPUP | WS_BORDER | WS_SYSMENU
      {"CAPTION \"c\"\n", 0x80c80000},
      {"FONT 8, \"MS Shell Dlg\"\n", 0x80880040},
      {"STYLE WS_POPUP\nCAPTION \"c\"\n", 0x80c00000},
      {"CAPTION \"c\"\nSTYLE WS_POPUP\n", 0x80c00000},
      {"CAPTION \"c\"\nSTYLE WS_POPUP | NOT WS_CAPTION\n", 0x80000000},
      {"STYLE WS_POPUP | NOT WS_CAPTION\nCAPTION \"c\"\n", 0x80c00000},
      {"FONT 8, \"MS Shell Dlg\"\nSTYLE WS_POPUP\n", 0x80000040},
      {"STYLE 0\nCAPTION \"c\"\nFONT 8, \"MS Shell Dlg\"\n", 0x00c00040},
      {"STYLE WS_POPUP | WS_CAPTION | NOT WS_POPUP\n", 0x00c00000},
      {"STYLE WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | DS_CENTER\nEXSTYLE WS_EX_APPWINDOW\n"
       "CAPTION \"Kryvon\"\nFONT 8, \"MS Shell Dlg\"\n",
       0x80ca0840},
      {"STYLE DS_SHELLFONT | DS_MODALFRAME | DS_CENTER | WS_POPUP | WS_CAPTION | WS_SYSMENU\n"
       "CAPTION \"Dateiliste bearbeiten\"\nFONT 8, \"MS Shell Dlg\"\n",
       0x80c808c8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.header);
    // Both statements follow the same style rules, so each header is tried with the two of them.
    for (const char* kind : {"DIALOG", "DIALOGEX"}) {
      ResourceScript script;
      std::string error;
      ASSERT_TRUE(Parse(std::string(kPrelude) + "7 " + kind + " 0, 0, 10, 10\n" + c.header + "BEGIN\nEND\n",
                        &script, &error))
          << error;
      EXPECT_EQ(Hex(script.dialogs[0].style), Hex(c.style)) << kind;
    }
  }
}

TEST_F(ResourceScriptTest, DialogHeaderFontsAndLanguages) {
  ResourceScript script;
  std::string error;
  // The LANGUAGE line stands after the first dialog, so it must reach the second and third but not
  // the first. The second uses braces in place of BEGIN and END.
  ASSERT_TRUE(Parse(std::string(kPrelude) +
                        "104 DIALOG 3, 4, 220, 105\n"
                        "CAPTION \"Key eingeben\"\n"
                        "FONT 8, \"MS Shell Dlg\"\n"
                        "BEGIN\nEND\n"
                        "LANGUAGE LANG_GERMAN, SUBLANG_GERMAN\n"
                        "101 DIALOGEX 0, 0, 256, 201\n"
                        "EXSTYLE WS_EX_APPWINDOW\n"
                        "FONT 9, \"Tahoma\", 700, 1, 0\n"
                        "{\n}\n"
                        "103 DIALOGEX 0, 0, 431, 158\n"
                        "FONT 8, \"MS Shell Dlg\", 400\n"
                        "BEGIN\nEND\n",
                    &script, &error))
      << error;
  ASSERT_EQ(script.dialogs.size(), 3u);
  // The references are to elements of script.dialogs, so the script must not be parsed into again
  // while they are in use.
  const DialogTemplate& key = script.dialogs[0];
  EXPECT_EQ(key.id, 104);
  EXPECT_FALSE(key.extended);
  EXPECT_EQ(key.language, 0x0409) << "windres' language before any LANGUAGE statement";
  EXPECT_EQ(key.x, 3);
  EXPECT_EQ(key.y, 4);
  EXPECT_EQ(key.cx, 220);
  EXPECT_EQ(key.cy, 105);
  EXPECT_EQ(key.caption, "Key eingeben");
  EXPECT_EQ(key.fontPointSize, 8);
  EXPECT_EQ(key.fontName, "MS Shell Dlg");

  const DialogTemplate& main = script.dialogs[1];
  EXPECT_TRUE(main.extended);
  // LANG_GERMAN is 7 and SUBLANG_GERMAN is 1, and a language id holds the second shifted up by ten
  // bits: 0x400 + 7 = 0x407.
  EXPECT_EQ(main.language, 0x0407);
  EXPECT_EQ(main.exStyle, 0x40000u);
  EXPECT_EQ(main.caption, "");
  EXPECT_EQ(main.fontPointSize, 9);
  EXPECT_EQ(main.fontName, "Tahoma");
  EXPECT_EQ(main.fontWeight, 700);
  EXPECT_TRUE(main.fontItalic);
  // The 0 was written in the script and has to stay, whereas the third dialog, which gives no
  // charset, gets 1.
  EXPECT_EQ(main.fontCharset, 0);

  const DialogTemplate& editor = script.dialogs[2];
  EXPECT_EQ(editor.language, 0x0407);
  EXPECT_EQ(editor.fontWeight, 400);
  EXPECT_FALSE(editor.fontItalic);
  EXPECT_EQ(editor.fontCharset, 1) << "DEFAULT_CHARSET unless given";

  // FindDialog must return the stored dialog itself, not a copy, hence the comparison of
  // addresses. An id without a dialog gives null.
  EXPECT_EQ(script.FindDialog(103), &script.dialogs[2]);
  EXPECT_EQ(script.FindDialog(102), nullptr);
}

TEST_F(ResourceScriptTest, ExpressionsAsWindresComputesThem) {
  struct Case {
    const char* expression;
    uint32_t value;
  };
  // & binds tighter than |, so 4 | 6 & 1 is 4 | 0 = 4; taken from left to right it would be 0.
  const Case cases[] = {
      {"4 | 6 & 1", 4},
      {"2 + 3 * 4", 14},
      {"10 - 2 - 3", 5},
      {"-3 + 10", 7},
      {"8 ^ 12 | 1", 5},
      {"(7 / 2) | (7 % 4) | (0xF0 & 0x30) | (1 ^ 3)", 0x33},
      // windres computes in 64 bits without sign.
      {"-7 / 2", 0xfffffffc},
      {"-7 % 2", 1},
      {"7 / -2", 0},
      {"~0 / 2", 0xffffffff},
      {"0xFFFFFFFF * 0xFFFFFFFF / 0x10000", 0xfffe0000},
      {"(0xFFFFFFFF + 1) / 2", 0x80000000},
      {"(1 + 2) * 3", 9},
      {"010", 8},
      {"0x12345678L", 0x12345678},
      {"4000000000u", 4000000000u},
      {"~0", 0xffffffff},
      {"WS_EX_CLIENTEDGE | WS_EX_STATICEDGE", 0x20200},
  };
  for (const Case& c : cases) {
    // Each expression is put in the extended style, the last field of a CONTROL line, because
    // nothing is added to it there and it shows all 32 bits of the result.
    SCOPED_TRACE(c.expression);
    ResourceScript script;
    std::string error;
    ASSERT_TRUE(Parse(DialogWith(std::string("CONTROL \"\", 1, \"x\", 0, 0, 0, 1, 1, ") + c.expression), &script,
                      &error))
        << error;
    // The low 32 bits of the 64-bit result are kept. -7 / 2 is computed as (2^64 - 7) / 2 = 2^63 -
    // 4, and the low half of that is 0xfffffffc.
    EXPECT_EQ(Hex(script.dialogs[0].controls[0].exStyle), Hex(c.value));
  }
  // windres knows neither shifts nor comparisons.
  for (const char* expression : {"1 << 2", "2 > 1", "!1"}) {
    ResourceScript script;
    std::string error;
    EXPECT_FALSE(Parse(DialogWith(std::string("CONTROL \"\", 1, \"x\", 0, 0, 0, 1, 1, ") + expression), &script,
                       &error))
        << expression;
    // Only the start of the message matters here. The line is 5 because the control follows two
    // lines of prelude, the dialog line and BEGIN.
    EXPECT_NE(error.find("main.rc:5: unexpected character"), std::string::npos) << error;
  }
}

TEST_F(ResourceScriptTest, IncludesAndDefinesReachEveryFile) {
  Files()["ids.h"] =
      "// Control ids.\n"
      "#pragma once\n"
      "#define IDC_STATIC (-1)\n"
      "#define IDC_BASE 1000   /* the first id */\n"
      "#define IDC_SECOND (IDC_BASE + 2)\n"
      "#define IDD_MAIN 101\n"
      "#define PROGRAM_NAME \"Kryvon\"\n";
  Files()["main_dialog.rc"] =
      "#include \"ids.h\"\n"
      "IDD_MAIN DIALOGEX 0, 0, 256, 201\n"
      "CAPTION PROGRAM_NAME\n"
      "BEGIN\n"
      "  PUSHBUTTON \"a\", IDC_SECOND, 1, 2, 3, 4\n"
      "  LTEXT \"b\", IDC_STATIC, 1, 2, 3, 4\n"
      "END\n";
  // A dialog id may be defined once, so reading this file a second time would be an error and not
  // just a third dialog.
  Files()["once.rc"] = "#pragma once\n2 DIALOGEX 0, 0, 1, 1\nBEGIN\nEND\n";
  ResourceScript script;
  std::string error;
  ASSERT_TRUE(Parse(std::string(kPrelude) +
                        "#include \"ids.h\"\n#include \"main_dialog.rc\"\n#include \"once.rc\"\n#include \"once.rc\"\n",
                    &script, &error))
      << error;
  EXPECT_EQ(script.dialogs.size(), 2u) << "once.rc is read once";
  const DialogTemplate* dialog = script.FindDialog(101);
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->caption, "Kryvon");
  ASSERT_EQ(dialog->controls.size(), 2u);
  // IDC_SECOND expands to (IDC_BASE + 2), which expands again to (1000 + 2).
  EXPECT_EQ(dialog->controls[0].id, 1002);
  EXPECT_EQ(dialog->controls[1].id, -1);

  // PROGRAM_NAME is a string and so has no place in this map. The Win32 names are known to the
  // script too, but are not defines of its own files.
  std::map<std::string, long> expected = {
      {"IDC_STATIC", -1}, {"IDC_BASE", 1000}, {"IDC_SECOND", 1002}, {"IDD_MAIN", 101}};
  EXPECT_EQ(script.defines, expected) << "the script's numeric defines, without strings and Win32 constants";
}

TEST_F(ResourceScriptTest, MacrosExpandTokenByTokenAtTheirUse) {
  ResourceScript script;
  std::string error;
  // Macros are replaced when they are used, not when they are defined, so LATER_ID may name LATER
  // a line before it exists. VERSION_NUMBERS shows that one macro may supply several arguments
  // with their commas, and TITLE that neighbouring strings are joined after expansion.
  ASSERT_TRUE(Parse(std::string(kPrelude) +
                        "#define VERSION_NUMBERS 1,0,1,0\n"
                        "#define TITLE \"Kry\" \"von\"\n"
                        "#define LATER_ID LATER\n"  // LATER is defined after this line, before the use
                        "#define LATER 42\n"
                        "#define SELF SELF\n"
                        "#define PLAIN_BUTTON PUSHBUTTON\n"
                        "LATER_ID DIALOGEX 0, 0, 1, 1 CAPTION TITLE BEGIN PLAIN_BUTTON \"a\", 1, 1, 2, 3, 4 END\n"
                        "VS_VERSION_INFO VERSIONINFO\n"
                        "FILEVERSION VERSION_NUMBERS\n"
                        "PRODUCTVERSION 1,2\n"
                        "BEGIN\nEND\n",
                    &script, &error))
      << error;
  ASSERT_NE(script.FindDialog(42), nullptr);
  EXPECT_EQ(script.FindDialog(42)->caption, "Kryvon");
  EXPECT_EQ(script.FindDialog(42)->controls[0].className, "Button");
  const uint32_t fileVersion[4] = {1, 0, 1, 0};
  // PRODUCTVERSION gave two numbers; the missing ones count as 0.
  const uint32_t productVersion[4] = {1, 2, 0, 0};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(script.version.fileVersion[i], fileVersion[i]) << i;
    EXPECT_EQ(script.version.productVersion[i], productVersion[i]) << i;
  }
  EXPECT_EQ(script.defines.count("LATER_ID"), 1u);
  // SELF expands to its own name, which is not expanded a second time. This ends the expansion,
  // and what is left has no value.
  EXPECT_EQ(script.defines.count("SELF"), 0u) << "a macro of itself is no number";

  // A name left over after expansion is unknown, as it is to windres.
  EXPECT_FALSE(Parse(std::string(kPrelude) + "#define SELF SELF\n1 DIALOGEX 0,0,1,1 STYLE SELF BEGIN END\n", &script,
                     &error));
  EXPECT_EQ(error, "main.rc:4: unknown name 'SELF'");
}

TEST_F(ResourceScriptTest, ConditionalsUndefAndWindowsConstants) {
  Files()["guarded.h"] =
      "#ifndef GUARDED_H\n"
      "#define GUARDED_H\n"
      "#define ID_A 10\n"
      "#endif\n";
  ResourceScript script;
  std::string error;
  // The first #ifdef comes before windows.h, when WS_POPUP is still unknown, so BEFORE_WINDOWS
  // must be missing from the result. Inside a skipped part the directives are only counted for
  // nesting: #error and #if, both refused elsewhere, pass there, and the inner #endif lines must
  // not end the outer block.
  ASSERT_TRUE(Parse("#ifdef WS_POPUP\n"
                    "#define BEFORE_WINDOWS 1\n"
                    "#endif\n"
                    "#include <windows.h>\n"
                    "#ifdef WS_POPUP\n"
                    "#define AFTER_WINDOWS 1\n"
                    "#else\n"
                    "this line is left out, with \"quotes\" and all\n"
                    "#endif\n"
                    "#ifndef IDC_STATIC\n"
                    "#define IDC_STATIC (-1)\n"
                    "#endif\n"
                    "#include \"guarded.h\"\n"
                    "#include \"guarded.h\"\n"
                    "#ifdef NOT_DEFINED\n"
                    "#ifdef ANYTHING\n"
                    "#error never read\n"
                    "#else\n"
                    "#if 1\n"
                    "#endif\n"
                    "#endif\n"
                    "#else\n"
                    "#define TAKEN 2\n"
                    "#endif\n"
                    "#define GONE 3\n"
                    "#undef GONE\n",
                    &script, &error))
      << error;
  // GUARDED_H is defined empty, so it is no number.
  std::map<std::string, long> expected = {{"AFTER_WINDOWS", 1}, {"IDC_STATIC", -1}, {"ID_A", 10}, {"TAKEN", 2}};
  // GONE must be absent, as #undef removes it from this map as well as from the macros in use.
  EXPECT_EQ(script.defines, expected);

  // Without <windows.h> the Win32 names are unknown, as they are to windres.
  EXPECT_FALSE(Parse("1 DIALOGEX 0, 0, 1, 1\nSTYLE WS_POPUP\nBEGIN\nEND\n", &script, &error));
  EXPECT_EQ(error, "main.rc:2: unknown name 'WS_POPUP'");
}

TEST_F(ResourceScriptTest, StringsAndEscapesAsWindresReadsThem) {
  struct Case {
    const char* literal;  // as written in the script, UTF-8
    const char* text;     // Windows-1252
  };
  // Doubled quotes and \" both give one quote. Octal and hex escapes give the character of that
  // number: \101 is 'A', \x42 is 'B' and \7 is the bell. Comment signs inside a string are plain
  // text.
  const Case cases[] = {
      {"\"Quote \"\"x\"\"\"", "Quote \"x\""},
      {"\"a\\\"b\"", "a\"b"},
      {"\"Zeile\\nZwei\\tTab\\r\"", "Zeile\nZwei\tTab\r"},
      {"\"back\\\\slash\"", "back\\slash"},
      {"\"\\101\\x42\\7\"", "AB\x07"},
      {"\"Kry\" \"von\"", "Kryvon"},
      {"\"a\"\n  \"b\"", "ab"},
      {"\"\"", ""},
      {"\"// no comment /* here */\"", "// no comment /* here */"},
      {u8"\"Schließen\"", "Schlie\xdf" "en"},
      {u8"\"Öffnen...\"", "\xd6" "ffnen..."},
      {u8"\"Verschlüsseln\"", "Verschl\xfc" "sseln"},
      {u8"\"5 € – „gut“\"", "5 \x80 \x96 \x84gut\x93"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.literal);
    ResourceScript script;
    std::string error;
    // The literal is placed in an LTEXT, so it passes through the whole reader, including the
    // conversion from UTF-8 to Windows-1252.
    ASSERT_TRUE(Parse(DialogWith(std::string("LTEXT ") + c.literal + ", -1, 1, 2, 3, 4"), &script, &error)) << error;
    EXPECT_EQ(script.dialogs[0].controls[0].text, c.text);
  }
}

TEST_F(ResourceScriptTest, IconsManifestAndVersion) {
  // The smallest file that passes as an icon: the 6-byte header and one directory entry of 16 zero
  // bytes, with no image behind it. Both lengths are given because the bytes contain zeros.
  Files()["kryvon.ico"] = std::string("\0\0\1\0\1\0", 6) + std::string(16, '\0');
  Files()["kryvon.manifest"] = "<assembly/>";
  ResourceScript script;
  std::string error;
  ASSERT_TRUE(Parse(std::string(kPrelude) +
                        "LANGUAGE LANG_GERMAN, SUBLANG_GERMAN\n"
                        "112 ICON \"kryvon.ico\"\n"
                        "110 ICON \"kryvon.ico\"\n"
                        "CREATEPROCESS_MANIFEST_RESOURCE_ID RT_MANIFEST \"kryvon.manifest\"\n"
                        "VS_VERSION_INFO VERSIONINFO\n"
                        " FILEVERSION 1,0,1,0\n"
                        " PRODUCTVERSION 1,0,1,7\n"
                        " FILEFLAGSMASK VS_FFI_FILEFLAGSMASK\n"
                        " FILEFLAGS 0\n"
                        " FILEOS VOS_NT_WINDOWS32\n"
                        " FILETYPE VFT_APP\n"
                        " FILESUBTYPE VFT2_UNKNOWN\n"
                        "BEGIN\n"
                        "  BLOCK \"StringFileInfo\"\n"
                        "  BEGIN\n"
                        "    BLOCK \"040704b0\"\n"
                        "    BEGIN\n"
                        "      VALUE \"FileDescription\", \"Ver- und Entschl\xc3\xbcsseln\"\n"
                        "      VALUE \"ProductName\", \"Kryvon\"\n"
                        "    END\n"
                        "  END\n"
                        "  BLOCK \"VarFileInfo\"\n"
                        "  BEGIN\n"
                        "    VALUE \"Translation\", 0x407, 1200\n"
                        "  END\n"
                        "END\n",
                    &script, &error))
      << error;
  ASSERT_EQ(script.icons.size(), 2u);
  // The icons stay in the order of the script, 112 before 110; they are not sorted by id.
  EXPECT_EQ(script.icons[0].id, 112);
  EXPECT_EQ(script.icons[0].fileName, "kryvon.ico");
  EXPECT_EQ(script.icons[0].language, 0x0407);
  EXPECT_EQ(script.icons[1].id, 110);
  EXPECT_EQ(script.manifests, std::vector<std::string>{"kryvon.manifest"});
  ASSERT_TRUE(script.hasVersion);
  const standin::VersionResource& v = script.version;
  EXPECT_EQ(v.language, 0x0407);
  EXPECT_EQ(v.fileVersion[2], 1u);
  EXPECT_EQ(v.productVersion[3], 7u);
  // The mask was written as VS_FFI_FILEFLAGSMASK, so this also checks that the Win32 names are
  // known inside VERSIONINFO.
  EXPECT_EQ(v.fileFlagsMask, 0x3fu);
  EXPECT_EQ(v.fileOs, 0x40004u);
  EXPECT_EQ(v.fileType, 1u);
  // The block's name joins language and code page in hex: 0407 is German and 04b0 is 1200, the
  // same pair that the Translation value gives below as numbers.
  EXPECT_EQ(v.blockName, "040704b0");
  std::map<std::string, std::string> values = {{"FileDescription", "Ver- und Entschl\xfcsseln"},
                                               {"ProductName", "Kryvon"}};
  // The values are kept in Windows-1252 like the other texts: the two UTF-8 bytes of the umlaut
  // become the single byte 0xfc.
  EXPECT_EQ(v.values, values);
  EXPECT_EQ(v.translationLanguage, 0x407);
  EXPECT_EQ(v.translationCodePage, 1200);
}

TEST_F(ResourceScriptTest, FaultsNameTheirFileAndLine) {
  struct Case {
    const char* script;  // main.rc; "dialog.rc" holds "1 DIALOGEX 0, 0, 1, 1\nBEGIN\n  LTEXT \"a\", 1, 1, 2, 3\nEND\n"
    const char* error;
  };
  // Three kinds of message are pinned here: faults at one token, which name its line; faults of a
  // whole dialog, such as a missing END, which name the line where the dialog began; and faults of
  // the preprocessor. A file reached by #include must be named itself, as dialog.rc is.
  const Case cases[] = {
      {"#include <windows.h>\n\nFOO 1\n", "main.rc:3: unknown statement or name 'FOO'"},
      {"#include <windows.h>\nIDD_TYPO DIALOGEX 0, 0, 1, 1\n", "main.rc:2: unknown statement or name 'IDD_TYPO'"},
      {"#include <windows.h>\n1 DIALOGEX 0, 0, 1, 1\nMENU 5\nBEGIN\nEND\n", "main.rc:3: unknown dialog statement 'MENU'"},
      {"#include <windows.h>\n1 DIALOGEX 0, 0, 1, 1\nbegin\nend\n", "main.rc:3: unknown dialog statement 'begin'"},
      {"#include <windows.h>\n1 DIALOGEX 0, 0, 1, 1\nBEGIN\n  CTEXT \"a\", 1, 1, 2, 3, 4\nEND\n",
       "main.rc:4: unknown control statement 'CTEXT'"},
      {"#include <windows.h>\n1 DIALOGEX 0, 0, 1, 1\nBEGIN\n  PUSHBUTTON \"a\", 1, 1, 2, 3, 4, WS_TABSTOPP\nEND\n",
       "main.rc:4: unknown name 'WS_TABSTOPP'"},
      {"#include <windows.h>\n1 DIALOGEX 0, 0, 1, 1\nBEGIN\n  PUSHBUTTON \"a\", 1, 1, 2, 3, 4, -2\nEND\n",
       "main.rc:4: expected a style, found '-'"},
      {"#include <windows.h>\n1 DIALOGEX 0, 0, 1, 1\nBEGIN\n  PUSHBUTTON \"a\", 1, 1, 2, 3, 4, 0, 0, 0\nEND\n",
       "main.rc:4: expected a control or END, found ','"},
      {"#include <windows.h>\n1 DIALOGEX 0, 0, 1, 1\nBEGIN\n  PUSHBUTTON \"a\", 1, 1, 2, 3, 4\n",
       "main.rc:2: dialog 1 has no END"},
      {"#include <windows.h>\n1 DIALOGEX 0, 0, 70000, 1\nBEGIN\nEND\n", "main.rc:2: width 70000 is outside"},
      {"#include <windows.h>\n1 DIALOGEX 0, 0, 1, 1, 5\nBEGIN\nEND\n", "main.rc:2: a help id"},
      {"#include <windows.h>\n1 DIALOGEX -5, 0, 1, 1\nBEGIN\nEND\n",
       "main.rc:2: windres refuses a '-' at the start of a dialog's x"},
      {"#include <windows.h>\n1 DIALOGEX 0, 0, 1, 1\nSTYLE WS_POPUP\nSTYLE WS_CHILD\nBEGIN\nEND\n",
       "main.rc:4: second STYLE statement in dialog 1"},
      {"#include <windows.h>\n1 DIALOGEX 0, 0, 1, 1\nSTYLE DS_SHELLFONT | WS_POPUP\nBEGIN\nEND\n",
       "main.rc:2: dialog 1 has DS_SETFONT in its style, but no FONT"},
      {"#include <windows.h>\n1 DIALOGEX 0, 0, 1, 1\nFONT 8, \"A\"\nSTYLE WS_POPUP | NOT DS_SETFONT\nBEGIN\nEND\n",
       "main.rc:2: dialog 1 has a FONT, but its style takes DS_SETFONT out"},
      {"#include <windows.h>\n1 DIALOGEX 0, 0, 1, 1\nBEGIN\nEND\n\n1 DIALOG 0, 0, 1, 1\nBEGIN\nEND\n",
       "main.rc:6: dialog 1 is already defined at main.rc:2"},
      {"#include <windows.h>\n1 BITMAP \"x.bmp\"\n", "main.rc:2: unknown resource type 'BITMAP'"},
      {"#include <windows.h>\n1 DIALOGEX 0, 0, 1, 1\nCAPTION \"open\nBEGIN\nEND\n",
       "main.rc:3: string is not closed on its line"},
      {"#include <windows.h>\n/* a comment\nthat goes on\n", "main.rc:2: comment /* is not closed"},
      {"#include <windows.h>\n/* two\nlines */ FOO\n", "main.rc:3: unknown statement or name 'FOO'"},
      {"#include <windows.h>\n#include \"missing.rc\"\n", "main.rc:2: cannot read \"missing.rc\""},
      {"#include <windows.h>\n#include \"dialog.rc\"\n", "dialog.rc:4: expected ',' after the width, found 'END'"},
      {"#include \"main.rc\"\n", "main.rc:1: #include nested more than 16 deep (a cycle?)"},
      {"#include <stdio.h>\n", "main.rc:1: unknown system header <stdio.h>"},
      {"1 DIALOGEX 0, 0, 1, 1\nCAPTION \"Schlie\xc3\x9f" "en\"\nBEGIN\nEND\n",
       "main.rc:2: text outside ASCII before #pragma code_page(65001)"},
      {"#pragma code_page(1252)\n", "main.rc:1: only #pragma code_page(65001) is supported"},
      {"#pragma pack(1)\n", "main.rc:1: unknown #pragma"},
      {"#error stop\n", "main.rc:1: unknown directive #error"},
      {"#if 1\n#endif\n", "main.rc:1: #if is not supported; use #ifdef or #ifndef"},
      {"\n#ifdef X\n", "main.rc:2: #ifdef without #endif"},
      {"#endif\n", "main.rc:1: #endif without #ifdef"},
      {"#define ID(x) x\n", "main.rc:1: function-like macro ID(...) is not supported"},
      {"#pragma code_page(65001)\n1 DIALOGEX 0, 0, 1, 1\nCAPTION \"\xc4\x80\"\nBEGIN\nEND\n",
       "main.rc:3: caption \"\xc4\x80\" has a character without a Windows-1252 form"},
      {"#pragma code_page(65001)\n1 DIALOGEX 0, 0, 1, 1\nCAPTION \"\xf0\x9f\x94\x91\"\nBEGIN\nEND\n",
       "main.rc:3: caption \"\xf0\x9f\x94\x91\" has a character without a Windows-1252 form"},
      {"1 DIALOGEX 0, 0, 1, 1\nCAPTION L\"wide\"\nBEGIN\nEND\n", "main.rc:2: wide strings"},
      {"1 DIALOGEX 0, 0, 1, 1\nCAPTION \"bell\\a\"\nBEGIN\nEND\n", "main.rc:2: unknown escape \\a in a string"},
      {"1 DIALOGEX 0, 0, 1, 1\nCAPTION \"\\xe4\"\nBEGIN\nEND\n", "main.rc:2: an escape in a string must give"},
      {"1 DIALOGEX 0, 0, 1, 1\nCAPTION \"a\\0\"\nBEGIN\nEND\n", "main.rc:2: an escape in a string must give"},
      {"1 DIALOGEX 0, 0, 10000000000, 1\n", "main.rc:1: bad number '10000000000'"},
      {"1 DIALOGEX 0, 0, 1 / (1 - 1), 1\n", "main.rc:1: division by zero"},
      {"1 DIALOGEX 0, 0, 1, 1 { } ;\n", "main.rc:1: unexpected character ';'"},
      {"#include <windows.h>\n2 RT_MANIFEST \"kryvon.manifest\"\n", "main.rc:2: the manifest must have id 1"},
      {"#include <windows.h>\n1 RT_MANIFEST \"absent.manifest\"\n", "main.rc:2: cannot read \"absent.manifest\""},
      {"#include <windows.h>\n112 ICON \"kryvon.manifest\"\n", "main.rc:2: \"kryvon.manifest\" is not an icon file"},
      {"#include <windows.h>\n2 VERSIONINFO\nBEGIN\nEND\n", "main.rc:2: VERSIONINFO must have id 1"},
      {"#include <windows.h>\n1 VERSIONINFO\nFILEDATE 0\nBEGIN\nEND\n",
       "main.rc:3: unknown VERSIONINFO statement 'FILEDATE'"},
      {"#include <windows.h>\n1 VERSIONINFO\nBEGIN\n BLOCK \"StringFileInfo\"\n BEGIN\n  BLOCK \"040904b0\"\n"
       "  BEGIN\n  END\n END\n BLOCK \"VarFileInfo\"\n BEGIN\n  VALUE \"Translation\", 0x407, 1200\n END\nEND\n",
       "main.rc:2: string table \"040904b0\" does not match the translation 040704b0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    // main.rc includes itself in one of the cases, and others count on missing.rc and
    // absent.manifest not existing, so each case starts from exactly these files.
    Files().clear();
    Files()["dialog.rc"] = "1 DIALOGEX 0, 0, 1, 1\nBEGIN\n  LTEXT \"a\", 1, 1, 2, 3\nEND\n";
    Files()["kryvon.manifest"] = "<assembly/>";
    ResourceScript script;
    std::string error;
    EXPECT_FALSE(Parse(c.script, &script, &error));
    // The expected text is compared with a start of equal length, so a case may give just the
    // beginning of a long message.
    EXPECT_EQ(error.substr(0, std::string(c.error).size()), c.error) << "whole error: " << error;
    // A script that fails leaves no dialogs behind, even when one was complete before the fault,
    // as in the case of the id defined twice.
    EXPECT_TRUE(script.dialogs.empty());
  }
}

TEST_F(ResourceScriptTest, LineEndingsAndByteOrderMarkDoNotMatter) {
  ResourceScript script;
  std::string error;
  // The backslash before the line end joins two lines inside the LTEXT; it has to work with \r\n
  // as well, or the \r would be taken for an unexpected character.
  ASSERT_TRUE(Parse("\xEF\xBB\xBF#include <windows.h>\r\n#pragma code_page(65001)\r\n"
                    "1 DIALOGEX 0, 0, 1, 1\r\nCAPTION \"\xc3\xb6\"\r\nBEGIN\r\n  LTEXT \"a\", \\\r\n 1, 1, 2, 3, 4\r\n"
                    "END\r\n",
                    &script, &error))
      << error;
  EXPECT_EQ(script.dialogs[0].caption, "\xf6");
  EXPECT_EQ(script.dialogs[0].controls[0].cy, 4);
  EXPECT_FALSE(Parse("#include <windows.h>\r\n\r\nFOO\r\n", &script, &error));
  EXPECT_EQ(error, "main.rc:3: unknown statement or name 'FOO'");
}

// ---- text conversion ------------------------------------------------------------

TEST(Utf8ToCp1252, GermanTextsAndTheEuroSign) {
  struct Case {
    const char* utf8;
    const char* cp1252;
  };
  const Case cases[] = {
      {"Schlie\xc3\x9f" "en", "Schlie\xdf" "en"},
      {"\xc3\x96" "ffnen...", "\xd6" "ffnen..."},
      {"Verschl\xc3\xbc" "sseln", "Verschl\xfc" "sseln"},
      {"\xe2\x82\xac", "\x80"},
      {"\xc3\x84\xc3\xa4\xc3\x9c\xc3\xbc", "\xc4\xe4\xdc\xfc"},
      {"", ""},
  };
  for (const Case& c : cases) {
    // Old contents must be replaced, not added to. The empty input proves it best, as its result
    // has to be empty too.
    std::string out = "stale";
    EXPECT_TRUE(standin::Utf8ToCp1252(c.utf8, &out)) << c.utf8;
    EXPECT_EQ(out, c.cp1252) << c.utf8;
  }
}

// glibc's iconv is the reference: every character that Windows-1252 has
// comes back as its byte.
TEST(Utf8ToCp1252, EveryWindows1252CharacterComesBack) {
  // The target encoding is iconv_open's first argument and the source its second, so this converts
  // from Windows-1252 to UTF-8, the reverse of the function under test.
  iconv_t toUtf8 = iconv_open("UTF-8", "CP1252");
  ASSERT_NE(toUtf8, reinterpret_cast<iconv_t>(-1));
  int converted = 0;
  // Starts at 1 and leaves the zero byte out, which is why the count at the end speaks of
  // characters besides NUL.
  for (int byte = 1; byte < 256; ++byte) {
    char in[1] = {static_cast<char>(byte)};
    char out[8] = {};
    char* inPtr = in;
    char* outPtr = out;
    size_t inLeft = 1, outLeft = sizeof(out);
    // A call without input puts the converter back in its first state, so that a byte that failed
    // cannot affect the next one.
    iconv(toUtf8, nullptr, nullptr, nullptr, nullptr);
    if (iconv(toUtf8, &inPtr, &inLeft, &outPtr, &outLeft) == static_cast<size_t>(-1)) {
      continue;  // 0x81, 0x8D, 0x8F, 0x90 and 0x9D: no character
    }
    // iconv moved outPtr past what it wrote, so the range from out to outPtr is exactly the one
    // character, one to three bytes long.
    std::string utf8(out, outPtr), cp1252;
    EXPECT_TRUE(standin::Utf8ToCp1252(utf8, &cp1252)) << "byte " << byte;
    EXPECT_EQ(cp1252, std::string(1, static_cast<char>(byte))) << "byte " << byte;
    ++converted;
  }
  iconv_close(toUtf8);
  // Of the 255 bytes tried, the five without a character are skipped. The count makes sure that
  // the test does not pass by skipping more of them.
  EXPECT_EQ(converted, 250) << "iconv's Windows-1252 has 250 characters besides NUL";
}

TEST(Utf8ToCp1252, RefusesWhatWindows1252CannotHoldAndBrokenUtf8) {
  // The first four are sound UTF-8 for characters that Windows-1252 lacks; the others are
  // malformed. An overlong form such as C0 AF would decode to '/', but UTF-8 allows only the
  // shortest form, so it is refused.
  const char* const cases[] = {
      "\xc4\x80",          // U+0100, not in Windows-1252
      "\xc2\x81",          // U+0081: Windows-1252 leaves 0x81 without a character
      "\xe2\x80\x8b",      // U+200B
      "\xf0\x9f\x94\x91",  // U+1F511
      "\x80",              // a continuation byte alone
      "\xc3",              // a sequence cut short
      "a\xc3(",            // a sequence broken off
      "\xc0\xaf",          // overlong '/'
      "\xe0\x80\xaf",      // overlong '/'
      "\xed\xa0\x80",      // a UTF-16 surrogate
      "\xf4\x90\x80\x80",  // beyond U+10FFFF
      "\xff",
  };
  for (const char* c : cases) {
    std::string out;
    // PrintToString escapes bytes that are not printable, so a failure message stays readable.
    EXPECT_FALSE(standin::Utf8ToCp1252(c, &out)) << testing::PrintToString(std::string(c));
  }
  // The C1 controls U+0080 to U+009F: the bytes 0x80 to 0x9F are other characters.
  for (int codePoint = 0x80; codePoint < 0xA0; ++codePoint) {
    // In UTF-8 these code points are 0xC2 followed by a byte equal to the code point, for example
    // C2 80 for U+0080. Copying that byte over would turn U+0080 into the euro sign, which is 0x80
    // in Windows-1252.
    std::string utf8 = {static_cast<char>(0xC2), static_cast<char>(codePoint)};
    std::string out;
    EXPECT_FALSE(standin::Utf8ToCp1252(utf8, &out)) << "U+00" << std::hex << codePoint;
  }
}

// ---- the embedded resources/ ------------------------------------------------------

std::string SourceDirectory() {
  // The environment variable wins when it is set, even over a usable source path.
  const char* fromEnvironment = std::getenv("KRYVON_SOURCE_DIR");
  if (fromEnvironment != nullptr) return fromEnvironment;
  std::string file = __FILE__;
  // Cuts this file's compiled-in path before "/tests/platform/", which leaves the project's
  // folder. That works only if __FILE__ contains this part with its leading slash; otherwise the
  // whole path comes back.
  return file.substr(0, file.rfind("/tests/platform/"));
}

bool ReadDiskFile(const std::string& path, std::string* contents) {
  // Binary mode keeps the bytes as they are on disk, which the comparison with the embedded copy
  // needs.
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream text;
  text << in.rdbuf();
  *contents = text.str();
  return true;
}

// The test's own files come first, so a test can supply its own main.rc and still include the real
// headers.
bool ReadFromFilesOrEmbedded(const std::string& name, std::string* contents) {
  return ReadFromFiles(name, contents) || standin::ReadEmbeddedResource(name, contents);
}

TEST_F(ResourceScriptTest, EmbeddedResourceHeaderIsTheSourceFile) {
  std::string embedded, onDisk;
  ASSERT_TRUE(standin::ReadEmbeddedResource("resource.h", &embedded));
  ASSERT_TRUE(ReadDiskFile(SourceDirectory() + "/resources/resource.h", &onDisk)) << SourceDirectory();
  // Compares every byte, so a build whose embedded copy is older than the header on disk fails
  // here.
  EXPECT_EQ(embedded, onDisk);
  EXPECT_FALSE(standin::ReadEmbeddedResource("absent.rc", &embedded));
  EXPECT_FALSE(standin::ReadEmbeddedResource("", &embedded));

  Files()["main.rc"] = "#include <windows.h>\n#include \"resource.h\"\n";
  ResourceScript script;
  std::string error;
  ASSERT_TRUE(ParseResourceScript("main.rc", ReadFromFilesOrEmbedded, &script, &error)) << error;
  // operator[] adds a missing name with the value 0. None of the values expected here is 0, so a
  // define that was not read still fails the check.
  EXPECT_EQ(script.defines["IDC_STATIC"], -1);
  EXPECT_EQ(script.defines["IDD_MAIN"], 101);
  EXPECT_EQ(script.defines["IDI_PROGRAM"], 110);
  EXPECT_EQ(script.defines["IDC_EDITOR_CLOSE"], 8);
}

// The program's kryvon.rc as the stand-in's dialogs read it, from the
// embedded files (resource_script_windres_test.cpp compares it with windres).
TEST(ProgramResources, ReadOnceFromTheEmbeddedScript) {
  // A separate parse of the same script serves as the reference for the shared copy below.
  ResourceScript fresh;
  std::string error;
  ASSERT_TRUE(ParseResourceScript("kryvon.rc", standin::ReadEmbeddedResource, &fresh, &error)) << error;
  const ResourceScript& program = standin::ProgramResources();
  // Two calls must give the same object: the script is parsed once, and pointers to its dialogs
  // stay usable from call to call.
  EXPECT_EQ(&program, &standin::ProgramResources());
  ASSERT_EQ(program.dialogs.size(), fresh.dialogs.size());
  for (size_t i = 0; i < fresh.dialogs.size(); ++i) {
    EXPECT_EQ(program.dialogs[i].id, fresh.dialogs[i].id);
    EXPECT_EQ(program.dialogs[i].controls.size(), fresh.dialogs[i].controls.size());
  }
  // The ids are written as numbers on purpose of the check: a dialog that drops out of the script
  // or changes its number is noticed even though both parses would still agree.
  for (int id : {101, 103, 104, 105}) EXPECT_NE(program.FindDialog(id), nullptr) << "dialog " << id;
  EXPECT_EQ(program.defines.at("IDD_MAIN"), 101);
  std::string contents;
  for (const standin::IconResource& icon : program.icons) {
    // The parsed script holds an icon's file name, not its bytes, so whoever needs the icon has to
    // find that name among the embedded files.
    EXPECT_TRUE(standin::ReadEmbeddedResource(icon.fileName, &contents)) << icon.fileName << " is not embedded";
  }
  for (const std::string& manifest : program.manifests) {
    EXPECT_TRUE(standin::ReadEmbeddedResource(manifest, &contents)) << manifest << " is not embedded";
  }
}

}  // namespace
