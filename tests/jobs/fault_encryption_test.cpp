// Faults under the encryption job, at the desk as the user meets them: the
// disk of the archive fills up (at the header, at an entry's header, in the
// middle of a file's data), a file shrinks, grows or vanishes while the job
// reads it, and the archive cannot be written at all. Each run ends with its
// report, never with "Fertig" for an archive that is not whole, and what the
// archive holds is read back with the independent reader. The archive is
// written under a temporary name beside its path: a failure leaves a
// previous archive at that path as it was.
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>

#include <functional>

#include "archiving/read_ahead.h"
#include "tests/jobs/encryption_desk.h"
#include "tests/jobs/fault_mounts.h"
#include "tests/jobs/fault_tally.h"

namespace encryption_test {
namespace {

const char kKey[] = "Fehler-Key";
const char kWriteErrorStatus[] = "Fehler beim Schreiben der Archivdatei!";
const char kWriteErrorDeleted[] =
    "Die Archivdatei konnte nicht vollständig geschrieben werden. Möglicherweise ist der Datenträger voll.\n\n"
    "Die unvollständige Archivdatei wurde gelöscht.";
const char kLeftOutIntro[] = "Das Archiv wurde erstellt, enthält aber nicht alles, was ausgewählt war:\n\n";

std::string Printable(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

// How a run ended, as the user saw it.
struct Report {
  bool boxShown = false;
  standin::MessageBoxContents box;
  std::string statusWithBox;  // the status while the box was open
  std::string status;         // the status at the end
  bool Success() const { return !boxShown && status == "Fertig"; }
};

class FaultEncryptionTest : public EncryptionDesk {
 protected:
  void SetUp() override {
    signal(SIGPIPE, SIG_IGN);  // an archive pipe closed early fails the write instead
    EncryptionDesk::SetUp();
  }
  void TearDown() override {
    if (WorkerRunning(encryptionJob_)) {
      ADD_FAILURE() << "the worker still runs at the test's end:\n" << standin::DescribeScreen();
      RequestStop(encryptionJob_);
      standin::WaitUntil(
          [this] {
            if (HWND box = standin::FindWindowMatching(standin::WindowOfKind(standin::WindowKind::MessageBox))) {
              standin::AnswerMessageBox(box, IDOK);
            }
            return !WorkerRunning(encryptionJob_);
          },
          "the worker's end", 30000);
    }
    for (int held : held_) close(held);
    EXPECT_TRUE(mount_.Unmount()) << "a mount was busy and had to be detached";
    EncryptionDesk::TearDown();
  }

  // The run's end: a message box, if one comes, is read and answered.
  Report EndOfRun() {
    Report report;
    const standin::WindowMatch box = standin::WindowOfKind(standin::WindowKind::MessageBox);
    EXPECT_TRUE(standin::WaitUntil(
        [&] { return !WorkerRunning(encryptionJob_) || standin::FindWindowMatching(box) != nullptr; },
        "the end of the run", 60000));
    if (HWND open = standin::FindWindowMatching(box)) {
      report.boxShown = true;
      EXPECT_TRUE(standin::ReadMessageBox(open, &report.box));
      EXPECT_EQ(report.box.owner, main_);
      report.statusWithBox = StatusOf(encryptionJob_);
      EXPECT_TRUE(standin::AnswerMessageBox(open, IDOK));
    }
    WaitForEnd();
    report.status = StatusOf(encryptionJob_);
    return report;
  }

  fault_mounts::Mount mount_;
  std::vector<int> held_;
};

// ---- the disk of the archive fills up --------------------------------------------------

enum class Fill { Nothing, AllButOnePage, Everything };

struct FullDiskCase {
  const char* where;
  Fill fill;
  std::vector<std::pair<std::string, size_t>> files;  // name, size
  int64_t writtenBeforeTheError;                      // bytes that reach the disk; -1: some
  bool longFolder = false;  // the archive in a folder of 250 characters (D:\ and 250), too long for GetTempFileNameA
};

const FullDiskCase kFullDiskCases[] = {
    // Nothing of the archive fits, not even its header.
    {"the header", Fill::Everything, {{"klein.txt", 5}}, 0},
    // One page: the header and the first entry fill it to its last byte, the
    // second entry's header does not fit.
    {"an entry's header", Fill::AllButOnePage, {{"erste.bin", 4096 - 16 - 264}, {"zweite.txt", 6}}, 4096},
    // A file larger than the disk: the disk fills within its data, and
    // nothing is written after it that could fail too.
    {"the last file's data", Fill::Nothing, {{"klein.txt", 5}, {"gross.bin", 2 * 1024 * 1024}}, -1},
    // The archive under a short temporary name of our own beside the previous one.
    {"the last file's data, in a folder of 250 characters", Fill::Nothing,
     {{"klein.txt", 5}, {"gross.bin", 2 * 1024 * 1024}}, -1, true},
};

TEST_F(FaultEncryptionTest, AFullDiskNeverEndsWithFertigAndTheIncompleteArchiveGoes) {
  if (!fault_mounts::RunningAsRoot()) GTEST_SKIP() << fault_mounts::kNeedsRoot;
  MakeFolder("voll");
  std::string error;
  ASSERT_TRUE(mount_.Tmpfs(Host("voll"), 1024 * 1024, &error)) << error;
  ASSERT_TRUE(standin::MapDrive('D', Host("voll")));
  MakeFile("voll\\vorher.txt", "war schon da");
  const std::string longFolder(250, 'o');
  ASSERT_TRUE(CreateDirectoryA(("D:\\" + longFolder).c_str(), nullptr));
  unsigned seed = 40;
  for (const FullDiskCase& c : kFullDiskCases) {
    SCOPED_TRACE(c.where);
    selection_.Clear();
    std::vector<reference::File> expected;
    for (const auto& file : c.files) {
      const std::string data = PatternText(file.second, ++seed);
      MakeFile(file.first, data);
      Select({Path(file.first)});
      expected.push_back({file.first, AsBytes(data)});
    }
    // An archive exists before: the new one is written beside it under a
    // temporary name, which the test holds open from the moment it exists,
    // so that what the job wrote can be read after the job has deleted it.
    // The previous archive stays as it was.
    const std::string folder = c.longFolder ? "voll/" + longFolder : "voll";
    const std::string archive = c.longFolder ? "D:\\" + longFolder + "\\a.kvn" : "D:\\archiv.kvn";
    ASSERT_LE(archive.size(), 259u);
    ASSERT_TRUE(WriteTestFile(archive, "das alte Archiv"));
    if (c.fill != Fill::Nothing) {
      ASSERT_TRUE(fault_mounts::FillDisk(Host("voll"), "fuellung"));
      struct stat info;
      ASSERT_EQ(stat(Host("voll/fuellung").c_str(), &info), 0);
      if (c.fill == Fill::AllButOnePage) {
        ASSERT_EQ(truncate(Host("voll/fuellung").c_str(), info.st_size - 4096), 0);
      }
    }

    standin::SetTimeScale(1.0);  // the pauses before writing: time to take hold of the file
    StartAndAnswer(archive, kKey);
    int held = -1;
    ASSERT_TRUE(standin::WaitUntil(
        [&] {
          const std::string name = TemporaryArchive(folder);
          held = name.empty() ? -1 : open(Host(folder + "/" + name).c_str(), O_RDONLY | O_CLOEXEC);
          return held >= 0;
        },
        "the temporary archive"));
    held_.push_back(held);
    const Report report = EndOfRun();
    const Bytes written = ReadHeld(held);
    const Bytes whole = reference::WriteArchive(expected, static_cast<int32_t>(expected.size()), kKey, Tag());
    fault_tally::Enter(std::string("full disk at ") + c.where, report.Success(),
                       Exists(archive) && Contents(archive) == whole);

    EXPECT_TRUE(report.boxShown);
    EXPECT_EQ(report.box.text, kWriteErrorDeleted);
    EXPECT_EQ(report.box.caption, "Fehler");
    EXPECT_EQ(report.box.icon, static_cast<UINT>(MB_ICONERROR));
    EXPECT_EQ(report.statusWithBox, kWriteErrorStatus);
    EXPECT_EQ(report.status, kWriteErrorStatus);
    EXPECT_EQ(TemporaryArchive(folder), "") << "the incomplete archive is deleted";
    EXPECT_EQ(Printable(Contents(archive)), "das alte Archiv") << "the previous archive as it was";
    // What reached the disk is the start of the right archive: no entry out
    // of place, nothing torn but the end.
    EXPECT_LT(written.size(), whole.size());
    EXPECT_TRUE(Bytes(whole.begin(), whole.begin() + std::min(written.size(), whole.size())) == written)
        << written.size() << " bytes written";
    if (c.writtenBeforeTheError >= 0) {
      EXPECT_EQ(static_cast<int64_t>(written.size()), c.writtenBeforeTheError);
    }
    // Nothing that was there before is lost: the other file on the disk and
    // every source file.
    EXPECT_EQ(Printable(Contents("D:\\vorher.txt")), "war schon da");
    for (const reference::File& file : expected) EXPECT_TRUE(Contents(Path(file.storedName)) == file.data);

    close(held);
    held_.pop_back();
    DeleteFileA("D:\\fuellung");
  }
}

// ---- the archive cannot be written -----------------------------------------------------

enum class Target { ReadOnlyFile, ReadOnlyFolder, NoRoomForATemporaryName };

const char kCannotOpen[] = "Kann Archivdatei nicht zum Schreiben öffnen!";

TEST_F(FaultEncryptionTest, AnArchiveThatCannotBeWrittenIsRefusedAndWhatWasThereStays) {
  struct Case {
    const char* name;
    Target target;
    std::string folder;   // below the test folder
    const char* archive;  // in it: the previous archive, or a new name
  };
  // "C:\", 252 characters and the separator: 256, which leaves three
  // characters for a name ("a.b", which the save dialog takes as it is), and
  // room for a temporary name of "~" and two hex digits; the test takes all
  // 256 of them. (A folder that leaves no room even for "~" and one digit
  // leaves none for a name with an extension either; kvn meets it.)
  const Case cases[] = {
      {"a read-only archive", Target::ReadOnlyFile, "ziel1", "alt.kvn"},
      {"an archive in a read-only folder", Target::ReadOnlyFolder, "ziel2", "neu.kvn"},
      {"an archive in a folder without room for a temporary name", Target::NoRoomForATemporaryName,
       std::string(252, 'o'), "a.b"},
  };
  MakeFile("a.txt", "a");
  Select({Path("a.txt")});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(MakeExactFolder(folder_, c.folder));
    const bool noRoom = c.target == Target::NoRoomForATemporaryName;
    const std::string previous = Path(c.folder + "\\" + (noRoom ? "a.b" : "alt.kvn"));
    ASSERT_TRUE(WriteTestFile(previous, "das alte Archiv"));
    for (int taken = 0; noRoom && taken < 256; ++taken) {
      char name[8];
      std::snprintf(name, sizeof(name), "~%02X", taken);
      ASSERT_TRUE(WriteTestFile(Path(c.folder + "\\" + name), "belegt"));
    }
    std::string error;
    if (c.target == Target::ReadOnlyFile) {
      ASSERT_TRUE(mount_.ReadOnly(Host(c.folder + "/alt.kvn"), &error)) << error;
    }
    if (c.target == Target::ReadOnlyFolder) {
      ASSERT_TRUE(mount_.ReadOnly(Host(c.folder), &error)) << error;
    }
    const std::string archive = Path(c.folder + "\\" + c.archive);
    ASSERT_LE(archive.size(), 259u);

    StartAndAnswer(archive, kKey);
    const Report report = EndOfRun();
    fault_tally::Enter(
        c.name, report.Success(),
        Exists(archive) && Contents(archive) == reference::WriteArchive({{"a.txt", AsBytes("a")}}, 1, kKey, Tag()));
    EXPECT_TRUE(report.boxShown);
    EXPECT_EQ(report.box.text,
              !noRoom ? std::string(kCannotOpen)
                  : std::string(kCannotOpen) + "\n" + archive +
                        "\n\nDer Pfad ihres Ordners ist zu lang: Daneben ist kein Platz für den vorläufigen Namen, "
                        "unter dem das Archiv geschrieben wird (höchstens 259 Zeichen). Bitte wählen Sie einen "
                        "Ordner mit kürzerem Pfad.");
    EXPECT_EQ(report.box.caption, "Fehler");
    EXPECT_EQ(report.box.icon, static_cast<UINT>(MB_ICONERROR));
    EXPECT_EQ(report.status, "Fehler beim Öffnen der Archivdatei!");
    EXPECT_EQ(Printable(Contents(previous)), "das alte Archiv") << "not truncated, not deleted";
    EXPECT_EQ(Exists(Path(c.folder + "\\neu.kvn")), false);
    if (!noRoom) {
      EXPECT_EQ(TemporaryArchive(c.folder), "") << "nothing made";
    } else {
      size_t entries = 0;
      for (const auto& entry : std::filesystem::directory_iterator(Host(c.folder))) entries += entry.exists() ? 1 : 0;
      EXPECT_EQ(entries, 257u) << "nothing made";
    }
    EXPECT_TRUE(mount_.Unmount());
  }
}

// ---- a file changes while the job reads it ----------------------------------------------

// The job is paused in the middle of the large file; then the change, then
// the resume. `readSoFar` is where the job stands in the large file.
struct ChangeCase {
  const char* change;
  std::function<void(const std::string& large, const std::string& later, off_t readSoFar)> apply;
  // The large file's data as the archive must hold it, from its original.
  std::function<std::string(const std::string& original, off_t readSoFar)> stored;
  bool laterFileStored;
  const char* status;
  const char* message;  // the warning's lines after its first; null: no message
};

std::string Zeros(size_t count) { return std::string(count, '\0'); }

const off_t kCutBehind = 1000;  // bytes behind the job's place where a shrunk file ends

const ChangeCase kChangeCases[] = {
    {"the file being read shrinks behind the job's place",
     [](const std::string& large, const std::string&, off_t at) {
       ASSERT_EQ(truncate(large.c_str(), at + kCutBehind), 0);
     },
     [](const std::string& original, off_t at) {
       return original.substr(0, at + kCutBehind) + Zeros(original.size() - at - kCutBehind);
     },
     true, "Fertig, aber unvollständig: 1 nicht vollständig gelesen",
     "1 Datei(en) konnten nicht vollständig gelesen werden; die fehlenden Bytes sind im Archiv durch Nullbytes "
     "ersetzt.\n"},
    {"the file being read is emptied",
     [](const std::string& large, const std::string&, off_t) { ASSERT_EQ(truncate(large.c_str(), 0), 0); },
     [](const std::string& original, off_t at) { return original.substr(0, at) + Zeros(original.size() - at); }, true,
     "Fertig, aber unvollständig: 1 nicht vollständig gelesen",
     "1 Datei(en) konnten nicht vollständig gelesen werden; die fehlenden Bytes sind im Archiv durch Nullbytes "
     "ersetzt.\n"},
    // The job holds the file open: its name goes, its bytes stay readable.
    {"the file being read is deleted",
     [](const std::string& large, const std::string&, off_t) { ASSERT_EQ(unlink(large.c_str()), 0); },
     [](const std::string& original, off_t) { return original; }, true, "Fertig", nullptr},
    // The entry announced the size at the opening; exactly that many bytes follow.
    {"the file being read grows",
     [](const std::string& large, const std::string&, off_t) {
       const int file = open(large.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
       ASSERT_GE(file, 0);
       const std::string more = PatternText(100000, 99);
       ASSERT_EQ(write(file, more.data(), more.size()), static_cast<ssize_t>(more.size()));
       close(file);
     },
     [](const std::string& original, off_t) { return original; }, true, "Fertig", nullptr},
    {"a file not yet read vanishes",
     [](const std::string&, const std::string& later, off_t) { ASSERT_EQ(unlink(later.c_str()), 0); },
     [](const std::string& original, off_t) { return original; }, false, "Fertig, aber unvollständig: 1 übersprungen",
     "1 Datei(en) konnten nicht geöffnet werden und fehlen im Archiv.\n"},
};

TEST_F(FaultEncryptionTest, AFileThatChangesWhileReadKeepsTheEntryLayoutAndIsReported) {
  const std::string first = "vorne", large = PatternText(32 * 1024 * 1024, 7), later = PatternText(1000, 8),
                    last = PatternText(300000, 9);
  // Between the large file and the later ones, files of the largest size that
  // is read ahead fill the readers' memory: while the job is paused in the
  // large file, no reader has reached the later file, which vanishes unread.
  const int fillers = static_cast<int>(kReadAheadBytes / kLargestReadAhead) + 1;
  std::vector<reference::File> filling;
  for (int i = 0; i < fillers; ++i) {
    filling.push_back({"mitte" + std::to_string(i) + ".bin", AsBytes(PatternText(kLargestReadAhead, 20 + i))});
  }
  const int files = 4 + fillers;
  for (const ChangeCase& c : kChangeCases) {
    SCOPED_TRACE(c.change);
    selection_.Clear();
    MakeFile("vorne.txt", first);
    MakeFile("gross.bin", large);
    for (const reference::File& filler : filling) MakeFile(filler.storedName, Printable(filler.data));
    MakeFile("hinten.txt", later);
    MakeFile("zuletzt.bin", last);
    std::vector<std::string> selected = {Path("vorne.txt"), Path("gross.bin")};
    for (const reference::File& filler : filling) selected.push_back(Path(filler.storedName));
    selected.push_back(Path("hinten.txt"));
    selected.push_back(Path("zuletzt.bin"));
    Select(selected);
    DeleteFileA(Path("archiv.kvn").c_str());

    StartAndAnswer(Path("archiv.kvn"), kKey);
    // The large file's data begins after the header, the first entry and its own header.
    const size_t largeData = 16 + 264 + first.size() + 264;
    // Paused in the large file's data, past its first 300 KiB.
    const std::string storing = "Verschlüssle \"" + Path("gross.bin") + "\"...";
    ASSERT_TRUE(
        standin::WaitUntil([&] { return StatusOf(encryptionJob_) == storing && encryptionJob_.filePos > 300 * 1024; },
                           "the large file's data", 30000));
    TogglePause(encryptionJob_);
    for (int32_t last = -1; last != encryptionJob_.filePos;) {
      last = encryptionJob_.filePos;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    const std::string temporary = TemporaryArchive();
    ASSERT_NE(temporary, "") << "the archive is written under a temporary name";
    std::error_code error;
    const size_t stood = static_cast<size_t>(std::filesystem::file_size(Host(temporary), error));
    ASSERT_FALSE(error);
    // Paused after a block: what the job has read of the file is what it wrote.
    const off_t readSoFar = static_cast<off_t>(stood - largeData);
    ASSERT_EQ(readSoFar, encryptionJob_.filePos + 1);
    ASSERT_LT(readSoFar + kCutBehind, static_cast<off_t>(large.size()));
    c.apply(Host("gross.bin"), Host("hinten.txt"), readSoFar);
    TogglePause(encryptionJob_);
    const Report report = EndOfRun();

    std::vector<reference::File> expected = {{"vorne.txt", AsBytes(first)},
                                             {"gross.bin", AsBytes(c.stored(large, readSoFar))}};
    expected.insert(expected.end(), filling.begin(), filling.end());
    if (c.laterFileStored) expected.push_back({"hinten.txt", AsBytes(later)});
    expected.push_back({"zuletzt.bin", AsBytes(last)});
    const reference::ReadResult read = reference::ReadArchive(Contents(Path("archiv.kvn")), kKey, Tag());
    // Complete: every file in the archive, each as it was when it was opened.
    const bool complete = read.status == reference::ReadStatus::Ok && read.files.size() == static_cast<size_t>(files) &&
                          read.files[1].data == AsBytes(large) && read.files[2 + fillers].data == AsBytes(later);
    fault_tally::Enter(c.change, report.Success(), complete);

    EXPECT_EQ(report.status, c.status);
    EXPECT_EQ(report.boxShown, c.message != nullptr);
    if (c.message != nullptr) {
      EXPECT_EQ(report.box.text, std::string(kLeftOutIntro) + c.message);
      EXPECT_EQ(report.box.caption, "Warnung");
      EXPECT_EQ(report.box.icon, static_cast<UINT>(MB_ICONEXCLAMATION));
    }
    // The layout: every entry readable at its place, with the size it announced.
    ASSERT_EQ(read.status, reference::ReadStatus::Ok);
    EXPECT_EQ(read.fileCount, files) << "every collected file is announced";
    ASSERT_EQ(read.files.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
      EXPECT_EQ(read.files[i].storedName, expected[i].storedName);
      EXPECT_EQ(read.files[i].data.size(), expected[i].data.size()) << expected[i].storedName;
      EXPECT_TRUE(read.files[i].data == expected[i].data) << expected[i].storedName;
    }
    EXPECT_TRUE(read.files.back().data == AsBytes(last)) << "the entry after the change is whole";
    DeleteFileA(Path("archiv.kvn").c_str());
  }
}

}  // namespace
}  // namespace encryption_test
