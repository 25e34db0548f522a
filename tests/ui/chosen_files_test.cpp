// The multi-select open dialog's result, walked one full path at a time:
// one file, several, a drive's root, and paths that pass 259 characters
// (which the dialog gives for a long folder and a long name, and which must
// be reported, never cut or written past the path field), and names that
// Windows-1252 cannot hold (reported, never replaced by a look-alike). The
// buffers are made here as the wide dialog leaves them.
#include "ui/chosen_files.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "selection/file_list.h"

namespace {

const char kTooLong[] = "(too long)";
const char kNotInCodePage[] = "(not in Windows-1252)";

// ASCII texts as the wide dialog has them.
std::wstring Widened(const std::string& text) { return std::wstring(text.begin(), text.end()); }

// The paths that the walk gives for `buffer`, kTooLong or kNotInCodePage
// for each refused one.
std::vector<std::string> Walk(const std::wstring& buffer) {
  // The dialog's 1024 characters; what follows the result is left over from before.
  std::vector<wchar_t> characters(1024, L'#');
  std::copy(buffer.begin(), buffer.end(), characters.begin());
  ChosenFiles walk;
  StartChosenFiles(&walk, characters.data(), characters.size());
  std::vector<std::string> paths;
  for (int guard = 0; guard < 100; ++guard) {
    // The field has room for 260 bytes and not one more: a guard after it.
    char path[kPathFieldSize + 8];
    std::memset(path, '~', sizeof(path));
    const ChosenPath next = NextChosenFile(&walk, path);
    if (next == ChosenPath::End) return paths;
    for (size_t i = kPathFieldSize; i < sizeof(path); ++i) EXPECT_EQ(path[i], '~') << "written past the field";
    if (next == ChosenPath::TooLong) {
      paths.push_back(kTooLong);
    } else if (next == ChosenPath::NotInCodePage) {
      paths.push_back(kNotInCodePage);
    } else {
      EXPECT_NE(std::memchr(path, '\0', kPathFieldSize), nullptr);
      paths.push_back(path);
    }
  }
  ADD_FAILURE() << "the walk does not end";
  return paths;
}

std::string Z(const std::string& text) { return text + std::string(1, '\0'); }

TEST(ChosenFiles, GivesEachChosenFilesFullPathOrSaysItIsTooLong) {
  const std::string folder250 = "C:\\" + std::string(247, 'o');  // 250 characters
  const std::string path259 = "C:\\" + std::string(256, 'p');
  struct Case {
    const char* name;
    std::string buffer;
    std::vector<std::string> paths;
  };
  const Case cases[] = {
      {"one file: the full path as it stands", Z("C:\\Daten\\a b.txt") + Z(""), {"C:\\Daten\\a b.txt"}},
      {"one file in the root", Z("C:\\x.bin") + Z(""), {"C:\\x.bin"}},
      {"several files, in the dialog's order",
       Z("C:\\Daten") + Z("b.txt") + Z("a.txt") + Z(""),
       {"C:\\Daten\\b.txt", "C:\\Daten\\a.txt"}},
      {"several files in the root: two backslashes",
       Z("C:\\") + Z("x.bin") + Z("y.bin") + Z(""),
       {"C:\\\\x.bin", "C:\\\\y.bin"}},
      {"the same name twice", Z("D:\\T") + Z("a") + Z("a") + Z(""), {"D:\\T\\a", "D:\\T\\a"}},
      {"one file of 259 characters", Z(path259) + Z(""), {path259}},
      {"one file of 260 characters", Z(path259 + "q") + Z(""), {kTooLong}},
      {"a long folder: only the names that fit",
       Z(folder250) + Z("12345678") + Z("123456789") + Z("kurz") + Z(""),
       {folder250 + "\\12345678", kTooLong, folder250 + "\\kurz"}},
      {"the root's extra backslash counts",
       Z("C:\\") + Z(std::string(256, 'r')) + Z(std::string(255, 's')) + Z(""),
       {kTooLong, "C:\\\\" + std::string(255, 's')}},
      {"an empty result", Z("") + Z(""), {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Walk(Widened(c.buffer)), c.paths);
  }
}

std::wstring Z(const std::wstring& text) { return text + std::wstring(1, L'\0'); }

TEST(ChosenFiles, NamesThatWindows1252CannotHoldAreReportedAndTheRestConverted) {
  struct Case {
    const char* name;
    std::wstring buffer;
    std::vector<std::string> paths;  // Windows-1252, as this file's narrow literals are
  };
  const Case cases[] = {
      {"one such file", Z(L"C:\\Daten\\čeština.txt") + Z(L""), {kNotInCodePage}},
      {"among others: each on its own",
       Z(L"C:\\Daten") + Z(L"ａｂ.txt") + Z(L"ab.txt") + Z(L"Größe €.txt") + Z(L"日本.txt") + Z(L""),
       {kNotInCodePage, "C:\\Daten\\ab.txt", "C:\\Daten\\Größe €.txt", kNotInCodePage}},
      {"a folder outside the code page: every file in it",
       Z(L"C:\\Čísla") + Z(L"a.txt") + Z(L"b.txt") + Z(L""),
       {kNotInCodePage, kNotInCodePage}},
      {"one of the undefined bytes' characters", Z(L"C:\\a\u0081b.txt") + Z(L""), {kNotInCodePage}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Walk(c.buffer), c.paths);
  }
}

// Wine's dialog answers a selection too large for the buffer as chosen, the
// buffer filled to its last character: a result whose closing empty text is
// not inside the buffer did not fit, and nothing of it is taken (its last
// name may be cut); nothing is read past the buffer (the buffers here are
// exactly as long as their texts, so that ASan sees a read beyond).
TEST(ChosenFiles, AResultWithoutItsClosingEmptyTextInTheBufferDidNotFitAndGivesNothing) {
  struct Case {
    const char* name;
    std::string buffer;  // all of it, the last character the buffer's last
    bool fits;
    std::vector<std::string> paths;
  };
  const Case cases[] = {
      {"no zero at all", std::string(1024, 'z'), false, {}},
      {"the last name runs into the buffer's end", Z("C:\\D") + Z("a") + "bc", false, {}},
      {"the last name ends at the buffer's end", Z("C:\\D") + Z("a") + Z("bc"), false, {}},
      {"one path ends at the buffer's end", Z("C:\\D\\a.txt"), false, {}},
      {"the folder alone, cut", "C:\\Daten", false, {}},
      {"closed by the buffer's last character",
       Z("C:\\D") + Z("a") + Z("bc") + Z(""),
       true,
       {"C:\\D\\a", "C:\\D\\bc"}},
      {"one path closed by the buffer's last character", Z("C:\\D\\a.txt") + Z(""), true, {"C:\\D\\a.txt"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::wstring wide = Widened(c.buffer);
    std::vector<wchar_t> exact(wide.begin(), wide.end());
    ChosenFiles walk;
    EXPECT_EQ(StartChosenFiles(&walk, exact.data(), exact.size()), c.fits);
    std::vector<std::string> paths;
    char path[kPathFieldSize];
    for (int guard = 0; guard < 10 && NextChosenFile(&walk, path) != ChosenPath::End; ++guard) paths.push_back(path);
    EXPECT_EQ(paths, c.paths);
  }
}

}  // namespace
