// Where the decryption job puts restored files, seen at the desk: names
// from hostile archives, paths past 259 characters, and files whose writing
// fails, each passed over and reported; names that a file of the same run
// holds already, restored beside it and named; the archive itself never
// written over.
#include <set>

#include "tests/jobs/decryption_desk.h"

namespace {

using namespace decryption_desk;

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
  const std::vector<reference::File> files = {File("ok.txt", "gut"),
                                              File("..\\x.txt", "1"),
                                              File("..\\..\\x", "2"),
                                              File("C:\\x.txt", "3"),
                                              File("\\\\server\\share\\x", "4"),
                                              File("sub/../../x", "5"),
                                              File("..\\outside\\y.txt", "6"),
                                              File("\\y.txt", "7"),
                                              File("sub\\deeper\\a.txt", "tief")};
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
  EXPECT_EQ(decryptionJob_.totalPos, 9);

  const std::set<std::string> expected = {"archiv.kvn",
                                          "a\\",
                                          "a\\out\\",
                                          "a\\out\\ok.txt",
                                          "a\\out\\sub\\",
                                          "a\\out\\sub\\deeper\\",
                                          "a\\out\\sub\\deeper\\a.txt"};
  EXPECT_EQ(Names(TreeOf("")), expected) << "nothing, not even a folder, outside a\\out\\";
  const Tree out = TreeOf("a\\out");
  EXPECT_EQ(out.at("ok.txt"), "gut");
  EXPECT_EQ(out.at("sub\\deeper\\a.txt"), "tief");
}

// Names that resolve to the output folder itself are not below it ("." and
// "sub\.." resolve to the folder without its backslash), and the empty name
// leaves the folder as the file's path, which cannot be opened; "sub\.."
// leaves no folder "sub" behind.
TEST_F(DecryptionPathsTest, NamesThatAreTheOutputFolderItselfArePassedOver) {
  StartDecrypting(Archive({File(".", "1"), File("sub\\..", "2"), File("", "3"), File("gut.txt", "4")}, "geheim"),
                  "geheim");
  const standin::MessageBoxContents box = AnswerMessageBox();
  EXPECT_EQ(box.text,
            "Es wurden nicht alle Dateien aus dem Archiv wiederhergestellt.\n\n"
            "Übersprungene Dateien: 3 von 4\n"
            "- Ziel außerhalb des Ausgabeordners: 2\n"
            "- Ausgabedatei konnte nicht erstellt werden: 1");
  ASSERT_TRUE(WaitForWorkerEnd());
  const Tree out = TreeOf("out");
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out.at("gut.txt"), "4");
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
// file of several blocks and a small one are both reported, and the second
// entry is still found at its own place after the first one's data. The
// two names are links to it of their own (one name twice would put the
// second file beside the first).
TEST_F(DecryptionPathsTest, AFileWhoseWritingFailsIsReported) {
  if (GetFileAttributesA("Z:\\dev\\full") == INVALID_FILE_ATTRIBUTES) GTEST_SKIP() << "this system has no /dev/full";
  ASSERT_TRUE(MakeFolders("out"));
  ASSERT_EQ(symlink("/dev/full", HostPath("out\\voll").c_str()), 0);
  ASSERT_EQ(symlink("/dev/full", HostPath("out\\auch-voll").c_str()), 0);
  PutArchive(Archive({File("voll", SpreadPattern(200000, 8, 1)), File("auch-voll", "klein")}, "geheim"));
  TypeArchivePath(Path("archiv.kvn"));
  Start();
  ChooseFolder(Path("out"));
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
  EXPECT_EQ(decryptionJob_.fileMax, 5) << "the second entry was read from its own place";
  EXPECT_EQ(decryptionJob_.filePos, 4);
}

// ---- no file of the run replaced, the archive never written --------------------------------

// The audit's two liesmich.txt (two single files of one name from two
// folders) and a name that the Key cut short for two files: each later one
// beside the first under a free name, named in the report. A pair that
// differs in letter case only is two files on this system; a file that was
// there before the run is replaced as ever.
TEST_F(DecryptionPathsTest, AFileOfThisRunIsNeverReplacedTheLaterOneLandsBesideItAndIsNamed) {
  ASSERT_TRUE(MakeFolders("out"));
  ASSERT_TRUE(WriteTestFile(Path("out\\vorher.txt"), "von vorher"));
  StartDecrypting(Archive({File("liesmich.txt", "aus Ordner A"), File("Stra", "Straße.txt"),
                           File("liesmich.txt", "aus Ordner B"), File("Stra", "Straßenbahn Fahrplan.pdf"),
                           File("Gross.txt", "G"), File("gross.txt", "g"), File("vorher.txt", "neu")},
                          "mein geheimer key"),
                  "mein geheimer key");
  const standin::MessageBoxContents box = AnswerMessageBox();
  EXPECT_EQ(box.text,
            "Nicht alle Dateien wurden unter ihrem Namen wiederhergestellt.\n\n"
            "Unter freiem Namen wiederhergestellt (Name schon von einer Datei dieses Laufs belegt): 2 von 7\n"
            "- \"liesmich.txt\" als \"liesmich (2).txt\"\n"
            "- \"Stra\" als \"Stra (2)\"");
  EXPECT_EQ(box.caption, "Warnung");
  EXPECT_EQ(box.icon, static_cast<UINT>(MB_ICONEXCLAMATION));
  ASSERT_TRUE(WaitForWorkerEnd());
  EXPECT_EQ(Status(), "Fertig, umbenannte Dateien: 2 von 7");
  const Tree expected = {{"liesmich.txt", "aus Ordner A"},
                         {"liesmich (2).txt", "aus Ordner B"},
                         {"Stra", "Straße.txt"},
                         {"Stra (2)", "Straßenbahn Fahrplan.pdf"},
                         {"Gross.txt", "G"},
                         {"gross.txt", "g"},
                         {"vorher.txt", "neu"}};
  EXPECT_EQ(TreeOf("out"), expected);
}

