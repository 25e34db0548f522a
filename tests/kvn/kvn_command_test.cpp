// kvn as a user meets it at the shell: exit codes, the hostile names of
// archives from anyone, the key file, the Key typed without echo on a
// terminal, and Ctrl+C. Archives come from the independent reference writer
// where the test needs one that kvn did not write.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "archive/archive_format.h"
#include "tests/archive/reference/reference_archive.h"
#include "tests/kvn/kvn_process.h"
#include "tests/support/test_folder.h"
#include "tests/support/bytes.h"

namespace {

using kvn_test::HostExists;
using kvn_test::Ran;
using kvn_test::ReadHostFile;
using kvn_test::RunKvn;
using kvn_test::WriteHostFile;

Bytes Archive(const std::vector<reference::File>& files, const std::string& key) {
  return reference::WriteArchive(files, static_cast<int32_t>(files.size()), key,
                                 reinterpret_cast<const char*>(kArchiveTypeTag));
}

class KvnCommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/kvn-test-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder_ = pattern;
  }
  void TearDown() override {
    // Only the folder that mkdtemp made, never anything else.
    if (folder_.rfind("/tmp/kvn-test-", 0) == 0) std::filesystem::remove_all(folder_);
  }
  std::string At(const std::string& relative) const { return folder_ + "/" + relative; }
  // The archive that kvn c writes, under its temporary name beside the
  // chosen path (IsTemporaryArchiveName): its host path, or "" when there is none.
  std::string TemporaryArchive() const {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder_, error)) {
      const std::string name = entry.path().filename().string();
      if (IsTemporaryArchiveName(name)) return entry.path().string();
    }
    return "";
  }
  void Put(const std::string& relative, const std::string& contents) {
    std::filesystem::create_directories(std::filesystem::path(At(relative)).parent_path());
    ASSERT_TRUE(WriteHostFile(At(relative), contents));
  }
  void PutArchive(const std::string& relative, const Bytes& bytes) { Put(relative, Text(bytes)); }
  Ran Kvn(const std::vector<std::string>& args) { return RunKvn(folder_, args); }

  std::string folder_;
};

TEST_F(KvnCommandTest, UsageErrorsEndWithThreeAndTouchNothing) {
  Put("key.txt", "geheim");
  Put("a.txt", "a");
  const std::vector<std::vector<std::string>> calls = {
      {},
      {"z", "a.kvn"},
      {"c"},
      {"c", "a.kvn"},
      {"x"},
      {"x", "a.kvn", "b.kvn"},
      {"l", "a.kvn", "-o", "out"},
      {"x", "a.kvn", "-o"},
      {"c", "a.kvn", "a.txt", "--key-file"},
      {"c", "a.kvn", "a.txt", "--key=geheim"},
      {"c", "a.kvn", "a.txt", "--unbekannt"},
      {"c", "a.kvn", "a.txt", "--threads"},
      {"c", "a.kvn", "a.txt", "--threads", "0"},
      {"c", "a.kvn", "a.txt", "--threads", "9"},
      {"x", "a.kvn", "--threads", "12"},
      {"x", "a.kvn", "--threads", "+2"},
      {"t", "a.kvn", "--threads", "2"},
  };
  for (const auto& call : calls) {
    std::string shown;
    for (const std::string& arg : call) shown += arg + " ";
    SCOPED_TRACE(shown);
    const Ran ran = Kvn(call);
    EXPECT_EQ(ran.exitCode, 3) << ran.err;
    // One line of what is wrong, then the whole usage.
    const size_t usage = ran.err.find('\n') + 1;
    EXPECT_EQ(ran.err.compare(0, 5, "kvn: "), 0) << ran.err;
    EXPECT_EQ(ran.err.substr(usage),
              u8"Aufruf: kvn c ARCHIV PFAD...        Archiv aus Dateien und Ordnern erstellen\n"
              u8"        kvn x ARCHIV [-o ORDNER]    Archiv wiederherstellen (in ORDNER, sonst hier)\n"
              u8"        kvn l ARCHIV                gespeicherte Namen und Größen auflisten\n"
              u8"        kvn t ARCHIV                Key prüfen und Archiv ohne Schreiben durchlesen\n");
    EXPECT_FALSE(HostExists(At("a.kvn")));
  }
  const Ran help = Kvn({"--help"});
  EXPECT_EQ(help.exitCode, 0);
  EXPECT_NE(help.out.find(u8"ohne ein CR LF oder LF"), std::string::npos) << help.out;
  EXPECT_NE(help.out.find(u8"Größen"), std::string::npos) << "the umlauts in UTF-8: " << help.out;
}

