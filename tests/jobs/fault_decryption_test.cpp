// Faults under the decryption job, at the desk: the output's disk fills up
// in the middle of a file and of a tree, the output folder cannot be written
// to, and the archive is deleted, replaced or cut short while the job reads
// it. Each run ends with its report, never with "Fertig" for files that did
// not reach the disk whole; what was there before stays; and an entry after
// the fault is still read from its own place (a held output, a named pipe,
// receives it on a disk where nothing else can be written).
#include <poll.h>
#include <sys/stat.h>

#include <functional>

#include "standin/kernel/drives.h"
#include "tests/jobs/decryption_desk.h"
#include "tests/jobs/fault_mounts.h"
#include "tests/jobs/fault_tally.h"

namespace {

using namespace decryption_desk;

const char kKey[] = "Fehler-Key";
const char kNotAllRestored[] = "Es wurden nicht alle Dateien aus dem Archiv wiederhergestellt.\n\n";
const char kArchiveEnded[] =
    "Es wurde unerwartet das Ende der Archivdatei erreicht!\n\nDas Archiv ist möglicherweise "
    "beschädigt.\nVorrausgegangene Datei wurde aber eventuell noch erfolgreich entschlüsselt.";

bool StartsWith(const std::string& text, const std::string& start) { return text.compare(0, start.size(), start) == 0; }

// The warning that a run which passed over entries shows, for these counts.
std::string PassedOverReport(int notCreatable, int writeFailed, int begun) {
  std::string text = kNotAllRestored + std::string("Übersprungene Dateien: ") +
                     std::to_string(notCreatable + writeFailed) + " von " + std::to_string(begun);
  if (notCreatable > 0) text += "\n- Ausgabedatei konnte nicht erstellt werden: " + std::to_string(notCreatable);
  if (writeFailed > 0) {
    text += "\n- Schreibfehler (z. B. Datenträger voll): " + std::to_string(writeFailed);
    text += "\n\nUnvollständig geschriebene Dateien bleiben im Ausgabeordner erhalten.";
  }
  return text;
}

struct Report {
  bool boxShown = false;
  standin::MessageBoxContents box;
  std::string status;
  bool Success() const { return !boxShown && status == "Fertig"; }
};

class FaultDecryptionTest : public DecryptionDesk {
 protected:
  void TearDown() override {
    EndLeftoverWorker();
    for (HeldOutput& held : held_) {
      if (held.fd >= 0) close(held.fd);
      held.fd = -1;
    }
    EXPECT_TRUE(mount_.Unmount()) << "a mount was busy and had to be detached";
    standin::UnmapDrive('D');
    DecryptionDesk::TearDown();
  }

  // The run's end: the message box, if one comes, read and answered.
  Report EndOfRun() {
    Report report;
    const standin::WindowMatch box = standin::WindowOfKind(standin::WindowKind::MessageBox);
    EXPECT_TRUE(standin::WaitUntil(
        [&] { return !WorkerRunning(decryptionJob_) || standin::FindWindowMatching(box) != nullptr; },
        "the end of the run", 60000));
    if (WorkerRunning(decryptionJob_)) {
      report.boxShown = true;
      report.box = AnswerMessageBox();
    }
    EXPECT_TRUE(WaitForWorkerEnd());
    report.status = Status();
    return report;
  }

  // One read of what the held output holds (never more: the job would run
  // on as fast as the test reads).
  bool ReadOnce(HeldOutput* held, std::string* got) {
    char block[65536];
    const ssize_t n = read(held->fd, block, sizeof(block));
    if (n > 0) got->append(block, static_cast<size_t>(n));
    return n > 0;
  }
  bool ReadAtLeast(HeldOutput* held, size_t count, std::string* got) {
    return standin::WaitUntil(
        [&] {
          ReadOnce(held, got);
          return got->size() >= count;
        },
        "bytes from the held output", 30000);
  }
  // Reads until nothing more comes for a while: the paused job stands still.
  void ReadUntilSteady(HeldOutput* held, std::string* got) {
    for (int quiet = 0; quiet < 3;) {
      const size_t before = got->size();
      std::this_thread::sleep_for(std::chrono::milliseconds(30));
      while (ReadOnce(held, got)) {
      }
      quiet = got->size() == before ? quiet + 1 : 0;
    }
  }
  // Reads until the job closes the output, at most a minute.
  bool ReadToClose(HeldOutput* held, std::string* got) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < until) {
      struct pollfd ready = {held->fd, POLLIN, 0};
      if (poll(&ready, 1, 100) <= 0) continue;
      char block[65536];
      const ssize_t n = read(held->fd, block, sizeof(block));
      if (n > 0) {
        got->append(block, static_cast<size_t>(n));
      } else if (n == 0) {
        close(held->fd);
        held->fd = -1;
        return true;
      }
    }
    return false;
  }

  // The files restored below `relative`, as they stand, with the held
  // outputs' contents put in from `received`.
  Tree Restored(const std::string& relative, const std::map<std::string, std::string>& received) {
    Tree tree = TreeOf(relative);
    for (const auto& held : received) tree[held.first] = held.second;
    return tree;
  }

  fault_mounts::Mount mount_;
};

