// The encryption job as the user meets it: the prompts and their cancelling,
// the archive against the independent writer for the same list, the bars,
// the status texts, the messages, and the mends (the archive never stored
// into itself, files left out reported, a full disk). Stops and pauses are
// in encryption_job_stop_test.cpp.
#include <sys/mount.h>

#include <fstream>

#include "tests/jobs/encryption_desk.h"

namespace encryption_test {
namespace {

// Three bytes: names of five characters and more wrap around the Key.
const char kKey[] = "abc";

Bytes ExpectedArchive(const std::vector<reference::File>& stored, int32_t collected, const std::string& key = kKey) {
  return reference::WriteArchive(stored, collected, key, Tag());
}

reference::File Entry(const std::string& storedName, const std::string& contents) {
  return {storedName, AsBytes(contents)};
}

std::string Diff(const Bytes& got, const Bytes& expected) {
  size_t at = 0;
  while (at < got.size() && at < expected.size() && got[at] == expected[at]) ++at;
  return "archive of " + std::to_string(got.size()) + " bytes, expected " + std::to_string(expected.size()) +
         ", first difference at offset " + std::to_string(at);
}

// ---- the archive -------------------------------------------------------------------

// The encryption job's runs at the desk, from the prompts to the report.
class EncryptionJobTest : public EncryptionDesk {};

TEST_F(EncryptionJobTest, ATreeAndSingleFilesBecomeTheArchiveThatTheIndependentWriterWrites) {
  const std::string a = PatternText(1, 1), b = PatternText(102399, 2), c = PatternText(102400, 3);
  const std::string d = PatternText(102401, 4), e = PatternText(3 * 1024 * 1024 + 3, 5);
  MakeFolder("Daten");
  MakeFolder("Daten\\Unter");
  MakeFolder("Daten\\Unter\\Tief");
  MakeFolder("Einzeln");
  MakeFolder("Anders");
  MakeFile("Daten\\a.bin", a);
  MakeFile("Daten\\b.bin", b);
  MakeFile("Daten\\c.bin", c);
  MakeFile("Daten\\leer.txt", "");
  MakeFile("Daten\\Unter\\d.bin", d);
  MakeFile("Daten\\Unter\\Tief\\e.bin", e);
  MakeFile("Einzeln\\bericht.2006.txt", "fünf!");
  MakeFile("Anders\\bericht.2006.txt", "anderer Inhalt");
  MakeFile("Einzeln\\leer.txt", "");
  // The same file twice, and two files with the same stored name.
  Select({Path("Daten\\"), Path("Einzeln\\bericht.2006.txt"), Path("Einzeln\\bericht.2006.txt"),
          Path("Anders\\bericht.2006.txt"), Path("Einzeln\\leer.txt")});

  // A name without an extension gets ".kvn".
  StartAndAnswer(Path("archiv"), kKey);
  // Nothing is missing, but the stored name that the archive holds three
  // times is pointed out.
  ExpectMessageBox(
      "Das Archiv wurde vollständig erstellt.\n\n2 Datei(en) sind unter einem Namen gespeichert, der "
      "im Archiv schon vorkommt (zuerst \"bericht.2006.txt\"); alle sind im Archiv.\n",
      "Hinweis", MB_ICONINFORMATION);
  WaitForEnd();

  // The stand-in enumerates a folder as NTFS does, sorted; empty files are
  // announced in the header but have no entry.
  const Bytes expected =
      ExpectedArchive({Entry("a.bin", a), Entry("b.bin", b), Entry("c.bin", c), Entry("Unter\\d.bin", d),
                       Entry("Unter\\Tief\\e.bin", e), Entry("bericht.2006.txt", "fünf!"),
                       Entry("bericht.2006.txt", "fünf!"), Entry("bericht.2006.txt", "anderer Inhalt")},
                      10);
  const Bytes got = Contents(Path("archiv.kvn"));
  EXPECT_TRUE(got == expected) << Diff(got, expected);
  const Shown end = ShownOf(encryptionJob_);
  EXPECT_EQ(end.status, "Fertig");
  EXPECT_EQ(end.totalMax, 10);
  EXPECT_EQ(end.totalPos, 9) << "one above the 8 files written";
  EXPECT_EQ(end.fileMax, 14);
  EXPECT_EQ(end.filePos, 14);
  EXPECT_EQ(encryptionJob_.totalMin, 0);
  EXPECT_EQ(encryptionJob_.fileMin, 0);
}

TEST_F(EncryptionJobTest, ASelectionOfEmptyFilesOnlyGivesTheHeaderAloneAndFertig) {
  MakeFile("leer1.txt", "");
  MakeFile("leer2.txt", "");
  Select({Path("leer1.txt"), Path("leer2.txt")});
  StartAndAnswer(Path("archiv.kvn"), "Schlüssel");
  WaitForEnd();
  EXPECT_TRUE(Contents(Path("archiv.kvn")) == ExpectedArchive({}, 2, "Schlüssel"));
  EXPECT_EQ(StatusOf(encryptionJob_), "Fertig");
}

TEST_F(EncryptionJobTest, AnExistingArchiveIsReplacedWithoutAQuestion) {
  MakeFile("archiv.kvn", PatternText(5000, 8));
  MakeFile("a.txt", "neu");
  Select({Path("a.txt")});
  StartAndAnswer(Path("archiv.kvn"), kKey);
  WaitForEnd();
  EXPECT_TRUE(Contents(Path("archiv.kvn")) == ExpectedArchive({Entry("a.txt", "neu")}, 1));
  EXPECT_EQ(StatusOf(encryptionJob_), "Fertig");
}

// A folder too long for GetTempFileNameA's name beside the archive (more than
// MAX_PATH - 14 characters) still takes an archive, written under a shorter
// temporary name of our own, and an existing one there is replaced.
TEST_F(EncryptionJobTest, AnArchiveInAFolderTooLongForATemporaryNameIsStillCreated) {
  const std::string folder = std::string(250, 'o');  // "C:\" + 250: 253 characters
  ASSERT_TRUE(MakeExactFolder(folder_, folder));
  ASSERT_TRUE(MakeExactFile(folder_, folder + "\\a.kvn", PatternText(5000, 8)));
  MakeFile("a.txt", "neu");
  Select({Path("a.txt")});
  const std::string archive = Path(folder + "\\a.kvn");
  ASSERT_EQ(archive.size(), 259u);
  StartAndAnswer(archive, kKey);
  WaitForEnd();
  EXPECT_EQ(StatusOf(encryptionJob_), "Fertig");
  EXPECT_TRUE(Contents(archive) == ExpectedArchive({Entry("a.txt", "neu")}, 1));
}

// ---- the bars ------------------------------------------------------------------------

// After a run with one file of `size` bytes, that followed a run that left
// the file bar at 5: the bar's range is the size; a file below 102400 bytes
// fills it, one of 102400 or 102401 bytes never moves it, a larger one ends
// at size - 1.
TEST_F(EncryptionJobTest, TheFileBarFollowsThe102400RuleAtTheEndOfEachFile) {
  const struct {
    int32_t size;
    int32_t filePos;
  } cases[] = {{1, 1},           {102399, 102399}, {102400, 5},           {102401, 5},
               {102402, 102401}, {131072, 131071}, {3145728 + 1, 3145728}};
  for (const auto& c : cases) {
    SCOPED_TRACE("size " + std::to_string(c.size));
    MakeFile("klein.bin", "12345");
    selection_.Clear();
    Select({Path("klein.bin")});
    StartAndAnswer(Path("vorher.kvn"), kKey);
    WaitForEnd();
    ASSERT_EQ(encryptionJob_.filePos, 5);

    const std::string data = PatternText(static_cast<size_t>(c.size), static_cast<unsigned>(c.size));
    MakeFile("datei.bin", data);
    selection_.Clear();
    Select({Path("datei.bin")});
    StartAndAnswer(Path("archiv.kvn"), kKey);
    WaitForEnd();
    EXPECT_EQ(encryptionJob_.fileMax, c.size);
    EXPECT_EQ(encryptionJob_.filePos, c.filePos);
    EXPECT_EQ(encryptionJob_.totalMax, 1);
    EXPECT_EQ(encryptionJob_.totalPos, 2);
    EXPECT_TRUE(Contents(Path("archiv.kvn")) == ExpectedArchive({Entry("datei.bin", data)}, 1));
  }
}

// ---- the status texts ------------------------------------------------------------------

TEST_F(EncryptionJobTest, StatusTextsComeInTheirOrder) {
  // Enough files that walking the folder, and data enough that encrypting
  // the large file, stand long enough to be seen.
  MakeFolder("Viele");
  for (int i = 0; i < 1500; ++i) MakeFile("Viele\\f" + std::to_string(i) + ".txt", "");
  MakeFile("gross.bin", PatternText(16 * 1024 * 1024, 1));
  MakeFile("klein.txt", "klein");
  Select({Path("Viele\\"), Path("gross.bin"), Path("klein.txt")});
  standin::SetTimeScale(0.1);
  const std::string before = StatusOf(encryptionJob_);
  Start();
  AnswerSaveDialog(Path("archiv.kvn"));
  Recorder recorder(encryptionJob_);
  AnswerKey(kKey);
  WaitForEnd();
  const std::vector<std::string> seen = recorder.StopTexts();
  const std::string walk = "Durchsuche \"" + Path("Viele\\") + "\"...";
  const std::string large = "Verschlüssle \"" + Path("gross.bin") + "\"...";
  const std::vector<std::string> expected = {before,
                                             "Bereite Generierung der Dateiliste vor...",
                                             walk,
                                             "Füge \"" + Path("gross.bin") + "\" hinzu...",
                                             "Füge \"" + Path("klein.txt") + "\" hinzu...",
                                             "1502 Datei(en) gefunden",
                                             large,
                                             "Verschlüssle \"" + Path("klein.txt") + "\"...",
                                             "Fertig"};
  EXPECT_TRUE(SeenInOrder(seen, expected,
                          {"Bereite Generierung der Dateiliste vor...", "1502 Datei(en) gefunden", large, "Fertig"}));
}

TEST_F(EncryptionJobTest, TheLongestStatusTextFitsWhole) {
  // "Verschlüssle \"%s\"..." with a path of 259 characters: 277 characters.
  std::string relative = std::string(120, 'a') + "\\" + std::string(259 - 3 - 121, 'b');
  MakeFolder(std::string(120, 'a'));
  const std::string path = Path(relative);
  ASSERT_EQ(path.size(), 259u);
  MakeFile(relative, PatternText(20 * 1024 * 1024, 3));
  Select({path});
  const std::string before = StatusOf(encryptionJob_);
  Start();
  AnswerSaveDialog(Path("archiv.kvn"));
  Recorder recorder(encryptionJob_);
  AnswerKey(kKey);
  WaitForEnd();
  const std::string longest = "Verschlüssle \"" + path + "\"...";
  ASSERT_EQ(longest.size(), 277u);
  EXPECT_TRUE(SeenInOrder(recorder.StopTexts(),
                          {before, "Bereite Generierung der Dateiliste vor...", "Füge \"" + path + "\" hinzu...",
                           "1 Datei(en) gefunden", longest, "Fertig"},
                          {longest}));
}

// ---- the prompts ------------------------------------------------------------------------

TEST_F(EncryptionJobTest, AnEmptySelectionIsRefusedBeforeAnyPrompt) {
  const std::string before = StatusOf(encryptionJob_);
  Start();
  ExpectMessageBox("Keine Dateien ausgewählt!", "Achtung", MB_ICONEXCLAMATION);
  WaitForEnd();
  EXPECT_EQ(standin::FindWindowMatching(standin::WindowOfKind(standin::WindowKind::SaveDialog)), nullptr);
  EXPECT_EQ(StatusOf(encryptionJob_), before);
  EXPECT_TRUE(Listing().empty());
}

TEST_F(EncryptionJobTest, TheSaveDialogIsAskedAsDescribedAndCancellingCreatesNothing) {
  MakeFile("a.txt", "a");
  Select({Path("a.txt")});
  const Shown before = ShownOf(encryptionJob_);
  Start();
  HWND dialog = WaitForSaveDialog();
  ASSERT_NE(dialog, nullptr);
  standin::FileDialogParameters asked;
  ASSERT_TRUE(standin::ReadFileDialog(dialog, &asked));
  EXPECT_TRUE(asked.save);
  EXPECT_EQ(asked.structSize, static_cast<DWORD>(OPENFILENAME_SIZE_VERSION_400));
  EXPECT_EQ(asked.owner, main_);
  const std::vector<std::pair<std::string, std::string>> filters = {{"Kryvon Archive (*.kvn)", "*.kvn"},
                                                                    {"Alle Dateien", "*.*"}};
  EXPECT_EQ(asked.filters, filters);
  EXPECT_EQ(asked.filterIndex, 1u);
  EXPECT_FALSE(asked.hasCustomFilter);
  EXPECT_EQ(asked.maxFile, 261u);
  EXPECT_EQ(asked.initialFile, "");
  EXPECT_EQ(asked.flags, static_cast<DWORD>(OFN_NOCHANGEDIR)) << "no overwrite prompt, nothing but the working folder kept";
  EXPECT_EQ(asked.defaultExtension, std::optional<std::string>("kvn"));
  EXPECT_EQ(asked.title, std::nullopt);
  EXPECT_EQ(asked.initialDir, std::nullopt);
  EXPECT_FALSE(asked.hasFileTitle);
  EXPECT_FALSE(asked.hasHook);
  EXPECT_FALSE(IsWindowEnabled(main_)) << "the main window is the dialog's owner";

  ASSERT_TRUE(standin::CancelFileDialog(dialog));
  WaitForEnd();
  EXPECT_EQ(standin::FindWindowMatching(standin::WindowOfKind(standin::WindowKind::Any)), main_)
      << "no Key dialog, no message";
  EXPECT_TRUE(ShownOf(encryptionJob_) == before);
  EXPECT_EQ(Listing(), std::vector<std::string>{"a.txt"});
}

// A chosen path of 260 characters fits the dialog's buffer but no path
// field: the job ends without a Key dialog and without an archive, but it
// says why.
TEST_F(EncryptionJobTest, AnArchivePathTooLongForAPathFieldIsRefusedWithAMessage) {
  MakeFile("a.txt", "a");
  Select({Path("a.txt")});
  const Shown before = ShownOf(encryptionJob_);
  std::string chosen = Path("");
  chosen += std::string(kPathFieldSize - chosen.size() - 4, 'x') + ".kvn";
  ASSERT_EQ(chosen.size(), 260u);
  Start();
  AnswerSaveDialog(chosen);
  ExpectMessageBox(
      "Der gewählte Pfad der Archivdatei ist länger als 259 Zeichen!\n\n"
      "Wählen Sie einen kürzeren Ordner oder Dateinamen.",
      "Warnung", MB_ICONWARNING);
  WaitForEnd();
  EXPECT_EQ(standin::FindWindowMatching(standin::WindowOfKind(standin::WindowKind::Any)), main_)
      << "no Key dialog";
  EXPECT_TRUE(ShownOf(encryptionJob_) == before);
  EXPECT_EQ(Listing(), std::vector<std::string>{"a.txt"});
}

TEST_F(EncryptionJobTest, CancellingTheKeyCreatesNothing) {
  MakeFile("a.txt", "a");
  Select({Path("a.txt")});
  Start();
  AnswerSaveDialog(Path("archiv.kvn"));
  HWND key = WaitForKeyDialog();
  ASSERT_NE(key, nullptr);
  standin::WindowInfo info;
  ASSERT_TRUE(standin::ReadWindow(key, &info));
  EXPECT_EQ(info.owner, main_);
  ASSERT_TRUE(standin::Click(standin::Control(key, IDCANCEL)));
  WaitForEnd();
  EXPECT_EQ(standin::FindWindowMatching(standin::WindowOfKind(standin::WindowKind::Any)), main_);
  EXPECT_FALSE(Exists(Path("archiv.kvn")));
  EXPECT_EQ(Listing(), std::vector<std::string>{"a.txt"});
}

TEST_F(EncryptionJobTest, AnArchiveThatCannotBeOpenedIsReportedAndNothingIsCreated) {
  MakeFile("a.txt", "a");
  Select({Path("a.txt")});
  StartAndAnswer(Path("fehlt\\archiv.kvn"), kKey);
  HWND box = nullptr;
  const standin::MessageBoxContents contents = WaitForMessageBox(&box);
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(StatusOf(encryptionJob_), "Fehler beim Öffnen der Archivdatei!") << "before the box";
  EXPECT_EQ(contents.text, "Kann Archivdatei nicht zum Schreiben öffnen!");
  EXPECT_EQ(contents.caption, "Fehler");
  EXPECT_EQ(contents.icon, static_cast<UINT>(MB_ICONERROR));
  EXPECT_EQ(contents.owner, main_);
  EXPECT_TRUE(WorkerRunning(encryptionJob_)) << "the job ends when the box has been closed";
  ASSERT_TRUE(standin::AnswerMessageBox(box, IDOK));
  WaitForEnd();
  EXPECT_EQ(StatusOf(encryptionJob_), "Fehler beim Öffnen der Archivdatei!");
  EXPECT_EQ(Listing(), std::vector<std::string>{"a.txt"});
}

// ---- the archive inside a selected folder ---------------------------------------------

// The archive C:\Daten\archiv.kvn lies inside the selected folder, whose path
// the selection spells in another way than the save dialog did. The walk
// reaches it after a.bin, when the archive's first 200000 bytes and more are
// on the disk: stored, they would be an entry of the archive's own bytes.
TEST_F(EncryptionJobTest, TheArchiveInsideASelectedFolderIsNeverStoredHoweverTheFolderIsSpelled) {
  const std::string a = PatternText(200000, 11);
  MakeFolder("Daten");
  MakeFolder("Daten\\Unter");
  MakeFile("Daten\\a.bin", a);
  ASSERT_TRUE(standin::MapDrive('D', Host("Daten")));
  const char* spellings[] = {"c:\\Daten\\", "C:/Daten\\", "C:\\Daten\\.\\", "C:\\Daten\\Unter\\..\\", "D:\\"};
  bool first = true;
  for (const char* folder : spellings) {
    SCOPED_TRACE(folder);
    selection_.Clear();
    Select({folder});
    StartAndAnswer(Path("Daten\\archiv.kvn"), kKey);
    WaitForEnd();
    // The new archive is written under a temporary name in the folder: the
    // walk finds it, and it is neither announced nor stored. The previous
    // run's archive at the chosen path is collected and announced, never
    // stored.
    EXPECT_TRUE(Contents(Path("Daten\\archiv.kvn")) == ExpectedArchive({Entry("a.bin", a)}, first ? 1 : 2))
        << "the previous archive collected and announced, never stored";
    EXPECT_EQ(TemporaryArchive("Daten"), "");
    first = false;
    EXPECT_EQ(StatusOf(encryptionJob_), "Fertig") << "the archive itself is not a file left out";
  }
}

TEST_F(EncryptionJobTest, AHardLinkToTheArchiveIsTheArchiveToo) {
  const std::string a = PatternText(200000, 12);
  MakeFolder("Daten");
  MakeFile("Daten\\a.bin", a);
  MakeFile("Daten\\archiv.kvn", "alt");
  ASSERT_EQ(link(Host("Daten/archiv.kvn").c_str(), Host("Daten/verweis.kvn").c_str()), 0);
  Select({Path("Daten\\")});
  StartAndAnswer(Path("Daten\\archiv.kvn"), kKey);
  WaitForEnd();
  EXPECT_TRUE(Contents(Path("Daten\\archiv.kvn")) == ExpectedArchive({Entry("a.bin", a)}, 3));
  EXPECT_EQ(StatusOf(encryptionJob_), "Fertig");
}

// ---- files left out ------------------------------------------------------------------

// A file of `size` bytes that costs no disk space: one byte at its end.
void MakeSparseFile(const std::string& host, off_t size) {
  const int file = open(host.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  ASSERT_GE(file, 0) << host;
  ASSERT_EQ(pwrite(file, "x", 1, size - 1), 1);
  close(file);
}

TEST_F(EncryptionJobTest, FilesLeftOutAreCountedByReasonAndTheRunDoesNotEndAsComplete) {
  MakeFile("da.txt", "da");
  MakeSparseFile(Host("gross.bin"), 2147483648LL);
  MakeFolder("Tief");
  MakeFile("Tief\\kurz.txt", "kurz");
  // Below C:\Tief\ a file whose path would pass 259 characters.
  const std::string deep = "Tief\\" + std::string(200, 'o');
  ASSERT_TRUE(MakeExactFolder(folder_, deep));
  ASSERT_TRUE(MakeExactFile(folder_, deep + "\\" + std::string(60, 'n'), "zu tief"));
  Select({Path("da.txt"), Path("fehlt.txt"), Path("gross.bin"), Path("Tief\\")});
  StartAndAnswer(Path("archiv.kvn"), kKey);
  HWND box = nullptr;
  const standin::MessageBoxContents contents = WaitForMessageBox(&box);
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(contents.text,
            "Das Archiv wurde erstellt, enthält aber nicht alles, was ausgewählt war:\n\n"
            "1 Datei(en) konnten nicht geöffnet werden und fehlen im Archiv.\n"
            "1 Datei(en) oder Ordner haben einen zu langen Pfad oder Namen und fehlen im Archiv.\n"
            "1 Datei(en) sind zu groß für ein Archiv (2 GB oder mehr) oder ihre Größe ließ sich nicht "
            "ermitteln; sie fehlen im Archiv.\n");
  EXPECT_EQ(contents.caption, "Warnung");
  EXPECT_EQ(contents.icon, static_cast<UINT>(MB_ICONEXCLAMATION));
  EXPECT_EQ(contents.owner, main_);
  EXPECT_EQ(StatusOf(encryptionJob_), "Fertig, aber unvollständig: 3 übersprungen");
  ASSERT_TRUE(standin::AnswerMessageBox(box, IDOK));
  WaitForEnd();
  EXPECT_EQ(StatusOf(encryptionJob_), "Fertig, aber unvollständig: 3 übersprungen");
  // The too deep file was never collected; the other two are announced.
  EXPECT_TRUE(Contents(Path("archiv.kvn")) == ExpectedArchive({Entry("da.txt", "da"), Entry("kurz.txt", "kurz")}, 4));
}

// A folder holds names that Windows-1252 cannot hold beside their
// look-alikes: each look-alike is stored with its own data, the others are
// left out under a reason of their own, and the run is not "Fertig".
TEST_F(EncryptionJobTest, NamesOutsideWindows1252AreLeftOutUnderTheirOwnReasonNeverStoredAsLookAlikes) {
  MakeFolder("Namen");
  const wchar_t* const outside[] = {L"čeština.txt", L"ａｂ.txt", L"日本.txt", L"\U0001F600.txt"};
  for (const wchar_t* name : outside) {
    ASSERT_TRUE(MakeWideFile(folder_, std::wstring(L"Namen\\") + name, "nicht dieser Inhalt"));
  }
  MakeFile("Namen\\ceština.txt", "inhalt von plain c");
  MakeFile("Namen\\ab.txt", "plain ab");
  MakeFile("Namen\\Größe.txt", "umlaute");
  MakeFile("Namen\\€uro.txt", "euro");
  Select({Path("Namen\\")});
  StartAndAnswer(Path("archiv.kvn"), kKey);
  HWND box = nullptr;
  const standin::MessageBoxContents contents = WaitForMessageBox(&box);
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(contents.text,
            "Das Archiv wurde erstellt, enthält aber nicht alles, was ausgewählt war:\n\n"
            "4 Datei(en) oder Ordner fehlen im Archiv: Name nicht in Windows-1252 darstellbar.\n");
  ASSERT_TRUE(standin::AnswerMessageBox(box, IDOK));
  WaitForEnd();
  EXPECT_EQ(StatusOf(encryptionJob_), "Fertig, aber unvollständig: 4 übersprungen");
  // In the walk's order; the header announces what was collected.
  EXPECT_TRUE(Contents(Path("archiv.kvn")) ==
              ExpectedArchive({Entry("ab.txt", "plain ab"), Entry("ceština.txt", "inhalt von plain c"),
                               Entry("Größe.txt", "umlaute"), Entry("€uro.txt", "euro")},
                              4));
}

// Under the Key "mein geheimer key" the ß of "Straße" (at the Key's blank)
// transforms to 0x00, where every reader ends the name: both files would be
// restored as one "Stra". They are left out and the report says which
// character at which place, and what to do. The previous archive at the
// chosen path, whose name the Key cuts too, is the archive itself and passed
// over first, without a word.
TEST_F(EncryptionJobTest, NamesThatTheKeyCutsShortAreLeftOutAndNamedTheArchiveItselfPassedOverFirst) {
  const std::string key = "mein geheimer key";
  MakeFolder("Ordner");
  MakeFile("Ordner\\Straße.txt", "fahrplan");
  MakeFile("Ordner\\Straßenbahn Fahrplan.pdf", "bahn");
  MakeFile("Ordner\\ok.txt", "bleibt");
  MakeFile("Ordner\\Straße.kvn", "das vorige Archiv");
  Select({Path("Ordner\\")});
  StartAndAnswer(Path("Ordner\\Straße.kvn"), key);
  ExpectMessageBox("Das Archiv wurde erstellt, enthält aber nicht alles, was ausgewählt war:\n\n"
                   "2 Datei(en) fehlen im Archiv: Name mit diesem Key nicht speicherbar: anderen Key wählen oder "
                   "Datei umbenennen (zuerst \"Straße.txt\": Zeichen \"ß\" an Stelle 5).\n",
                   "Warnung", MB_ICONEXCLAMATION);
  WaitForEnd();
  EXPECT_EQ(StatusOf(encryptionJob_), "Fertig, aber unvollständig: 2 übersprungen");
  // Announced: the four collected files, the previous archive among them.
  EXPECT_TRUE(Contents(Path("Ordner\\Straße.kvn")) == ExpectedArchive({Entry("ok.txt", "bleibt")}, 4, key));
}

// Names that no Windows path carries: a folder "v1." (its path would mean
// "v1"), a file "d." (it would open "d"), and on the Linux host a file
// "x\y" beside the folder x that holds y, and a folder "q*". Each is left
// out under its reason and counted; the real x\y is stored once.
TEST_F(EncryptionJobTest, NamesThatAWindowsPathCannotCarryAreLeftOutUnderTheirOwnReasons) {
  MakeFolder("Baum");
  ASSERT_TRUE(MakeExactFolder(folder_, "Baum\\v1."));
  ASSERT_TRUE(MakeExactFile(folder_, "Baum\\v1.\\in.txt", "im Punktordner"));
  ASSERT_TRUE(MakeExactFile(folder_, "Baum\\d.", "punkt"));
  MakeFolder("Baum\\x");
  MakeFile("Baum\\x\\y", "echt");
  // Straight on the host: Host() would take the backslash for a separator.
  std::ofstream(folder_.hostPath + "/Baum/x\\y") << "der Name mit Backslash";
  std::filesystem::create_directory(Host("Baum/q*"));
  std::ofstream(Host("Baum/q*/in.txt")) << "im Sternordner";
  Select({Path("Baum\\")});
  StartAndAnswer(Path("archiv.kvn"), kKey);
  ExpectMessageBox("Das Archiv wurde erstellt, enthält aber nicht alles, was ausgewählt war:\n\n"
                   "2 Datei(en) oder Ordner fehlen im Archiv: Name mit einem Zeichen, das Windows nicht zulässt "
                   "(\\ / : * ? \" < > | oder ein Steuerzeichen).\n"
                   "2 Datei(en) oder Ordner fehlen im Archiv: Name endet auf Punkt oder Leerzeichen, unter Windows "
                   "so nicht zu öffnen.\n",
                   "Warnung", MB_ICONEXCLAMATION);
  WaitForEnd();
  EXPECT_EQ(StatusOf(encryptionJob_), "Fertig, aber unvollständig: 4 übersprungen");
  EXPECT_TRUE(Contents(Path("archiv.kvn")) == ExpectedArchive({Entry("x\\y", "echt")}, 1));
}

// An archive path that Windows-1252 cannot hold is refused at the save
// dialog: a message, and nothing written.
TEST_F(EncryptionJobTest, AnArchivePathOutsideWindows1252IsRefusedAndNothingIsWritten) {
  MakeFile("a.txt", "a");
  Select({Path("a.txt")});
  const std::vector<std::string> before = Listing();
  Start();
  HWND dialog = WaitForSaveDialog();
  ASSERT_NE(dialog, nullptr);
  const std::wstring archive = L"C:\\日本.kvn";
  ASSERT_TRUE(standin::AnswerFileDialog(dialog, archive));
  HWND box = nullptr;
  const standin::MessageBoxContents contents = WaitForMessageBox(&box);
  ASSERT_NE(box, nullptr);
  EXPECT_NE(contents.text.find("Die Archivdatei kann nicht verwendet werden: Name nicht in Windows-1252 darstellbar!"),
            std::string::npos)
      << contents.text;
  EXPECT_EQ(contents.owner, main_);
  ASSERT_TRUE(standin::AnswerMessageBox(box, IDOK));
  WaitForEnd();
  EXPECT_EQ(standin::FindWindowMatching(standin::DialogWithId(IDD_KEY_TWICE)), nullptr) << "no Key asked";
  EXPECT_EQ(Listing(), before);
}

TEST_F(EncryptionJobTest, ASingleFileWhoseNameIsTooLongToStoreIsLeftOutAndReported) {
  const std::string name(255, 'l');
  ASSERT_TRUE(MakeExactFile(folder_, name, "lang"));
  MakeFile("a.txt", "a");
  Select({Path(name), Path("a.txt")});
  StartAndAnswer(Path("archiv.kvn"), kKey);
  ExpectMessageBox(
      "Das Archiv wurde erstellt, enthält aber nicht alles, was ausgewählt war:\n\n"
      "1 Datei(en) oder Ordner haben einen zu langen Pfad oder Namen und fehlen im Archiv.\n",
      "Warnung", MB_ICONEXCLAMATION);
  WaitForEnd();
  EXPECT_TRUE(Contents(Path("archiv.kvn")) == ExpectedArchive({Entry("a.txt", "a")}, 1));
}

// ---- a full disk ---------------------------------------------------------------------

// A small RAM disk inside the test folder, as drive D:.
class FullDiskTest : public EncryptionDesk {
 protected:
  void SetUp() override {
    EncryptionDesk::SetUp();
    if (HasFatalFailure()) return;
    if (geteuid() != 0) GTEST_SKIP() << "a full disk needs a mount, and mounting needs root";
    mounted_ = Host("voll");
    ASSERT_EQ(mkdir(mounted_.c_str(), 0755), 0);
    if (mount("tmpfs", mounted_.c_str(), "tmpfs", 0, "size=256k") != 0) {
      mounted_.clear();
      FAIL() << "cannot mount a tmpfs here, as root (" << std::strerror(errno) << ")";
    }
    ASSERT_TRUE(standin::MapDrive('D', mounted_));
  }
  void TearDown() override {
    if (!mounted_.empty()) {
      EXPECT_EQ(umount(mounted_.c_str()), 0) << std::strerror(errno);
    }
    EncryptionDesk::TearDown();
  }
  // Fills the disk up to its last byte.
  void Fill() {
    const int file = open((mounted_ + "/fuellung").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(file, 0);
    const std::string block(4096, 'f');
    while (write(file, block.data(), block.size()) > 0) {
    }
    while (write(file, "f", 1) > 0) {
    }
    close(file);
  }
  void ExpectWriteError() {
    HWND box = nullptr;
    const standin::MessageBoxContents contents = WaitForMessageBox(&box);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(contents.text,
              "Die Archivdatei konnte nicht vollständig geschrieben werden. Möglicherweise ist der Datenträger "
              "voll.\n\nDie unvollständige Archivdatei wurde gelöscht.");
    EXPECT_EQ(contents.caption, "Fehler");
    EXPECT_EQ(contents.icon, static_cast<UINT>(MB_ICONERROR));
    EXPECT_EQ(contents.owner, main_);
    EXPECT_EQ(StatusOf(encryptionJob_), "Fehler beim Schreiben der Archivdatei!");
    EXPECT_FALSE(Exists("D:\\archiv.kvn")) << "deleted before the box is shown";
    ASSERT_TRUE(standin::AnswerMessageBox(box, IDOK));
    WaitForEnd();
    EXPECT_EQ(StatusOf(encryptionJob_), "Fehler beim Schreiben der Archivdatei!") << "never \"Fertig\"";
  }
  std::string mounted_;
};

TEST_F(FullDiskTest, AWriteErrorWhileDataMovesDeletesTheArchiveAndSaysSo) {
  MakeFile("gross.bin", PatternText(2 * 1024 * 1024, 6));
  MakeFile("danach.txt", "danach");
  Select({Path("gross.bin"), Path("danach.txt")});
  StartAndAnswer("D:\\archiv.kvn", kKey);
  ExpectWriteError();
}

TEST_F(FullDiskTest, AWriteErrorAtTheHeaderOfAFullDiskIsFoundToo) {
  // The archive can be created, but not a byte of it written.
  Fill();
  MakeFile("klein.txt", "klein");
  Select({Path("klein.txt")});
  StartAndAnswer("D:\\archiv.kvn", kKey);
  ExpectWriteError();
}

}  // namespace
}  // namespace encryption_test
