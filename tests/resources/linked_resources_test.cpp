// The compiled resources as they sit in an executable: this test program
// links the same resource object as kryvon.exe and reads its own resource
// section. Dialog templates are extended and German with the dialog font,
// the icon groups carry the committed icon files with 110 first, and the
// manifest makes the loader give the process version 6 of the common
// controls.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "icon_image.h"
#include "kryvon_win32.h"
#include "resources/resource.h"
#include "resources/version.h"

#ifndef KRYVON_RESOURCES_DIR
#error "KRYVON_RESOURCES_DIR must name the resources folder"
#endif
#ifndef KRYVON_KVN_EXE
#error "KRYVON_KVN_EXE must name the built kvn.exe"
#endif

namespace {

const WORD kGerman = MAKELANGID(LANG_GERMAN, SUBLANG_GERMAN);

// The bytes of one resource of the module (this program by default), in
// any language.
std::string ResourceBytes(LPCSTR type, int id, HMODULE module = GetModuleHandleA(nullptr)) {
  HRSRC found = FindResourceA(module, MAKEINTRESOURCEA(id), type);
  if (found == nullptr) return "";
  HGLOBAL loaded = LoadResource(module, found);
  const char* bytes = static_cast<const char*>(LockResource(loaded));
  return bytes != nullptr ? std::string(bytes, SizeofResource(module, found)) : "";
}

BOOL CALLBACK CollectLanguage(HMODULE, LPCSTR, LPCSTR, WORD language, LONG_PTR param) {
  reinterpret_cast<std::vector<WORD>*>(param)->push_back(language);
  return TRUE;
}

BOOL CALLBACK CollectName(HMODULE, LPCSTR, LPSTR name, LONG_PTR param) {
  // Named (string) resources would come as pointers; ours are all numbered.
  int id = IS_INTRESOURCE(name) ? static_cast<int>(reinterpret_cast<ULONG_PTR>(name)) : -1;
  reinterpret_cast<std::vector<int>*>(param)->push_back(id);
  return TRUE;
}

struct Resource {
  LPCSTR type;
  int id;
  const char* what;
};

TEST(LinkedResources, EveryResourceIsGermanOnly) {
  const Resource resources[] = {
      {RT_DIALOG, IDD_MAIN, "dialog 101"},
      {RT_DIALOG, IDD_FILE_LIST, "dialog 103"},
      {RT_DIALOG, IDD_KEY_TWICE, "dialog 104"},
      {RT_DIALOG, IDD_KEY_ONCE, "dialog 105"},
      {RT_GROUP_ICON, IDI_PROGRAM, "icon group 110"},
      {RT_GROUP_ICON, IDI_MAIN, "icon group 112"},
      {RT_VERSION, 1, "version block"},
      {RT_MANIFEST, 1, "manifest"},
  };
  for (const Resource& r : resources) {
    std::vector<WORD> languages;
    EnumResourceLanguagesA(GetModuleHandleA(nullptr), r.type, MAKEINTRESOURCEA(r.id), CollectLanguage,
                           reinterpret_cast<LONG_PTR>(&languages));
    EXPECT_EQ(languages, std::vector<WORD>{kGerman}) << r.what;
  }
}

// An extended dialog template as compiled: its header up to the font, and
// each control's id and styles.
struct TemplateControl {
  int id = 0;
  DWORD style = 0;
  DWORD exStyle = 0;
};

struct DialogTemplate {
  bool extended = false;
  DWORD style = 0;
  int pointSize = 0;
  std::wstring typeface;
  std::vector<TemplateControl> controls;
};

bool ReadDialogTemplate(const std::string& bytes, DialogTemplate* dialog) {
  if (bytes.size() < 26) return false;
  std::vector<WORD> words(bytes.size() / 2, 0);
  for (size_t i = 0; i < words.size(); ++i)
    words[i] = static_cast<WORD>(static_cast<BYTE>(bytes[2 * i]) | static_cast<BYTE>(bytes[2 * i + 1]) << 8);
  auto dword = [&](size_t at) { return words[at] | static_cast<DWORD>(words[at + 1]) << 16; };
  dialog->extended = words[0] == 1 && words[1] == 0xFFFF;
  if (!dialog->extended) return false;
  dialog->style = dword(6);
  size_t count = words[8];
  size_t at = 13;  // after dlgVer .. cy
  auto skipString = [&]() {
    while (at < words.size() && words[at] != 0) ++at;
    ++at;
  };
  auto skipNameOrOrdinal = [&]() {
    if (at < words.size() && words[at] == 0xFFFF)
      at += 2;
    else
      skipString();
  };
  skipNameOrOrdinal();  // menu
  skipNameOrOrdinal();  // class
  skipString();         // title
  if (dialog->style & DS_SETFONT) {
    if (at + 3 > words.size()) return false;
    dialog->pointSize = words[at];
    at += 3;  // point size, weight, italic and charset
    while (at < words.size() && words[at] != 0) dialog->typeface += static_cast<wchar_t>(words[at++]);
    ++at;
  }
  for (size_t i = 0; i < count; ++i) {
    at = (at + 1) & ~static_cast<size_t>(1);  // items start on a DWORD boundary
    if (at + 12 > words.size()) return false;
    TemplateControl control;
    control.exStyle = dword(at + 2);
    control.style = dword(at + 4);
    control.id = static_cast<int>(static_cast<LONG>(dword(at + 10)));
    at += 12;
    skipNameOrOrdinal();  // class
    skipNameOrOrdinal();  // text
    if (at >= words.size()) return false;
    at += 1 + (words[at] + 1) / 2;  // creation data
    dialog->controls.push_back(control);
  }
  return at <= words.size();
}

TEST(LinkedResources, DialogsAreExtendedTemplatesInTheDialogFont) {
  for (int id : {IDD_MAIN, IDD_FILE_LIST, IDD_KEY_TWICE, IDD_KEY_ONCE}) {
    DialogTemplate dialog;
    std::string bytes = ResourceBytes(RT_DIALOG, id);
    ASSERT_FALSE(bytes.empty()) << "dialog " << id;
    EXPECT_TRUE(ReadDialogTemplate(bytes, &dialog) && dialog.extended)
        << "dialog " << id << " is no well-formed DIALOGEX template";
    EXPECT_TRUE(dialog.style & DS_SETFONT) << "dialog " << id;
    EXPECT_EQ(dialog.pointSize, 8) << "dialog " << id;
    EXPECT_EQ(dialog.typeface, L"MS Shell Dlg") << "dialog " << id;
  }
}

// Styles that the running controls change, so that the dialog test cannot
// see them: borders of progress bars, the list box's scroll bars, and the
// plain WS_BORDER that the dialog manager turns into a client edge.
TEST(LinkedResources, TemplatesKeepBordersAndScrollBars) {
  struct Case {
    int dialog;
    int control;
    DWORD style;
  } cases[] = {
      {IDD_MAIN, IDC_ENC_FILE_BAR, WS_BORDER}, {IDD_MAIN, IDC_ENC_TOTAL_BAR, WS_BORDER},
      {IDD_MAIN, IDC_DEC_FILE_BAR, WS_BORDER}, {IDD_MAIN, IDC_DEC_TOTAL_BAR, WS_BORDER},
      {IDD_MAIN, IDC_ARCHIVE_PATH, WS_BORDER}, {IDD_FILE_LIST, IDC_FILE_LIST, WS_BORDER | WS_VSCROLL | WS_HSCROLL},
      {IDD_KEY_TWICE, IDC_KEY, WS_BORDER},     {IDD_KEY_TWICE, IDC_KEY_REPEAT, WS_BORDER},
      {IDD_KEY_ONCE, IDC_KEY, WS_BORDER},
  };
  for (const Case& c : cases) {
    DialogTemplate dialog;
    ASSERT_TRUE(ReadDialogTemplate(ResourceBytes(RT_DIALOG, c.dialog), &dialog)) << c.dialog;
    const TemplateControl* found = nullptr;
    for (const TemplateControl& control : dialog.controls)
      if (control.id == c.control) found = &control;
    ASSERT_NE(found, nullptr) << "dialog " << c.dialog << " control " << c.control;
    EXPECT_EQ(found->style & c.style, c.style)
        << "dialog " << c.dialog << " control " << c.control << " style " << std::hex << found->style;
  }
}

TEST(LinkedResources, ProgramIconIsTheFirstIconGroup) {
  std::vector<int> groups;
  EnumResourceNamesA(GetModuleHandleA(nullptr), RT_GROUP_ICON, CollectName, reinterpret_cast<LONG_PTR>(&groups));
  EXPECT_EQ(groups, (std::vector<int>{IDI_PROGRAM, IDI_MAIN}));
}

WORD Word(const std::string& bytes, size_t at) {
  return static_cast<WORD>(static_cast<BYTE>(bytes[at]) | static_cast<BYTE>(bytes[at + 1]) << 8);
}

DWORD Dword(const std::string& bytes, size_t at) {
  return Word(bytes, at) | static_cast<DWORD>(Word(bytes, at + 2)) << 16;
}

// Each group's directory repeats the file's directory, and each of its images
// is the file's image byte for byte.
TEST(LinkedResources, IconGroupsCarryTheIconFiles) {
  struct Group {
    int id;
    const char* file;
  } groups[] = {{IDI_PROGRAM, "kryvon.ico"}, {IDI_MAIN, "kryvon_small.ico"}};
  for (const Group& group : groups) {
    std::string fileBytes, error;
    std::string path = std::string(KRYVON_RESOURCES_DIR) + "/" + group.file;
    ASSERT_TRUE(icontest::ReadWholeFile(path, &fileBytes)) << path;
    std::vector<icontest::IconEntry> entries;
    ASSERT_TRUE(icontest::ReadIconFile(fileBytes, &entries, &error)) << error;

    std::string directory = ResourceBytes(RT_GROUP_ICON, group.id);
    ASSERT_GE(directory.size(), 6u) << "icon group " << group.id;
    EXPECT_EQ(Word(directory, 0), 0);
    EXPECT_EQ(Word(directory, 2), 1);
    ASSERT_EQ(Word(directory, 4), entries.size()) << "icon group " << group.id;
    ASSERT_EQ(directory.size(), 6 + 14 * entries.size());
    for (size_t i = 0; i < entries.size(); ++i) {
      size_t at = 6 + 14 * i;
      std::string where = "icon group " + std::to_string(group.id) + " image " + std::to_string(i + 1);
      EXPECT_EQ(static_cast<BYTE>(directory[at]), entries[i].width) << where;
      EXPECT_EQ(static_cast<BYTE>(directory[at + 1]), entries[i].height) << where;
      EXPECT_EQ(static_cast<BYTE>(directory[at + 2]), entries[i].colourCount) << where;
      EXPECT_EQ(Word(directory, at + 4), entries[i].planes) << where;
      EXPECT_EQ(Word(directory, at + 6), entries[i].bitCount) << where;
      EXPECT_EQ(Dword(directory, at + 8), entries[i].bytes.size()) << where;
      EXPECT_TRUE(ResourceBytes(RT_ICON, Word(directory, at + 12)) == entries[i].bytes)
          << where << " differs from " << group.file;
    }
  }
}

TEST(LinkedResources, IconsLoadAtBothSizes) {
  HINSTANCE instance = GetModuleHandleA(nullptr);
  for (int id : {IDI_PROGRAM, IDI_MAIN}) {
    HICON standard = LoadIconA(instance, MAKEINTRESOURCEA(id));
    EXPECT_NE(standard, nullptr) << "LoadIcon " << id;
    for (int size : {16, 32}) {
      HANDLE icon = LoadImageA(instance, MAKEINTRESOURCEA(id), IMAGE_ICON, size, size, 0);
      EXPECT_NE(icon, nullptr) << "icon " << id << " at " << size;
      if (icon != nullptr) DestroyIcon(static_cast<HICON>(icon));
    }
  }
}

// The value of attribute `name` in the first element that begins with
// `element` and contains `marker`.
std::string Attribute(const std::string& xml, const std::string& element, const std::string& marker,
                      const std::string& name) {
  for (size_t at = xml.find(element); at != std::string::npos; at = xml.find(element, at + 1)) {
    size_t end = xml.find('>', at);
    std::string tag = xml.substr(at, end - at);
    if (tag.find(marker) == std::string::npos) continue;
    size_t value = tag.find(" " + name + "=\"");
    if (value == std::string::npos) value = tag.find("\n" + name + "=\"");
    if (value == std::string::npos) return "";
    value += name.size() + 3;
    return tag.substr(value, tag.find('"', value) - value);
  }
  return "";
}

// The version of version.h, as a manifest writes it.
std::string OwnVersion() {
  return std::to_string(KRYVON_VERSION_MAJOR) + "." + std::to_string(KRYVON_VERSION_MINOR) + "." +
         std::to_string(KRYVON_VERSION_RELEASE) + "." + std::to_string(KRYVON_VERSION_BUILD);
}

TEST(LinkedResources, ManifestDependsOnCommonControls6) {
  std::string manifest = ResourceBytes(RT_MANIFEST, 1);
  ASSERT_FALSE(manifest.empty()) << "no manifest resource 1";
  const char* element = "<assemblyIdentity";
  const char* controls = "name=\"Microsoft.Windows.Common-Controls\"";
  EXPECT_EQ(Attribute(manifest, element, controls, "type"), "win32");
  EXPECT_EQ(Attribute(manifest, element, controls, "version"), "6.0.0.0");
  EXPECT_EQ(Attribute(manifest, element, controls, "processorArchitecture"), "x86");
  EXPECT_EQ(Attribute(manifest, element, controls, "publicKeyToken"), "6595b64144ccf1df");
  EXPECT_EQ(Attribute(manifest, element, controls, "language"), "*");

  // The program's own identity carries the version of version.h.
  EXPECT_EQ(Attribute(manifest, element, "name=\"Kryvon\"", "version"), OwnVersion());
}

// The text of the first element `element` (its name with its attributes, up
// to the closing '>') of the XML, or "-" when there is none.
std::string ElementText(const std::string& xml, const std::string& element) {
  const size_t at = xml.find(element);
  if (at == std::string::npos) return "-";
  const size_t start = xml.find('>', at);
  const size_t end = xml.find('<', start);
  if (start == std::string::npos || end == std::string::npos) return "-";
  return xml.substr(start + 1, end - start - 1);
}

// The manifest declares the program system DPI aware, in both forms that
// Windows reads (dpiAware up to 8.1, dpiAwareness from Windows 10 1607), each
// in the namespace that Windows looks for, inside asmv3's windowsSettings.
TEST(LinkedResources, ManifestDeclaresDpiAwareness) {
  const std::string manifest = ResourceBytes(RT_MANIFEST, 1);
  ASSERT_FALSE(manifest.empty()) << "no manifest resource 1";
  EXPECT_NE(manifest.find("<application xmlns=\"urn:schemas-microsoft-com:asm.v3\">"), std::string::npos);
  EXPECT_LT(manifest.find("<windowsSettings>"), manifest.find("<dpiAware "));
  EXPECT_EQ(ElementText(manifest, "<dpiAware xmlns=\"http://schemas.microsoft.com/SMI/2005/WindowsSettings\""),
            "true");
  EXPECT_EQ(ElementText(manifest, "<dpiAwareness xmlns=\"http://schemas.microsoft.com/SMI/2016/WindowsSettings\""),
            "system");
}

// The Id of every supportedOS entry in the manifest's compatibility section,
// in their order; empty when there is no such section.
std::vector<std::string> SupportedOsIds(const std::string& manifest) {
  std::vector<std::string> ids;
  const size_t section = manifest.find("<compatibility xmlns=\"urn:schemas-microsoft-com:compatibility.v1\">");
  const size_t sectionEnd = manifest.find("</compatibility>", section);
  if (section == std::string::npos || sectionEnd == std::string::npos) return ids;
  const size_t applicationStart = manifest.find("<application>", section);
  if (applicationStart == std::string::npos || applicationStart > sectionEnd) return ids;
  const std::string application = manifest.substr(applicationStart, sectionEnd - applicationStart);
  for (size_t at = application.find("<supportedOS "); at != std::string::npos;
       at = application.find("<supportedOS ", at + 1)) {
    const size_t value = application.find("Id=\"", at);
    if (value == std::string::npos) break;
    ids.push_back(application.substr(value + 4, application.find('"', value + 4) - value - 4));
  }
  return ids;
}

// Windows 7, 8, 8.1 and 10/11, as the manifest schema names them. Windows
// runs a program that declares none of them in its Vista context.
const std::vector<std::string> kSupportedWindows = {
    "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}", "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}",
    "{1f676c76-80e1-4239-95bb-83d0f6d0da78}", "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"};

TEST(LinkedResources, ManifestDeclaresTheWindowsVersionsItWasMadeFor) {
  EXPECT_EQ(SupportedOsIds(ResourceBytes(RT_MANIFEST, 1)), kSupportedWindows);
}

// kvn.exe, read as a data file: its own manifest (German, id 1) with the
// program's version and the same Windows versions, and its version block.
TEST(LinkedResources, KvnExeHasItsManifestAndVersion) {
  HMODULE kvn = LoadLibraryExA(KRYVON_KVN_EXE, nullptr, LOAD_LIBRARY_AS_DATAFILE);
  ASSERT_NE(kvn, nullptr) << KRYVON_KVN_EXE << ": error " << GetLastError();
  const std::string manifest = ResourceBytes(RT_MANIFEST, 1, kvn);
  std::vector<WORD> languages;
  EnumResourceLanguagesA(kvn, RT_MANIFEST, MAKEINTRESOURCEA(1), CollectLanguage,
                         reinterpret_cast<LONG_PTR>(&languages));
  FreeLibrary(kvn);
  ASSERT_FALSE(manifest.empty()) << "kvn.exe has no manifest resource 1";
  EXPECT_EQ(languages, std::vector<WORD>{kGerman});
  EXPECT_EQ(Attribute(manifest, "<assemblyIdentity", "name=\"Kryvon.kvn\"", "version"), OwnVersion());
  EXPECT_EQ(SupportedOsIds(manifest), kSupportedWindows);

  DWORD ignored = 0;
  std::vector<char> block(GetFileVersionInfoSizeA(KRYVON_KVN_EXE, &ignored));
  ASSERT_FALSE(block.empty()) << "kvn.exe has no version block";
  ASSERT_TRUE(GetFileVersionInfoA(KRYVON_KVN_EXE, 0, static_cast<DWORD>(block.size()), block.data()));
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT size = 0;
  ASSERT_TRUE(VerQueryValueA(block.data(), "\\", reinterpret_cast<void**>(&fixed), &size));
  EXPECT_EQ(fixed->dwFileVersionMS, static_cast<DWORD>(KRYVON_VERSION_MAJOR << 16 | KRYVON_VERSION_MINOR));
  EXPECT_EQ(fixed->dwFileVersionLS, static_cast<DWORD>(KRYVON_VERSION_RELEASE << 16 | KRYVON_VERSION_BUILD));
  char* text = nullptr;
  ASSERT_TRUE(VerQueryValueA(block.data(), "\\StringFileInfo\\040704b0\\FileVersion",
                             reinterpret_cast<void**>(&text), &size));
  EXPECT_STREQ(text, KRYVON_VERSION_TEXT);
}

// (No check of the process itself: Wine 8 makes every process DPI aware,
// with or without a manifest, so it could not fail here.)

// What the manifest is for: the loader binds this process to version 6 of
// the common controls, which lives in its side-by-side assembly folder
// (version 5 is the one in the system folder). DllGetVersion cannot tell:
// Wine's version 6 reports 5.81.
TEST(LinkedResources, ProcessRunsWithCommonControls6) {
  INITCOMMONCONTROLSEX init = {sizeof(init), ICC_PROGRESS_CLASS | ICC_STANDARD_CLASSES};
  ASSERT_TRUE(InitCommonControlsEx(&init));
  HMODULE controls = GetModuleHandleA("comctl32.dll");
  ASSERT_NE(controls, nullptr);
  char path[MAX_PATH] = "";
  ASSERT_NE(GetModuleFileNameA(controls, path, sizeof(path)), 0u);
  std::string lower = path;
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  EXPECT_NE(lower.find("\\winsxs\\x86_microsoft.windows.common-controls_6595b64144ccf1df_6.0."), std::string::npos)
      << "comctl32 loaded from " << path;
}

}  // namespace
