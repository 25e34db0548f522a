// Restoring a whole archive without the job: what each entry's callbacks
// report, how the run ends, what it counts as passed over, and what it
// creates; the same archives read through with nothing created must tell
// the same story, up to the files that only a restore finds it cannot create.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "archive/archive_format.h"
#include "archiving/archive_restoration.h"
#include "archiving/block_streams.h"
#include "kryvon_win32.h"
#include "tests/archive/reference/reference_archive.h"
#include "tests/archiving/restore_desk.h"
#include "tests/support/test_folder.h"

namespace {

using namespace restore_desk;

struct Seen {
  std::string name;
  int32_t size;
  EntryFate fate;
  std::string placed;  // below out\ for Restored
  bool renamed;
  bool ended = false;
  bool archiveEnded = false;
};

struct Recording {
  std::vector<Seen> entries;
  int counted = 0;
  int stopAfterAsks = -1;  // -1: never
  int asks = 0;
};

void Counted(void* context) { ++static_cast<Recording*>(context)->counted; }
void Begun(void* context, const EntryBegun& entry) {
  static_cast<Recording*>(context)->entries.push_back(
      {entry.storedName, entry.size, entry.fate, entry.placedName, entry.renamed});
}
bool StopAsked(void* context) {
  Recording& recording = *static_cast<Recording*>(context);
  return recording.stopAfterAsks >= 0 && recording.asks++ >= recording.stopAfterAsks;
}
void Ended(void* context, const EntryEnded& entry) {
  Recording& recording = *static_cast<Recording*>(context);
  ASSERT_FALSE(recording.entries.empty());
  EXPECT_EQ(recording.entries.back().name, entry.storedName);
  recording.entries.back().ended = true;
  recording.entries.back().archiveEnded = entry.archiveEnded;
}

struct Expected {
  std::string name;
  EntryFate fate;          // in a restore
  EntryFate readOnlyFate;  // read through with nothing created
  std::string renamedAs = "";  // restored (in both passes) under this free name (below out)
};

using Files = std::vector<std::pair<std::string, std::string>>;  // relative to out

struct Case {
  const char* title;
  std::string archive;
  std::vector<Expected> entries;
  RestoreEnd end;
  int32_t present;
  PassedOverCounts passed;  // of the restore
  Files files;              // after the restore
  Files before = {};        // made before each pass
};

constexpr EntryFate R = EntryFate::Restored;
constexpr EntryFate O = EntryFate::Outside;

PassedOverCounts Passed(int outside, int tooLong, int notCreatable) {
  PassedOverCounts counts;
  counts.outside = outside;
  counts.tooLong = tooLong;
  counts.notCreatable = notCreatable;
  return counts;
}

// `out` is the output folder's path, `oneFileInTwoCases` whether its file
// system takes names that differ in letter case only for one file (Windows).
std::vector<Case> Cases(const std::string& out, bool oneFileInTwoCases) {
  // A name whose path comes to 257 characters: with " (2)" it would pass 259.
  const std::string longest = std::string(kMaxStoredNameLength - 2 - out.size() - 4, 'x') + ".txt";
  const std::string tree =
      Archive({File("sub\\a.txt", "eins"), File("sub\\deeper\\b.bin", "zwei"), File("c.txt", "drei")});
  return {
      {"tree",
       tree,
       {{"sub\\a.txt", R, R}, {"sub\\deeper\\b.bin", R, R}, {"c.txt", R, R}},
       RestoreEnd::Done,
       3,
       Passed(0, 0, 0),
       {{"sub\\a.txt", "eins"}, {"sub\\deeper\\b.bin", "zwei"}, {"c.txt", "drei"}}},
      {"names leaving the folder",
       Archive({File("..\\x", "x"), File("C:\\x", "y"), File("a\\..\\..\\x", "z"), File("ok.txt", "ok")}),
       {{"..\\x", O, O}, {"C:\\x", O, O}, {"a\\..\\..\\x", O, O}, {"ok.txt", R, R}},
       RestoreEnd::Done,
       4,
       Passed(3, 0, 0),
       {{"ok.txt", "ok"}}},
      {"a 259-byte name",
       Archive({File(std::string(255, 'n') + ".txt", "lang"), File("b", "b")}),
       {{std::string(255, 'n') + ".txt", EntryFate::TooLong, EntryFate::TooLong}, {"b", R, R}},
       RestoreEnd::Done,
       2,
       Passed(0, 1, 0),
       {{"b", "b"}}},
      // Only the restore finds that `a` is a file and cannot hold `a\b`.
      {"a file, then a name below it",
       Archive({File("a", "datei"), File("a\\b", "drunter"), File("c", "c")}),
       {{"a", R, R}, {"a\\b", EntryFate::NotCreatable, R}, {"c", R, R}},
       RestoreEnd::Done,
       3,
       Passed(0, 0, 1),
       {{"a", "datei"}, {"c", "c"}}},
      // Two single files of one name from two folders, as the audit found
      // them, and a name that the Key cut short for two files: the later
      // ones beside the first, never over it.
      {"the same name three times",
       Archive({File("liesmich.txt", "erste"), File("liesmich.txt", "zweite"), File("liesmich.txt", "dritte")}),
       {{"liesmich.txt", R, R}, {"liesmich.txt", R, R, "liesmich (2).txt"}, {"liesmich.txt", R, R, "liesmich (3).txt"}},
       RestoreEnd::Done,
       3,
       Passed(0, 0, 0),
       {{"liesmich.txt", "erste"}, {"liesmich (2).txt", "zweite"}, {"liesmich (3).txt", "dritte"}}},
      {"a name without an extension twice, in a folder",
       Archive({File("sub\\Stra", "ße.txt"), File("sub\\Stra", "ßenbahn Fahrplan.pdf")}),
       {{"sub\\Stra", R, R}, {"sub\\Stra", R, R, "sub\\Stra (2)"}},
       RestoreEnd::Done,
       2,
       Passed(0, 0, 0),
       {{"sub\\Stra", "ße.txt"}, {"sub\\Stra (2)", "ßenbahn Fahrplan.pdf"}}},
      // A free name is one that neither this run nor the folder holds: not
      // a file of this run, not a folder that it made, not a file that was
      // there before.
      {"free names past those taken",
       Archive({File("a.txt", "1"), File("a.txt", "2"), File("a (2).txt", "3"), File("b (2)\\x", "4"),
                File("b", "5"), File("b", "6"), File("c.txt", "7"), File("c.txt", "8")}),
       {{"a.txt", R, R},
        {"a.txt", R, R, "a (2).txt"},
        {"a (2).txt", R, R, "a (2) (2).txt"},
        {"b (2)\\x", R, R},
        {"b", R, R},
        {"b", R, R, "b (3)"},
        {"c.txt", R, R},
        {"c.txt", R, R, "c (3).txt"}},
       RestoreEnd::Done,
       8,
       Passed(0, 0, 0),
       {{"a.txt", "1"},
        {"a (2).txt", "2"},
        {"a (2) (2).txt", "3"},
        {"b (2)\\x", "4"},
        {"b", "5"},
        {"b (3)", "6"},
        {"c.txt", "7"},
        {"c (2).txt", "schon da"},
        {"c (3).txt", "8"}},
       {{"c (2).txt", "schon da"}}},
      // A file that was there before the run is replaced, as ever.
      {"a file there before the run, then its name twice",
       Archive({File("alt.txt", "neu"), File("alt.txt", "neuer")}),
       {{"alt.txt", R, R}, {"alt.txt", R, R, "alt (2).txt"}},
       RestoreEnd::Done,
       2,
       Passed(0, 0, 0),
       {{"alt.txt", "neu"}, {"alt (2).txt", "neuer"}},
       {{"alt.txt", "von vorher"}}},
      {"a free name past 259 characters",
       Archive({File(longest, "eins"), File(longest, "zwei"), File("danach", "drei")}),
       {{longest, R, R}, {longest, EntryFate::TooLong, EntryFate::TooLong}, {"danach", R, R}},
       RestoreEnd::Done,
       3,
       Passed(0, 1, 0),
       {{longest, "eins"}, {"danach", "drei"}}},
      // Two files where the folder holds two; one beside the other where it
      // takes both names for one file. Reading through cannot tell the two
      // apart (the files are not there): it reports what it can see.
      {"names that differ in letter case only",
       Archive({File("Datei.TXT", "gross"), File("datei.txt", "klein")}),
       {{"Datei.TXT", R, R}, {"datei.txt", R, R, oneFileInTwoCases ? "datei (2).txt" : ""}},
       RestoreEnd::Done,
       2,
       Passed(0, 0, 0),
       oneFileInTwoCases ? Files{{"Datei.TXT", "gross"}, {"datei (2).txt", "klein"}}
                         : Files{{"Datei.TXT", "gross"}, {"datei.txt", "klein"}}},
      {"absent entries",
       Archive({File("a.txt", "eins"), File("leer", ""), File("b.txt", "zwei")}, 6),
       {{"a.txt", R, R}, {"b.txt", R, R}},
       RestoreEnd::Done,
       2,
       Passed(0, 0, 0),
       {{"a.txt", "eins"}, {"b.txt", "zwei"}}},
      // The file is still written to its announced size.
      {"data cut off",
       tree.substr(0, 16 + 264 + 4 + 264 + 2),
       {{"sub\\a.txt", R, R}, {"sub\\deeper\\b.bin", R, R}},
       RestoreEnd::ArchiveEnded,
       2,
       Passed(0, 0, 0),
       {{"sub\\a.txt", "eins"}, {"sub\\deeper\\b.bin", std::string("zw\0\0", 4)}}},
      {"cut off at an entry",
       tree.substr(0, 16 + 264 + 4),
       {{"sub\\a.txt", R, R}},
       RestoreEnd::Done,
       1,
       Passed(0, 0, 0),
       {{"sub\\a.txt", "eins"}}},
      // Its size field would read as 0: once an absent entry, read as complete.
      {"cut off in a header",
       tree.substr(0, 16 + 264 + 4 + 100),
       {{"sub\\a.txt", R, R}},
       RestoreEnd::ArchiveEnded,
       1,
       Passed(0, 0, 0),
       {{"sub\\a.txt", "eins"}}},
      {"a damaged name",
       Archive({File("a.txt", "eins"), File(std::string(260, 'd'), "x"), File("b.txt", "b")}),
       {{"a.txt", R, R}},
       RestoreEnd::NameError,
       2,
       Passed(0, 0, 0),
       {{"a.txt", "eins"}}},
  };
}

class ArchiveRestoringTest : public RestoreDesk {
 protected:

