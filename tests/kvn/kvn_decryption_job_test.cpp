// The decryption job restores what kvn c wrote: the job at the decryption
// desk as the user drives it, the archive made by kvn as a process.
#include <string>

#include "tests/jobs/decryption_desk.h"
#include "tests/kvn/kvn_process.h"

namespace {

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

}  // namespace
