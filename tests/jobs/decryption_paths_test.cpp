// Where restored files go: the output path and its check against the output
// folder, the folders made along it, names from hostile archives, paths
// past 259 characters, and files whose writing fails.
#include <set>

#include "jobs/output_paths.h"
#include "tests/jobs/decryption_desk.h"

namespace {

using namespace decryption_desk;

// ---- the output path ---------------------------------------------------------------

struct PathCase {
  const char* folder;
  std::string name;
  OutputPath result;
  std::string path;  // when Inside
};

void PrintTo(const PathCase& c, std::ostream* out) {
  *out << c.folder << " + " << (c.name.size() > 40 ? std::to_string(c.name.size()) + " characters" : c.name);
}

class OutputPathTest : public ::testing::TestWithParam<PathCase> {};

TEST_P(OutputPathTest, StaysBelowTheOutputFolder) {
  const PathCase& c = GetParam();
  char path[MAX_PATH];
  std::memset(path, '#', sizeof(path));
  EXPECT_EQ(MakeOutputPath(c.folder, c.name.c_str(), path), c.result) << c.name;
  EXPECT_EQ(std::string(path), c.result == OutputPath::Inside ? c.path : "") << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Names, OutputPathTest,
    ::testing::Values(
        PathCase{"C:\\out\\", "a.txt", OutputPath::Inside, "C:\\out\\a.txt"},
        PathCase{"C:\\out\\", "sub\\deeper\\a.txt", OutputPath::Inside, "C:\\out\\sub\\deeper\\a.txt"},
        PathCase{"C:\\out\\", "sub/x.txt", OutputPath::Inside, "C:\\out\\sub\\x.txt"},
        PathCase{"C:\\out", "a.txt", OutputPath::Inside, "C:\\out\\a.txt"},
        // ".." that stays inside is resolved away: no folder "a" is made for it
        PathCase{"C:\\out\\", "a\\..\\b.txt", OutputPath::Inside, "C:\\out\\b.txt"},
        // out and back in, also spelled in another case: the folder's own bytes are kept
        PathCase{"C:\\out\\", "..\\out\\x.txt", OutputPath::Inside, "C:\\out\\x.txt"},
        PathCase{"C:\\out\\", "..\\OUT\\x.txt", OutputPath::Inside, "C:\\out\\x.txt"},
        PathCase{"C:\\Äpfel\\", "..\\äPFEL\\x.txt", OutputPath::Inside, "C:\\Äpfel\\x.txt"},
        PathCase{"C:\\out\\", "..\\x.txt", OutputPath::Outside, ""},
        PathCase{"C:\\out\\", "..\\..\\x", OutputPath::Outside, ""},
        PathCase{"C:\\out\\", "sub/../../x", OutputPath::Outside, ""},
        PathCase{"C:\\a\\out\\", "sub\\..\\..\\..\\x", OutputPath::Outside, ""},
        // a sibling that begins with the folder's letters
        PathCase{"C:\\out\\", "..\\outside\\x.txt", OutputPath::Outside, ""},
        PathCase{"C:\\out", "..\\outside\\x.txt", OutputPath::Outside, ""},
        PathCase{"C:\\out\\", "..\\out.txt", OutputPath::Outside, ""},
        // names that are not relative
        PathCase{"C:\\out\\", "C:\\x.txt", OutputPath::Outside, ""},
        PathCase{"C:\\out\\", "C:x.txt", OutputPath::Outside, ""},
        PathCase{"C:\\out\\", "\\x.txt", OutputPath::Outside, ""},
        PathCase{"C:\\out\\", "/x.txt", OutputPath::Outside, ""},
        PathCase{"C:\\out\\", "\\\\server\\share\\x", OutputPath::Outside, ""},
        // 7 + 252 = 259 characters fit; one more does not
        PathCase{"C:\\out\\", std::string(252, 'n'), OutputPath::Inside, "C:\\out\\" + std::string(252, 'n')},
        PathCase{"C:\\out\\", std::string(253, 'n'), OutputPath::TooLong, ""},
        PathCase{"C:\\out", std::string(252, 'n'), OutputPath::Inside, "C:\\out\\" + std::string(252, 'n')},
        PathCase{"C:\\out", std::string(253, 'n'), OutputPath::TooLong, ""}));

TEST(FolderPart, IsThePathUpToItsLastSeparator) {
  const struct {
    const char* path;
    const char* folder;
  } cases[] = {{"C:\\out\\sub\\a.txt", "C:\\out\\sub\\"}, {"C:\\out\\", "C:\\out\\"}, {"a.txt", ""},
               {"C:/x/y", "C:/x/"}};
  for (const auto& c : cases) {
    char folder[MAX_PATH];
    FolderPartOf(c.path, folder);
    EXPECT_STREQ(folder, c.folder) << c.path;
  }
}

// ---- folders along a path ------------------------------------------------------------

struct FolderCase {
  const char* made;  // made before, "" for none
  const char* path;
  bool result;
  std::vector<std::string> exist;  // below C:\ afterwards
};

void PrintTo(const FolderCase& c, std::ostream* out) { *out << c.path; }

class CreateDirectoryPathTest : public ::testing::TestWithParam<FolderCase> {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(MakeTestFolder(&folder_, &error)) << error;
  }
  void TearDown() override { RemoveTestFolder(folder_); }
  TestFolder folder_;
};