  // Restores (or reads through) `archive`; false when its header fails.
  bool Run(const std::string& archive, bool readOnly, Recording* recording, RestoreResult* result) {
    const std::string path = folder_.path + "a.kvn";
    if (!WriteTestFile(path, archive)) return false;
    FILE* stream = fopen(path.c_str(), "rb");
    if (stream == nullptr) return false;
    UnbufferStream(stream);
    ArchiveHeader header;
    const bool checked = ReadCheckedHeader(stream, key_, &header);
    if (checked) {
      const RestoreCallbacks callbacks = {recording, Counted, Begun, nullptr, StopAsked, Ended, nullptr};
      *result = RestoreArchive(stream, header, key_, out_.c_str(), readOnly, block_.data(), callbacks, 0);
    }
    std::fclose(stream);
    return checked;
  }

  // Every name below out\ (relative, backslashes), folders with a trailing one.
  std::set<std::string> Tree(const std::string& below = "") {
    std::set<std::string> names;
    WIN32_FIND_DATAA found;
    HANDLE find = FindFirstFileA((out_ + below + "*").c_str(), &found);
    if (find == INVALID_HANDLE_VALUE) return names;
    do {
      const std::string name = found.cFileName;
      if (name == "." || name == "..") continue;
      if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        names.insert(below + name + "\\");
        for (const std::string& inner : Tree(below + name + "\\")) names.insert(inner);
      } else {
        names.insert(below + name);
      }
    } while (FindNextFileA(find, &found));
    FindClose(find);
    return names;
  }

