// The folder walk on the file system as the platform shows it: the stand-in
// natively, the real FindFirstFileA under Wine.
#include "selection/folder_expansion.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/test_folder.h"

namespace {

typedef std::vector<std::pair<std::string, std::string>> Entries;  // path, stored name

Entries Walk(FileList& list) {
  Entries entries;
  list.Rewind();
  while (FileListEntry* entry = list.Next()) entries.emplace_back(entry->path, entry->storedName);
  return entries;
}

class FolderExpansion : public testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(MakeTestFolder(&root, &error)) << error;
  }
  void TearDown() override { RemoveTestFolder(root); }

  void Folder(const std::string& relative) { ASSERT_TRUE(MakeTestSubfolder(root.path + relative)) << relative; }
  void File(const std::string& relative) { ASSERT_TRUE(WriteTestFile(root.path + relative, "x")) << relative; }

  TestFolder root;
};

TEST_F(FolderExpansion, WorkedExampleGivesFourStoredNamesDepthFirst) {
  Folder("Daten");
  File("Daten\\a.txt");
  Folder("Daten\\Bilder");
  File("Daten\\Bilder\\b.jpg");
  Folder("Daten\\Bilder\\Alt");
  File("Daten\\Bilder\\Alt\\c.jpg");
  ASSERT_TRUE(MakeExactFolder(root, "Daten\\Ende."));
  ASSERT_TRUE(MakeExactFile(root, "Daten\\Ende.\\d.txt", "d"));
  File("Daten\\z.doc");

  const std::string daten = root.path + "Daten\\";
  FileList list;
  EXPECT_EQ(ExpandFolder(daten.c_str(), daten.c_str(), &list), 1) << "Ende.";
  // The file system enumerates a folder's entries sorted by name, so in
  // Bilder the folder Alt comes before b.jpg, and being walked the moment it
  // is met, its c.jpg is listed before b.jpg. Ende. is left out with d.txt
  // (a Windows path through it would mean "Ende").
  const Entries expected = {
      {daten + "a.txt", "a.txt"},
      {daten + "Bilder\\Alt\\c.jpg", "Bilder\\Alt\\c.jpg"},
      {daten + "Bilder\\b.jpg", "Bilder\\b.jpg"},
      {daten + "z.doc", "z.doc"},
  };
  EXPECT_EQ(Walk(list), expected);
}

struct Refusal {
  std::string folder;
  std::wstring name;
  bool isFolder;
  NameRefusal why;
  bool operator==(const Refusal& other) const {
    return folder == other.folder && name == other.name && isFolder == other.isFolder && why == other.why;
  }
};

void Record(void* context, const char* folder, const wchar_t* name, bool isFolder, NameRefusal why) {
  static_cast<std::vector<Refusal>*>(context)->push_back({folder, name, isFolder, why});
}

// Walks `selected` into `list`, with its counts in `leftOut`; returns what it
// left out, each as told, sorted by name, and what ExpandFolder returned.
std::vector<Refusal> WalkTellingRefusals(const std::string& selected, FileList* list, WalkLeftOut* leftOut,
                                         int* left) {
  std::vector<Refusal> told;
  leftOut->context = &told;
  leftOut->nameRefused = Record;
  *left = ExpandFolder(selected.c_str(), selected.c_str(), list, leftOut);
  std::sort(told.begin(), told.end(), [](const Refusal& a, const Refusal& b) { return a.name < b.name; });
  return told;
}

