// The encryption worker against a restless user: pause, resume and stop at
// random moments, run after run, while a tick reads the record as fast as it
// can. No run may hang, the tick never sees a torn or foreign status text,
// a stopped run leaves no archive,
// and a run that was only paused writes the same archive as one that was not.
#include <random>
#include <set>

#include "tests/jobs/encryption_desk.h"

namespace encryption_test {
namespace {

const char kKey[] = "Unruhe";

class EncryptionConcurrencyTest : public EncryptionDesk {};

TEST_F(EncryptionConcurrencyTest, PauseResumeAndStopAtRandomMomentsNeverHangOrTearTheStatus) {
  MakeFolder("Daten");
  const std::string big = PatternText(3 * 1024 * 1024, 1), medium = PatternText(150000, 2), tiny = PatternText(10, 3);
  MakeFile("Daten\\gross.bin", big);
  MakeFile("Daten\\mittel.bin", medium);
  MakeFile("Daten\\leer.txt", "");
  MakeFile("klein.bin", tiny);
  MakeFile("zweite.bin", big);
  Select({Path("Daten\\"), Path("klein.bin"), Path("zweite.bin")});
  const Bytes complete = reference::WriteArchive({{"gross.bin", AsBytes(big)},
                                                  {"mittel.bin", AsBytes(medium)},
                                                  {"klein.bin", AsBytes(tiny)},
                                                  {"zweite.bin", AsBytes(big)}},
                                                 5, kKey, Tag());

  std::set<std::string> allowed = {"Pausiert",
                                   "Setze fort...",
                                   "Bereite Generierung der Dateiliste vor...",
                                   "Durchsuche \"" + Path("Daten\\") + "\"...",
                                   "Füge \"" + Path("klein.bin") + "\" hinzu...",
                                   "Füge \"" + Path("zweite.bin") + "\" hinzu...",
                                   "5 Datei(en) gefunden",
                                   "Lösche Ausgabedatei, da unvollständig...",
                                   "Vorgang abgebrochen. Bereit.",
                                   "Fertig"};
  for (const char* file : {"Daten\\gross.bin", "Daten\\mittel.bin", "klein.bin", "zweite.bin"}) {
    allowed.insert("Verschlüssle \"" + Path(file) + "\"...");
  }
  // Also every number of files that a stop during collecting can leave.
  for (int found = 0; found <= 5; ++found) allowed.insert(std::to_string(found) + " Datei(en) gefunden");

  const unsigned seed = std::random_device{}();
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> waitUs(0, 3000);
  std::uniform_int_distribution<int> percent(0, 99);

  const int kRuns = 40;
  for (int run = 0; run < kRuns; ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    allowed.insert(StatusOf(encryptionJob_));  // what the last run left
    const bool existedBefore = Exists(Path("archiv.kvn"));
    StartAndAnswer(Path("archiv.kvn"), kKey);

    std::atomic<bool> ticking{true};
    std::string foreign;
    std::thread tick([&] {
      while (ticking) {
        const std::string now = StatusOf(encryptionJob_);
        if (!allowed.count(now) && foreign.empty()) foreign = now;
      }
    });

    bool stopped = false;
    while (WorkerRunning(encryptionJob_)) {
      std::this_thread::sleep_for(std::chrono::microseconds(waitUs(random)));
      const int action = percent(random);
      if (action < 45) {
        TogglePause(encryptionJob_);
      } else if (action < 48 && !IsIdle(encryptionJob_)) {
        RequestStop(encryptionJob_);
        stopped = true;
      }
    }
    WaitForEnd();
    ticking = false;
    tick.join();
    EXPECT_EQ(foreign, "") << "a status text that no step writes";

    // Never a partial archive: complete, or gone after a stop. A stop or a
    // pause that comes after the worker's last text leaves that text: the
    // end puts it back, whatever was pressed after it.
    const std::string status = StatusOf(encryptionJob_);
    const bool exists = Exists(Path("archiv.kvn"));
    if (exists) {
      EXPECT_TRUE(Contents(Path("archiv.kvn")) == complete) << "a partial or changed archive";
    }
    EXPECT_EQ(TemporaryArchive(), "") << "a temporary archive left behind";
    if (status == "Vorgang abgebrochen. Bereit.") {
      // A stopped run leaves the archive of the run before as it was.
      EXPECT_TRUE(stopped);
      EXPECT_EQ(exists, existedBefore);
    } else {
      EXPECT_EQ(status, "Fertig");
      EXPECT_TRUE(exists);
    }
    if (!stopped) {
      EXPECT_TRUE(exists) << status;
    }
  }
}

}  // namespace
}  // namespace encryption_test