  void Empty() {
    RemoveTestFolder(folder_);
    SetUp();
  }

  // Whether the test folder's file system takes two names that differ in
  // letter case only for one file, as Windows does.
  bool OneFileInTwoCases() {
    const std::string probe = folder_.path + "Probe.txt";
    if (!WriteTestFile(probe, "p")) return false;
    const bool one = GetFileAttributesA((folder_.path + "pROBE.TXT").c_str()) != INVALID_FILE_ATTRIBUTES;
    DeleteFileA(probe.c_str());
    return one;
  }
};

TEST_F(ArchiveRestoringTest, EachEntryIsReportedCountedAndRestoredOrPassedOver) {
  // The restore checks the length of the output folder as given and as
  // resolved (on Windows the two can differ): the longer one counts.
  char full[MAX_PATH];
  ASSERT_GT(GetFullPathNameA(out_.c_str(), MAX_PATH, full, nullptr), 0u);
  const std::string longer = std::strlen(full) > out_.size() ? std::string(full) : out_;
  for (const Case& c : Cases(longer, OneFileInTwoCases())) {
    SCOPED_TRACE(c.title);
    for (const bool readOnly : {true, false}) {
      SCOPED_TRACE(readOnly ? "read only" : "restore");
      Empty();
      for (const auto& file : c.before) ASSERT_TRUE(WriteTestFile(out_ + file.first, file.second));
      Recording recording;
      RestoreResult result;
      ASSERT_TRUE(Run(c.archive, readOnly, &recording, &result));
      EXPECT_EQ(result.end, c.end);
      EXPECT_EQ(result.present, c.present);
      EXPECT_EQ(recording.counted, c.present);
      ASSERT_EQ(recording.entries.size(), c.entries.size());
      for (size_t i = 0; i < c.entries.size(); ++i) {
        const Seen& seen = recording.entries[i];
        EXPECT_EQ(seen.name, c.entries[i].name);
        const EntryFate fate = readOnly ? c.entries[i].readOnlyFate : c.entries[i].fate;
        EXPECT_EQ(seen.fate, fate) << seen.name;
        // A case pair is one file only to a restore, which finds the first there.
        const bool foreseen = !readOnly || std::string(c.title) != "names that differ in letter case only";
        const std::string renamedAs = foreseen ? c.entries[i].renamedAs : "";
        EXPECT_EQ(seen.renamed, !renamedAs.empty()) << seen.name;
        if (fate == EntryFate::Restored) {
          EXPECT_EQ(seen.placed, renamedAs.empty() ? seen.name : renamedAs);
        } else {
          EXPECT_EQ(seen.placed, "");
        }
        // Only a file that is written (or read through) ends.
        EXPECT_EQ(seen.ended, fate == EntryFate::Restored) << seen.name;
      }
      std::set<std::string> before;
      for (const auto& file : c.before) before.insert(file.first);
      if (readOnly) {
        EXPECT_EQ(Tree(), before) << "created: " << *Tree().begin();
        continue;
      }
      int renamed = 0;
      for (const Expected& entry : c.entries) renamed += !entry.renamedAs.empty();
      EXPECT_EQ(result.renamed, renamed);
      EXPECT_EQ(result.passedOver.outside, c.passed.outside);
      EXPECT_EQ(result.passedOver.tooLong, c.passed.tooLong);
      EXPECT_EQ(result.passedOver.notCreatable, c.passed.notCreatable);
      EXPECT_EQ(result.passedOver.writeFailed, 0);
      for (const auto& file : c.files) {
        std::string contents;
        EXPECT_TRUE(ReadTestFile(out_ + file.first, &contents)) << file.first;
        EXPECT_EQ(contents, file.second) << file.first;
      }
      // Nothing but the expected files and the folders along them.
      std::set<std::string> expected;
      for (const auto& file : c.files) {
        expected.insert(file.first);
        for (size_t at = file.first.find('\\'); at != std::string::npos; at = file.first.find('\\', at + 1)) {
          expected.insert(file.first.substr(0, at + 1));
        }
      }
      EXPECT_EQ(Tree(), expected);
    }
  }
}