TEST_F(KvnCommandTest, KeyFileRulesAndTheWrongKey) {
  Put("tree/a.txt", "Inhalt");
  struct Case {
    const char* name;
    std::string contents;
    int exitCode;         // of kvn c with it
    const char* message;  // on standard error when refused (UTF-8)
  };
  const Case cases[] = {
      {"lf.key", "geheim\n", 0, nullptr},
      {"crlf.key", "geheim\r\n", 0, nullptr},
      {"bare.key", "geheim", 0, nullptr},
      {"empty.key", "", 3, u8"Bitte geben Sie einen Key ein! Ein leerer Key ist nicht möglich."},
      {"newline-only.key", "\n", 3, u8"Bitte geben Sie einen Key ein! Ein leerer Key ist nicht möglich."},
      {"longest.key", std::string(126, 'k'), 0, nullptr},
      {"too-long.key", std::string(127, 'k'), 3, u8"Der Key ist zu lang: höchstens 126 Zeichen sind möglich."},
      {"zero.key", std::string("ge\0heim", 7), 3, "Der Key darf kein Nullbyte enthalten."},
      {"missing.key", "", 3, "Die Key-Datei kann nicht gelesen werden."},
  };
  for (const Case& key : cases) {
    SCOPED_TRACE(key.name);
    if (std::string(key.name) != "missing.key") Put(key.name, key.contents);
    std::filesystem::remove(At("a.kvn"));
    const Ran ran = Kvn({"c", "a.kvn", "tree", "--key-file", key.name});
    EXPECT_EQ(ran.exitCode, key.exitCode) << ran.err;
    EXPECT_EQ(HostExists(At("a.kvn")), key.exitCode == 0);
    if (key.message != nullptr) {
      EXPECT_EQ(ran.err, std::string("kvn: ") + key.message + "\n");
    }
  }
  // "geheim\n" and "geheim\r\n" open the archive of "geheim".
  Put("wrong.key", "anders");
  ASSERT_EQ(Kvn({"c", "a.kvn", "tree", "--key-file", "bare.key"}).exitCode, 0);
  EXPECT_EQ(Kvn({"t", "a.kvn", "--key-file", "crlf.key"}).exitCode, 0);
  EXPECT_EQ(Kvn({"t", "a.kvn", "--key-file", "lf.key"}).exitCode, 0);
  const Ran wrong = Kvn({"x", "a.kvn", "-o", "out", "--key-file", "wrong.key"});
  EXPECT_EQ(wrong.exitCode, 2) << wrong.err;
  EXPECT_EQ(wrong.err,
            u8"kvn: Der entschlüsselte Archivtyp ist ungültig! Das Archiv ist zerstört, oder der Key wurde falsch "
            u8"eingegeben.\n");
  EXPECT_FALSE(HostExists(At("out"))) << "nothing is made for a wrong Key";
}

TEST_F(KvnCommandTest, HostileNamesArePassedOverEachNamedWithExitOne) {
  // Each aims at a name of this test alone, beside or above its folder.
  const std::string x = "kvn-ausbruch-" + std::filesystem::path(folder_).filename().string();
  const std::vector<std::string> hostile = {"..\\" + x, "..\\..\\" + x, "a\\..\\..\\" + x,         "\\tmp\\" + x,
                                            "C:\\" + x, "C:" + x,       "\\\\server\\share\\" + x, "sub/../../" + x};
  std::vector<reference::File> files = {{"gut.txt", {'g', 'u', 't'}}};
  for (const std::string& name : hostile) files.push_back({name, {'b', 'o', 'e', 's', 'e'}});
  files.push_back({"sub\\auch-gut.txt", {'j', 'a'}});
  PutArchive("in/a.kvn", Archive(files, "geheim"));
  Put("key.txt", "geheim");
  const std::string before = folder_;

  for (const char* command : {"x", "t"}) {
    SCOPED_TRACE(command);
    const Ran ran = Kvn({command, "in/a.kvn", "--key-file", "key.txt"});
    EXPECT_EQ(ran.exitCode, 1) << ran.err;
    for (const std::string& name : hostile) {
      EXPECT_NE(ran.err.find("\"" + name + "\" (Ziel au"), std::string::npos) << name << "\n" << ran.err;
    }
    EXPECT_NE(ran.err.find(": 8 von 10"), std::string::npos) << ran.err;
  }
  // Restored where the working folder is, nothing above it.
  EXPECT_EQ(ReadHostFile(At("gut.txt")), "gut");
  EXPECT_EQ(ReadHostFile(At("sub/auch-gut.txt")), "ja");
  EXPECT_FALSE(HostExists("/tmp/" + x));
  EXPECT_FALSE(HostExists("/" + x));
  EXPECT_FALSE(HostExists(At(x)));
  size_t entries = 0;
  for (auto it = std::filesystem::recursive_directory_iterator(folder_); it != std::filesystem::end(it); ++it) {
    ++entries;
  }
  EXPECT_EQ(entries, 6u) << "in/, in/a.kvn, key.txt, gut.txt, sub/, sub/auch-gut.txt";
}

