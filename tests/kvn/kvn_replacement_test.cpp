// kvn c and the archive it replaces: the previous archive's mode comes over
// to the new one; a folder whose path leaves no room for a temporary name is
// refused before anything is changed; and a complete archive that cannot
// take the chosen path's place is kept under its temporary name, which kvn
// names (exit code 3). The run is held by a pipe among the paths: kvn opens
// it after the file before it and waits until the test opens its other end.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "archive/archive_format.h"
#include "tests/archive/reference/reference_archive.h"
#include "tests/kvn/kvn_process.h"
#include "tests/support/bytes.h"
#include "tests/support/test_folder.h"

namespace {

using kvn_test::HostExists;
using kvn_test::Ran;
using kvn_test::ReadHostFile;
using kvn_test::WriteHostFile;

class KvnReplacementTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/kvn-test-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder_ = pattern;
    ASSERT_TRUE(WriteHostFile(At("key.txt"), "geheim"));
  }
  void TearDown() override {
    // Only the folder that mkdtemp made, never anything else.
    if (folder_.rfind("/tmp/kvn-test-", 0) == 0) std::filesystem::remove_all(folder_);
  }
  std::string At(const std::string& relative) const { return folder_ + "/" + relative; }
  Ran Kvn(const std::vector<std::string>& args) { return kvn_test::RunKvn(folder_, args); }
  std::vector<std::string> NamesIn(const std::string& folder) const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }
  static mode_t ModeOf(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
  }

  std::string folder_;
};

TEST_F(KvnReplacementTest, TheNewArchiveKeepsThePreviousArchivesMode) {
  ASSERT_TRUE(WriteHostFile(At("a.txt"), "neu"));
  ASSERT_TRUE(WriteHostFile(At("a.kvn"), "das alte Archiv"));
  ASSERT_EQ(chmod(At("a.kvn").c_str(), 0600), 0);
  const Ran ran = Kvn({"c", "a.kvn", "a.txt", "--key-file", "key.txt"});
  EXPECT_EQ(ran.exitCode, 0) << ran.err;
  EXPECT_TRUE(AsBytes(ReadHostFile(At("a.kvn"))) ==
              reference::WriteArchive({{"a.txt", AsBytes("neu")}}, 1, "geheim",
                                      reinterpret_cast<const char*>(kArchiveTypeTag)));
  EXPECT_EQ(ModeOf(At("a.kvn")), 0600u) << "a private archive stays private";
}

// The archive's folder is 258 characters long in its program form
// ("Z:\tmp\kvn-test-XXXXXX\", a folder and a backslash): the archive "a"
// fits a path of 259 characters, no temporary name beside it does.
TEST_F(KvnReplacementTest, AFolderWithoutRoomForATemporaryNameIsRefusedBeforeAnythingChanges) {
  const size_t programFolder = std::string("Z:").size() + folder_.size() + 1;
  const std::string name(258 - programFolder - 1, 'o');
  std::filesystem::create_directory(At(name));
  ASSERT_TRUE(WriteHostFile(At(name + "/a"), "das alte Archiv"));
  ASSERT_TRUE(WriteHostFile(At("a.txt"), "neu"));
  const Ran ran = Kvn({"c", name + "/a", "a.txt", "--key-file", "key.txt"});
  EXPECT_EQ(ran.exitCode, 3) << ran.err;
  // (kvn speaks UTF-8 here: the literals are u8.)
  EXPECT_EQ(ran.err, u8"kvn: Kann Archivdatei nicht zum Schreiben öffnen: \"" + At(name + "/a") +
                         u8"\": Der Pfad ihres Ordners ist zu lang für den vorläufigen Namen, unter dem das Archiv "
                         u8"geschrieben wird (höchstens 259 Zeichen). Bitte wählen Sie einen Ordner mit kürzerem "
                         u8"Pfad.\n");
  EXPECT_EQ(ReadHostFile(At(name + "/a")), "das alte Archiv");
  EXPECT_EQ(NamesIn(At(name)), std::vector<std::string>{"a"}) << "nothing made";
}

// Here the previous archive becomes read-only while kvn runs (on Windows it
// may be open elsewhere): the finished archive stays whole beside it.
TEST_F(KvnReplacementTest, ACompleteArchiveThatCannotTakeItsPlaceIsKeptUnderItsTemporaryName) {
  const Bytes data = Pattern(300000, 5);
  ASSERT_TRUE(WriteHostFile(At("a.bin"), Text(data)));
  ASSERT_EQ(mkfifo(At("rohr").c_str(), 0644), 0);
  ASSERT_TRUE(WriteHostFile(At("a.kvn"), "das alte Archiv"));
  kvn_test::Child child(folder_, {"c", "a.kvn", "a.bin", "rohr", "--key-file", "key.txt"});
  std::string temporary;
  for (int i = 0; i < 2000 && temporary.empty(); ++i) {
    for (const std::string& name : NamesIn(folder_)) {
      if (IsTemporaryArchiveName(name)) temporary = name;
    }
    if (temporary.empty()) usleep(10000);
  }
  ASSERT_NE(temporary, "");
  ASSERT_EQ(chmod(At("a.kvn").c_str(), 0444), 0);
  // A writer opens the pipe and closes it at once: kvn goes on to its end.
  bool opened = false;
  for (int i = 0; i < 2000 && !opened; ++i) {
    const int writer = open(At("rohr").c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    opened = writer >= 0;
    if (opened) {
      close(writer);
    } else {
      usleep(10000);
    }
  }
  ASSERT_TRUE(opened);
  const Ran ran = child.Wait();
  EXPECT_EQ(ran.exitCode, 3) << ran.err;
  const std::string expected = "kvn: Die fertige Archivdatei konnte nicht unter ihrem Namen abgelegt werden: \"" +
                               At("a.kvn") + u8"\"\nkvn: Sie ist vollständig und wurde unter diesem Namen aufbewahrt: \"" +
                               At(temporary) + "\"\n";
  EXPECT_NE(ran.err.find(expected), std::string::npos) << ran.err;
  EXPECT_TRUE(AsBytes(ReadHostFile(At(temporary))) ==
              reference::WriteArchive({{"a.bin", data}}, 2, "geheim", reinterpret_cast<const char*>(kArchiveTypeTag)))
      << "the finished archive, whole";
  EXPECT_EQ(ReadHostFile(At("a.kvn")), "das alte Archiv");
  chmod(At("a.kvn").c_str(), 0644);
}

}  // namespace
