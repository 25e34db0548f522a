// The decryption job restores what kvn c wrote: the job at the decryption
// desk as the user drives it, the archive made by kvn as a process. And kvn
// x, t and l, run as a process, where they must tell what the job tells:
// names that a file of the same run holds, the archive as its own entry,
// archives cut inside a header.
#include <string>

#include "tests/jobs/decryption_desk.h"
#include "tests/kvn/kvn_process.h"

namespace {

using decryption_desk::Archive;
using decryption_desk::File;

class KvnArchiveDecryptionTest : public decryption_desk::DecryptionDesk {};

TEST_F(KvnArchiveDecryptionTest, TheJobRestoresAnArchiveThatKvnWrote) {
  const Bytes big = SpreadPattern(300001, 4, 1);
  ASSERT_TRUE(MakeFolders("tree\\sub\\tiefer"));
  ASSERT_TRUE(kvn_test::WriteHostFile(HostPath("tree\\a.txt"), "Inhalt"));
  ASSERT_TRUE(kvn_test::WriteHostFile(HostPath("tree\\sub\\b.bin"), Text(big)));
  ASSERT_TRUE(kvn_test::WriteHostFile(HostPath("tree\\sub\\tiefer\\c.txt"), "tief"));
  ASSERT_TRUE(kvn_test::WriteHostFile(HostPath("key.txt"), u8"Größe\n"));
  const kvn_test::Ran ran = kvn_test::RunKvn(folder_.hostPath, {"c", "k.kvn", "tree", "--key-file", "key.txt"});
  ASSERT_EQ(ran.exitCode, 0) << ran.err;

  std::string archive = kvn_test::ReadHostFile(HostPath("k.kvn"));
  ASSERT_TRUE(MakeFolders("out\\"));
  Decrypt(Bytes(archive.begin(), archive.end()), "Größe");
  EXPECT_EQ(Status(), "Fertig");
  EXPECT_EQ(kvn_test::ReadHostFile(HostPath("out\\a.txt")), "Inhalt");
  EXPECT_EQ(kvn_test::ReadHostFile(HostPath("out\\sub\\b.bin")), Text(big));
  EXPECT_EQ(kvn_test::ReadHostFile(HostPath("out\\sub\\tiefer\\c.txt")), "tief");
}

// Two entries of one name: the later one beside the first, named; exit 1,
// as the restore is not as stored. t foresees it.
TEST_F(KvnArchiveDecryptionTest, KvnNamesTheEntryRestoredUnderAFreeName) {
  ASSERT_TRUE(kvn_test::WriteHostFile(HostPath("key.txt"), "geheim"));
  PutArchive(Archive({File("liesmich.txt", "aus A"), File("liesmich.txt", "aus B")}, "geheim"), "zwei.kvn");
  const std::string renamed =
      u8"\"liesmich.txt\" als \"liesmich (2).txt\" (Name schon von einer Datei dieses Laufs belegt)\n";
  const kvn_test::Ran x = kvn_test::RunKvn(folder_.hostPath, {"x", "zwei.kvn", "-o", "out", "--key-file", "key.txt"});
  EXPECT_EQ(x.exitCode, 1);
  EXPECT_EQ(x.err, "kvn: Umbenannt: " + renamed + "kvn: Unter freiem Namen wiederhergestellt: 1 von 2\n");
  EXPECT_EQ(kvn_test::ReadHostFile(HostPath("out\\liesmich.txt")), "aus A");
  EXPECT_EQ(kvn_test::ReadHostFile(HostPath("out\\liesmich (2).txt")), "aus B");
  const kvn_test::Ran t = kvn_test::RunKvn(folder_.hostPath, {"t", "zwei.kvn", "--key-file", "key.txt"});
  EXPECT_EQ(t.exitCode, 1);
  EXPECT_EQ(t.err, u8"kvn: Würde umbenannt: " + renamed + "kvn: Beim Wiederherstellen umbenannt: 1 von 2\n");
}

// kvn x without -o restores into the working folder, where the archive
// lies: its entry of the archive's own name is passed over and named, the
// archive stays byte for byte as it was, the entries after it are restored.
TEST_F(KvnArchiveDecryptionTest, KvnXNeverWritesOverTheArchiveItReads) {
  ASSERT_TRUE(kvn_test::WriteHostFile(HostPath("key.txt"), "geheim"));
  const Bytes after = SpreadPattern(200000, 3, 1);
  const Bytes archive = Archive({File("vorher.txt", "eins"), File("selbst.kvn", SpreadPattern(70000, 9, 1)),
                                 File("nachher.bin", after)},
                                "geheim");
  PutArchive(archive, "selbst.kvn");
  for (const char* command : {"x", "t"}) {
    SCOPED_TRACE(command);
    const kvn_test::Ran ran = kvn_test::RunKvn(folder_.hostPath, {command, "selbst.kvn", "--key-file", "key.txt"});
    EXPECT_EQ(ran.exitCode, 1);
    EXPECT_EQ(ran.err, std::string(command[0] == 'x' ? u8"kvn: Übersprungen: " : u8"kvn: Würde übersprungen: ") +
                           "\"selbst.kvn\" (Ziel ist das Archiv selbst)\n" +
                           (command[0] == 'x' ? u8"kvn: Übersprungene Dateien: 1 von 3\n"
                                              : u8"kvn: Beim Wiederherstellen übersprungen: 1 von 3\n") +
                           "kvn: - Ziel ist das Archiv selbst: 1\n");
    EXPECT_TRUE(kvn_test::ReadHostFile(HostPath("selbst.kvn")) == Text(archive)) << "the archive was written over";
  }
  EXPECT_EQ(kvn_test::ReadHostFile(HostPath("vorher.txt")), "eins");
  EXPECT_TRUE(kvn_test::ReadHostFile(HostPath("nachher.bin")) == Text(after));
}

// A header read short is damage, for x, t and l alike (exit 2); a cut at an
// entry boundary is an archive whose further entries are absent (exit 0).
TEST_F(KvnArchiveDecryptionTest, KvnFindsAnArchiveCutInsideAnEntryHeaderDamaged) {
  ASSERT_TRUE(kvn_test::WriteHostFile(HostPath("key.txt"), "geheim"));
  const Bytes b = SpreadPattern(3000, 4, 1);
  const Bytes whole = Archive({File("a.txt", "eins"), File("b.bin", b), File("c.txt", "drei")}, "geheim");
  const size_t second = 16 + 264 + 4;  // where b's header begins
  const struct {
    size_t intoHeader;
    int exitCode;
  } cuts[] = {{1, 2}, {100, 2}, {259, 2}, {260, 2}, {263, 2}, {0, 0}, {264 + 3000, 0}};
  for (const auto& cut : cuts) {
    SCOPED_TRACE(cut.intoHeader);
    PutArchive(Bytes(whole.begin(), whole.begin() + second + cut.intoHeader), "kurz.kvn");
    for (const char* command : {"x", "t", "l"}) {
      SCOPED_TRACE(command);
      const std::vector<std::string> args = command[0] == 'x'
                                                ? std::vector<std::string>{"x", "kurz.kvn", "-o", "out", "--key-file", "key.txt"}
                                                : std::vector<std::string>{command, "kurz.kvn", "--key-file", "key.txt"};
      const kvn_test::Ran ran = kvn_test::RunKvn(folder_.hostPath, args);
      EXPECT_EQ(ran.exitCode, cut.exitCode) << ran.err;
      EXPECT_EQ(ran.err, cut.exitCode == 0 ? ""
                                           : "kvn: Es wurde unerwartet das Ende der Archivdatei erreicht! Das Archiv "
                                             u8"ist möglicherweise beschädigt.\n");
    }
    EXPECT_EQ(kvn_test::ReadHostFile(HostPath("out\\a.txt")), "eins");
    EXPECT_EQ(kvn_test::HostExists(HostPath("out\\b.bin")), cut.intoHeader > 0 && cut.exitCode == 0);
  }
}

// kvn x --threads 1 and --threads 8: the same names on standard error, in
// the same order, the same exit code and the same files.
TEST_F(KvnArchiveDecryptionTest, KvnXWithOneOrEightWritersTellsAndRestoresAlike) {
  ASSERT_TRUE(kvn_test::WriteHostFile(HostPath("key.txt"), "geheim"));
  std::vector<reference::File> files;
  for (int i = 0; i < 200; ++i) {
    const size_t size = i % 40 == 0 ? 100000 : 1 + (i * 53) % 4000;
    files.push_back(File("Ordner" + std::to_string(i % 6) + "\\f" + std::to_string(i), SpreadPattern(size, 5, i + 1)));
    if (i % 50 == 0) files.push_back(File("liesmich.txt", "Fassung " + std::to_string(i)));
  }
  files.push_back(File("..\\draussen.txt", "x"));
  files.push_back(File("Ordner2", "wo ein Ordner ist"));
  PutArchive(Archive(files, "geheim"), "viele.kvn");
  kvn_test::Ran runs[2];
  decryption_desk::Tree trees[2];
  for (int i = 0; i < 2; ++i) {
    const std::string out = i == 0 ? "eins" : "acht";
    runs[i] = kvn_test::RunKvn(folder_.hostPath,
                               {"x", "viele.kvn", "-o", out, "--threads", i == 0 ? "1" : "8", "--key-file", "key.txt"});
    trees[i] = TreeOf(out);
  }
  EXPECT_EQ(runs[0].exitCode, 1);
  EXPECT_NE(runs[0].err.find(u8"\"liesmich.txt\" als \"liesmich (4).txt\""), std::string::npos) << runs[0].err;
  EXPECT_EQ(runs[1].exitCode, runs[0].exitCode);
  EXPECT_EQ(runs[1].err, runs[0].err);
  EXPECT_EQ(trees[0].size(), files.size() - 2 + 6);  // the folders, less the two passed over
  EXPECT_TRUE(trees[1] == trees[0]);
}

}  // namespace