// c with one reader ahead and with eight: the same archive, the same words.
TEST_F(KvnCommandTest, CreateWritesTheSameArchiveWithOneReaderAndWithEight) {
  Put("key.txt", "geheim");
  for (int i = 0; i < 120; ++i) Put("tree/f" + std::to_string(i) + ".bin", Text(Pattern(37 * i * i + 1, 4 + i)));
  Put("tree/leer.txt", "");
  Put("tree/gross.bin", Text(Pattern(3 * 1024 * 1024 + 5, 2)));
  const Ran one = Kvn({"c", "eins.kvn", "tree", "--threads", "1", "--key-file", "key.txt"});
  const Ran eight = Kvn({"c", "acht.kvn", "tree", "--threads", "8", "--key-file", "key.txt"});
  EXPECT_EQ(one.exitCode, 0) << one.err;
  EXPECT_EQ(eight.exitCode, one.exitCode);
  EXPECT_EQ(eight.out, one.out);
  EXPECT_EQ(eight.err, one.err);
  const std::string first = ReadHostFile(At("eins.kvn")), second = ReadHostFile(At("acht.kvn"));
  size_t data = 3 * 1024 * 1024 + 5;
  for (int i = 0; i < 120; ++i) data += 37 * i * i + 1;
  EXPECT_EQ(first.size(), 16 + 121 * 264 + data) << "every file but the empty one";
  EXPECT_TRUE(first == second) << "byte for byte";
}

TEST_F(KvnCommandTest, ListAndTestReadWithoutWritingAndFindACutOffArchive) {
  const Bytes big = Pattern(200000, 3);
  const Bytes archive = Archive({{"a.txt", {'a'}}, {"sub\\b.bin", big}}, "geheim");
  PutArchive("a.kvn", archive);
  PutArchive("cut.kvn", Bytes(archive.begin(), archive.end() - 1000));
  Put("key.txt", "geheim");
  const Ran list = Kvn({"l", "a.kvn", "--key-file", "key.txt"});
  EXPECT_EQ(list.exitCode, 0) << list.err;
  EXPECT_EQ(list.out, "         1  a.txt\n    200000  sub\\b.bin\n");
  EXPECT_EQ(Kvn({"t", "a.kvn", "--key-file", "key.txt"}).exitCode, 0);
  EXPECT_EQ(Kvn({"t", "cut.kvn", "--key-file", "key.txt"}).exitCode, 2);
  const Ran cut = Kvn({"x", "cut.kvn", "-o", "out", "--key-file", "key.txt"});
  EXPECT_EQ(cut.exitCode, 2) << cut.err;
  EXPECT_EQ(cut.err,
            u8"kvn: Es wurde unerwartet das Ende der Archivdatei erreicht! Das Archiv ist möglicherweise beschädigt.\n");
  EXPECT_FALSE(HostExists(At("a.txt"))) << "l and t write nothing";
  EXPECT_FALSE(HostExists(At("sub")));
}

