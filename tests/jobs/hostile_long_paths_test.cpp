// Paths at the 259-character limit through the encryption job, as the user
// meets them: single files, a tree whose paths cross the limit below a
// drive's root (the longest stored names the job can make), selected folders
// whose search pattern no longer fits, and a folder link that leads back into
// its tree. What fits is stored under its stored name; what does not is left
// out, never cut, and counted in the report; the run never overruns a path
// field (the ASan build runs this too) and always ends.
#include <filesystem>

#include "tests/jobs/encryption_desk.h"

namespace encryption_test {
namespace {

const char kKey[] = "lang";

// A path below the test's C:\ of exactly `total` characters: `folder`
// (relative, ending in a backslash, or empty) and a name of the letter
// `letter` that fills it up.
std::string PathOf(size_t total, const std::string& folder, char letter) {
  const size_t used = 3 + folder.size();  // C:\ and the folder
  return folder + std::string(total - used, letter);
}

struct Stored {
  std::string name;
  std::string contents;
  bool operator<(const Stored& other) const { return name < other.name; }
  bool operator==(const Stored& other) const { return name == other.name && contents == other.contents; }
};

void PrintTo(const Stored& stored, std::ostream* out) {
  *out << stored.name.size() << " characters: " << stored.name.substr(0, 40);
}

class LongPathsTest : public EncryptionDesk {
 protected:
  // A folder chain or a file of any length, made as named.
  void MakeLongFolder(const std::string& relative) { ASSERT_TRUE(MakeExactFolder(folder_, relative)) << relative; }
  void MakeLongFile(const std::string& relative, const std::string& contents) {
    ASSERT_TRUE(MakeExactFile(folder_, relative, contents)) << relative.size();
  }

  // Runs the selection into C:\archiv.kvn. With `leftOut` above 0 the report
  // must name exactly that many paths or names too long, and nothing else.
  void Encrypt(int leftOut) {
    StartAndAnswer(Path("archiv.kvn"), kKey);
    if (leftOut > 0) {
      ExpectMessageBox("Das Archiv wurde erstellt, enthält aber nicht alles, was ausgewählt war:\n\n" +
                           std::to_string(leftOut) +
                           " Datei(en) oder Ordner haben einen zu langen Pfad oder Namen und fehlen im Archiv.\n",
                       "Warnung", MB_ICONEXCLAMATION);
    }
    WaitForEnd();
    EXPECT_EQ(StatusOf(encryptionJob_), leftOut > 0
                                            ? "Fertig, aber unvollständig: " + std::to_string(leftOut) + " übersprungen"
                                            : std::string("Fertig"));
  }

  // The archive's entries, sorted by stored name, and its announced count.
  std::vector<Stored> Archived(int32_t* fileCount) {
    const reference::ReadResult read = reference::ReadArchive(Contents(Path("archiv.kvn")), kKey, Tag());
    EXPECT_EQ(read.status, reference::ReadStatus::Ok);
    *fileCount = read.fileCount;
    std::vector<Stored> stored;
    for (const reference::File& file : read.files) {
      stored.push_back({file.storedName, std::string(file.data.begin(), file.data.end())});
    }
    std::sort(stored.begin(), stored.end());
    return stored;
  }