TEST_F(ArchiveRestoringTest, CutOffDataEndsBothWaysWithTheEntryMarked) {
  const std::string archive = Archive({File("a.txt", "eins"), File("b.txt", "zweite Datei")});
  for (const bool readOnly : {true, false}) {
    SCOPED_TRACE(readOnly ? "read only" : "restore");
    Empty();
    Recording recording;
    RestoreResult result;
    ASSERT_TRUE(Run(archive.substr(0, archive.size() - 3), readOnly, &recording, &result));
    EXPECT_EQ(result.end, RestoreEnd::ArchiveEnded);
    ASSERT_EQ(recording.entries.size(), 2u);
    EXPECT_FALSE(recording.entries[0].archiveEnded);
    EXPECT_TRUE(recording.entries[1].archiveEnded);
  }
}

// A header that announces files but points its first entry at a negative
// offset or beyond the archive's end: damaged, and nothing is read or
// restored. Pointing at the archive's very end is an archive whose entries
// are all absent, read as complete.
TEST_F(ArchiveRestoringTest, AFirstEntryOutsideTheArchiveIsDamagedNeverDone) {
  const std::string whole = Archive({File("a.txt", "eins")});
  const int32_t size = static_cast<int32_t>(whole.size());
  const struct {
    int32_t offset;
    RestoreEnd end;
  } cases[] = {
      {-16, RestoreEnd::FirstEntryUnreachable},      {-1, RestoreEnd::FirstEntryUnreachable},
      {size + 1, RestoreEnd::FirstEntryUnreachable}, {0x7fffffff, RestoreEnd::FirstEntryUnreachable},
      {size, RestoreEnd::Done},
  };
  for (const auto& c : cases) {
    for (const bool readOnly : {true, false}) {
      SCOPED_TRACE(std::to_string(c.offset) + (readOnly ? ", read only" : ", restore"));
      Empty();
      std::string archive = whole;
      for (int i = 0; i < 4; ++i) archive[12 + i] = static_cast<char>(static_cast<uint32_t>(c.offset) >> (8 * i));
      Recording recording;
      RestoreResult result;
      ASSERT_TRUE(Run(archive, readOnly, &recording, &result));
      EXPECT_EQ(result.end, c.end);
      EXPECT_TRUE(recording.entries.empty());
      EXPECT_EQ(result.present, 0);
      EXPECT_TRUE(Tree().empty());
    }
  }
}