TEST_F(KvnCommandTest, TheKeyIsTypedTwiceWithoutEchoOnATerminal) {
  Put("tree/a.txt", "Inhalt");
  const Ran made = kvn_test::RunKvnOnTerminal(folder_, {"-q", "c", "a.kvn", "tree"},
                                              {{"Key: ", "Tastatur\n"}, {"Key wiederholen: ", "Tastatur\n"}});
  EXPECT_EQ(made.exitCode, 0) << made.out;
  EXPECT_EQ(made.out.find("Tastatur"), std::string::npos) << "the Key was echoed: " << made.out;
  Put("key.txt", "Tastatur");
  EXPECT_EQ(Kvn({"t", "a.kvn", "--key-file", "key.txt"}).exitCode, 0) << "the typed Key is the one in the archive";

  const Ran mismatch = kvn_test::RunKvnOnTerminal(folder_, {"c", "b.kvn", "tree"},
                                                  {{"Key: ", "eins\n"}, {"Key wiederholen: ", "zwei\n"}});
  EXPECT_EQ(mismatch.exitCode, 3) << mismatch.out;
  EXPECT_NE(mismatch.out.find(u8"Die beiden Keys stimmen nicht überein!"), std::string::npos) << mismatch.out;
  EXPECT_FALSE(HostExists(At("b.kvn")));

  const Ran once = kvn_test::RunKvnOnTerminal(folder_, {"x", "a.kvn", "-o", "out"}, {{"Key: ", "Tastatur\n"}});
  EXPECT_EQ(once.exitCode, 0) << once.out;
  EXPECT_EQ(ReadHostFile(At("out/a.txt")), "Inhalt");
  EXPECT_EQ(once.out.find("wiederholen"), std::string::npos) << "x asks once: " << once.out;

  // Without a terminal and without a key file there is no Key to take.
  const Ran none = Kvn({"c", "c.kvn", "tree"});
  if (none.exitCode != 0) {  // a test run with a controlling terminal would ask on it
    EXPECT_EQ(none.exitCode, 3);
    EXPECT_FALSE(HostExists(At("c.kvn")));
  }
}

// Waits until the file that `path` names (it may name none yet) holds at
// least `bytes` bytes (false after 20 s).
bool WaitForSize(const std::function<std::string()>& path, uintmax_t bytes) {
  for (int i = 0; i < 2000; ++i) {
    std::error_code error;
    const std::string now = path();
    if (!now.empty() && std::filesystem::file_size(now, error) >= bytes && !error) return true;
    usleep(10000);
  }
  return false;
}

