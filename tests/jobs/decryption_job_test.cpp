// The decryption job as the user meets it: restored trees compared byte for
// byte, the prompts and their early ways out, a wrong Key, damaged and cut
// archives, and the status texts and bars in the order the job writes them.
#include <set>

#include "tests/jobs/decryption_desk.h"

namespace {

using namespace decryption_desk;

// The tests compare these box texts whole, with EXPECT_EQ, so a changed space or line break in the
// program's text is a failure here as well.
const char kWrongType[] =
    "Der entschlüsselte Archivtyp ist ungültig!\n\nDies kann folgende Ursachen haben:\n"
    "- Das Archiv ist zerstört\n-Der Key wurde falsch eingegeben";
const char kArchiveEnded[] =
    "Es wurde unerwartet das Ende der Archivdatei erreicht!\n\nDas Archiv ist möglicherweise beschädigt.\n"
    "Vorrausgegangene Datei wurde aber eventuell noch erfolgreich entschlüsselt.";
const char kNameError[] =
    "Es ist ein schwerer Fehler beim Entschlüsseln eines Dateinamens aufgetreten!\n"
    "Es befinden sich möglicherweise unbrauchbare Daten im Ausgabeverzeichnis.\n\n"
    "Dieser Fehler z.B. tritt auf, wenn das Archiv zerstört ist oder ein ungültiger Key eingegeben wurde.\n\n"
    "Die Entschlüsselung wird nun abgebrochen.";

// Names and sizes first, so that a difference reads well; then the bytes.
void ExpectTree(const Tree& got, const Tree& expected) {
  // One line for each path, such as "a.txt (1)" for a file of one byte; a folder counts as size 0
  // and shows by its trailing backslash.
  std::string gotNames, expectedNames;
  for (const auto& entry : got) gotNames += entry.first + " (" + std::to_string(entry.second.size()) + ")\n";
  for (const auto& entry : expected) {
    expectedNames += entry.first + " (" + std::to_string(entry.second.size()) + ")\n";
  }
  // This stops the helper when a path or size differs, so that at() below finds each expected
  // name. The calling test still goes on, since an ASSERT leaves only the function it stands in.
  ASSERT_EQ(gotNames, expectedNames);
  for (const auto& entry : expected) {
    // Compared with == inside EXPECT_TRUE, because EXPECT_EQ would print both contents, which run
    // to megabytes here.
    EXPECT_TRUE(got.at(entry.first) == entry.second) << entry.first << " differs";
  }
}

// Paths without contents, for a check that is about what exists and not about the bytes inside.
std::set<std::string> Names(const Tree& tree) {
  std::set<std::string> names;
  for (const auto& entry : tree) names.insert(entry.first);
  return names;
}

class DecryptionJobTest : public DecryptionDesk {};

TEST_F(DecryptionJobTest, RestoresATreeByteForByteWithItsFolders) {
  const Bytes b = SpreadPattern(102400, 2, 1);
  const Bytes c = SpreadPattern(3 * 1024 * 1024 + 17, 3, 1);
  const Bytes d = SpreadPattern(102401, 4, 1);
  decryptionJob_.totalMin = 7;  // the job sets both minimums to 0 first
  decryptionJob_.fileMin = 7;
  Decrypt(Archive({File("a.txt", "x"), File("sub\\b.bin", b), File("leer.txt", ""), File("sub\\deeper\\c.bin", c),
                   File("d.txt", d)},
                  "geheim"),
          "geheim");

  ExpectTree(TreeOf("out"), {{"a.txt", "x"},
                             {"sub\\", ""},
                             {"sub\\b.bin", Text(b)},
                             {"sub\\deeper\\", ""},
                             {"sub\\deeper\\c.bin", Text(c)},
                             {"d.txt", Text(d)}});
  EXPECT_EQ(Names(TreeOf("")).size(), 8u) << "the archive, out\\ and the six inside it, nothing else";
  EXPECT_EQ(Status(), "Fertig");
  EXPECT_EQ(decryptionJob_.totalMin, 0);
  EXPECT_EQ(decryptionJob_.totalMax, 5);
  EXPECT_EQ(decryptionJob_.totalPos, 4) << "the absent entry is not counted";
  EXPECT_EQ(decryptionJob_.fileMin, 0);
  EXPECT_EQ(decryptionJob_.fileMax, 102401);
  EXPECT_EQ(decryptionJob_.filePos, 102400) << "the file bar ends at size - 1";
}

TEST_F(DecryptionJobTest, AnExistingFileIsReplacedWithoutAQuestion) {
  ASSERT_TRUE(MakeFolders("out\\sub"));
  // The old file is longer than the new one, 5000 bytes against 3. If it were overwritten without
  // being emptied first, 4997 old bytes would remain and the tree would differ.
  ASSERT_TRUE(WriteTestFile(Path("out\\sub\\a.txt"), std::string(5000, 'o')));
  Decrypt(Archive({File("sub\\a.txt", "neu")}, "k"), "k");
  ExpectTree(TreeOf("out"), {{"sub\\", ""}, {"sub\\a.txt", "neu"}});
  EXPECT_EQ(Status(), "Fertig");
}

class FileCountTest : public DecryptionDesk, public ::testing::WithParamInterface<int32_t> {};

// No entry is read: not a folder is made below the output folder.
TEST_P(FileCountTest, NoEntriesCreateNothing) {
  Decrypt(ArchiveAnnouncing(GetParam(), "geheim"), "geheim");
  EXPECT_EQ(Status(), "Fertig");
  EXPECT_EQ(decryptionJob_.totalMax, GetParam());
  EXPECT_EQ(decryptionJob_.totalPos, 0);
  EXPECT_TRUE(TreeOf("out").empty());
}

// 0 is the plain empty archive. The negative counts must end the run like 0 does, and INT32_MIN is
// the extreme case, which has no positive counterpart in 32 bits.
INSTANTIATE_TEST_SUITE_P(Counts, FileCountTest, ::testing::Values(0, -1, INT32_MIN));

TEST_F(DecryptionJobTest, FewerEntriesThanAnnouncedEndWithFertig) {
  Decrypt(Archive({File("a.txt", "eins"), File("b.txt", "zwei")}, "geheim", 3), "geheim");
  ExpectTree(TreeOf("out"), {{"a.txt", "eins"}, {"b.txt", "zwei"}});
  EXPECT_EQ(Status(), "Fertig");
  EXPECT_EQ(decryptionJob_.totalMax, 3);
  EXPECT_EQ(decryptionJob_.totalPos, 2);
}

// ---- the Wrong-key detection -----------------------------------------------------------

struct RefusedArchive {
  const char* what;
  int keep;  // bytes of the good archive kept; -1: all of it
  // What the user types; the archive itself is written with "geheim" in each case.
  const char* typedKey;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of its
// type. Without it a failing case would be printed as raw bytes.
void PrintTo(const RefusedArchive& c, std::ostream* out) { *out << c.what; }

class RefusedArchiveTest : public DecryptionDesk, public ::testing::WithParamInterface<RefusedArchive> {};

TEST_P(RefusedArchiveTest, ShowsTheArchiveTypeErrorAndCreatesNothing) {
  const RefusedArchive& c = GetParam();
  Bytes archive = Archive({File("a.txt", "eins")}, "geheim");
  // A keep of -1 leaves the archive whole; 0 makes an empty file, which still exists and can be
  // opened.
  if (c.keep >= 0) archive.resize(static_cast<size_t>(c.keep));
  // Taken before the start, because the refusal must leave whatever text stood there; the test
  // does not depend on which text that is.
  const std::string before = Status();
  StartDecrypting(archive, c.typedKey);
  const standin::MessageBoxContents box = AnswerMessageBox();
  EXPECT_EQ(box.text, kWrongType) << c.what;
  EXPECT_EQ(box.caption, "Fehler");
  EXPECT_EQ(box.icon, static_cast<UINT>(MB_ICONSTOP));
  // The worker ends only after the box is answered, so the status and the tree are read when
  // nothing can change them any more.
  ASSERT_TRUE(WaitForWorkerEnd());
  EXPECT_EQ(Status(), before) << "the status keeps its text";
  EXPECT_TRUE(TreeOf("out").empty());
}

// "Geheim" differs from the right Key in its first byte alone, within the four that the check
// covers. The other cases use the right Key on too short a file: 3 bytes are one less than those
// four, and 15 are one less than the 16 that come before the first entry.
INSTANTIATE_TEST_SUITE_P(Cases, RefusedArchiveTest,
                         ::testing::Values(RefusedArchive{"wrong Key", -1, "Geheim"},
                                           RefusedArchive{"empty file", 0, "geheim"},
                                           RefusedArchive{"3 bytes", 3, "geheim"},
                                           RefusedArchive{"15 bytes", 15, "geheim"}));

// A Key that agrees with the right one at the positions 0 to 3 passes the
// check; names and contents come out wrong where the Keys differ. Here they
// differ by 0x20 at positions 4 to 7: "dataFILE.bin" becomes "datafile.bin",
// while the backslash of "abcd\x.txt" becomes '|', a name no file can have.
TEST_F(DecryptionJobTest, AKeyAgreeingInItsFirstFourBytesWritesWrongNamesAndPassesOverTheImpossible) {
  const Bytes data = SpreadPattern(5000, 9, 1);
  // The second name turns into one that cannot be created, so the run goes on to its end and
  // reports that entry in the summary box instead of stopping.
  StartDecrypting(Archive({File("dataFILE.bin", data), File("abcd\\x.txt", "zwei")}, "keyXabcd"), "keyXABCD");
  const standin::MessageBoxContents box = AnswerMessageBox();
  EXPECT_EQ(box.text,
            "Es wurden nicht alle Dateien aus dem Archiv wiederhergestellt.\n\n"
            "Übersprungene Dateien: 1 von 2\n"
            "- Ausgabedatei konnte nicht erstellt werden: 1");
  ASSERT_TRUE(WaitForWorkerEnd());
  // Looked for after the worker has ended, when a second box could no longer be on its way.
  EXPECT_EQ(standin::FindWindowMatching(standin::WindowOfKind(standin::WindowKind::MessageBox)), nullptr)
      << "no name error: every name still ends at its zero";
  // The expected contents are built from the good ones. The Keys have 8 bytes and repeat over the
  // data, so bytes 0 to 3 of each group of eight are right and bytes 4 to 7 are off by 0x20. The
  // length stays 5000, so the size must come through this wrong Key intact.
  Bytes wrong = data;
  for (size_t i = 0; i < wrong.size(); ++i) {
    if (i % 8 >= 4) wrong[i] ^= 0x20;
  }
  ExpectTree(TreeOf("out"), {{"datafile.bin", Text(wrong)}});
}

// ---- damaged and cut archives ---------------------------------------------------------------

// a.txt (100 bytes), b.bin (66051 = 0x010203 bytes), c.txt (50 bytes):
// b's header starts at 16 + 264 + 100 = 380, its data at 644.
const Bytes kA = SpreadPattern(100, 11, 1);
// The three low bytes of this size all differ, so a size read only in part gives a number that can
// be told apart. The length is also more than one block of 65536, which leaves 515 bytes for the
// second.
const Bytes kB = SpreadPattern(66051, 12, 1);
const Bytes kC = SpreadPattern(50, 13, 1);

struct CutArchive {
  const char* what;
  // Bytes of the whole archive that are kept, counted from its start and not from b's.
  size_t length;
  // True where the cut comes after b's complete name, in its size or its data. A cut before or
  // inside the name counts as the normal end of the archive.
  bool endOfArchiveError;
  int32_t begun;    // totalPos at the end
  Bytes restoredB;  // empty: no b.bin
};

void PrintTo(const CutArchive& c, std::ostream* out) { *out << "cut " << c.what; }

class CutArchiveTest : public DecryptionDesk, public ::testing::WithParamInterface<CutArchive> {};

TEST_P(CutArchiveTest, RestoresWhatItHoldsAndReportsDataCutOff) {
  const CutArchive& c = GetParam();
  Bytes archive = Archive({File("a.txt", kA), File("b.bin", kB), File("c.txt", kC)}, "geheim");
  ASSERT_GT(archive.size(), c.length);
  archive.resize(c.length);
  StartDecrypting(archive, "geheim");
  if (c.endOfArchiveError) {
    const standin::MessageBoxContents box = AnswerMessageBox();
    EXPECT_EQ(box.text, kArchiveEnded);
    EXPECT_EQ(box.caption, "Fehler");
    EXPECT_EQ(box.icon, static_cast<UINT>(MB_ICONSTOP));
    ASSERT_TRUE(WaitForWorkerEnd());
    EXPECT_EQ(Status(), "FEHLER: Unerwartetes Archivende!");
  } else {
    ASSERT_TRUE(WaitForWorkerEnd());
    EXPECT_EQ(standin::FindWindowMatching(standin::WindowOfKind(standin::WindowKind::MessageBox)), nullptr);
    EXPECT_EQ(Status(), "Fertig");
  }
  Tree expected = {{"a.txt", Text(kA)}};
  if (!c.restoredB.empty()) expected["b.bin"] = Text(c.restoredB);
  ExpectTree(TreeOf("out"), expected);
  EXPECT_EQ(decryptionJob_.totalPos, c.begun);
  EXPECT_EQ(decryptionJob_.totalMax, 3);
}

// Needs kept to be at most kB.size(), as the copy does not check it. BCutAfter(1000) gives 1000
// bytes of b and then 65051 zeros, 66051 in all: the file keeps its announced size though its data
// ran out.
Bytes BCutAfter(size_t kept) {
  Bytes b(kB.size(), 0);  // zero bytes stand in for what the archive no longer holds
  std::copy(kB.begin(), kB.begin() + kept, b.begin());
  return b;
}

// A header read short (1 to 263 of its 264 bytes) is damage, whatever its
// size field reads as: no writer writes part of a header. A cut exactly at
// an entry boundary cannot be told from absent entries and stays complete.
INSTANTIATE_TEST_SUITE_P(
    Cuts, CutArchiveTest,
    ::testing::Values(CutArchive{"in the middle of b's data", 644 + 1000, true, 2, BCutAfter(1000)},
                      CutArchive{"a block and a byte into b's data", 644 + 65537, true, 2, BCutAfter(65537)},
                      CutArchive{"1 byte into b's header", 380 + 1, true, 1, {}},
                      CutArchive{"in b's name field", 380 + 100, true, 1, {}},
                      CutArchive{"at the end of b's name field", 380 + 259, true, 1, {}},
                      CutArchive{"before b's size field", 380 + 260, true, 1, {}},
                      // bytes 0 to 260 of the header: the size would read as 0x03
                      CutArchive{"in b's size field", 380 + 261, true, 1, {}},
                      CutArchive{"1 byte short of b's whole header", 380 + 263, true, 1, {}},
                      CutArchive{"at the entry boundary before b", 380, false, 1, {}},
                      CutArchive{"at the entry boundary after b", 380 + 264 + 66051, false, 2, kB}));

TEST_F(DecryptionJobTest, TheEndOfArchiveErrorComesAfterItsFileAndBeforeTheStatus) {
  Bytes archive = Archive({File("a.txt", kA), File("b.bin", kB)}, "geheim");
  // a.txt has its 100 bytes here too, so b's data again begins at 644 and ten bytes of it are
  // left.
  archive.resize(644 + 10);
  StartDecrypting(archive, "geheim");
  // The box is found but not yet answered. The worker waits in it, which lets the test look at the
  // status and the file as they stand at that moment.
  ASSERT_NE(WaitForMessageBox(), nullptr);
  EXPECT_EQ(Status(), "Entschlüssle \"b.bin\"...") << "the status is written after the box";
  std::string b;
  ASSERT_TRUE(ReadTestFile(Path("out\\b.bin"), &b));
  EXPECT_EQ(b.size(), kB.size()) << "the file is closed at its announced size before the box";
  AnswerMessageBox();
  ASSERT_TRUE(WaitForWorkerEnd());
  EXPECT_EQ(Status(), "FEHLER: Unerwartetes Archivende!");
}

TEST_F(DecryptionJobTest, ANameFieldWithoutItsZeroStopsTheRunAndKeepsTheFilesBefore) {
  StartDecrypting(
      Archive({File("a.txt", "eins"), File(std::string(260, 'n'), "zwei"), File("c.txt", "drei")}, "geheim"), "geheim");
  ASSERT_NE(WaitForMessageBox(), nullptr);
  EXPECT_EQ(Status(), "Entschlüssle \"a.txt\"...");
  const standin::MessageBoxContents box = AnswerMessageBox();
  EXPECT_EQ(box.text, kNameError);
  EXPECT_EQ(box.caption, "Schwerer Fehler");
  EXPECT_EQ(box.icon, static_cast<UINT>(MB_ICONSTOP));
  ASSERT_TRUE(WaitForWorkerEnd());
  EXPECT_EQ(Status(), "FATALER FEHLER: Dateinamen-Pufferüberlauf! Entschlüsselung abgebrochen!");
  ExpectTree(TreeOf("out"), {{"a.txt", "eins"}});
  EXPECT_EQ(decryptionJob_.totalPos, 2);
}

// A folder stands where the file would go: that entry is passed over, the
// next one is read from its own place, and the run says what it left out.
TEST_F(DecryptionJobTest, AnOutputFileThatCannotBeCreatedIsPassedOverAndReported) {
  ASSERT_TRUE(MakeFolders("out\\x.txt"));
  // x.txt is larger than one block of 65536 bytes. Its whole length has to be passed over, or
  // y.txt's header would be looked for inside x.txt's data.
  StartDecrypting(Archive({File("x.txt", SpreadPattern(70000, 5, 1)), File("y.txt", "zwei")}, "geheim"), "geheim");
  ASSERT_NE(WaitForMessageBox(), nullptr);
  // Unlike the end-of-archive error, this run writes its status before the box, so the text must
  // be there while the box is still open.
  EXPECT_EQ(Status(), "Fertig, übersprungene Dateien: 1 von 2");
  const standin::MessageBoxContents box = AnswerMessageBox();
  EXPECT_EQ(box.text,
            "Es wurden nicht alle Dateien aus dem Archiv wiederhergestellt.\n\n"
            "Übersprungene Dateien: 1 von 2\n"
            "- Ausgabedatei konnte nicht erstellt werden: 1");
  EXPECT_EQ(box.caption, "Warnung");
  EXPECT_EQ(box.icon, static_cast<UINT>(MB_ICONEXCLAMATION));
  ASSERT_TRUE(WaitForWorkerEnd());
  EXPECT_EQ(Status(), "Fertig, übersprungene Dateien: 1 von 2");
  // The folder that stood in the way is left as it was, and empty.
  ExpectTree(TreeOf("out"), {{"x.txt\\", ""}, {"y.txt", "zwei"}});
}

// ---- the prompts and their early ways out ------------------------------------------------------

TEST_F(DecryptionJobTest, AnEmptyArchiveFieldIsRefusedBeforeAnyPrompt) {
  const std::string before = Status();
  // Nothing has been typed, so Start reads an empty field.
  Start();
  ASSERT_NE(WaitForMessageBox(), nullptr);
  EXPECT_EQ(standin::FindWindowMatching(standin::WindowOfKind(standin::WindowKind::FolderBrowser)), nullptr);
  const standin::MessageBoxContents box = AnswerMessageBox();
  EXPECT_EQ(box.text, "Wählen Sie zuerst eine Archivdatei aus!");
  EXPECT_EQ(box.caption, "Achtung");
  EXPECT_EQ(box.icon, static_cast<UINT>(MB_ICONEXCLAMATION));
  ASSERT_TRUE(WaitForWorkerEnd());
  // Asked again after the end, as the first look could not rule out a browser that opens once the
  // box is closed.
  EXPECT_EQ(standin::FindWindowMatching(standin::WindowOfKind(standin::WindowKind::FolderBrowser)), nullptr);
  EXPECT_EQ(Status(), before);
}

// A path of 260 characters in field 1018 (typed, pasted, or put there by
// "Öffnen...") is refused with a message before any prompt; its first 259
// characters, an archive that exists, are never opened.
TEST_F(DecryptionJobTest, AnArchivePathTooLongForAPathFieldIsRefusedAndNothingIsOpened) {
  const std::string before = Status();
  const std::string folder(120, 'a');
  std::string cut = Path(folder + "\\");
  // Fills the path up to exactly 259 characters: the field size less one for the closing zero,
  // less the folder part, less the 4 of ".kvn".
  cut += std::string(kPathFieldSize - 1 - cut.size() - 4, 'b') + ".kvn";
  ASSERT_EQ(cut.size(), 259u);
  ASSERT_TRUE(MakeFolders("out") && MakeFolders(folder));
  // PutArchive puts the test folder in front again, so that part is cut off here.
  PutArchive(Archive({File("a.txt", "eins")}, "geheim"), cut.substr(Path("").size()));
  // The 260th character. A job that silently shortened the path would find the good archive made
  // above and go on to the browser, so the refusal shows that nothing was cut.
  TypeArchivePath(cut + "x");
  Start();
  ASSERT_NE(WaitForMessageBox(), nullptr);
  EXPECT_EQ(standin::FindWindowMatching(standin::WindowOfKind(standin::WindowKind::FolderBrowser)), nullptr);
  const standin::MessageBoxContents box = AnswerMessageBox();
  EXPECT_EQ(box.text,
            "Der Pfad der Archivdatei ist länger als 259 Zeichen!\n\n"
            "Verschieben Sie das Archiv in einen Ordner mit kürzerem Pfad.");
  EXPECT_EQ(box.caption, "Warnung");
  EXPECT_EQ(box.icon, static_cast<UINT>(MB_ICONEXCLAMATION));
  ASSERT_TRUE(WaitForWorkerEnd());
  EXPECT_EQ(standin::FindWindowMatching(standin::WindowOfKind(standin::WindowKind::FolderBrowser)), nullptr);
  EXPECT_TRUE(TreeOf("out").empty());
  EXPECT_EQ(Status(), before);
}

TEST_F(DecryptionJobTest, AMissingArchiveIsReportedOnlyAfterTheFolderWasChosen) {
  const std::string before = Status();
  ASSERT_TRUE(MakeFolders("out"));
  TypeArchivePath(Path("fehlt.kvn"));
  Start();
  ASSERT_NE(WaitForBrowser(), nullptr);
  // The browser is open and no error has come, although the archive is already missing at this
  // point.
  EXPECT_EQ(standin::FindWindowMatching(standin::WindowOfKind(standin::WindowKind::MessageBox)), nullptr);
  ChooseFolder(Path("out\\"));
  const standin::MessageBoxContents box = AnswerMessageBox();
  EXPECT_EQ(box.text, "Kann Archivdatei nicht zum Lesen öffnen!");
  EXPECT_EQ(box.caption, "Fehler");
  EXPECT_EQ(box.icon, static_cast<UINT>(MB_ICONEXCLAMATION));
  ASSERT_TRUE(WaitForWorkerEnd());
  // The archive is opened before the Key is asked for, so nobody types a Key for a file that
  // cannot be read.
  EXPECT_EQ(standin::FindWindowMatching(standin::DialogWithId(IDD_KEY_ONCE)), nullptr);
  EXPECT_EQ(Status(), before);
}

// Cancelled, or a choice without a file-system path: the job ends without a
// word, and the browser's item list is freed (the desk checks at its end).
TEST_F(DecryptionJobTest, AFolderBrowserWithoutAFolderEndsTheJobSilently) {
  PutArchive(Archive({File("a.txt", "eins")}, "geheim"));
  const std::string before = Status();
  // Both ways run in one test, which also shows that the job can be started again after a silent
  // end.
  for (bool cancel : {true, false}) {
    TypeArchivePath(Path("archiv.kvn"));
    Start();
    HWND browser = WaitForBrowser();
    ASSERT_NE(browser, nullptr);
    ASSERT_TRUE(cancel ? standin::CancelFolderBrowser(browser) : standin::AnswerFolderBrowserWithoutPath(browser));
    ASSERT_TRUE(WaitForWorkerEnd());
    EXPECT_EQ(standin::FindWindowMatching(standin::WindowOfKind(standin::WindowKind::MessageBox)), nullptr);
    EXPECT_EQ(standin::FindWindowMatching(standin::DialogWithId(IDD_KEY_ONCE)), nullptr);
    EXPECT_EQ(Status(), before);
    // Checked in each round, so that a list left over is charged to the way out that left it.
    EXPECT_EQ(standin::UnfreedPidlCount(), 0);
    EXPECT_EQ(standin::ShellAllocatorReferences(), 0);
  }
}

TEST_F(DecryptionJobTest, TheFolderBrowserHasNoOwnerItsTitleAndFlagsAndTheFolderGetsItsBackslash) {
  PutArchive(Archive({File("a.txt", "eins")}, "geheim"));
  ASSERT_TRUE(MakeFolders("out"));
  TypeArchivePath(Path("archiv.kvn"));
  Start();
  HWND browser = WaitForBrowser();
  ASSERT_NE(browser, nullptr);
  standin::FolderBrowserParameters asked;
  ASSERT_TRUE(standin::ReadFolderBrowser(browser, &asked));
  EXPECT_EQ(asked.owner, nullptr);
  EXPECT_EQ(asked.title, std::string("Bitte wählen Sie den Ordner aus, in dem die entschlüsselten Dateien "
                                     "gespeichert werden:"));
  EXPECT_EQ(asked.flags, static_cast<UINT>(BIF_RETURNONLYFSDIRS | BIF_NEWDIALOGSTYLE));
  EXPECT_FALSE(asked.hasRoot);
  EXPECT_FALSE(asked.hasDisplayName);
  EXPECT_FALSE(asked.hasCallback);
  EXPECT_TRUE(standin::IsEnabledNow(main_)) << "without an owner the main window stays usable";
  ASSERT_TRUE(standin::AnswerFolderBrowser(browser, Path("out")));  // no trailing backslash

  HWND key = WaitForKeyDialog();
  ASSERT_NE(key, nullptr);
  standin::WindowInfo info;
  ASSERT_TRUE(standin::ReadWindow(key, &info));
  EXPECT_EQ(info.owner, main_);
  TypeKey("geheim");
  ASSERT_TRUE(WaitForWorkerEnd());
  ExpectTree(TreeOf("out"), {{"a.txt", "eins"}});
}

TEST_F(DecryptionJobTest, ACancelledKeyEndsWithTheCancelledStatusAndCreatesNothing) {
  PutArchive(Archive({File("a.txt", "eins")}, "geheim"));
  ASSERT_TRUE(MakeFolders("out"));
  TypeArchivePath(Path("archiv.kvn"));
  Start();
  ChooseFolder(Path("out\\"));
  HWND key = WaitForKeyDialog();
  ASSERT_NE(key, nullptr);
  // Cancelling here differs from cancelling the browser: this way out writes a status of its own,
  // while the browser's leaves the old text.
  ASSERT_TRUE(standin::PressEsc(key));
  ASSERT_TRUE(WaitForWorkerEnd());
  EXPECT_EQ(Status(), "Vorgang abgebrochen. Bereit.");
  EXPECT_TRUE(TreeOf("out").empty());
}

TEST_F(DecryptionJobTest, TheArchivePathIsReadWhenTheJobStarts) {
  PutArchive(Archive({File("a.txt", "eins")}, "geheim"));
  ASSERT_TRUE(MakeFolders("out"));
  TypeArchivePath(Path("archiv.kvn"));
  Start();
  ASSERT_NE(WaitForBrowser(), nullptr);
  // No archive of this name exists. A job that read the field again now would show the box about
  // an archive it cannot open, and no Key dialog would come.
  TypeArchivePath(Path("anderes.kvn"));  // later changes do not reach the run
  ChooseFolder(Path("out\\"));
  TypeKey("geheim");
  ASSERT_TRUE(WaitForWorkerEnd());
  ExpectTree(TreeOf("out"), {{"a.txt", "eins"}});
}

// ---- texts and bars in order -----------------------------------------------------------------------

// The first file is held at its open: the count stands in the status until
// then, and the file's text and bar from then until the test has read it.
TEST_F(DecryptionJobTest, StatusTextsAndBarsFollowTheEntries) {
  const Bytes first = SpreadPattern(200 * 1024, 6, 1);
  ASSERT_TRUE(MakeFolders("out"));
  HeldOutput* held = HoldOutput("out\\first.bin");
  StartDecrypting(Archive({File("first.bin", first), File("second.txt", "zwei")}, "geheim"), "geheim");

  ASSERT_TRUE(standin::WaitUntil(
      [this] { return Status() == "Es befinden sich 2 Dateien im Archiv" && decryptionJob_.totalPos == 1; },
      "the count shown and the first entry begun"));
  EXPECT_EQ(decryptionJob_.totalMax, 2);

  Release(held);
  ASSERT_TRUE(
      standin::WaitUntil([this] { return Status() == "Entschlüssle \"first.bin\"..."; }, "the first file's text"));
  EXPECT_EQ(decryptionJob_.fileMax, 200 * 1024);
  EXPECT_EQ(decryptionJob_.totalPos, 1);
  EXPECT_TRUE(ReadToEnd(held) == Text(first));

  ASSERT_TRUE(WaitForWorkerEnd());
  EXPECT_EQ(Status(), "Fertig");
  EXPECT_EQ(decryptionJob_.totalPos, 2);
  EXPECT_EQ(decryptionJob_.fileMax, 4);
  EXPECT_EQ(decryptionJob_.filePos, 3);
}

class LongNameStatusTest : public DecryptionDesk, public ::testing::WithParamInterface<size_t> {};

// The status holds 254 characters: "Entschlüssle \"" and "\"..." leave 236 for
// the name; a longer name keeps its end, with "..." in front.
TEST_P(LongNameStatusTest, TheRestoringTextFitsTheStatusLine) {
  const size_t length = GetParam();
  std::string name(length - 4, 'n');
  name += ".bin";
  name[0] = 'A';
  ASSERT_TRUE(MakeFolders("out"));
  HeldOutput* held = HoldOutput("out\\" + name);
  const Bytes data = SpreadPattern(200 * 1024, 7, 1);
  StartDecrypting(Archive({File(name, data)}, "geheim"), "geheim");
  Release(held);
  ASSERT_TRUE(standin::WaitUntil([this] { return Status().rfind("Entschlüssle", 0) == 0; }, "the file's text"));
  const std::string shown = Status();
  const std::string expected =
      length <= 236 ? "Entschlüssle \"" + name + "\"..." : "Entschlüssle \"..." + name.substr(length - 233) + "\"...";
  EXPECT_EQ(shown, expected);
  EXPECT_LE(shown.size(), 254u);
  if (length > 236) {
    EXPECT_EQ(shown.size(), 254u) << "the line is used to its end";
  }
  EXPECT_TRUE(ReadToEnd(held) == Text(data));
  ASSERT_TRUE(WaitForWorkerEnd());
  EXPECT_EQ(Status(), "Fertig");
}

// 236 is the longest name shown whole and 237 the first to be shortened; 252 loses 19 characters
// at its front.
INSTANTIATE_TEST_SUITE_P(Lengths, LongNameStatusTest, ::testing::Values(236u, 237u, 252u));

}  // namespace
