// kvn ended from outside while it works: Ctrl+C, kill, a closed terminal, a
// reader of its output that has gone. A creation then deletes its temporary
// archive and leaves the previous archive as it was, exit 3, as after Ctrl+C;
// a restore ends as cleanly.
//
// The run is held where the test wants it, never by a file's size: the
// folder to store holds a FIFO, and kvn waits in its read until the test,
// which has opened the FIFO's other end, closes it (an empty file, named as
// not stored).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "archive/archive_format.h"
#include "tests/archive/reference/reference_archive.h"
#include "tests/kvn/kvn_process.h"
#include "tests/support/bytes.h"
#include "tests/support/test_folder.h"

namespace {

using kvn_test::Ran;
using kvn_test::ReadHostFile;
using kvn_test::WriteHostFile;

enum class Ending { Signal, CloseTerminal, BreakPipes };

struct Interruption {
  const char* name;  // of the test case
  const char* what;
  Ending ending;
  int signal;         // for Ending::Signal
  bool messageShown;  // standard error can still be read after it
};

const Interruption kInterruptions[] = {
    {"CtrlC", "Ctrl+C (SIGINT)", Ending::Signal, SIGINT, true},
    {"Sigterm", "kill, a system shutdown (SIGTERM)", Ending::Signal, SIGTERM, true},
    {"Sighup", "a hang-up (SIGHUP)", Ending::Signal, SIGHUP, true},
    {"TerminalClosed", "the terminal closed", Ending::CloseTerminal, 0, false},
    {"BrokenPipe", "the reader of the output gone (2>&1 | head -1)", Ending::BreakPipes, 0, false},
};

class KvnInterruptTest : public ::testing::TestWithParam<Interruption> {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/kvn-interrupt-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder_ = pattern;
  }
  void TearDown() override {
    if (writer_ >= 0) close(writer_);
    // Only the folder that mkdtemp made, never anything else.
    if (folder_.rfind("/tmp/kvn-interrupt-", 0) == 0) std::filesystem::remove_all(folder_);
  }
  std::string At(const std::string& relative) const { return folder_ + "/" + relative; }

  // The names in the folder that kvn's temporary archives have (kvnXXXX.TMP).
  std::vector<std::string> TemporaryArchives() const {
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::directory_iterator(folder_)) {
      const std::string name = entry.path().filename().string();
      if (IsTemporaryArchiveName(name) || (name.rfind("kvn", 0) == 0 && name.size() > 4 &&
                                           name.compare(name.size() - 4, 4, ".TMP") == 0)) {
        found.push_back(name);
      }
    }
    return found;
  }

  // Opens the writing end of the FIFO at `relative` once kvn has opened it
  // for reading (false after 20 s): kvn then waits in its read.
  bool HoldAtFifo(const std::string& relative) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
      writer_ = open(At(relative).c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
      if (writer_ >= 0) return true;
      if (errno != ENXIO) return false;  // ENXIO: no reader yet
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
  }
  // The FIFO ends without a byte: kvn's read returns.
  void Release() {
    close(writer_);
    writer_ = -1;
  }

  std::string folder_;
  int writer_ = -1;
};

// A previous archive at the path: the new one is written beside it under its
// temporary name, and the interrupted run deletes that one only.
TEST_P(KvnInterruptTest, CreationDeletesItsTemporaryArchiveAndKeepsThePreviousOne) {
  const Interruption& how = GetParam();
  std::filesystem::create_directories(At("tree"));
  ASSERT_TRUE(WriteHostFile(At("tree/a.txt"), "zuerst"));
  ASSERT_EQ(mkfifo(At("tree/wartet").c_str(), 0600), 0);
  ASSERT_TRUE(WriteHostFile(At("key.txt"), "geheim"));
  const Bytes previous = reference::WriteArchive({{"alt.txt", Bytes{'a', 'l', 't'}}}, 1, "geheim",
                                                 reinterpret_cast<const char*>(kArchiveTypeTag));
  ASSERT_TRUE(WriteHostFile(At("a.kvn"), Text(previous)));
  const std::vector<std::string> args = {"c", "a.kvn", "tree", "--key-file", "key.txt"};

  Ran ran;
  if (how.ending == Ending::CloseTerminal) {
    kvn_test::TerminalChild child(folder_, args);
    ASSERT_TRUE(HoldAtFifo("tree/wartet"));
    ASSERT_EQ(TemporaryArchives().size(), 1u) << "the run is held while its archive is written";
    child.Close();
    Release();
    ran = child.Wait();
  } else {
    kvn_test::Child child(folder_, args);
    ASSERT_TRUE(HoldAtFifo("tree/wartet"));
    ASSERT_EQ(TemporaryArchives().size(), 1u) << "the run is held while its archive is written";
    if (how.ending == Ending::Signal) {
      child.Signal(how.signal);
    } else {
      // The note about the empty FIFO is the first write after it.
      child.CloseOutputs();
    }
    Release();
    ran = child.Wait();
  }
  EXPECT_EQ(ran.exitCode, 3) << how.what << "\n" << ran.err;
  if (how.messageShown) {
    EXPECT_NE(ran.err.find(u8"kvn: Abgebrochen. Die unvollständige Archivdatei wurde gelöscht.\n"), std::string::npos)
        << ran.err;
  }
  EXPECT_EQ(TemporaryArchives(), std::vector<std::string>{}) << how.what;
  EXPECT_EQ(ReadHostFile(At("a.kvn")), Text(previous)) << how.what;
}

INSTANTIATE_TEST_SUITE_P(Endings, KvnInterruptTest, ::testing::ValuesIn(kInterruptions),
                         [](const ::testing::TestParamInfo<Interruption>& info) { return info.param.name; });

// A restore asked for its Key on a terminal, interrupted there: it ends, exit
// 3, with nothing made (the output folder comes only with the right Key).
TEST(KvnInterruptRestoreTest, RestoreEndsCleanlyAtItsKeyPrompt) {
  struct Case {
    const char* what;
    bool closeTerminal;
    int signal;
  };
  const Case cases[] = {
      {"Ctrl+C (SIGINT)", false, SIGINT},
      {"SIGTERM", false, SIGTERM},
      {"SIGHUP", false, SIGHUP},
      {"the terminal closed", true, 0},
  };
  for (const Case& each : cases) {
    char pattern[] = "/tmp/kvn-interrupt-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string folder = pattern;
    const Bytes archive = reference::WriteArchive({{"a.txt", Bytes{'a'}}}, 1, "geheim",
                                                  reinterpret_cast<const char*>(kArchiveTypeTag));
    ASSERT_TRUE(WriteHostFile(folder + "/b.kvn", Text(archive)));
    Ran ran;
    {
      kvn_test::TerminalChild child(folder, {"x", "b.kvn", "-o", "out"});
      EXPECT_TRUE(child.WaitForText("Key")) << each.what;
      if (each.closeTerminal) {
        child.Close();
      } else {
        child.Signal(each.signal);
      }
      ran = child.Wait();
    }
    EXPECT_EQ(ran.exitCode, 3) << each.what << "\n" << ran.out;
    if (!each.closeTerminal) {
      EXPECT_NE(ran.out.find("kvn: Abgebrochen."), std::string::npos) << ran.out;
    }
    EXPECT_FALSE(std::filesystem::exists(folder + "/out")) << each.what;
    EXPECT_EQ(ReadHostFile(folder + "/b.kvn"), Text(archive));
    if (folder.rfind("/tmp/kvn-interrupt-", 0) == 0) std::filesystem::remove_all(folder);
  }
}

}  // namespace