TEST_F(KvnCommandTest, CtrlCDuringCreateDeletesTheArchiveAndDuringRestoreKeepsWhatWasWritten) {
  // The runs are held where the signal comes by FIFOs, however fast kvn is:
  // the archive's last file is one that the test never feeds, and the large
  // file is restored into one that the test drains only so far.
  const uintmax_t size = 16u * 1024 * 1024;
  std::filesystem::create_directories(At("tree"));
  { std::ofstream big(At("tree/big.bin"), std::ios::binary); }
  std::filesystem::resize_file(At("tree/big.bin"), size);
  Put("tree/a.txt", "zuerst");
  Put("key.txt", "geheim");
  ASSERT_EQ(mkfifo(At("gate").c_str(), 0600), 0);
  {
    // A previous archive at the path: the new one is written beside it under
    // a temporary name, and the stop deletes that one only.
    Put("a.kvn", "das alte Archiv");
    // Read and written here, the FIFO has a writer: kvn's read of it waits.
    const int gate = open(At("gate").c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(gate, 0);
    kvn_test::Child child(folder_, {"c", "a.kvn", "tree/a.txt", "tree/big.bin", "gate", "--key-file", "key.txt"});
    std::string temporary;
    // big.bin written (all but the last partial block): kvn is at the FIFO.
    ASSERT_TRUE(WaitForSize([&] { return temporary = TemporaryArchive(); }, size));
    child.Signal(SIGINT);
    close(gate);  // to kvn an empty file, after which it sees the stop
    const Ran ran = child.Wait();
    EXPECT_EQ(ran.exitCode, 3) << ran.err;
    EXPECT_EQ(ran.err, "kvn: Hinweis: \"" + At("gate") +
                           u8"\" ist leer; leere Dateien speichert ein Archiv nicht.\n"
                           u8"kvn: Abgebrochen. Die unvollständige Archivdatei wurde gelöscht.\n");
    EXPECT_FALSE(HostExists(temporary));
    EXPECT_EQ(TemporaryArchive(), "");
    std::ifstream kept(At("a.kvn"), std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "das alte Archiv");
  }
  // An archive to restore: the small file first, then the large one, which
  // goes into a FIFO that the test reads.
  ASSERT_EQ(Kvn({"c", "b.kvn", "tree/a.txt", "tree/big.bin", "--key-file", "key.txt"}).exitCode, 0);
  std::filesystem::remove_all(At("tree"));
  std::filesystem::create_directories(At("out"));
  ASSERT_EQ(mkfifo(At("out/big.bin").c_str(), 0600), 0);
  // Opened for reading before kvn opens it for writing, so neither waits.
  const int restored = open(At("out/big.bin").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(restored, 0);
  ASSERT_EQ(fcntl(restored, F_SETFL, 0), 0);
  kvn_test::Child child(folder_, {"x", "b.kvn", "-o", "out", "--key-file", "key.txt"});
  std::vector<char> block(65536);
  uintmax_t drained = 0;
  // kvn writes big.bin only as fast as it is read here; until a writer has
  // opened the FIFO, reads give nothing.
  for (int waited = 0; drained < (4u << 20) && waited < 2000;) {
    const ssize_t got = read(restored, block.data(), block.size());
    if (got > 0) {
      drained += static_cast<uintmax_t>(got);
    } else {
      usleep(10000);
      ++waited;
    }
  }
  ASSERT_GE(drained, 4u << 20);
  child.Signal(SIGINT);
  // Read on until kvn closes it; what it wrote before the stop stays.
  for (ssize_t got; (got = read(restored, block.data(), block.size())) > 0;) drained += static_cast<uintmax_t>(got);
  close(restored);
  const Ran ran = child.Wait();
  EXPECT_EQ(ran.exitCode, 3) << ran.err;
  EXPECT_EQ(ReadHostFile(At("out/a.txt")), "zuerst");
  EXPECT_GE(drained, 4u << 20) << "what was written stays";
  EXPECT_LT(drained, size) << "the stop came before the end";
}

}  // namespace

namespace {

// The names of a Linux folder meet the archive's Windows-1252: what the code
// page holds is stored in it (byte for byte as the reference writer writes
// those names), what it lacks is left out and named, never stored under a
// look-alike that another file has.
TEST_F(KvnCommandTest, NamesOutsideWindows1252AreLeftOutAndNamedAndTheRestCrossesInWindows1252) {
  struct Named {
    const char* host;    // UTF-8, as the Linux folder holds it
    const char* stored;  // Windows-1252 (this file's narrow literals); null: left out
    const char* data;
  };
  const Named names[] = {
      {u8"čeština.txt", nullptr, "inhalt von c-hacek"},
      {u8"ceština.txt", "ceština.txt", "inhalt von plain c"},
      {u8"ａｂ.txt", nullptr, "fullwidth"},
      {u8"ab.txt", "ab.txt", "plain ab"},
      {u8"日本.txt", nullptr, "nihon"},
      {u8"\U0001F600.txt", nullptr, "emoji"},
      {u8"Größe.txt", "Größe.txt", "umlaute"},
      {u8"€uro.txt", "€uro.txt", "euro"},
      {"\xff-latin1.txt", nullptr, "no UTF-8"},
  };
  for (const Named& each : names) Put(std::string("Namen/") + each.host, each.data);
  Put("key.txt", "geheim");

  const Ran created = Kvn({"c", "a.kvn", "Namen", "--key-file", "key.txt"});
  EXPECT_EQ(created.exitCode, 1) << created.err;
  for (const Named& each : names) {
    if (each.stored != nullptr) continue;
    const std::string shown = each.host[0] == '\xff' ? u8"\uFFFD-latin1.txt" : each.host;
    const std::string reason = u8"\": Name nicht in Windows-1252 darstellbar.";
    EXPECT_NE(created.err.find(shown + reason), std::string::npos)
        << shown << "\n"
        << created.err;
  }
  // In the walk's order (by upper-case character: A, C, G, €).
  const std::vector<reference::File> expected = {{"ab.txt", Bytes{'p', 'l', 'a', 'i', 'n', ' ', 'a', 'b'}},
                                                 {"ceština.txt", AsBytes("inhalt von plain c")},
                                                 {"Größe.txt", AsBytes("umlaute")},
                                                 {"€uro.txt", AsBytes("euro")}};
  const Bytes archive = AsBytes(ReadHostFile(At("a.kvn")));
  const reference::ReadResult read = reference::ReadArchive(archive, "geheim", reinterpret_cast<const char*>(kArchiveTypeTag));
  ASSERT_EQ(read.status, reference::ReadStatus::Ok);
  ASSERT_EQ(read.files.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(read.files[i].storedName, expected[i].storedName);
    EXPECT_EQ(read.files[i].data, expected[i].data) << expected[i].storedName;
  }
  EXPECT_TRUE(archive == Archive(expected, "geheim")) << "the reference writer's bytes for the Windows-1252 names";

  // Restored on Linux under the UTF-8 names, each with its own data.
  const Ran restored = Kvn({"x", "a.kvn", "-o", "aus", "--key-file", "key.txt"});
  EXPECT_EQ(restored.exitCode, 0) << restored.err;
  for (const Named& each : names) {
    if (each.stored != nullptr) {
      EXPECT_EQ(ReadHostFile(At(std::string("aus/") + each.host)), each.data) << each.host;
    }
  }
  const Ran listed = Kvn({"l", "a.kvn", "--key-file", "key.txt"});
  for (const std::string shown : {u8"Größe.txt", u8"€uro.txt"}) {
    EXPECT_NE(listed.out.find(shown), std::string::npos) << listed.out;
  }
}

// The audit's folder under the Key "mein geheimer key": each name whose ß
// meets the Key's blank is left out and named, with the character, its place
// and what to do; exit 1; the archive holds neither (no "Stra" to list).
TEST_F(KvnCommandTest, NamesThatTheKeyCutsShortAreLeftOutAndNamedWithExitOne) {
  Put(u8"Ordner/Straße.txt", "fahrplan");
  Put(u8"Ordner/Straßenbahn Fahrplan.pdf", "bahn");
  Put("Ordner/ok.txt", "bleibt");
  Put("key.txt", "mein geheimer key");
  const Ran created = Kvn({"c", "a.kvn", "Ordner", "--key-file", "key.txt"});
  EXPECT_EQ(created.exitCode, 1);
  const std::string what = u8"\": Zeichen \"ß\" an Stelle 5 von \"";
  const std::string rest = u8"\" mit diesem Key nicht speicherbar: anderen Key wählen oder Datei umbenennen.\n";
  EXPECT_EQ(created.err, u8"kvn: Ausgelassen: \"" + At(u8"Ordner/Straße.txt") + what + u8"Straße.txt" + rest +
                             u8"kvn: Ausgelassen: \"" + At(u8"Ordner/Straßenbahn Fahrplan.pdf") + what +
                             u8"Straßenbahn Fahrplan.pdf" + rest +
                             u8"kvn: Das Archiv wurde erstellt, enthält aber nicht alles: 2 ausgelassen, 0 nicht "
                             u8"vollständig gelesen.\n");
  // The three collected files announced, the one that can be stored stored.
  EXPECT_TRUE(AsBytes(ReadHostFile(At("a.kvn"))) ==
              reference::WriteArchive({{"ok.txt", AsBytes("bleibt")}}, 3, "mein geheimer key",
                                      reinterpret_cast<const char*>(kArchiveTypeTag)));
  // A single file is checked the same way.
  const Ran single = Kvn({"c", "b.kvn", u8"Ordner/Straße.txt", "--key-file", "key.txt"});
  EXPECT_EQ(single.exitCode, 1) << single.err;
  EXPECT_NE(single.err.find(what + u8"Straße.txt" + rest), std::string::npos) << single.err;
}

// A folder "v1." and a file "d." (a Windows path through them means "v1" and
// "d"), a file "x\y" beside the folder x holding y, a folder "q*": left out
// and each named, exit 1; the real x\y is stored once with its own data.
TEST_F(KvnCommandTest, NamesThatAWindowsPathCannotCarryAreLeftOutAndNamedWithExitOne) {
  Put("Baum/v1./in.txt", "im Punktordner");
  Put("Baum/d.", "punkt");
  Put("Baum/d", "der andere");
  Put("Baum/x/y", "echt");
  Put("Baum/x\\y", "der Name mit Backslash");
  Put("Baum/q*/in.txt", "im Sternordner");
  Put("key.txt", "geheim");
  const Ran created = Kvn({"c", "a.kvn", "Baum", "--key-file", "key.txt"});
  EXPECT_EQ(created.exitCode, 1);
  const std::string dot = u8"\": Name endet auf Punkt oder Leerzeichen, unter Windows so nicht zu öffnen.\n";
  const std::string character =
      u8"\": Name mit einem Zeichen, das Windows nicht zulässt (\\ / : * ? \" < > | oder ein Steuerzeichen).\n";
  const std::string folder = "kvn: Ausgelassen: \"" + At("Baum/");
  // In the walk's order (d, d., q*, v1., x, x\y).
  EXPECT_EQ(created.err, folder + "d." + dot + folder + "q*/" + character + folder + "v1./" + dot + folder + "x\\y" +
                             character +
                             u8"kvn: Das Archiv wurde erstellt, enthält aber nicht alles: 4 ausgelassen, 0 nicht "
                             u8"vollständig gelesen.\n");
  EXPECT_TRUE(AsBytes(ReadHostFile(At("a.kvn"))) ==
              Archive({{"d", AsBytes("der andere")}, {"x\\y", AsBytes("echt")}}, "geheim"));
}

// Two selected files with one stored name, and a single file whose name a
// folder's walk gives too (compared as Windows compares names: "LIESMICH.TXT"
// and "liesmich.txt", "Ärger.txt" and "ärger.txt" are one name): all are
// stored, each repeat is pointed out by its stored name, and the exit code
// stays 0, as nothing is missing.
TEST_F(KvnCommandTest, StoredNamesMetTwiceAreAllStoredAndPointedOut) {
  Put("eins/liesmich.txt", "eins");
  Put("zwei/LIESMICH.TXT", "zwei");
  Put(u8"drei/Ärger.txt", "drei");
  Put(u8"ärger.txt", "vier");
  Put("drei/anders.txt", "fünf");
  Put("key.txt", "geheim");
  const Ran created =
      Kvn({"c", "a.kvn", "eins/liesmich.txt", "zwei/LIESMICH.TXT", "drei", u8"ärger.txt", "--key-file", "key.txt"});
  EXPECT_EQ(created.exitCode, 0);
  EXPECT_EQ(created.err, "kvn: Hinweis: \"" + At("zwei/LIESMICH.TXT") +
                             u8"\" wird als \"LIESMICH.TXT\" gespeichert; dieser Name kommt im Archiv schon vor.\n"
                             u8"kvn: Hinweis: \"" + At(u8"ärger.txt") +
                             u8"\" wird als \"ärger.txt\" gespeichert; dieser Name kommt im Archiv schon vor.\n");
  const reference::ReadResult read =
      reference::ReadArchive(AsBytes(ReadHostFile(At("a.kvn"))), "geheim", reinterpret_cast<const char*>(kArchiveTypeTag));
  ASSERT_EQ(read.status, reference::ReadStatus::Ok);
  EXPECT_EQ(read.files.size(), 5u) << "every file stored";
}

TEST_F(KvnCommandTest, CommandLinePathsOutsideWindows1252AreLeftOutOrRefused) {
  // (UTF-8 literals stay out of the assertions, which spell their arguments
  // as Windows-1252 texts.)
  const std::string nihon = u8"日本";
  Put("Namen/" + nihon + ".txt", "nihon");
  Put("Namen/ab.txt", "ab");
  Put("key.txt", "geheim");
  const Ran leftOut = Kvn({"c", "a.kvn", "Namen/" + nihon + ".txt", "Namen/ab.txt", "--key-file", "key.txt"});
  EXPECT_EQ(leftOut.exitCode, 1) << leftOut.err;
  const std::string named = "Ausgelassen: \"Namen/" + nihon + u8".txt\": Name nicht in Windows-1252 darstellbar.";
  EXPECT_NE(leftOut.err.find(named), std::string::npos) << leftOut.err;
  const reference::ReadResult read =
      reference::ReadArchive(AsBytes(ReadHostFile(At("a.kvn"))), "geheim", reinterpret_cast<const char*>(kArchiveTypeTag));
  ASSERT_EQ(read.files.size(), 1u);
  EXPECT_EQ(read.files[0].storedName, "ab.txt");

  // An archive or output folder that the code page cannot spell: nothing written.
  const Ran archive = Kvn({"c", nihon + ".kvn", "Namen/ab.txt", "--key-file", "key.txt"});
  EXPECT_EQ(archive.exitCode, 3);
  EXPECT_EQ(archive.err, "kvn: Der Pfad der Archivdatei \"" + nihon +
                            ".kvn\" ist nicht in Windows-1252 darstellbar und kann nicht verwendet werden.\n");
  EXPECT_FALSE(HostExists(At(nihon + ".kvn")));
  const Ran output = Kvn({"x", "a.kvn", "-o", nihon, "--key-file", "key.txt"});
  EXPECT_EQ(output.exitCode, 3);
  EXPECT_FALSE(HostExists(At(nihon)));
}

}  // namespace
