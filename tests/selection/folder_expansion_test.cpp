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

#include "kryvon_win32.h"
#include "tests/support/test_folder.h"

namespace {

// Builds small folder trees in a scratch folder, lets ExpandFolder turn them into list entries,
// and compares the path and stored name of each entry. The fixture makes a new root for each test
// and removes it afterwards; Folder and File fill it, and Walk copies the resulting list into
// comparable pairs. Some tests sort these pairs first, so that they don't depend on the order of
// enumeration. The last test calls MakeStoredName directly on plain strings and needs no file
// system.
typedef std::vector<std::pair<std::string, std::string>> Entries;  // path, stored name

Entries Walk(FileList& list) {
  Entries entries;
  // Next continues from the list's cursor, so the walk must first go back to the start to see
  // every entry.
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

  // The relative name is joined directly, so root.path must end with a backslash. ASSERT leaves
  // only this helper when it fails; the test body goes on with the failure recorded.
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
std::vector<Refusal> WalkTellingRefusals(const std::string& selected, FileList* list, WalkLeftOut* leftOut, int* left) {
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
  // Only the folder argument lacks the backslash. The expected path has one inserted before f.txt,
  // while the stored name is cut by the length of the selected folder, which has its backslash.
  ExpandFolder(folder.c_str(), selected.c_str(), &list);
  EXPECT_EQ(Walk(list), (Entries{{folder + "\\f.txt", "f.txt"}}));
}

TEST_F(FolderExpansion, EmptyAndMissingFoldersAddNothingSilently) {
  Folder("leer");
  const std::string empty = root.path + "leer\\";
  const std::string missing = root.path + "fehlt\\";
  FileList list;
  EXPECT_EQ(ExpandFolder(empty.c_str(), empty.c_str(), &list), 0);
  // A missing folder gives the same result as an empty one, so a caller can't tell them apart by
  // the return value.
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
  // The second call appends to the same list; a file already in it is neither replaced nor
  // dropped.
  ExpandFolder(selected.c_str(), selected.c_str(), &list);
  EXPECT_EQ(Walk(list), (Entries{{selected + "eins", "eins"}, {selected + "eins", "eins"}}));
}

TEST_F(FolderExpansion, PathsUpTo259CharactersAreListedLongerOnesLeftOutAndCounted) {
  // A folder whose path leaves room for names that bring the file paths to
  // exactly 258, 259 and 260 characters.
  const size_t base = root.path.size();
  // With a root of 20 characters this makes 220 letters, so root and name are 240 together and the
  // added backslash makes 241. The root must be shorter than 240 characters, or the unsigned
  // subtraction wraps around.
  const std::string deep(240 - base, 'd');
  ASSERT_TRUE(MakeExactFolder(root, deep));
  const std::string folder = root.path + deep + "\\";  // 241 characters
  // Fills up to the wanted total: 258 - 241 gives a name of 17 characters, 259 gives 18 and 260
  // gives 19. The different letters also fix the order after sorting.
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
  // A drive's root such as "C:\" has exactly 3 characters. With any other root the test ends here
  // as skipped, and TearDown still runs.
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

// ---- listers ahead of the walk ----------------------------------------------

// Everything a walk gives its caller, in the order given.
struct WalkOutcome {
  Entries entries;
  int left = 0;
  int pathTooLong = 0, notInCodePage = 0, notWindowsName = 0, endsInDot = 0;
  std::vector<Refusal> told;  // in the order told
  bool otherThread = false;   // a refusal told on a thread other than the caller's
  int threadsDuring = 0;      // the most threads running while a refusal was told
};

struct Observer {
  WalkOutcome* outcome;
  DWORD callerThread;
};

void Observe(void* context, const char* folder, const wchar_t* name, bool isFolder, NameRefusal why) {
  Observer* observer = static_cast<Observer*>(context);
  observer->outcome->told.push_back({folder, name, isFolder, why});
  if (GetCurrentThreadId() != observer->callerThread) observer->outcome->otherThread = true;
  observer->outcome->threadsDuring = std::max(observer->outcome->threadsDuring, RunningProgramThreads());
}

WalkOutcome WalkWith(const std::string& selected, int listers) {
  WalkOutcome outcome;
  Observer observer = {&outcome, GetCurrentThreadId()};
  WalkLeftOut leftOut;
  leftOut.context = &observer;
  leftOut.nameRefused = Observe;
  FileList list;
  outcome.left = ExpandFolder(selected.c_str(), selected.c_str(), &list, &leftOut, listers);
  outcome.entries = Walk(list);
  outcome.pathTooLong = leftOut.pathTooLong;
  outcome.notInCodePage = leftOut.notInCodePage;
  outcome.notWindowsName = leftOut.notWindowsName;
  outcome.endsInDot = leftOut.endsInDot;
  return outcome;
}

void ExpectSameOutcome(const WalkOutcome& got, const WalkOutcome& alone) {
  EXPECT_EQ(got.entries, alone.entries);
  EXPECT_EQ(got.left, alone.left);
  EXPECT_EQ(got.pathTooLong, alone.pathTooLong);
  EXPECT_EQ(got.notInCodePage, alone.notInCodePage);
  EXPECT_EQ(got.notWindowsName, alone.notWindowsName);
  EXPECT_EQ(got.endsInDot, alone.endsInDot);
  EXPECT_TRUE(got.told == alone.told) << got.told.size() << " told, alone " << alone.told.size();
  EXPECT_FALSE(got.otherThread) << "every refusal is told on the caller's thread";
}

class FolderListers : public FolderExpansion {
 protected:
  // Folders of every kind the walk treats apart, many of them, so that the
  // listers have folders ahead to list: folders whose order by bytes differs
  // from the order without case (b, A, C), an empty one, refused names in
  // several folders, a name beyond the code page, a file path of 260
  // characters and a folder whose search pattern would pass 259.
  void SetUp() override {
    FolderExpansion::SetUp();
    Folder("W");
    for (const char* name : {"b", "A", "C"}) {
      Folder(std::string("W\\") + name);
      File(std::string("W\\") + name + "\\in.txt");
      Folder(std::string("W\\") + name + "\\unter");
      File(std::string("W\\") + name + "\\unter\\tief.txt");
    }
    Folder("W\\leer");
    for (int i = 0; i < 40; ++i) {
      const std::string folder = "W\\d" + std::to_string(i);
      Folder(folder);
      File(folder + "\\f1");
      File(folder + "\\f2");
      Folder(folder + "\\s");
      File(folder + "\\s\\g");
      if (i % 7 == 0) {
        ASSERT_TRUE(MakeExactFile(root, folder + "\\punkt.", "p"));
      }
      if (i % 9 == 0) {
        ASSERT_TRUE(MakeExactFolder(root, folder + "\\s\\v1."));
      }
    }
    ASSERT_TRUE(MakeExactFolder(root, "W\\Ende."));
    ASSERT_TRUE(MakeExactFile(root, "W\\Ende.\\d.txt", "d"));
    ASSERT_TRUE(MakeExactFile(root, "W\\b ", "blank"));
    ASSERT_TRUE(MakeWideFile(root, L"W\\\u010Dech.txt", "c"));
    ASSERT_TRUE(MakeWideFolder(root, L"W\\\u0436"));
    ASSERT_TRUE(MakeWideFile(root, L"W\\\u0436\\drin.txt", "z"));
    selected = root.path + "W\\";
    const std::string longFolder(240 - selected.size(), 'l');
    ASSERT_TRUE(MakeExactFolder(root, "W\\" + longFolder));
    const std::string folderPath = selected + longFolder + "\\";  // 241 characters
    ASSERT_TRUE(MakeExactFile(root, "W\\" + longFolder + "\\" + std::string(259 - folderPath.size(), 'k'), "k"));
    ASSERT_TRUE(MakeExactFile(root, "W\\" + longFolder + "\\" + std::string(260 - folderPath.size(), 'z'), "z"));
    // 257 characters: the folder's path fits, its pattern (\*.*) does not.
    ASSERT_TRUE(MakeExactFolder(root, "W\\" + longFolder + "\\" + std::string(257 - folderPath.size(), 'p')));
  }

  std::string selected;
};

TEST_F(FolderListers, GiveTheListCountsAndRefusalsOfTheWalkAloneInItsOrder) {
  const WalkOutcome alone = WalkWith(selected, 0);
  ASSERT_EQ(alone.entries.size(), 3u * 2 + 40u * 3 + 1) << "the tree as made";
  EXPECT_EQ(alone.pathTooLong, 2) << "the 260-character file and the folder without room for its pattern";
  EXPECT_EQ(alone.notInCodePage, 2);
  EXPECT_EQ(alone.endsInDot, 2 + 6 + 5) << "Ende., b , punkt. in 6 folders, v1. in 5";
  for (int listers : {1, 2, kMaxFolderListers}) {
    SCOPED_TRACE(listers);
    ExpectSameOutcome(WalkWith(selected, listers), alone);
  }
  SCOPED_TRACE("one per processor");
  ExpectSameOutcome(WalkWith(selected, kListersPerProcessor), alone);
}

// The listers run while the walk does, and none is left when it returns.
// A thread that cannot be made leaves the walk to itself, with the same
// outcome. (Threads are counted only where the build can tell.)
TEST_F(FolderListers, EndWithTheWalkAndAreNotNeededForIt) {
  const int before = RunningProgramThreads();
  if (before < 0) GTEST_SKIP() << "this build cannot count the program's threads";
  const WalkOutcome alone = WalkWith(selected, 0);
  EXPECT_EQ(alone.threadsDuring, before);

  const WalkOutcome wide = WalkWith(selected, kMaxFolderListers);
  EXPECT_GT(wide.threadsDuring, before) << "listers ran during the walk";
  EXPECT_EQ(RunningProgramThreads(), before) << "no lister outlives the walk";
  ExpectSameOutcome(wide, alone);

  ASSERT_TRUE(FailNextThreadCreations(kMaxFolderListers));
  const WalkOutcome unmade = WalkWith(selected, kMaxFolderListers);
  FailNextThreadCreations(0);
  EXPECT_EQ(unmade.threadsDuring, before) << "no lister could be made";
  ExpectSameOutcome(unmade, alone);
  EXPECT_EQ(RunningProgramThreads(), before);
}

// The selected folder only has to occur somewhere in the file path; then as many characters as it
// is long are cut from the front. "X\" is found at index 3 of "C:\X\a.txt", yet the 2 characters
// cut are "C:", leaving "\X\a.txt". Without an occurrence, as when only the case differs, the
// whole path is the stored name.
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