// ---- the output's disk fills up --------------------------------------------------------

TEST_F(FaultDecryptionTest, AFullDiskIsCountedAndTheEntriesAfterItAreFoundAtTheirPlaces) {
  const std::vector<reference::File> files = {
      File("vorne.txt", "vorne"),
      File("Baum\\a.bin", SpreadPattern(300 * 1024, 1, 1)),
      File("Baum\\Unter\\b.bin", SpreadPattern(400 * 1024, 2, 1)),
      File("Baum\\Unter\\c.bin", SpreadPattern(500 * 1024, 3, 1)),  // the disk fills up in here
      File("Baum\\d.txt", "dahinter"),
      File("danach\\gehalten.bin", SpreadPattern(40 * 1024, 4, 1)),  // a held output: needs no room
      File("Baum\\Neu\\e.txt", "neu"),
  };
  if (!fault_mounts::RunningAsRoot()) GTEST_SKIP() << fault_mounts::kNeedsRoot;
  const bool fullFromTheStart[] = {false, true};
  for (bool fullAtOnce : fullFromTheStart) {
    SCOPED_TRACE(fullAtOnce ? "full from the start" : "fills up in the middle of a file");
    ASSERT_TRUE(MakeFolders("voll"));
    std::string error;
    ASSERT_TRUE(mount_.Tmpfs(HostPath("voll"), 1024 * 1024, &error)) << error;
    ASSERT_TRUE(standin::MapDrive('D', HostPath("voll")));
    ASSERT_TRUE(MakeFolders("voll\\out\\danach"));
    ASSERT_TRUE(WriteTestFile("D:\\out\\vorher.txt", "war schon da"));
    HeldOutput* held = HoldOutput("voll\\out\\danach\\gehalten.bin");
    Release(held);
    if (fullAtOnce) {
      ASSERT_TRUE(fault_mounts::FillDisk(HostPath("voll"), "fuellung"));
    }

    PutArchive(Archive(files, kKey));
    TypeArchivePath(Path("archiv.kvn"));
    Start();
    ChooseFolder("D:\\out\\");
    TypeKey(kKey);
    const Report report = EndOfRun();
    std::string received;
    ASSERT_TRUE(ReadToClose(held, &received));
    const Tree restored = Restored("voll\\out", {{"danach\\gehalten.bin", received}});

    // What reached the disk, file by file: whole, begun and cut off (each
    // cut-off file holds the start of its data), or not there at all.
    int whole = 0, cutOff = 0, missing = 0;
    for (const reference::File& file : files) {
      const auto found = restored.find(file.storedName);
      if (found == restored.end()) {
        ++missing;
      } else if (found->second == Text(file.data)) {
        ++whole;
      } else {
        ++cutOff;
        EXPECT_TRUE(Text(file.data).compare(0, found->second.size(), found->second) == 0 &&
                    found->second.size() < file.data.size())
            << file.storedName << ": " << found->second.size() << " bytes that are not the start of its data";
      }
    }
    fault_tally::Enter(fullAtOnce ? "full output disk from the start" : "output disk full in the middle of a file",
                       report.Success(), whole == static_cast<int>(files.size()));

    EXPECT_GE(cutOff, 1) << "the disk did not fill up";
    EXPECT_TRUE(report.boxShown);
    EXPECT_EQ(report.box.text, PassedOverReport(missing, cutOff, static_cast<int>(files.size())));
    EXPECT_EQ(report.box.caption, "Warnung");
    EXPECT_EQ(report.box.icon, static_cast<UINT>(MB_ICONEXCLAMATION));
    EXPECT_EQ(report.status, "Fertig, übersprungene Dateien: " + std::to_string(missing + cutOff) + " von 7");
    EXPECT_EQ(decryptionJob_.totalPos, 7);
    // The entries after the full disk were read from their own places: the
    // held one received exactly its data.
    EXPECT_TRUE(received == Text(files[5].data)) << received.size() << " bytes received";
    if (!fullAtOnce) {
      EXPECT_EQ(restored.at("vorne.txt"), "vorne") << "written before the disk filled up";
      EXPECT_TRUE(restored.at("Baum\\a.bin") == Text(files[1].data));
    }
    EXPECT_EQ(restored.at("vorher.txt"), "war schon da") << "nothing that was there before is lost";
    for (const auto& entry : TreeOf("voll")) {
      EXPECT_TRUE(StartsWith(entry.first, "out\\") || entry.first == "fuellung") << entry.first << " outside D:\\out\\";
    }

    held_.clear();
    EXPECT_TRUE(mount_.Unmount());
    standin::UnmapDrive('D');
    std::filesystem::remove(HostPath("voll"));
  }
}