// Where two names that differ in letter case only name one file (as on
// Windows; here a link does it), the later entry lands beside the file of
// this run. The report names the first few and counts the rest, after the
// passed-over entries.
TEST_F(DecryptionPathsTest, ANameThatIsAFileOfThisRunUnderAnotherCaseLandsBesideIt) {
  ASSERT_TRUE(MakeFolders("out"));
  ASSERT_EQ(symlink("Datei.txt", HostPath("out\\datei.txt").c_str()), 0);
  std::vector<reference::File> files = {File("Datei.txt", "erste"), File("datei.txt", "zweite"),
                                        File("..\\draussen", "x")};
  for (int i = 0; i < 6; ++i) files.push_back(File("oft", "Nummer " + std::to_string(i)));
  StartDecrypting(Archive(files, "geheim"), "geheim");
  const standin::MessageBoxContents box = AnswerMessageBox();
  EXPECT_EQ(box.text,
            "Es wurden nicht alle Dateien aus dem Archiv wiederhergestellt.\n\n"
            "Übersprungene Dateien: 1 von 9\n"
            "- Ziel außerhalb des Ausgabeordners: 1\n\n"
            "Unter freiem Namen wiederhergestellt (Name schon von einer Datei dieses Laufs belegt): 6 von 9\n"
            "- \"datei.txt\" als \"datei (2).txt\"\n"
            "- \"oft\" als \"oft (2)\"\n"
            "- \"oft\" als \"oft (3)\"\n"
            "- \"oft\" als \"oft (4)\"\n"
            "- \"oft\" als \"oft (5)\"\n"
            "- und 1 weitere");
  ASSERT_TRUE(WaitForWorkerEnd());
  EXPECT_EQ(Status(), "Fertig, übersprungene Dateien: 1 von 9");
  const Tree got = TreeOf("out");
  EXPECT_EQ(got.at("Datei.txt"), "erste");
  EXPECT_EQ(got.at("datei (2).txt"), "zweite");
  EXPECT_EQ(got.at("oft"), "Nummer 0");
  EXPECT_EQ(got.at("oft (6)"), "Nummer 5");
  std::string names;
  for (const auto& entry : got) names += entry.first + "\n";
  // The link is listed under the name of the file it names.
  EXPECT_EQ(got.size(), 8u) << names;
  struct stat link;
  ASSERT_EQ(lstat(HostPath("out\\datei.txt").c_str(), &link), 0);
  EXPECT_TRUE(S_ISLNK(link.st_mode)) << "the link was written over";
}

// The folder browser answered with the archive's own folder: an entry of
// the archive's name (or of another name of the same file, a hard link) is
// passed over, told by identity, and the archive is read to its end
// unchanged, the entries after it restored right.
TEST_F(DecryptionPathsTest, AnEntryThatIsTheArchiveItselfIsPassedOverAndTheArchiveStaysAsItIs) {
  const Bytes later = SpreadPattern(100000, 5, 1);
  const Bytes archive = Archive({File("vorher.txt", "eins"), File("archiv.kvn", SpreadPattern(50, 7, 1)),
                                 File("zweiter Name.kvn", "auch das Archiv"), File("nachher.bin", later)},
                                "geheim");
  PutArchive(archive);
  ASSERT_EQ(link(HostPath("archiv.kvn").c_str(), HostPath("zweiter Name.kvn").c_str()), 0);
  TypeArchivePath(Path("archiv.kvn"));
  Start();
  ChooseFolder(Path(""));
  TypeKey("geheim");
  const standin::MessageBoxContents box = AnswerMessageBox();
  EXPECT_EQ(box.text,
            "Es wurden nicht alle Dateien aus dem Archiv wiederhergestellt.\n\n"
            "Übersprungene Dateien: 2 von 4\n"
            "- Ziel ist das Archiv selbst: 2");
  ASSERT_TRUE(WaitForWorkerEnd());
  EXPECT_EQ(Status(), "Fertig, übersprungene Dateien: 2 von 4");
  const Tree got = TreeOf("");
  EXPECT_TRUE(got.at("archiv.kvn") == Text(archive)) << "the archive was written over";
  EXPECT_EQ(got.at("vorher.txt"), "eins");
  EXPECT_TRUE(got.at("nachher.bin") == Text(later));
  EXPECT_EQ(got.size(), 4u);
}

}  // namespace
