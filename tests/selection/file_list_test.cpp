#include "selection/file_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string> Walk(FileList& list) {
  std::vector<std::string> paths;
  list.Rewind();
  while (FileListEntry* entry = list.Next()) paths.push_back(entry->path);
  return paths;
}

// A sequence of operations in a small notation: "+x" appends the path x,
// "-N" removes the entry made by the N-th append (counting from 0), "C" clears.
struct Sequence {
  const char* name;
  std::vector<std::string> steps;
  std::vector<std::string> walk;
};

class FileListSequences : public testing::TestWithParam<Sequence> {};

TEST_P(FileListSequences, WalkGivesTheEntriesInAppendOrder) {
  FileList list;
  std::vector<FileListEntry*> made;
  for (const std::string& step : GetParam().steps) {
    if (step[0] == '+') {
      made.push_back(list.Append(step.c_str() + 1));
      ASSERT_NE(made.back(), nullptr);
    } else if (step[0] == '-') {
      list.Remove(made.at(std::stoi(step.substr(1))));
    } else {
      list.Clear();
    }
  }
  EXPECT_EQ(Walk(list), GetParam().walk);
  EXPECT_EQ(list.Count(), static_cast<int>(GetParam().walk.size()));
}

INSTANTIATE_TEST_SUITE_P(
    Table, FileListSequences,
    testing::Values(Sequence{"Empty", {}, {}}, Sequence{"AppendOrder", {"+a", "+b", "+c"}, {"a", "b", "c"}},
                    Sequence{"RemoveFirst", {"+a", "+b", "+c", "-0"}, {"b", "c"}},
                    Sequence{"RemoveMiddle", {"+a", "+b", "+c", "-1"}, {"a", "c"}},
                    Sequence{"RemoveLast", {"+a", "+b", "+c", "-2", "+d"}, {"a", "b", "d"}},
                    Sequence{"RemoveLastTwiceThenAppend", {"+a", "+b", "+c", "-2", "-1", "+d", "+e"}, {"a", "d", "e"}},
                    Sequence{"RemoveLastOfTwoThenAppend", {"+a", "+b", "-1", "+c"}, {"a", "c"}},
                    Sequence{"RemoveFirstOfTwoThenAppend", {"+a", "+b", "-0", "+c"}, {"b", "c"}},
                    Sequence{"RemoveAllFromTheEndThenAppend", {"+a", "+b", "-1", "-0", "+c"}, {"c"}},
                    Sequence{"RemoveOnly", {"+a", "-0"}, {}},
                    Sequence{"RemoveOnlyThenAppend", {"+a", "-0", "+b"}, {"b"}},
                    Sequence{"SamePathTwiceRemoveSecond", {"+C:\\x", "+C:\\x", "+y", "-1"}, {"C:\\x", "y"}},
                    Sequence{"SamePathTwiceRemoveFirst", {"+C:\\x", "+y", "+C:\\x", "-0"}, {"y", "C:\\x"}},
                    Sequence{"ClearEmpty", {"C"}, {}}, Sequence{"ClearThenAppend", {"+a", "+b", "C", "+c"}, {"c"}},
                    Sequence{"EmptyPath", {"+", "+a"}, {"", "a"}}),
    [](const testing::TestParamInfo<Sequence>& info) { return info.param.name; });

TEST(FileList, EntriesNeverMoveAndKeepTheirTexts) {
  FileList list;
  FileListEntry* first = list.Append("C:\\Daten\\", nullptr);
  FileListEntry* second = list.Append("C:\\Daten\\a.txt", "a.txt");
  for (int i = 0; i < 1000; ++i) list.Append("C:\\filler");
  list.Remove(list.Append("C:\\gone"));
  EXPECT_STREQ(first->path, "C:\\Daten\\");
  EXPECT_STREQ(first->storedName, "");
  EXPECT_STREQ(second->storedName, "a.txt");
  list.Rewind();
  EXPECT_EQ(list.Next(), first);
  EXPECT_EQ(list.Next(), second);
}

TEST(FileList, NextStaysAtTheEndUntilRewind) {
  FileList list;
  list.Rewind();
  EXPECT_EQ(list.Next(), nullptr);
  FileListEntry* a = list.Append("a");
  EXPECT_EQ(list.Next(), nullptr) << "Append leaves the cursor where it is";
  list.Rewind();
  EXPECT_EQ(list.Next(), a);
  EXPECT_EQ(list.Next(), nullptr);
  EXPECT_EQ(list.Next(), nullptr);
  list.Rewind();
  EXPECT_EQ(list.Next(), a);
}