// ---- the output folder cannot be written to ---------------------------------------------

TEST_F(FaultDecryptionTest, AReadOnlyOutputFolderPassesEveryEntryOverAndKeepsWhatIsInIt) {
  const std::vector<reference::File> files = {File("a.txt", "eins"), File("Unter\\b.txt", "zwei"),
                                              File("gehalten.bin", SpreadPattern(30 * 1024, 5, 1)),
                                              File("c.txt", "drei")};
  ASSERT_TRUE(MakeFolders("out"));
  ASSERT_TRUE(WriteTestFile(Path("out\\vorher.txt"), "war schon da"));
  HeldOutput* held = HoldOutput("out\\gehalten.bin");
  Release(held);
  std::string error;
  ASSERT_TRUE(mount_.ReadOnly(HostPath("out"), &error)) << error;

  PutArchive(Archive(files, kKey));
  TypeArchivePath(Path("archiv.kvn"));
  Start();
  ChooseFolder(Path("out\\"));
  TypeKey(kKey);
  const Report report = EndOfRun();
  std::string received;
  ASSERT_TRUE(ReadToClose(held, &received));
  const Tree restored = Restored("out", {{"gehalten.bin", received}});
  bool whole = true;
  for (const reference::File& file : files) {
    whole = whole && restored.count(file.storedName) == 1 && restored.at(file.storedName) == Text(file.data);
  }
  fault_tally::Enter("read-only output folder", report.Success(), whole);

  EXPECT_TRUE(report.boxShown);
  EXPECT_EQ(report.box.text, PassedOverReport(3, 0, 4));
  EXPECT_EQ(report.status, "Fertig, übersprungene Dateien: 3 von 4");
  EXPECT_TRUE(received == Text(files[2].data)) << "the entry between the passed-over ones, from its own place";
  const Tree expected = {{"vorher.txt", "war schon da"}, {"gehalten.bin", received}};
  EXPECT_EQ(restored, expected) << "nothing replaced, nothing added";
}

// ---- the archive changes while the job reads it --------------------------------------------

// The job is paused in the middle of the large file; `at` is the archive's
// offset up to which it has read. Then the change, then the resume.
struct ArchiveChange {
  const char* change;
  std::function<void(const std::string& archive, off_t at)> apply;
  // The archive's length after a cut, from `at`; none: the archive that
  // was opened can still be read to its end.
  std::function<off_t(off_t at)> cutTo;
};

const off_t kCutBehind = 1000;  // bytes behind the job's place where a cut archive ends

void ReplaceFile(const std::string& path, const Bytes& contents) {
  const std::string fresh = path + ".neu";
  {
    std::ofstream out(fresh, std::ios::binary);
    out.write(reinterpret_cast<const char*>(contents.data()), static_cast<std::streamsize>(contents.size()));
  }
  ASSERT_EQ(std::rename(fresh.c_str(), path.c_str()), 0);
}

void Cut(const std::string& archive, off_t length) { ASSERT_EQ(truncate(archive.c_str(), length), 0); }

