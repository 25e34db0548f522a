// The rules of paths: splitting, the trailing backslash (recognised, and
// appended once, never past the buffer), a path as the selection holds it,
// and letter case as Windows compares names.
#include "selection/path_rules.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "selection/file_list.h"

namespace {

TEST(AppendBackslash, AppendsOnceAndOnlyWhereTheBackslashAndTheZeroFit) {
  struct Case {
    const char* name;
    std::string path;
    size_t size;
    bool fits;
    std::string after;
  };
  const std::string p258 = "C:\\" + std::string(255, 'a');
  const std::string p259 = p258 + "b";
  const Case cases[] = {
      {"a folder", "C:\\Daten", 260, true, "C:\\Daten\\"},
      {"one there already", "C:\\Daten\\", 260, true, "C:\\Daten\\"},
      {"a drive's root", "C:\\", 260, true, "C:\\"},
      {"empty stays empty", "", 260, true, ""},
      {"258 characters: 259 with it", p258, 260, true, p258 + "\\"},
      {"259 characters: no room in 260 bytes", p259, 260, false, p259},
      {"259 characters: room in 261 bytes", p259, 261, true, p259 + "\\"},
  };
  for (const Case& each : cases) {
    SCOPED_TRACE(each.name);
    char buffer[300];
    std::memset(buffer, '#', sizeof(buffer));
    std::memcpy(buffer, each.path.c_str(), each.path.size() + 1);
    EXPECT_EQ(AppendBackslash(buffer, each.size), each.fits);
    EXPECT_EQ(std::string(buffer), each.after);
    EXPECT_EQ(buffer[each.size], '#') << "nothing written past the buffer";
  }
}

TEST(EndsWithBackslash, OnlyABackslashAsTheLastCharacterCounts) {
  struct Case {
    const char* path;
    bool ends;
  };
  const Case cases[] = {
      {"C:\\Daten\\", true}, {"C:\\", true}, {"\\", true},           {"C:\\Daten", false},
      {"C:/Daten/", false},  {"", false},    {"C:\\Da\\ten", false},
  };
  for (const Case& each : cases) EXPECT_EQ(EndsWithBackslash(each.path), each.ends) << "\"" << each.path << "\"";
}

TEST(PathSplitting, TheLastComponentAndTheFolderPartMeetAtTheLastSeparator) {
  struct Case {
    const char* path;
    const char* folder;
    const char* last;
  };
  const Case cases[] = {
      {"C:\\Daten\\brief.txt", "C:\\Daten\\", "brief.txt"},
      {"C:\\Daten\\", "C:\\Daten\\", ""},
      {"Daten/unter/brief.txt", "Daten/unter/", "brief.txt"},  // a slash separates as well
      {"a\\b/c", "a\\b/", "c"},
      {"brief.txt", "", "brief.txt"},
      {"C:brief.txt", "", "C:brief.txt"},  // a drive alone is no separator
      {"", "", ""},
  };
  for (const Case& each : cases) {
    SCOPED_TRACE(each.path);
    EXPECT_STREQ(LastComponent(each.path), each.last);
    char folder[64];
    std::memset(folder, '#', sizeof(folder));
    FolderPartOf(each.path, folder);
    EXPECT_STREQ(folder, each.folder);
  }
}

TEST(FolderPart, IsThePathUpToItsLastSeparator) {
  const struct {
    const char* path;
    const char* folder;
  } cases[] = {
      {"C:\\out\\sub\\a.txt", "C:\\out\\sub\\"}, {"C:\\out\\", "C:\\out\\"}, {"a.txt", ""}, {"C:/x/y", "C:/x/"}};
  for (const auto& c : cases) {
    char folder[260];
    FolderPartOf(c.path, folder);
    EXPECT_STREQ(folder, c.folder) << c.path;
  }
}

TEST(SelectionPathOf, AFolderGetsItsBackslashAndNothingPasses259Characters) {
  struct Case {
    const char* name;
    std::string path;
    bool isFolder;
    bool fits;
    std::string selected;
  };
  const std::string p258 = "C:\\" + std::string(255, 'a');
  const std::string p259 = p258 + "b";
  const Case cases[] = {
      {"a file as it stands", "C:\\brief.txt", false, true, "C:\\brief.txt"},
      {"a folder with its backslash", "C:\\Daten", true, true, "C:\\Daten\\"},
      {"a folder that has one", "C:\\Daten\\", true, true, "C:\\Daten\\"},
      {"a file of 259 characters", p259, false, true, p259},
      {"a folder of 258: 259 with it", p258, true, true, p258 + "\\"},
      {"a folder of 259: 260 with it", p259, true, false, ""},
      {"a file of 260 characters", p259 + "c", false, false, ""},
  };
  for (const Case& each : cases) {
    SCOPED_TRACE(each.name);
    char selected[kPathFieldSize];
    EXPECT_EQ(SelectionPathOf(each.path.c_str(), each.isFolder, selected), each.fits);
    EXPECT_EQ(std::string(selected), each.selected);
    EXPECT_EQ(FitsPathField(each.path.c_str()), each.path.size() <= 259);
  }
}

// Every letter that has a capital in Windows-1252 folds to it, and nothing
// else changes: so "ÄRGER" and "ärger" are one name, "ß" and "SS" two.
TEST(FoldedCase, FoldsTheLettersOfWindows1252AndNothingElse) {
  for (int c = 0; c < 256; ++c) {
    const auto byte = static_cast<unsigned char>(c);
    unsigned char expected = byte;
    if (c >= 'a' && c <= 'z') expected = static_cast<unsigned char>(c - 32);
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7) expected = static_cast<unsigned char>(c - 32);
    if (c == 0x9A || c == 0x9C || c == 0x9E) expected = static_cast<unsigned char>(c - 0x10);
    if (c == 0xFF) expected = 0x9F;
    EXPECT_EQ(FoldedCase(byte), expected) << "byte " << c;
  }
  EXPECT_TRUE(SameNameNoCase("\xC4rger.txt", "\xE4RGER.TXT"));
  EXPECT_EQ(FoldedHash("\xC4rger.txt"), FoldedHash("\xE4RGER.TXT"));
  EXPECT_FALSE(SameNameNoCase("Stra\xDF" "e", "STRASSE"));
  EXPECT_FALSE(SameNameNoCase("brief", "brief.txt"));
  EXPECT_TRUE(BeginsWithNoCase("C:\\DATEN\\x", "c:\\daten\\"));
  EXPECT_FALSE(BeginsWithNoCase("C:\\Dat", "C:\\Daten"));
}

}  // namespace
