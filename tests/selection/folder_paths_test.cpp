// The trailing backslash: recognised, and appended once, never past the buffer.
#include "selection/folder_paths.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Checks both functions on tables of plain strings, without a file system. The buffer for
// AppendBackslash is larger than the size passed to it, so a write past that size shows up as a
// changed filler byte.
TEST(AppendBackslash, AppendsOnceAndOnlyWhereTheBackslashAndTheZeroFit) {
  struct Case {
    const char* name;
    std::string path;
    size_t size;
    bool fits;
    std::string after;
  };
  // 3 + 255 characters. With the backslash and the zero this path needs exactly 260 bytes, and the
  // one below needs 261.
  const std::string p258 = "C:\\" + std::string(255, 'a');
  const std::string p259 = p258 + "b";
  const Case cases[] = {
      {"a folder", "C:\\Daten", 260, true, "C:\\Daten\\"},
      {"one there already", "C:\\Daten\\", 260, true, "C:\\Daten\\"},
      {"a drive's root", "C:\\", 260, true, "C:\\"},
      {"empty stays empty", "", 260, true, ""},
      {"258 characters: 259 with it", p258, 260, true, p258 + "\\"},
      {"259 characters: no room in 260 bytes", p259, 260, false, p259},
      {"259 characters: room in 261 bytes", p259, 261, true, p259 + "\\"},
  };
  for (const Case& each : cases) {
    SCOPED_TRACE(each.name);
    char buffer[300];
    std::memset(buffer, '#', sizeof(buffer));
    std::memcpy(buffer, each.path.c_str(), each.path.size() + 1);
    EXPECT_EQ(AppendBackslash(buffer, each.size), each.fits);
    // A refused path must also come back unchanged, as the 259-character case in 260 bytes shows.
    EXPECT_EQ(std::string(buffer), each.after);
    EXPECT_EQ(buffer[each.size], '#') << "nothing written past the buffer";
  }
}

// A forward slash does not count, nor does a backslash in the middle, and the empty string gives
// false.
TEST(EndsWithBackslash, OnlyABackslashAsTheLastCharacterCounts) {
  struct Case {
    const char* path;
    bool ends;
  };
  const Case cases[] = {
      {"C:\\Daten\\", true}, {"C:\\", true}, {"\\", true},           {"C:\\Daten", false},
      {"C:/Daten/", false},  {"", false},    {"C:\\Da\\ten", false},
  };
  for (const Case& each : cases) EXPECT_EQ(EndsWithBackslash(each.path), each.ends) << "\"" << each.path << "\"";
}

}  // namespace