const ArchiveChange kArchiveChanges[] = {
    // The job holds the archive open: the name goes, the bytes stay readable.
    {"the archive is deleted", [](const std::string& archive, off_t) { ASSERT_EQ(unlink(archive.c_str()), 0); },
     nullptr},
    {"the archive is replaced by another one",
     [](const std::string& archive, off_t) {
       ReplaceFile(archive, Archive({File("fremd.txt", "fremd")}, "anderer Key"));
     },
     nullptr},
    {"the archive is cut short behind the job's place",
     [](const std::string& archive, off_t at) { Cut(archive, at + kCutBehind); },
     [](off_t at) { return at + kCutBehind; }},
    {"the archive is emptied", [](const std::string& archive, off_t) { Cut(archive, 0); },
     [](off_t) { return static_cast<off_t>(0); }},
};

TEST_F(FaultDecryptionTest, AnArchiveChangedWhileReadEndsWithTheReportOfWhatCouldBeRead) {
  const Bytes large = SpreadPattern(4 * 1024 * 1024, 6, 1);
  const std::vector<reference::File> files = {File("a.txt", "eins"), File("gross.bin", large), File("c.txt", "drei"),
                                              File("Unter\\d.txt", "vier")};
  // The large file's data begins after the header, the first entry and its own header.
  const off_t largeData = 16 + 264 + 4 + 264;
  for (const ArchiveChange& c : kArchiveChanges) {
    SCOPED_TRACE(c.change);
    std::error_code ignored;
    std::filesystem::remove_all(HostPath("out"), ignored);
    ASSERT_TRUE(MakeFolders("out"));
    HeldOutput* held = HoldOutput("out\\gross.bin");
    StartDecrypting(Archive(files, kKey), kKey);
    Release(held);
    std::string got;
    ASSERT_TRUE(ReadAtLeast(held, 300 * 1024, &got));
    TogglePause(decryptionJob_);
    ReadUntilSteady(held, &got);
    // Paused after a block: what it has read of the data is what it wrote.
    const off_t readSoFar = static_cast<off_t>(got.size());
    ASSERT_EQ(readSoFar, decryptionJob_.filePos + 1);
    ASSERT_LT(readSoFar + kCutBehind, static_cast<off_t>(large.size()));
    c.apply(HostPath("archiv.kvn"), largeData + readSoFar);
    TogglePause(decryptionJob_);
    ASSERT_TRUE(ReadToClose(held, &got)) << "the job never closed the large file";
    const Report report = EndOfRun();
    const Tree restored = Restored("out", {{"gross.bin", got}});
    bool whole = true;
    for (const reference::File& file : files) {
      whole = whole && restored.count(file.storedName) == 1 && restored.at(file.storedName) == Text(file.data);
    }
    fault_tally::Enter(c.change, report.Success(), whole);

    EXPECT_EQ(restored.at("a.txt"), "eins") << "what was restored before stays";
    if (!c.cutTo) {
      EXPECT_FALSE(report.boxShown) << report.box.text;
      EXPECT_EQ(report.status, "Fertig");
      EXPECT_TRUE(whole) << "the archive that was opened is read to its end";
      EXPECT_EQ(restored.count("fremd.txt"), 0u);
    } else {
      // The file being written reaches its announced size; what the archive
      // no longer holds reads as zero bytes. Nothing after it.
      const size_t readable = static_cast<size_t>(std::max(readSoFar, c.cutTo(largeData + readSoFar) - largeData));
      EXPECT_EQ(got.size(), large.size());
      EXPECT_TRUE(got == Text(large).substr(0, readable) + std::string(large.size() - readable, '\0'));
      EXPECT_TRUE(report.boxShown);
      EXPECT_EQ(report.box.text, kArchiveEnded);
      EXPECT_EQ(report.box.caption, "Fehler");
      EXPECT_EQ(report.box.icon, static_cast<UINT>(MB_ICONSTOP));
      EXPECT_EQ(report.status, "FEHLER: Unerwartetes Archivende!");
      EXPECT_EQ(restored.count("c.txt"), 0u);
      EXPECT_EQ(restored.count("Unter\\d.txt"), 0u);
    }
    held_.clear();
    DeleteFileA(Path("archiv.kvn").c_str());
  }
}

}  // namespace
