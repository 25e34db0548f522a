// kvn c against the encryption job: from the same selection and Key, the
// same archive byte for byte. The job runs at the encryption desk as the
// user drives it; kvn runs as a process on the same folder, by its Linux
// paths.
#include <string>
#include <vector>

#include "tests/jobs/encryption_desk.h"
#include "tests/kvn/kvn_process.h"

namespace {

class KvnCreateTest : public encryption_test::EncryptionDesk {
 protected:
  void MakeTree() {
    MakeFolder("tree");
    MakeFolder("tree\\sub");
    MakeFolder("tree\\sub\\tiefer");
    MakeFolder("single");
    MakeFile("tree\\a.txt", "Inhalt von a");
    MakeFile("tree\\leer.txt", "");
    // Several blocks, the first cut short at the archive's write alignment.
    MakeFile("tree\\sub\\b.bin", PatternText(300001, 7));
    MakeFile("tree\\sub\\tiefer\\c.txt", PatternText(4097, 8));
    MakeFile("single\\einzeln.dat", PatternText(70000, 9));
  }
};

struct KeyCase {
  const char* typed;    // into the dialog: Windows-1252, as this file's literals are
  const char* keyFile;  // the same Key as a Linux user saves it
};

TEST_F(KvnCreateTest, TheArchiveOfAFolderAndAFileEqualsTheJobsForTheSameKey) {
  MakeTree();
  const KeyCase cases[] = {
      {"geheim", "geheim\n"},
      {"Schlüssel mit Ä", u8"Schlüssel mit Ä\r\n"},  // UTF-8 in the file, Windows-1252 in the archive
      {"x", "x"},
  };
  int run = 0;
  for (const KeyCase& key : cases) {
    SCOPED_TRACE(key.typed);
    const std::string jobArchive = "job" + std::to_string(run) + ".kvn";
    const std::string kvnArchive = "kvn" + std::to_string(run) + ".kvn";
    ++run;
    selection_.Clear();
    Select({Path("tree\\"), Path("single\\einzeln.dat")});
    StartAndAnswer(Path(jobArchive), key.typed);
    WaitForEnd();
    ASSERT_EQ(encryption_test::StatusOf(encryptionJob_), "Fertig");

    ASSERT_TRUE(kvn_test::WriteHostFile(Host("key.txt"), key.keyFile));
    const kvn_test::Ran ran = kvn_test::RunKvn(
        folder_.hostPath, {"c", kvnArchive, Host("tree"), "single/einzeln.dat", "--key-file", "key.txt"});
    // The empty file is named as not stored, and is no fault.
    EXPECT_EQ(ran.exitCode, 0) << ran.err;
    EXPECT_NE(ran.err.find("leer.txt"), std::string::npos) << ran.err;

    const Bytes made = Contents(Path(kvnArchive));
    const Bytes expected = Contents(Path(jobArchive));
    ASSERT_GT(expected.size(), 300001u);
    EXPECT_TRUE(made == expected) << "kvn wrote " << made.size() << " bytes, the job " << expected.size();
  }
}

TEST_F(KvnCreateTest, LeftOutFilesAreNamedAndTheArchiveEqualsTheJobsAll) {
  MakeTree();
  // A file that is not there and a name too long for a stored name: the job
  // counts both, kvn names both, and the archives are the same.
  const std::string longName(255, 'n');
  ASSERT_TRUE(MakeExactFile(folder_, longName, "lang"));
  Select({Path("tree\\"), Path("fehlt.txt"), Path(longName)});
  StartAndAnswer(Path("job.kvn"), "geheim");
  HWND box = nullptr;
  const standin::MessageBoxContents report = WaitForMessageBox(&box);
  ASSERT_NE(box, nullptr);
  EXPECT_TRUE(standin::AnswerMessageBox(box, IDOK));
  WaitForEnd();
  EXPECT_NE(report.text.find("1 Datei(en) konnten nicht geöffnet werden"), std::string::npos) << report.text;

  ASSERT_TRUE(kvn_test::WriteHostFile(Host("key.txt"), "geheim"));
  const kvn_test::Ran ran = kvn_test::RunKvn(
      folder_.hostPath, {"-q", "c", "kvn.kvn", "tree", "fehlt.txt", longName, "--key-file", "key.txt"});
  EXPECT_EQ(ran.exitCode, 1) << ran.err;
  EXPECT_NE(ran.err.find(folder_.hostPath + u8"/fehlt.txt\" kann nicht geöffnet werden"), std::string::npos) << ran.err;
  EXPECT_NE(ran.err.find(longName + "\" hat einen zu langen Pfad oder Namen"), std::string::npos) << ran.err;
  EXPECT_TRUE(Contents(Path("kvn.kvn")) == Contents(Path("job.kvn")));
}

}  // namespace

namespace {

TEST_F(KvnCreateTest, KvnRestoresTheJobsArchiveByteForByte) {
  MakeTree();
  Select({Path("tree\\"), Path("single\\einzeln.dat")});
  StartAndAnswer(Path("job.kvn"), "Schlüssel");
  WaitForEnd();
  ASSERT_TRUE(kvn_test::WriteHostFile(Host("key.txt"), u8"Schlüssel\n"));
  const kvn_test::Ran ran =
      kvn_test::RunKvn(folder_.hostPath, {"x", "job.kvn", "-o", "neu/aus", "--key-file", "key.txt"});
  EXPECT_EQ(ran.exitCode, 0) << ran.err;
  const struct {
    const char* restored;
    const char* original;
  } files[] = {
      {"neu\\aus\\a.txt", "tree\\a.txt"},
      {"neu\\aus\\sub\\b.bin", "tree\\sub\\b.bin"},
      {"neu\\aus\\sub\\tiefer\\c.txt", "tree\\sub\\tiefer\\c.txt"},
      {"neu\\aus\\einzeln.dat", "single\\einzeln.dat"},
  };
  for (const auto& file : files)
    EXPECT_TRUE(Contents(Path(file.restored)) == Contents(Path(file.original))) << file.restored;
  EXPECT_FALSE(Exists(Path("neu\\aus\\leer.txt"))) << "an empty file has no entry";
}

}  // namespace