// Names that a Windows path cannot carry: a folder ending in a dot, a file
// ending in a dot or a blank. Each is left out (a folder with all it holds),
// counted and told; "." and ".." are passed by as ever, a folder ending in a
// blank is walked (Windows keeps the blank inside a path), a name of three
// dots is a name that ends in a dot.
TEST_F(FolderExpansion, NamesEndingInADotOrABlankAreLeftOutCountedAndTold) {
  Folder("S");
  ASSERT_TRUE(MakeExactFolder(root, "S\\v1."));
  ASSERT_TRUE(MakeExactFile(root, "S\\v1.\\in.txt", "versteckt"));
  ASSERT_TRUE(MakeExactFolder(root, "S\\..."));
  ASSERT_TRUE(MakeExactFile(root, "S\\...\\drei.txt", "3"));
  ASSERT_TRUE(MakeExactFile(root, "S\\d.", "punkt"));
  ASSERT_TRUE(MakeExactFile(root, "S\\b ", "blank"));
  File("S\\d");
  ASSERT_TRUE(MakeExactFolder(root, "S\\w "));
  ASSERT_TRUE(MakeExactFile(root, "S\\w \\drin.txt", "w"));
  const std::string selected = root.path + "S\\";
  FileList list;
  WalkLeftOut leftOut;
  int left = 0;
  const std::vector<Refusal> told = WalkTellingRefusals(selected, &list, &leftOut, &left);
  EXPECT_EQ(left, 4);
  EXPECT_EQ(leftOut.endsInDot, 4);
  EXPECT_EQ(leftOut.notWindowsName + leftOut.notInCodePage + leftOut.pathTooLong, 0);
  const std::vector<Refusal> expected = {{selected, L"...", true, NameRefusal::EndsInDot},
                                         {selected, L"b ", false, NameRefusal::EndsInDot},
                                         {selected, L"d.", false, NameRefusal::EndsInDot},
                                         {selected, L"v1.", true, NameRefusal::EndsInDot}};
  EXPECT_TRUE(told == expected);
  Entries walked = Walk(list);
  std::sort(walked.begin(), walked.end());
  EXPECT_EQ(walked, (Entries{{selected + "d", "d"}, {selected + "w \\drin.txt", "w \\drin.txt"}}));
}

// A Linux name with a backslash beside the folder and file it seems to name:
// joined into a path, "x\y" would be the other file. The stand-in hands the
// name over as Wine does (measured with FindFirstFileW under Wine 8: the
// name comes back as it is, backslash and all). Only the host makes such
// names, so the test runs on the stand-in alone.
TEST_F(FolderExpansion, ALinuxNameHoldingABackslashOrAWildcardIsLeftOutAndTold) {
  if (root.hostPath.empty() || root.hostPath[0] != '/') GTEST_SKIP() << "only a Linux host holds such names";
  Folder("S");
  Folder("S\\x");
  ASSERT_TRUE(WriteTestFile(root.path + "S\\x\\y", "echt"));
  std::filesystem::create_directory(root.hostPath + "/S/q*");
  for (const char* host : {"/S/x\\y", "/S/a:b", "/S/q*/in.txt", "/S/t\"", "/S/tab\tname"}) {
    std::ofstream(root.hostPath + host) << "host";
  }
  const std::string selected = root.path + "S\\";
  FileList list;
  WalkLeftOut leftOut;
  int left = 0;
  const std::vector<Refusal> told = WalkTellingRefusals(selected, &list, &leftOut, &left);
  EXPECT_EQ(left, 5);
  EXPECT_EQ(leftOut.notWindowsName, 5);
  const std::vector<Refusal> expected = {{selected, L"a:b", false, NameRefusal::NotWindowsName},
                                         {selected, L"q*", true, NameRefusal::NotWindowsName},
                                         {selected, L"t\"", false, NameRefusal::NotWindowsName},
                                         {selected, L"tab\tname", false, NameRefusal::NotWindowsName},
                                         {selected, L"x\\y", false, NameRefusal::NotWindowsName}};
  EXPECT_TRUE(told == expected);
  EXPECT_EQ(Walk(list), (Entries{{selected + "x\\y", "x\\y"}})) << "the real x\\y, once";
}

TEST_F(FolderExpansion, FolderWithoutTrailingBackslashIsSearchedTheSame) {
  Folder("D");
  File("D\\f.txt");
  const std::string selected = root.path + "D\\";
  const std::string folder = root.path + "D";
  FileList list;
  ExpandFolder(folder.c_str(), selected.c_str(), &list);
  EXPECT_EQ(Walk(list), (Entries{{folder + "\\f.txt", "f.txt"}}));
}

TEST_F(FolderExpansion, EmptyAndMissingFoldersAddNothingSilently) {
  Folder("leer");
  const std::string empty = root.path + "leer\\";
  const std::string missing = root.path + "fehlt\\";
  FileList list;
  EXPECT_EQ(ExpandFolder(empty.c_str(), empty.c_str(), &list), 0);
  EXPECT_EQ(ExpandFolder(missing.c_str(), missing.c_str(), &list), 0);
  EXPECT_EQ(list.Count(), 0);
}