TEST_P(CreateDirectoryPathTest, MakesEveryFolderAndSaysWhetherTheLastWasNew) {
  const FolderCase& c = GetParam();
  if (*c.made) {
    ASSERT_TRUE(CreateDirectoryPath(c.made));
  }
  EXPECT_EQ(CreateDirectoryPath(c.path), c.result) << c.path;
  for (const std::string& folder : c.exist) {
    const DWORD attributes = GetFileAttributesA(("C:\\" + folder).c_str());
    EXPECT_TRUE(attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) << folder;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Paths, CreateDirectoryPathTest,
    ::testing::Values(FolderCase{"", "C:\\a\\b\\c", true, {"a", "a\\b", "a\\b\\c"}},
                      // ends in a separator: made by the loop, so the last creation fails
                      FolderCase{"", "C:\\a\\b\\", false, {"a", "a\\b"}},
                      FolderCase{"", "C:/a/b", true, {"a", "a\\b"}},
                      FolderCase{"", "C:\\a//b", true, {"a", "a\\b"}},
                      FolderCase{"C:\\a", "C:\\a", false, {"a"}},
                      FolderCase{"C:\\a", "C:\\a\\b", true, {"a", "a\\b"}},
                      FolderCase{"", "C:\\", false, {}},
                      FolderCase{"", "\\\\server\\share\\x", false, {}}));

// ---- names from an archive of anyone's making ----------------------------------------------

class DecryptionPathsTest : public DecryptionDesk {};

std::set<std::string> Names(const Tree& tree) {
  std::set<std::string> names;
  for (const auto& entry : tree) names.insert(entry.first);
  return names;
}

// The output folder lies two deep, so that a name which escaped would still
// land inside the test folder, where the test sees it.
TEST_F(DecryptionPathsTest, NamesThatLeaveTheOutputFolderArePassedOverAndCounted) {
  const std::vector<reference::File> files = {
      File("ok.txt", "gut"),          File("..\\x.txt", "1"),   File("..\\..\\x", "2"),
      File("C:\\x.txt", "3"),         File("\\\\server\\share\\x", "4"), File("sub/../../x", "5"),
      File("..\\outside\\y.txt", "6"), File("\\y.txt", "7"),     File("sub\\deeper\\a.txt", "tief")};
  StartDecrypting(Archive(files, "geheim"), "geheim", "a\\out\\");
  const standin::MessageBoxContents box = AnswerMessageBox();
  EXPECT_EQ(box.text,
            "Es wurden nicht alle Dateien aus dem Archiv wiederhergestellt.\n\n"
            "Übersprungene Dateien: 7 von 9\n"
            "- Ziel außerhalb des Ausgabeordners: 7");
  EXPECT_EQ(box.caption, "Warnung");
  EXPECT_EQ(box.icon, static_cast<UINT>(MB_ICONEXCLAMATION));
  ASSERT_TRUE(WaitForWorkerEnd());
  EXPECT_EQ(Status(), "Fertig, übersprungene Dateien: 7 von 9");
  EXPECT_EQ(decryptionJob.totalPos, 9);

  const std::set<std::string> expected = {"archiv.kvn",      "a\\",
                                          "a\\out\\",        "a\\out\\ok.txt",
                                          "a\\out\\sub\\",   "a\\out\\sub\\deeper\\",
                                          "a\\out\\sub\\deeper\\a.txt"};
  EXPECT_EQ(Names(TreeOf("")), expected) << "nothing, not even a folder, outside a\\out\\";
  const Tree out = TreeOf("a\\out");
  EXPECT_EQ(out.at("ok.txt"), "gut");
  EXPECT_EQ(out.at("sub\\deeper\\a.txt"), "tief");
}

// C:\out\ and the name: 7 + 252 = 259 characters are written, 260 are not.
TEST_F(DecryptionPathsTest, AnOutputPathPast259CharactersIsPassedOverAndCounted) {
  const std::string fits = std::string(248, 'f') + ".txt";
  const std::string tooLong = std::string(249, 'l') + ".txt";
  StartDecrypting(Archive({File(tooLong, "zu lang"), File(fits, "passt")}, "geheim"), "geheim");
  const standin::MessageBoxContents box = AnswerMessageBox();
  EXPECT_EQ(box.text,
            "Es wurden nicht alle Dateien aus dem Archiv wiederhergestellt.\n\n"
            "Übersprungene Dateien: 1 von 2\n"
            "- Pfad länger als 259 Zeichen: 1");
  ASSERT_TRUE(WaitForWorkerEnd());
  const Tree out = TreeOf("out");
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out.at(fits), "passt");
}