  void ExpectArchived(std::vector<Stored> expected, int32_t announced) {
    std::sort(expected.begin(), expected.end());
    int32_t fileCount = 0;
    const std::vector<Stored> got = Archived(&fileCount);
    EXPECT_EQ(fileCount, announced);
    EXPECT_EQ(got, expected);
  }
};

// A single file is stored under its name (at most 254 characters), whatever
// its path's length up to 259; a longer name is left out and counted. (A
// path of 260 never reaches the selection: the list refuses it.)
TEST_F(LongPathsTest, SingleFilesUpTo259CharactersAreStoredUnderTheirNames) {
  const std::string deep = "Baum\\" + std::string(200, 'd') + "\\";  // C:\Baum\ddd...\ : 209 characters
  MakeLongFolder("Baum");
  MakeLongFolder(deep);
  MakeLongFolder("k");
  const struct {
    std::string relative;
    bool stored;
  } files[] = {
      {PathOf(257, "", 'a'), true},     // a name of 254 characters, the longest
      {PathOf(258, deep, 'g'), true},   // 258 characters
      {PathOf(259, deep, 'h'), true},   // 259 characters
      {PathOf(258, "", 'i'), false},    // a name of 255 characters
      {PathOf(259, "k\\", 'k'), true},  // 259 characters, a name of 254
  };
  std::vector<Stored> expected;
  int leftOut = 0;
  for (const auto& file : files) {
    const std::string contents = "Inhalt von " + std::to_string(file.relative.size() + 3);
    MakeLongFile(file.relative, contents);
    Select({Path(file.relative)});
    if (file.stored) {
      expected.push_back({file.relative.substr(file.relative.find_last_of('\\') + 1), contents});
    } else {
      ++leftOut;
    }
  }
  Encrypt(leftOut);
  ExpectArchived(expected, static_cast<int32_t>(expected.size()));
}

// The drive's root selected: stored names are the paths less "C:\", so a file
// of 259 characters is stored under 256 bytes. Files of 260 and 261
// characters, and a folder whose search pattern would pass 259, are left out
// and counted; a folder whose pattern just fits is walked.
TEST_F(LongPathsTest, ATreeBelowADrivesRootCrossingTheLimitKeepsWhatFitsAndCountsTheRest) {
  const std::string deep = "Baum\\" + std::string(200, 'd') + "\\";
  MakeLongFolder("Baum");
  MakeLongFolder(deep);
  std::vector<Stored> expected;
  int leftOut = 0;
  for (size_t total : {258u, 259u, 260u, 261u}) {
    const std::string relative = PathOf(total, deep, static_cast<char>('a' + total - 258));
    const std::string contents = "Datei von " + std::to_string(total);
    MakeLongFile(relative, contents);
    if (total <= 259) {
      expected.push_back({relative, contents});
    } else {
      ++leftOut;
    }
  }
  // C:\Baum\fff...: 255 characters, pattern \*.* ends at 259; C:\Baum\eee...:
  // 256, the pattern would take 260, so the folder is left out as one.
  const std::string fits = "Baum\\" + std::string(247, 'f');
  const std::string tooLong = "Baum\\" + std::string(248, 'e');
  MakeLongFolder(fits);
  MakeLongFile(fits + "\\y", "passt");
  expected.push_back({fits + "\\y", "passt"});
  MakeLongFolder(tooLong);
  MakeLongFile(tooLong + "\\x", "nie gesehen");
  ++leftOut;

  Select({Path("")});
  Encrypt(leftOut);
  // The archive is written in the walked root under a temporary name: the
  // walk finds it, and it is neither announced nor stored.
  ExpectArchived(expected, static_cast<int32_t>(expected.size()));
  int32_t fileCount = 0;
  size_t longest = 0;
  for (const Stored& stored : Archived(&fileCount)) longest = std::max(longest, stored.name.size());
  EXPECT_EQ(longest, 256u);
}

// Selected folders of 255 to 259 characters with their backslash: the
// search pattern (the folder and *.*) fits up to 256; beyond, the folder is
// left out as one and counted.
TEST_F(LongPathsTest, SelectedFoldersWhosePatternPasses259AreLeftOutAndCounted) {
  const struct {
    size_t length;  // with the trailing backslash
    bool walked;
  } folders[] = {{255, true}, {256, true}, {257, false}, {258, false}, {259, false}};
  std::vector<Stored> expected;
  int leftOut = 0;
  for (const auto& folder : folders) {
    // C:\Sel\ and padding: 7 characters, the padding, the backslash
    const std::string relative = "Sel" + std::to_string(folder.length) + "\\" + std::string(folder.length - 11, 's');
    MakeLongFolder("Sel" + std::to_string(folder.length));
    MakeLongFolder(relative);
    const std::string contents = "in " + std::to_string(folder.length);
    // A name of one letter of its own: no two entries share a stored name.
    const std::string name(1, static_cast<char>('a' + folder.length - 255));
    MakeLongFile(relative + "\\" + name, contents);
    ASSERT_EQ(Path(relative + "\\").size(), folder.length);
    Select({Path(relative + "\\")});
    if (folder.walked) {
      expected.push_back({name, contents});
    } else {
      ++leftOut;
    }
  }
  Encrypt(leftOut);
  ExpectArchived(expected, static_cast<int32_t>(expected.size()));
}

// A link back into the tree: each round adds "zurueck\", until the path
// passes 259. C:\Loop\ holds datei.txt; the 30th round's datei.txt has 257
// characters; in the 31st folder (255 characters) the file and the link
// would pass the limit and are left out.
TEST_F(LongPathsTest, AFolderLinkLoopEndsAtTheLimitWithTheReport) {
  MakeFolder("Loop");
  MakeFile("Loop\\datei.txt", "rund");
  std::filesystem::create_directory_symlink(Host("Loop"), Host("Loop/zurueck"));
  std::vector<Stored> expected;
  std::string name = "datei.txt";
  for (int round = 0; round <= 30; ++round) {
    expected.push_back({name, "rund"});
    name = "zurueck\\" + name;
  }
  Select({Path("Loop\\")});
  Encrypt(2);
  ExpectArchived(expected, static_cast<int32_t>(expected.size()));
}

}  // namespace
}  // namespace encryption_test
