// The list-file format on a scratch file of the test's own, without any
// window: the bytes that the writer puts through a text stream ("wt", as
// the editor opens it), and the entries that the reader makes of a file's
// lines through a text stream ("rt"): line ends, empty lines, long lines,
// duplicates; and a selection written and read again.
#include "selection/list_files.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "kryvon_win32.h"
#include "selection/file_list.h"
#include "tests/support/test_folder.h"

namespace {

using Paths = std::vector<std::string>;

// The length includes the "C:\" in front: 259 gives 3 + 256 characters. It must be at least 3, or
// the unsigned subtraction wraps around.
std::string Long(char c, size_t length) { return "C:\\" + std::string(length - 3, c); }

// Besides collecting the paths, this checks that each entry has an empty stored name, since a list
// file carries paths only.
Paths PathsOf(FileList& list) {
  Paths paths;
  list.Rewind();
  while (const FileListEntry* entry = list.Next()) {
    paths.push_back(entry->path);
    EXPECT_STREQ(entry->storedName, "") << "no stored name";
  }
  return paths;
}

// Takes the format in both directions through one scratch file: Written goes from paths to a list
// to the file's bytes, Read from bytes to the file to list entries. Each call replaces the file's
// contents, so a test can use the two in turn.
class ListFileFormat : public testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(MakeTestFolder(&folder, &error)) << error;
    file = folder.path + "liste.lst";
  }
  void TearDown() override { RemoveTestFolder(folder); }

  // Writes `paths` with the writer; the file's bytes.
  std::string Written(const Paths& paths) {
    FileList list;
    // Append returns null for a text it refuses; without this check a path would be missing from
    // the file with no hint why.
    for (const std::string& path : paths) EXPECT_NE(list.Append(path.c_str()), nullptr) << path;
    // The mode matters: a Windows text stream writes a line feed as CR LF, and the expected bytes
    // contain CR LF.
    FILE* stream = fopen(file.c_str(), "wt");
    EXPECT_NE(stream, nullptr);
    if (stream == nullptr) return "";
    EXPECT_TRUE(WriteListFile(stream, list));
    // Closing flushes the buffered output, so it must come before the file is read back, and a
    // failed flush is reported here.
    EXPECT_EQ(std::fclose(stream), 0);
    std::string bytes;
    EXPECT_TRUE(ReadTestFile(file, &bytes));
    return bytes;
  }
  // The paths that the reader makes of `bytes`, appended to `list`.
  Paths Read(const std::string& bytes, FileList& list) {
    EXPECT_TRUE(WriteTestFile(file, bytes));
    FILE* stream = fopen(file.c_str(), "rt");
    EXPECT_NE(stream, nullptr);
    if (stream == nullptr) return {};
    EXPECT_EQ(ReadListFile(stream, &list), 0) << "nothing left out";
    std::fclose(stream);
    // Returns the whole list, including entries it held before the call.
    return PathsOf(list);
  }

  TestFolder folder;
  std::string file;
};

TEST_F(ListFileFormat, TheWriterPutsCrLfBetweenThePathsAndNothingAfterTheLast) {
  struct Case {
    const char* name;
    Paths paths;
    std::string bytes;
  };
  // Line ends stand only between paths, so three paths give two of them. An empty path therefore
  // shows as two line ends in a row.
  const Case cases[] = {
      {"a folder and a file", {"C:\\Daten\\", "C:\\Texte\\brief.txt"}, "C:\\Daten\\\r\nC:\\Texte\\brief.txt"},
      {"one path", {"C:\\Texte\\brief.txt"}, "C:\\Texte\\brief.txt"},
      {"Windows-1252 bytes and blanks as they stand",
       {"C:\\Bücher \\", " C:\\ä ö.txt "},
       "C:\\Bücher \\\r\n C:\\ä ö.txt "},
      {"duplicates", {"C:\\a.txt", "C:\\a.txt"}, "C:\\a.txt\r\nC:\\a.txt"},
      {"259 characters", {Long('x', 259), "C:\\b"}, Long('x', 259) + "\r\nC:\\b"},
      {"an empty path between two", {"C:\\a", "", "C:\\b"}, "C:\\a\r\n\r\nC:\\b"},
      {"an empty list: nothing", {}, ""},
  };
  for (const Case& each : cases) {
    SCOPED_TRACE(each.name);
    EXPECT_EQ(Written(each.paths), each.bytes);
  }
}

