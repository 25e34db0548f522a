// The new archive and the previous one at its path, under the encryption job:
// the previous archive stays as it was until the new one is complete and on
// the disk, also in a folder too long for GetTempFileNameA; the new one takes
// the previous one's mode; and a complete archive that cannot take the path's
// place is kept under its temporary name, which the box names. The worker is
// held after its first file by a pipe as the last entry of the selection:
// opening it waits until the test opens its other end.
#include <sys/stat.h>

#include "tests/jobs/encryption_desk.h"

namespace encryption_test {
namespace {

const char kKey[] = "Ersatz-Key";

Bytes ExpectedArchive(const std::vector<reference::File>& stored, int32_t collected) {
  return reference::WriteArchive(stored, collected, kKey, Tag());
}

std::string Printable(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

class EncryptionReplacementTest : public EncryptionDesk {
 protected:
  // a.bin, then the pipe "rohr": the worker is held once a.bin is stored.
  void SelectFileAndPipe(const std::string& data) {
    MakeFile("a.bin", data);
    ASSERT_EQ(mkfifo(Host("rohr").c_str(), 0644), 0);
    Select({Path("a.bin"), Path("rohr")});
  }
  bool WaitUntilHeldAtThePipe() {
    const std::string storing = "Verschlüssle \"" + Path("a.bin") + "\"...";
    return standin::WaitUntil([&] { return StatusOf(encryptionJob_) == storing && encryptionJob_.totalPos == 2; },
                              "a.bin stored");
  }
  // A writer opens the pipe and closes it at once: the worker goes on.
  bool ReleaseThePipe() {
    return standin::WaitUntil(
        [&] {
          const int writer = open(Host("rohr").c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
          if (writer >= 0) close(writer);
          return writer >= 0 || !WorkerRunning(encryptionJob_);
        },
        "the pipe opened");
  }
  mode_t ModeOf(const std::string& relative) const {
    struct stat info;
    return stat(Host(relative).c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
  }
};

// A folder of 250 characters ("C:\" and 250: 253, 254 with its separator)
// leaves no room for GetTempFileNameA's name: the archive is written under a
// short name of our own beside the previous one, which a stop leaves as it
// was (it was emptied at the start and deleted by the stop before).
TEST_F(EncryptionReplacementTest, APreviousArchiveInAFolderOf250CharactersSurvivesAStop) {
  const std::string folder = std::string(250, 'o');
  ASSERT_TRUE(MakeExactFolder(folder_, folder));
  const std::string previous = PatternText(5000, 8);
  ASSERT_TRUE(MakeExactFile(folder_, folder + "\\a.kvn", previous));
  const std::string archive = Path(folder + "\\a.kvn");
  ASSERT_EQ(archive.size(), 259u);
  SelectFileAndPipe(PatternText(1000, 3));
  StartAndAnswer(archive, kKey);
  ASSERT_TRUE(WaitUntilHeldAtThePipe());
  const std::string temporary = TemporaryArchive(folder);
  EXPECT_EQ(temporary.size(), 5u) << "\"~\" and four hex digits: " << temporary;
  EXPECT_TRUE(Contents(archive) == AsBytes(previous)) << "untouched while the new archive is written";
  RequestStop(encryptionJob_);
  ASSERT_TRUE(ReleaseThePipe());
  WaitForEnd();
  EXPECT_EQ(StatusOf(encryptionJob_), "Vorgang abgebrochen. Bereit.");
  EXPECT_TRUE(Contents(archive) == AsBytes(previous)) << "the previous archive as it was";
  EXPECT_EQ(TemporaryArchive(folder), "") << "the new archive deleted";
}

// The previous archive's mode comes over to the new one (ReplaceFileA), and
// the new archive's bytes are flushed to the disk before its rename, which
// the folder's flush follows.
TEST_F(EncryptionReplacementTest, TheNewArchiveKeepsThePreviousModeAndIsOnTheDiskBeforeItsRename) {
  MakeFile("archiv.kvn", "das alte Archiv");
  ASSERT_EQ(chmod(Host("archiv.kvn").c_str(), 0600), 0);
  MakeFile("a.txt", "neu");
  Select({Path("a.txt")});
  standin::StartDiskEvents();
  StartAndAnswer(Path("archiv.kvn"), kKey);
  WaitForEnd();
  const std::vector<standin::DiskEvent> events = standin::TakeDiskEvents();
  ASSERT_EQ(StatusOf(encryptionJob_), "Fertig");
  EXPECT_TRUE(Contents(Path("archiv.kvn")) == ExpectedArchive({{"a.txt", AsBytes("neu")}}, 1));
  EXPECT_EQ(ModeOf("archiv.kvn"), 0600u) << "a private archive stays private";

  struct stat archive, folder;
  ASSERT_EQ(stat(Host("archiv.kvn").c_str(), &archive), 0);
  ASSERT_EQ(stat(folder_.hostPath.c_str(), &folder), 0);
  std::vector<standin::DiskEvent::Kind> ofArchive;
  for (const standin::DiskEvent& event : events) {
    if (event.inode == archive.st_ino || event.inode == folder.st_ino) ofArchive.push_back(event.kind);
  }
  EXPECT_EQ(ofArchive, (std::vector<standin::DiskEvent::Kind>{standin::DiskEvent::FileFlushed,
                                                             standin::DiskEvent::FileRenamed,
                                                             standin::DiskEvent::FolderFlushed}));
}

// The complete archive cannot take the chosen path's place (here the
// previous archive has become read-only while the job ran; on Windows it may
// be open elsewhere): the finished work stays under its temporary name, and
// the box names both paths.
TEST_F(EncryptionReplacementTest, ACompleteArchiveThatCannotTakeItsPlaceIsKeptUnderItsTemporaryName) {
  MakeFile("archiv.kvn", "das alte Archiv");
  const std::string data = PatternText(300000, 9);
  SelectFileAndPipe(data);
  StartAndAnswer(Path("archiv.kvn"), kKey);
  ASSERT_TRUE(WaitUntilHeldAtThePipe());
  const std::string temporary = TemporaryArchive();
  ASSERT_NE(temporary, "");
  ASSERT_EQ(chmod(Host("archiv.kvn").c_str(), 0444), 0);
  ASSERT_TRUE(ReleaseThePipe());
  HWND box = nullptr;
  const standin::MessageBoxContents contents = WaitForMessageBox(&box);
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(contents.text, "Die fertige Archivdatei konnte nicht unter ihrem Namen abgelegt werden:\n" +
                               Path("archiv.kvn") + "\n\nSie ist vollständig und wurde unter diesem Namen "
                               "aufbewahrt:\n" + Path(temporary) + "\n\nBitte benennen Sie sie selbst um, sobald die "
                               "Datei unter dem gewählten Namen nicht mehr geöffnet ist.");
  EXPECT_EQ(contents.caption, "Fehler");
  EXPECT_EQ(contents.icon, static_cast<UINT>(MB_ICONERROR));
  EXPECT_EQ(StatusOf(encryptionJob_), "Fehler beim Schreiben der Archivdatei!");
  EXPECT_TRUE(standin::AnswerMessageBox(box, IDOK));
  WaitForEnd();
  EXPECT_TRUE(Contents(Path(temporary)) == ExpectedArchive({{"a.bin", AsBytes(data)}}, 2)) << "whole";
  EXPECT_EQ(Printable(Contents(Path("archiv.kvn"))), "das alte Archiv");
  chmod(Host("archiv.kvn").c_str(), 0644);
}

}  // namespace
}  // namespace encryption_test