// The stop is asked before the first entry, after every block and after
// every entry.
TEST_F(ArchiveRestoringTest, AStopEndsTheRunAtTheNextPoll) {
  const std::string archive = Archive({File("a.txt", "eins"), File("b.txt", "zwei"), File("c.txt", "drei")});
  const struct {
    int stopAfterAsks;
    std::set<std::string> files;
  } cases[] = {
      {0, {}},                  // before the first entry: nothing read
      {1, {"a.txt"}},           // after a's only block
      {2, {"a.txt"}},           // after entry a
      {4, {"a.txt", "b.txt"}},  // after entry b
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stopAfterAsks);
    Empty();
    Recording recording;
    recording.stopAfterAsks = c.stopAfterAsks;
    RestoreResult result;
    ASSERT_TRUE(Run(archive, false, &recording, &result));
    EXPECT_EQ(result.end, RestoreEnd::Stopped);
    EXPECT_EQ(Tree(), c.files);
    EXPECT_EQ(recording.counted, static_cast<int>(c.files.size()));
  }
}

TEST_F(ArchiveRestoringTest, AWrongKeyFailsTheHeaderCheck) {
  const std::vector<unsigned char> bytes =
      reference::WriteArchive({File("a.txt", "eins")}, 1, "falsch", reinterpret_cast<const char*>(kArchiveTypeTag));
  Recording recording;
  RestoreResult result;
  EXPECT_FALSE(Run(std::string(bytes.begin(), bytes.end()), false, &recording, &result));
  EXPECT_FALSE(Run(Archive({File("a.txt", "eins")}).substr(0, 15), false, &recording, &result));
  EXPECT_TRUE(Tree().empty());
}

}  // namespace

namespace {

// A few thousand files: runs of one folder (whose folders are made once per
// run), folders met again after others, nested ones, a file whose name is a
// folder made later, and sizes across the read buffer's edges.
TEST_F(ArchiveRestoringTest, AFolderOfThousandsOfFilesIsRestoredByteForByte) {
  std::vector<reference::File> files;
  unsigned seed = 1;
  for (int i = 0; i < 3000; ++i) {
    const int folder = i / 100 % 2 == 0 ? i / 100 : (i * 7) % 30;  // in runs, then scattered
    std::string name = "Ordner" + std::to_string(folder) + "\\";
    if (i % 5 == 0) name += "Tiefer\\Noch tiefer\\";
    name += "d" + std::to_string(i) + ".bin";
    const size_t size = i % 97 == 0 ? 70000 + i : 1 + (i * 131) % 5000;
    std::string data(size, '\0');
    for (char& c : data) c = static_cast<char>((seed = seed * 1103515245u + 12345u) >> 24);
    files.push_back(File(name, data));
  }
  files.push_back(File("Ordner0\\Tiefer", "eine Datei, wo schon ein Ordner ist"));
  Recording recording;
  RestoreResult result;
  ASSERT_TRUE(Run(Archive(files), false, &recording, &result));
  EXPECT_EQ(result.end, RestoreEnd::Done);
  EXPECT_EQ(result.present, static_cast<int32_t>(files.size()));
  EXPECT_EQ(result.passedOver.notCreatable, 1) << "the file in the place of a folder";
  EXPECT_EQ(result.passedOver.Total(), 1);
  for (size_t i = 0; i + 1 < files.size(); ++i) {
    std::string contents;
    ASSERT_TRUE(ReadTestFile(out_ + files[i].storedName, &contents)) << files[i].storedName;
    ASSERT_TRUE(contents == std::string(files[i].data.begin(), files[i].data.end())) << files[i].storedName;
  }
}

}  // namespace