// Every kind of passing over in one run, each on its own line.
TEST_F(DecryptionPathsTest, TheReportCountsEachKindOfPassingOver) {
  ASSERT_TRUE(MakeFolders("out\\ordner"));
  StartDecrypting(Archive({File("..\\a", "1"), File("..\\b", "2"), File("ordner", "3"),
                           File(std::string(253, 'l'), "4"), File("gut.txt", "5")},
                          "geheim"),
                  "geheim");
  const standin::MessageBoxContents box = AnswerMessageBox();
  EXPECT_EQ(box.text,
            "Es wurden nicht alle Dateien aus dem Archiv wiederhergestellt.\n\n"
            "Übersprungene Dateien: 4 von 5\n"
            "- Ziel außerhalb des Ausgabeordners: 2\n"
            "- Ausgabedatei konnte nicht erstellt werden: 1\n"
            "- Pfad länger als 259 Zeichen: 1");
  ASSERT_TRUE(WaitForWorkerEnd());
  EXPECT_EQ(TreeOf("out").at("gut.txt"), "5");
}

// /dev/full takes the open and refuses every byte, as a full disk does: a
// large file fails in its first block, a small one when it is closed. Both
// are reported, and the second entry is still found at its own place.
TEST_F(DecryptionPathsTest, AFileWhoseWritingFailsIsReported) {
  if (GetFileAttributesA("Z:\\dev\\full") == INVALID_FILE_ATTRIBUTES) GTEST_SKIP() << "this system has no /dev/full";
  PutArchive(Archive({File("full", Pattern(200000, 8)), File("full", "klein")}, "geheim"));
  TypeArchivePath(Path("archiv.kvn"));
  Start();
  ChooseFolder("Z:\\dev\\");
  TypeKey("geheim");
  const standin::MessageBoxContents box = AnswerMessageBox();
  EXPECT_EQ(box.text,
            "Es wurden nicht alle Dateien aus dem Archiv wiederhergestellt.\n\n"
            "Übersprungene Dateien: 2 von 2\n"
            "- Schreibfehler (z. B. Datenträger voll): 2\n\n"
            "Unvollständig geschriebene Dateien bleiben im Ausgabeordner erhalten.");
  EXPECT_EQ(box.caption, "Warnung");
  ASSERT_TRUE(WaitForWorkerEnd());
  EXPECT_EQ(Status(), "Fertig, übersprungene Dateien: 2 von 2");
  EXPECT_EQ(decryptionJob.fileMax, 5) << "the second entry was read from its own place";
  EXPECT_EQ(decryptionJob.filePos, 4);
}

}  // namespace