TEST_F(FolderExpansion, HiddenFilesAndFoldersBeginningWithADotAreIncluded) {
  Folder("S");
  File("S\\.versteckt");
  Folder("S\\.git");
  File("S\\.git\\config");
  const std::string selected = root.path + "S\\";
  FileList list;
  ExpandFolder(selected.c_str(), selected.c_str(), &list);
  Entries walked = Walk(list);
  std::sort(walked.begin(), walked.end());
  const Entries expected = {{selected + ".git\\config", ".git\\config"}, {selected + ".versteckt", ".versteckt"}};
  EXPECT_EQ(walked, expected);
}

TEST_F(FolderExpansion, SameFolderTwiceAppendsItsFilesTwice) {
  Folder("T");
  File("T\\eins");
  const std::string selected = root.path + "T\\";
  FileList list;
  ExpandFolder(selected.c_str(), selected.c_str(), &list);
  ExpandFolder(selected.c_str(), selected.c_str(), &list);
  EXPECT_EQ(Walk(list), (Entries{{selected + "eins", "eins"}, {selected + "eins", "eins"}}));
}

TEST_F(FolderExpansion, PathsUpTo259CharactersAreListedLongerOnesLeftOutAndCounted) {
  // A folder whose path leaves room for names that bring the file paths to
  // exactly 258, 259 and 260 characters.
  const size_t base = root.path.size();
  const std::string deep(240 - base, 'd');
  ASSERT_TRUE(MakeExactFolder(root, deep));
  const std::string folder = root.path + deep + "\\";  // 241 characters
  auto nameFor = [&](size_t pathLength, char c) { return std::string(pathLength - folder.size(), c); };
  ASSERT_TRUE(MakeExactFile(root, deep + "\\" + nameFor(258, 'a'), "1"));
  ASSERT_TRUE(MakeExactFile(root, deep + "\\" + nameFor(259, 'b'), "2"));
  ASSERT_TRUE(MakeExactFile(root, deep + "\\" + nameFor(260, 'c'), "3"));

  FileList list;
  EXPECT_EQ(ExpandFolder(folder.c_str(), folder.c_str(), &list), 1) << "the 260-character path";
  Entries walked = Walk(list);
  std::sort(walked.begin(), walked.end());
  ASSERT_EQ(walked.size(), 2u);
  EXPECT_EQ(walked[0].first.size(), 258u);
  EXPECT_EQ(walked[1].first.size(), 259u);
  EXPECT_EQ(walked[1].second, nameFor(259, 'b'));
}

TEST_F(FolderExpansion, DriveRootAsSelectedFolder) {
  if (root.path.size() != 3) GTEST_SKIP() << "the test folder is not a drive's root here: " << root.path;
  File("x.txt");
  Folder("Sub");
  File("Sub\\y.txt");
  FileList list;
  ExpandFolder(root.path.c_str(), root.path.c_str(), &list);
  Entries walked = Walk(list);
  std::sort(walked.begin(), walked.end());
  EXPECT_EQ(walked, (Entries{{root.path + "Sub\\y.txt", "Sub\\y.txt"}, {root.path + "x.txt", "x.txt"}}));
}

TEST(MakeStoredName, CutsTheSelectedFoldersLengthWhenItOccurs) {
  struct Case {
    const char* selected;
    const char* file;
    const char* stored;
  };
  const Case cases[] = {
      {"C:\\Daten\\", "C:\\Daten\\a.txt", "a.txt"},
      {"C:\\Daten\\", "C:\\Daten\\Bilder\\Alt\\c.jpg", "Bilder\\Alt\\c.jpg"},
      {"D:\\", "D:\\Sub\\y.txt", "Sub\\y.txt"},
      {"C:\\Daten\\", "C:\\daten\\a.txt", "C:\\daten\\a.txt"},  // bytes compared exactly
      {"C:\\Daten\\", "C:\\Andere\\a.txt", "C:\\Andere\\a.txt"},
      // Found further in: still the first n characters go.
      {"X\\", "C:\\X\\a.txt", "\\X\\a.txt"},
  };
  for (const Case& c : cases) {
    char stored[kPathFieldSize];
    MakeStoredName(c.selected, c.file, stored);
    EXPECT_STREQ(stored, c.stored) << c.selected << " / " << c.file;
  }
}

}  // namespace