TEST(FileList, TextsUpTo259CharactersFitAndLongerOnesAreRefused) {
  FileList list;
  const std::string fits(259, 'p'), tooLong(260, 'p');
  FileListEntry* entry = list.Append(fits.c_str(), fits.c_str());
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(std::string(entry->path), fits);
  EXPECT_EQ(std::string(entry->storedName), fits);
  EXPECT_EQ(list.Append(tooLong.c_str()), nullptr);
  EXPECT_EQ(list.Append("ok", tooLong.c_str()), nullptr);
  EXPECT_EQ(list.Count(), 1) << "a refused text appends nothing";
}

TEST(FileList, TextsOfNoneAndOf259CharactersAreKeptWhole) {
  // Each entry holds its texts as long as they are; the neighbours' texts
  // must not run into each other.
  FileList list;
  const std::string longest(259, 'n');
  struct Case {
    std::string path, storedName;
  } cases[] = {{"", ""}, {longest, ""}, {"", longest}, {longest, longest}, {"a", "b"}};
  std::vector<FileListEntry*> made;
  for (const Case& c : cases) {
    made.push_back(list.Append(c.path.c_str(), c.storedName.c_str()));
    ASSERT_NE(made.back(), nullptr);
  }
  for (size_t i = 0; i < made.size(); ++i) {
    EXPECT_EQ(std::string(made[i]->path), cases[i].path) << "entry " << i;
    EXPECT_EQ(std::string(made[i]->storedName), cases[i].storedName) << "entry " << i;
  }
}

TEST(FileList, TheCursorOnTheLastEntryAndAppendsBehindIt) {
  FileList list;
  list.Append("a");
  FileListEntry* b = list.Append("b");
  list.Rewind();
  EXPECT_NE(list.Next(), nullptr);
  EXPECT_EQ(list.Next(), b);
  EXPECT_EQ(list.Next(), nullptr) << "the cursor passed the last entry";
  FileListEntry* c = list.Append("c");
  EXPECT_EQ(list.Next(), nullptr) << "an entry appended at the end of a walk is not walked into";
  list.Rewind();
  list.Next();
  list.Next();
  EXPECT_EQ(list.Next(), c);
  // The cursor on the last entry: removing it leaves the cursor at the end,
  // and the next append goes behind the new last entry.
  list.Rewind();
  list.Next();
  list.Next();
  list.Remove(c);
  EXPECT_EQ(list.Next(), nullptr);
  FileListEntry* d = list.Append("d");
  EXPECT_EQ(b->next, d);
  EXPECT_EQ(Walk(list), (std::vector<std::string>{"a", "b", "d"}));
}

TEST(FileList, ALongListKeepsItsOrderAndCount) {
  // 200,000 appends (walking to the end for each one took minutes and ran
  // into the test's timeout).
  // The timing is not what is checked (a slow machine must pass); the order
  // and the count of a long list are.
  FileList list;
  constexpr int kEntries = 200000;
  for (int i = 0; i < kEntries; ++i) ASSERT_NE(list.Append(std::to_string(i).c_str()), nullptr);
  EXPECT_EQ(list.Count(), kEntries);
  list.Rewind();
  int expected = 0;
  while (FileListEntry* entry = list.Next()) {
    if (std::to_string(expected++) != entry->path) {
      ADD_FAILURE() << "entry " << expected - 1 << " is " << entry->path;
      break;
    }
  }
  EXPECT_EQ(expected, kEntries);
}

TEST(FileList, RemoveLeavesForeignEntriesAlone) {
  FileList list, other;
  list.Append("a");
  FileListEntry* foreign = other.Append("b");
  list.Remove(foreign);
  EXPECT_EQ(Walk(list), std::vector<std::string>{"a"});
  EXPECT_EQ(Walk(other), std::vector<std::string>{"b"});
}

TEST(FileList, CursorNeverPointsAtAFreedEntry) {
  // Run under ASan: a cursor left on a removed or cleared entry would be read
  // after it was freed.
  FileList list;
  FileListEntry* a = list.Append("a");
  list.Append("b");
  list.Rewind();
  list.Remove(a);
  FileListEntry* next = list.Next();
  ASSERT_NE(next, nullptr);
  EXPECT_STREQ(next->path, "b");
  list.Rewind();
  list.Clear();
  EXPECT_EQ(list.Next(), nullptr);
}

}  // namespace