TEST_F(ListFileFormat, TheReaderMakesAnEntryOfEveryLineAndOfEveryPieceOf259Characters) {
  // 300 characters are cut at 259, which leaves a second piece of 41.
  const std::string p300 = Long('l', 300);
  struct Case {
    const char* name;
    std::string bytes;
    Paths loaded;
  };
  // A line end right after a full piece of 259 characters only ends that line and adds no empty
  // path. It takes a second line end to give one, as the case with the empty line shows. The 518
  // characters work the same way: two full pieces, then the line feed, then the next path.
  const Case cases[] = {
      {"as we write it", "C:\\Daten\\\r\nC:\\Texte\\brief.txt", {"C:\\Daten\\", "C:\\Texte\\brief.txt"}},
      {"LF only", "C:\\Daten\\\nC:\\Texte\\brief.txt", {"C:\\Daten\\", "C:\\Texte\\brief.txt"}},
      {"a final CR LF adds nothing",
       "C:\\Daten\\\r\nC:\\Texte\\brief.txt\r\n",
       {"C:\\Daten\\", "C:\\Texte\\brief.txt"}},
      {"a final LF adds nothing", "C:\\a\nC:\\b\n", {"C:\\a", "C:\\b"}},
      {"an empty file: no entry", "", {}},
      {"an empty line: an empty path", "C:\\a\r\n\r\nC:\\b", {"C:\\a", "", "C:\\b"}},
      {"only a line end: one empty path", "\r\n", {""}},
      {"300 characters: 259 and 41", p300, {p300.substr(0, 259), p300.substr(259)}},
      {"300 characters and more lines", p300 + "\r\nC:\\b", {p300.substr(0, 259), p300.substr(259), "C:\\b"}},
      {"259 characters are one path", Long('n', 259) + "\r\nC:\\b", {Long('n', 259), "C:\\b"}},
      {"518 characters: two pieces of 259",
       std::string(518, 'm') + "\nC:\\b",
       {std::string(259, 'm'), std::string(259, 'm'), "C:\\b"}},
      {"259 characters, then an empty line", Long('n', 259) + "\r\n\r\nC:\\b", {Long('n', 259), "", "C:\\b"}},
      {"duplicates stay", "C:\\a\r\nC:\\a\r\nC:\\a", {"C:\\a", "C:\\a", "C:\\a"}},
      {"blanks and any text stay",
       "  C:\\a b  \r\nkein Pfad\r\nC:\\Bücher\\",
       {"  C:\\a b  ", "kein Pfad", "C:\\Bücher\\"}},
  };
  for (const Case& each : cases) {
    SCOPED_TRACE(each.name);
    // A new list for each case, because the reader appends and earlier entries would otherwise
    // remain.
    FileList list;
    EXPECT_EQ(Read(each.bytes, list), each.loaded);
  }
}

TEST_F(ListFileFormat, TheReaderAppendsBehindWhatTheListHolds) {
  FileList list;
  ASSERT_NE(list.Append("C:\\schon da.txt"), nullptr);
  EXPECT_EQ(Read("C:\\neu.txt", list), (Paths{"C:\\schon da.txt", "C:\\neu.txt"}));
}

TEST_F(ListFileFormat, WrittenAndReadAgainGivesTheSameEntriesInTheSameOrder) {
  // The empty path must stand between others to survive. As the last entry it would be written as
  // a final line end, which the reader makes no entry of. The two long paths are both 259
  // characters, the longest that come back in one piece.
  const Paths selection = {"C:\\Daten\\",       "C:\\Texte\\brief.txt", "", "C:\\Daten\\", Long('r', 259),
                           "C:\\Bücher\\Ä.txt", Long('s', 258) + "\\"};
  const std::string bytes = Written(selection);
  FileList list;
  EXPECT_EQ(Read(bytes, list), selection);
}

}  // namespace
