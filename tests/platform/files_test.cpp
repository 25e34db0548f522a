// The stand-in's file calls: FindFirstFileA/FindNextFileA/FindClose,
// FindFirstFileW/FindNextFileW, CreateDirectoryA, RemoveDirectoryA, DeleteFileA, MoveFileExA,
// ReplaceFileA, GetTempFileNameA, GetFileAttributesA, CreateFileA's dispositions and FlushFileBuffers.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "temp_drive.h"

namespace {

struct Found {
  std::string name;
  DWORD attributes;
  bool operator==(const Found& other) const { return name == other.name && attributes == other.attributes; }
};

// Lets a failed comparison print the entry readably, with attributes in hex because they are bit
// flags. The stream is set back to decimal so that numbers printed after it are not affected.
std::ostream& operator<<(std::ostream& out, const Found& found) {
  return out << found.name << " (0x" << std::hex << found.attributes << std::dec << ")";
}

const DWORD kDir = FILE_ATTRIBUTE_DIRECTORY;
const DWORD kFile = FILE_ATTRIBUTE_ARCHIVE;

class FilesTest : public TempDriveTest {
 protected:
  // Every entry of a search, in order; checks how it ended. On a failed
  // start, the error in `error` and no entries.
  std::vector<Found> FindAll(const std::string& pattern, DWORD* error = nullptr) {
    // The result has the entries in the order the search gave them, so comparing it with a list
    // checks order as well as content.
    std::vector<Found> found;
    WIN32_FIND_DATAA data;
    SetLastError(0);
    HANDLE find = FindFirstFileA(pattern.c_str(), &data);
    if (error != nullptr) *error = 0;
    // No match and a bad path both end here. GetLastError comes before anything that could
    // overwrite it, and a caller that passes no `error` sees just an empty list.
    if (find == INVALID_HANDLE_VALUE) {
      if (error != nullptr) *error = GetLastError();
      return found;
    }
    // FindFirstFileA has already filled `data` with the first entry, so the body runs before the
    // first FindNextFileA. A plain while loop would lose that entry.
    do {
      found.push_back({data.cFileName, data.dwFileAttributes});
    } while (FindNextFileA(find, &data));
    // A loop that ends for some other reason than running out of entries would look like a short
    // list, so the reason is checked. It has to be read before FindClose, which may set its own
    // error.
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_MORE_FILES)) << pattern;
    EXPECT_TRUE(FindClose(find));
    return found;
  }

  // For tests where the attributes don't matter. A failed search gives an empty list here too, so
  // a test that needs the reason calls FindAll with `error`.
  std::vector<std::string> Names(const std::string& pattern) {
    std::vector<std::string> names;
    for (const Found& found : FindAll(pattern)) names.push_back(found.name);
    return names;
  }

  // The folder of the worked example: C:\Daten with a.txt, Bilder (b.jpg and
  // Alt with c.jpg), a folder named "Ende." (d.txt), and z.doc.
  void MakeDaten() {
    // z.doc is made before a.txt on purpose of order: a search that merely returned entries as
    // they were created would not give the sorted lists the tests expect. The contents differ in
    // length and text so that later tests can tell which file survived.
    MakeFolder("Daten");
    MakeFile("Daten/z.doc", "zz");
    MakeFile("Daten/a.txt", "a");
    MakeFolder("Daten/Bilder");
    MakeFile("Daten/Bilder/b.jpg", "bbb");
    MakeFolder("Daten/Bilder/Alt");
    MakeFile("Daten/Bilder/Alt/c.jpg", "c");
    MakeFolder("Daten/Ende.");
    MakeFile("Daten/Ende./d.txt", "d");
  }
};

TEST_F(FilesTest, FolderSearchGivesDotEntriesFirstThenTheEntriesByName) {
  MakeDaten();
  // Sorted by upper-case form, A.TXT < BILDER < ENDE. < Z.DOC. A plain byte comparison would put
  // "Bilder" before "a.txt", since 'B' is 0x42 and 'a' is 0x61. The trailing dot of "Ende." must
  // survive.
  const std::vector<Found> expected = {{".", kDir},      {"..", kDir},    {"a.txt", kFile},
                                       {"Bilder", kDir}, {"Ende.", kDir}, {"z.doc", kFile}};
  // The three spellings must agree: "*.*" also takes names without a dot such as "Bilder", and the
  // drive letter's case and forward slashes make no difference.
  EXPECT_EQ(FindAll("C:\\Daten\\*.*"), expected);
  EXPECT_EQ(FindAll("C:\\Daten\\*"), expected);
  EXPECT_EQ(FindAll("c:/Daten/*.*"), expected);
  const std::vector<Found> bilder = {{".", kDir}, {"..", kDir}, {"Alt", kDir}, {"b.jpg", kFile}};
  EXPECT_EQ(FindAll("C:\\Daten\\Bilder\\*.*"), bilder);
}

TEST_F(FilesTest, EmptyFolderGivesOnlyTheDotEntries) {
  MakeFolder("Leer");
  // An empty folder is still a successful search, because the dot entries match the mask.
  // ERROR_FILE_NOT_FOUND is for masks that match nothing at all.
  EXPECT_EQ(Names("C:\\Leer\\*.*"), (std::vector<std::string>{".", ".."}));
}

TEST_F(FilesTest, DriveRootHasNoDotEntries) {
  MakeDaten();
  MakeFile("x.txt");
  EXPECT_EQ(Names("C:\\*.*"), (std::vector<std::string>{"Daten", "x.txt"}));
  // Z: shows the root of the host's own file system, so its content is not under the test's
  // control. Only the missing dot entry and a "tmp" folder are checked.
  const std::vector<std::string> hostRoot = Names("Z:\\*");
  // Stops the test here if the list is empty, because the next line reads element 0.
  ASSERT_FALSE(hostRoot.empty());
  EXPECT_NE(hostRoot[0], ".");
  EXPECT_NE(std::find(hostRoot.begin(), hostRoot.end(), "tmp"), hostRoot.end());
}

TEST_F(FilesTest, NamesAreSortedByTheirUpperCaseForm) {
  MakeFolder("Sort");
  // Upper-case order: '_' (0x5F) comes after 'Z', 'Ä' (0xC4) after both; a
  // comparison in lower case would put "_x" first.
  for (const char* name : {"b", "Zed", "a", "_x", "Äpfel", "ähnlich", "A", "10", "9"}) {
    MakeFile(std::string("Sort/") + name);
  }
  // "10" comes before "9" because characters are compared, not numbers. "A" and "a" have the same
  // upper-case form, and the tie is expected to put "A" first. "ähnlich" precedes "Äpfel" because
  // H comes before P once both start with Ä.
  EXPECT_EQ(Names("C:\\Sort\\*"),
            (std::vector<std::string>{".", "..", "10", "9", "A", "a", "b", "Zed", "_x", "ähnlich", "Äpfel"}));
}

struct MaskCase {
  const char* mask;
  std::vector<std::string> names;  // empty: no match
};

TEST_F(FilesTest, WildcardsMatchAsOnWindows) {
  MakeFolder("M");
  for (const char* name : {"a", "a.txt", "b.txt", "ab.txt", "a.b.txt", "C.TXT", "README", "x.tar.gz", ".hidden"}) {
    MakeFile(std::string("M/") + name);
  }
  const MaskCase cases[] = {
      {"*.txt", {"a.b.txt", "a.txt", "ab.txt", "b.txt", "C.TXT"}},
      {"*.TXT", {"a.b.txt", "a.txt", "ab.txt", "b.txt", "C.TXT"}},
      {"?.txt", {"a.txt", "b.txt", "C.TXT"}},
      {"a*", {"a", "a.b.txt", "a.txt", "ab.txt"}},
      {"a.*", {"a", "a.b.txt", "a.txt"}},
      {"*.", {".", "..", "a", "README"}},
      {".*", {".", "..", ".hidden"}},
      {"*.gz", {"x.tar.gz"}},
      {"*.tar", {}},
      {"??????", {"a", "README"}},
      {"*", {".", "..", ".hidden", "a", "a.b.txt", "a.txt", "ab.txt", "b.txt", "C.TXT", "README", "x.tar.gz"}},
      {"*.*", {".", "..", ".hidden", "a", "a.b.txt", "a.txt", "ab.txt", "b.txt", "C.TXT", "README", "x.tar.gz"}},
      // Without wildcards, the one name, looked up as it stands on the host.
      {"README", {"README"}},
      {"a.txt.", {"a.txt"}},
      {"readme", {}},
  };
  for (const MaskCase& c : cases) {
    SCOPED_TRACE(c.mask);
    DWORD error = 0;
    const std::vector<Found> found = FindAll(std::string("C:\\M\\") + c.mask, &error);
    std::vector<std::string> names;
    for (const Found& entry : found) names.push_back(entry.name);
    EXPECT_EQ(names, c.names);
    // An empty list alone could also mean a bad path. The error shows that the folder was found
    // and only the mask had no match.
    if (c.names.empty()) {
      EXPECT_EQ(error, static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    }
  }
}

TEST_F(FilesTest, SearchesResolveAgainstTheCurrentDirectory) {
  MakeDaten();
  // From here on, patterns without a full path start in C:\Daten. "C:*.doc" has a drive but no
  // leading backslash, so it is relative to that folder as well, while "\Daten\..." starts at the
  // root of the current drive.
  ASSERT_TRUE(SetCurrentDirectoryA("C:\\Daten"));
  EXPECT_EQ(Names("*.txt"), (std::vector<std::string>{"a.txt"}));
  EXPECT_EQ(Names("Bilder\\*.jpg"), (std::vector<std::string>{"b.jpg"}));
  EXPECT_EQ(Names("C:*.doc"), (std::vector<std::string>{"z.doc"}));
  EXPECT_EQ(Names("\\Daten\\Bilder\\Alt\\*.jpg"), (std::vector<std::string>{"c.jpg"}));
}

TEST_F(FilesTest, AttributesFollowTheHostEntry) {
  MakeFolder("A");
  MakeFile("A/plain", "x");
  MakeFile("A/.hidden", "x");
  MakeFolder("A/.config");
  MakeFile("A/locked", "x");
  // Mode 0444 takes away every write permission, which is what shows up as FILE_ATTRIBUTE_READONLY
  // below.
  ASSERT_EQ(chmod(Host("A/locked").c_str(), 0444), 0);
  MakeFolder("A/target");
  ASSERT_EQ(symlink(Host("A/target").c_str(), Host("A/to-folder").c_str()), 0);
  ASSERT_EQ(symlink(Host("A/plain").c_str(), Host("A/to-file").c_str()), 0);
  // "A/nowhere" is not created, so this link has no target to take a type from. It is expected to
  // be listed as a file with the reparse flag rather than left out.
  ASSERT_EQ(symlink(Host("A/nowhere").c_str(), Host("A/dangling").c_str()), 0);
  MakeFolder("A/Bücher");
  // A leading dot gives HIDDEN. A link gives REPARSE_POINT and takes the directory or file bit
  // from its target, so "to-folder" is a folder and "to-file" a file.
  const std::vector<Found> expected = {
      {".", kDir},
      {"..", kDir},
      {".config", kDir | FILE_ATTRIBUTE_HIDDEN},
      {".hidden", kFile | FILE_ATTRIBUTE_HIDDEN},
      {"Bücher", kDir},
      {"dangling", kFile | FILE_ATTRIBUTE_REPARSE_POINT},
      {"locked", kFile | FILE_ATTRIBUTE_READONLY},
      {"plain", kFile},
      {"target", kDir},
      {"to-file", kFile | FILE_ATTRIBUTE_REPARSE_POINT},
      {"to-folder", kDir | FILE_ATTRIBUTE_REPARSE_POINT},
  };
  EXPECT_EQ(FindAll("C:\\A\\*.*"), expected);
  for (const Found& entry : expected) {
    // The dot entries belong to the listing, not to names made in the folder, so they are not
    // asked for one by one. For the others, the search and GetFileAttributesA must agree.
    if (entry.name == "." || entry.name == "..") continue;
    EXPECT_EQ(GetFileAttributesA(("C:\\A\\" + entry.name).c_str()), entry.attributes) << entry.name;
  }
  EXPECT_EQ(GetFileAttributesA("C:\\"), kDir);
  // A trailing backslash is accepted here, whereas a search for a path that ends in one fails, as
  // FailedSearchesSayWhy checks.
  EXPECT_EQ(GetFileAttributesA("C:\\A\\"), kDir);
}

TEST_F(FilesTest, LinkedFolderIsSearchedLikeAFolder) {
  MakeDaten();
  // The link is on the path, not in the result: the search has to follow it and list the target's
  // entries.
  ASSERT_EQ(symlink(Host("Daten/Bilder").c_str(), Host("Link").c_str()), 0);
  EXPECT_EQ(Names("C:\\Link\\*.*"), (std::vector<std::string>{".", "..", "Alt", "b.jpg"}));
}

TEST_F(FilesTest, SearchReportsSizesAndTimes) {
  MakeFolder("S");
  MakeFile("S/five", "12345");
  // A sparse file larger than 4 GiB: 5 GiB + 3 bytes.
  const int big = open(Host("S/large").c_str(), O_WRONLY | O_CREAT, 0644);
  ASSERT_GE(big, 0);
  // ftruncate sets the length without writing data, so the test needs no 5 GiB of disk space.
  ASSERT_EQ(ftruncate(big, (5ll << 30) + 3), 0);
  close(big);
  // 2001-09-09 01:46:40 UTC, one billion seconds after 1970.
  const struct timespec times[2] = {{1000000000, 0}, {1000000000, 500}};
  ASSERT_EQ(utimensat(AT_FDCWD, Host("S/five").c_str(), times, 0), 0);

  WIN32_FIND_DATAA data;
  HANDLE find = FindFirstFileA("C:\\S\\five", &data);
  ASSERT_NE(find, INVALID_HANDLE_VALUE);
  EXPECT_STREQ(data.cFileName, "five");
  EXPECT_EQ(data.nFileSizeHigh, 0u);
  EXPECT_EQ(data.nFileSizeLow, 5u);
  // 100 ns intervals since 1601: (1e9 + 11644473600) * 1e7 + 5.
  const uint64_t expected = 126444736000000005ull;
  EXPECT_EQ(data.ftLastWriteTime.dwLowDateTime, static_cast<DWORD>(expected));
  EXPECT_EQ(data.ftLastWriteTime.dwHighDateTime, static_cast<DWORD>(expected >> 32));
  EXPECT_TRUE(FindClose(find));

  find = FindFirstFileA("C:\\S\\large", &data);
  ASSERT_NE(find, INVALID_HANDLE_VALUE);
  // 5 GiB + 3 is 0x140000003: the upper 32 bits are 1 and the lower ones 0x40000003. A size cut to
  // 32 bits would leave the high half 0.
  EXPECT_EQ(data.nFileSizeHigh, 1u);
  EXPECT_EQ(data.nFileSizeLow, 0x40000003u);
  EXPECT_TRUE(FindClose(find));
}

// A folder of thousands of entries is looked up on several threads at once:
// each entry still gets its own attributes and size, in the order of the
// names (hidden ones, read-only ones, folders and dangling links among
// them).
TEST_F(FilesTest, ALargeFolderGivesEachEntryItsOwnAttributesAndSizeInNameOrder) {
  MakeFolder("Gross");
  struct Made {
    std::string name;
    DWORD attributes;
    DWORD size;
  };
  std::vector<Made> made;
  // The divisors mix the kinds of entry in a repeatable way. For example, 0 gives the hidden
  // folder ".h0000", 89 the read-only file "e0089" of 89 % 13 = 11 bytes, 101 the hidden file
  // ".h0101" of 10 bytes, and 999 a dangling link. Neighbours mostly differ in size, so a result
  // stored under the wrong entry shows up.
  for (int i = 0; i < 6000; ++i) {
    char name[16];
    std::snprintf(name, sizeof(name), i % 101 == 0 ? ".h%04d" : "e%04d", i);
    const std::string relative = std::string("Gross/") + name;
    if (i % 97 == 0) {
      MakeFolder(relative);
      made.push_back({name, kDir | (name[0] == '.' ? FILE_ATTRIBUTE_HIDDEN : 0u), 0});
    } else if (i % 1000 == 999) {
      ASSERT_EQ(symlink("fehlt", Host(relative).c_str()), 0);
      made.push_back({name, kFile | FILE_ATTRIBUTE_REPARSE_POINT, 0});
    } else {
      MakeFile(relative, std::string(static_cast<size_t>(i % 13), 'x'));
      DWORD attributes = kFile | (name[0] == '.' ? FILE_ATTRIBUTE_HIDDEN : 0u);
      if (i % 89 == 0) {
        // The mode changes only after MakeFile has written the content, since a read-only file
        // could not be filled afterwards.
        ASSERT_EQ(chmod(Host(relative).c_str(), 0444), 0);
        attributes |= FILE_ATTRIBUTE_READONLY;
      }
      made.push_back({name, attributes, static_cast<DWORD>(i % 13)});
    }
  }
  // ".h..." before "e...", each by its number: their upper-case order.
  std::sort(made.begin(), made.end(), [](const Made& a, const Made& b) { return a.name < b.name; });

  WIN32_FIND_DATAA data;
  HANDLE find = FindFirstFileA("C:\\Gross\\*.*", &data);
  ASSERT_NE(find, INVALID_HANDLE_VALUE);
  std::vector<Made> found;
  do {
    if (std::string(data.cFileName) != "." && std::string(data.cFileName) != "..") {
      found.push_back({data.cFileName, data.dwFileAttributes, data.nFileSizeLow});
    }
  } while (FindNextFileA(find, &data));
  EXPECT_TRUE(FindClose(find));
  // The loop below indexes both lists with the same `i`, so a difference in length must end the
  // test first.
  ASSERT_EQ(found.size(), made.size());
  for (size_t i = 0; i < made.size(); ++i) {
    SCOPED_TRACE(made[i].name);
    EXPECT_EQ(found[i].name, made[i].name);
    EXPECT_EQ(found[i].attributes, made[i].attributes);
    EXPECT_EQ(found[i].size, made[i].size);
  }
}

TEST_F(FilesTest, FailedSearchesSayWhy) {
  MakeDaten();
  struct {
    std::string pattern;
    DWORD error;
  } cases[] = {
      {"C:\\Nope\\*.*", ERROR_PATH_NOT_FOUND},
      {"C:\\Daten\\Nope\\x.txt", ERROR_PATH_NOT_FOUND},
      {"C:\\Daten\\a.txt\\*", ERROR_PATH_NOT_FOUND},
      {"C:\\Daten\\*.xyz", ERROR_FILE_NOT_FOUND},
      {"C:\\Daten\\missing.txt", ERROR_FILE_NOT_FOUND},
      {"C:\\Daten\\", ERROR_FILE_NOT_FOUND},
      {"Q:\\*.*", ERROR_PATH_NOT_FOUND},
      {"\\\\server\\share\\*", ERROR_BAD_NETPATH},
      {"C:\\" + std::string(257, 'n'), ERROR_FILENAME_EXCED_RANGE},
      {"", ERROR_PATH_NOT_FOUND},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pattern);
    WIN32_FIND_DATAA data;
    SetLastError(0);
    EXPECT_EQ(FindFirstFileA(c.pattern.c_str(), &data), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), c.error);
  }
}

TEST_F(FilesTest, PatternsUpToMaxPathLessOneCharactersAreSearched) {
  const std::string folder(200, 'd');
  MakeFolder(folder);
  const std::string fits(55, 'f');  // C:\ + 200 + \ + 55 = 259 characters
  const std::string tooLong(56, 'f');
  // Both files exist on the host, so when the search for the longer one fails, its length is the
  // only cause.
  MakeFile(folder + "/" + fits);
  MakeFile(folder + "/" + tooLong);
  EXPECT_EQ(Names("C:\\" + folder + "\\" + fits), (std::vector<std::string>{fits}));
  DWORD error = 0;
  EXPECT_TRUE(FindAll("C:\\" + folder + "\\" + tooLong, &error).empty());
  EXPECT_EQ(error, static_cast<DWORD>(ERROR_FILENAME_EXCED_RANGE));
  // Short as written, too long once resolved against the current directory.
  ASSERT_TRUE(SetCurrentDirectoryA(("C:\\" + folder).c_str()));
  // The 55 characters resolve to exactly 259 and are found; 56 resolve to 260. The error then
  // differs from that for a full path of the same length: ERROR_PATH_NOT_FOUND instead of
  // ERROR_FILENAME_EXCED_RANGE.
  EXPECT_EQ(Names(fits), (std::vector<std::string>{fits}));
  EXPECT_TRUE(FindAll(tooLong, &error).empty());
  EXPECT_EQ(error, static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
}

TEST_F(FilesTest, SearchHandleEndsAndClosesOnce) {
  MakeDaten();
  WIN32_FIND_DATAA data;
  HANDLE find = FindFirstFileA("C:\\Daten\\a.txt", &data);
  ASSERT_NE(find, INVALID_HANDLE_VALUE);
  // A search for one name ends after its first entry. Asking twice shows that the end is lasting:
  // the handle stays valid and gives the same error until it is closed.
  for (int i = 0; i < 2; ++i) {
    SetLastError(0);
    EXPECT_FALSE(FindNextFileA(find, &data));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_MORE_FILES));
  }
  EXPECT_TRUE(FindClose(find));
  SetLastError(0);
  // Once closed, the handle must be refused by both calls instead of reaching a search that no
  // longer exists.
  EXPECT_FALSE(FindClose(find));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  EXPECT_FALSE(FindNextFileA(find, &data));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  EXPECT_FALSE(FindClose(INVALID_HANDLE_VALUE));
}

TEST_F(FilesTest, SearchesAreIndependent) {
  MakeDaten();
  WIN32_FIND_DATAA outer, inner;
  HANDLE first = FindFirstFileA("C:\\Daten\\*.*", &outer);
  ASSERT_NE(first, INVALID_HANDLE_VALUE);
  HANDLE second = FindFirstFileA("C:\\Daten\\Bilder\\*.jpg", &inner);
  ASSERT_NE(second, INVALID_HANDLE_VALUE);
  EXPECT_STREQ(inner.cFileName, "b.jpg");
  // `first` has given "." so far, so ".." is next, although another search was started and read in
  // between. Each handle keeps its own position, and closing `second` must not disturb it either.
  ASSERT_TRUE(FindNextFileA(first, &outer));
  EXPECT_STREQ(outer.cFileName, "..");
  EXPECT_TRUE(FindClose(second));
  ASSERT_TRUE(FindNextFileA(first, &outer));
  EXPECT_STREQ(outer.cFileName, "a.txt");
  EXPECT_TRUE(FindClose(first));
}

TEST_F(FilesTest, CreateDirectoryCreatesOneNewFolder) {
  struct {
    const char* path;
    DWORD error;  // 0: created
    const char* host;
  } cases[] = {
      {"C:\\Neu", 0, "Neu"},
      {"C:\\Daten\\Tiefer\\", 0, "Daten/Tiefer"},
      {"c:/Daten/Klein", 0, "Daten/Klein"},
      {"C:\\Daten\\Übersicht", 0, "Daten/Übersicht"},
      {"C:\\Daten", ERROR_ALREADY_EXISTS, nullptr},
      {"C:\\Daten\\a.txt", ERROR_ALREADY_EXISTS, nullptr},
      {"C:\\Nope\\Neu", ERROR_PATH_NOT_FOUND, nullptr},
      {"C:\\", ERROR_ACCESS_DENIED, nullptr},
      {"C:\\a|b", ERROR_INVALID_NAME, nullptr},
      {"Q:\\Neu", ERROR_PATH_NOT_FOUND, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    Refresh();
    // Built again for each row, because the rows expect C:\Daten to exist and some add folders to
    // it.
    MakeDaten();
    SetLastError(0);
    const BOOL created = CreateDirectoryA(c.path, nullptr);
    if (c.error == 0) {
      EXPECT_TRUE(created);
      struct stat info;
      // Looks at the host directly, so the result doesn't depend on the Windows calls being right
      // about each other.
      EXPECT_EQ(stat(Host(c.host).c_str(), &info), 0);
      EXPECT_TRUE(S_ISDIR(info.st_mode));
    } else {
      EXPECT_FALSE(created);
      EXPECT_EQ(GetLastError(), c.error);
      EXPECT_EQ(ReadHost("Daten/a.txt"), "a");
    }
  }
}

TEST_F(FilesTest, RemoveDirectoryRemovesEmptyFoldersOnly) {
  struct {
    const char* path;
    DWORD error;  // 0: removed
    const char* gone;
  } cases[] = {
      {"C:\\Leer", 0, "Leer"},
      {"C:\\Link", 0, "Link"},
      {"C:\\Daten\\Bilder", ERROR_DIR_NOT_EMPTY, nullptr},
      {"C:\\Daten\\a.txt", ERROR_DIRECTORY, nullptr},
      {"C:\\Nope", ERROR_FILE_NOT_FOUND, nullptr},
      {"C:\\Nope\\Deeper", ERROR_PATH_NOT_FOUND, nullptr},
      {"C:\\", ERROR_ACCESS_DENIED, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    Refresh();
    MakeDaten();
    MakeFolder("Leer");
    ASSERT_EQ(symlink(Host("Daten/Bilder").c_str(), Host("Link").c_str()), 0);
    SetLastError(0);
    const BOOL removed = RemoveDirectoryA(c.path);
    if (c.error == 0) {
      EXPECT_TRUE(removed);
      EXPECT_FALSE(Exists(c.gone));
    } else {
      EXPECT_FALSE(removed);
      EXPECT_EQ(GetLastError(), c.error);
    }
    // Checked for each row, successful or not: following the link and emptying its target would
    // lose this file.
    EXPECT_EQ(ReadHost("Daten/Bilder/b.jpg"), "bbb") << "a link's folder stays";
  }
}

TEST_F(FilesTest, DeleteFileDeletesWritableFilesOnly) {
  struct {
    const char* path;
    DWORD error;  // 0: deleted
    const char* host;
  } cases[] = {
      {"C:\\Daten\\a.txt", 0, "Daten/a.txt"},
      {"C:\\to-file", 0, "to-file"},
      {"C:\\Daten\\fehlt.txt", ERROR_FILE_NOT_FOUND, nullptr},
      {"C:\\Nope\\a.txt", ERROR_PATH_NOT_FOUND, nullptr},
      {"C:\\Daten\\Bilder", ERROR_ACCESS_DENIED, "Daten/Bilder"},
      {"C:\\locked", ERROR_ACCESS_DENIED, "locked"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    Refresh();
    MakeDaten();
    MakeFile("locked", "x");
    ASSERT_EQ(chmod(Host("locked").c_str(), 0444), 0);
    ASSERT_EQ(symlink(Host("Daten/z.doc").c_str(), Host("to-file").c_str()), 0);
    SetLastError(0);
    const BOOL deleted = DeleteFileA(c.path);
    if (c.error == 0) {
      EXPECT_TRUE(deleted);
      EXPECT_FALSE(Exists(c.host));
    } else {
      EXPECT_FALSE(deleted);
      EXPECT_EQ(GetLastError(), c.error);
      if (c.host != nullptr) {
        EXPECT_TRUE(Exists(c.host));
      }
    }
    // z.doc is the target of to-file, so it shows that deleting the link did not reach through it.
    EXPECT_EQ(ReadHost("Daten/z.doc"), "zz") << "a link's file stays";
  }
}

// A whole file through the stand-in's C streams; false if it can't be opened.
bool ReadWindows(const std::string& path, std::string* text) {
  // Takes a Windows path, unlike ReadHost, which takes one relative to the host folder. `text` is
  // left alone if the open fails. Binary mode and the explicit lengths keep line ends and zero
  // bytes as they are.
  FILE* file = fopen(path.c_str(), "rb");
  if (file == nullptr) return false;
  text->clear();
  char buffer[256];
  size_t got;
  while ((got = std::fread(buffer, 1, sizeof(buffer), file)) > 0) text->append(buffer, got);
  std::fclose(file);
  return true;
}

TEST_F(FilesTest, MoveFileExRenamesAndReplacesOnlyWhenAskedAndAllowed) {
  struct {
    const char* to;
    DWORD flags;
    DWORD error;  // 0: moved
  } cases[] = {
      {"C:\\Daten\\neu.txt", 0, 0},
      {"C:\\Daten\\z.doc", MOVEFILE_REPLACE_EXISTING, 0},
      {"C:\\Daten\\z.doc", 0, ERROR_ALREADY_EXISTS},
      {"C:\\locked", MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH, ERROR_ACCESS_DENIED},
      {"C:\\Daten\\Bilder", MOVEFILE_REPLACE_EXISTING, ERROR_ACCESS_DENIED},
      {"C:\\Nope\\neu.txt", 0, ERROR_PATH_NOT_FOUND},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.to);
    Refresh();
    MakeDaten();
    MakeFile("locked", "x");
    ASSERT_EQ(chmod(Host("locked").c_str(), 0444), 0);
    SetLastError(0);
    const BOOL moved = MoveFileExA("C:\\Daten\\a.txt", c.to, c.flags);
    if (c.error == 0) {
      EXPECT_TRUE(moved);
      EXPECT_FALSE(Exists("Daten/a.txt"));
      std::string text;
      // The text "a" proves that the moved file is at the target; z.doc held "zz" before, so a
      // target left as it was would be noticed.
      EXPECT_TRUE(ReadWindows(c.to, &text) && text == "a");
    } else {
      EXPECT_FALSE(moved);
      EXPECT_EQ(GetLastError(), c.error);
      EXPECT_EQ(ReadHost("Daten/a.txt"), "a");
    }
  }
}

TEST_F(FilesTest, GetTempFileNameMakesANewEmptyFileOfItsOwn) {
  MakeFolder("Daten");
  char first[MAX_PATH] = "", second[MAX_PATH] = "";
  // Only the first three characters of the prefix are used, and the folder may or may not end in a
  // backslash, so both names start with "C:\Daten\kvn". The number 0 asks the call to pick a free
  // number and create the file.
  const UINT one = GetTempFileNameA("C:\\Daten\\", "kvnXYZ", 0, first);
  const UINT two = GetTempFileNameA("C:\\Daten", "kvn", 0, second);
  ASSERT_NE(one, 0u);
  ASSERT_NE(two, 0u);
  EXPECT_NE(std::string(first), std::string(second));
  for (const char* name : {first, second}) {
    const std::string path = name;
    ASSERT_EQ(path.rfind("C:\\Daten\\kvn", 0), 0u) << path;
    // "C:\Daten\kvn" has 12 characters and ".TMP" has 4, so more than 16 means that there is at
    // least one digit between them.
    ASSERT_GT(path.size(), 16u);
    EXPECT_EQ(path.substr(path.size() - 4), ".TMP") << path;
    // Starts out non-empty, so the check passes only if the file was really read and had no
    // content.
    std::string text = "nicht leer";
    EXPECT_TRUE(ReadWindows(path, &text) && text.empty()) << path;
  }
  char named[MAX_PATH] = "";
  EXPECT_EQ(GetTempFileNameA("C:\\Daten", "kvn", 0x1A2B, named), 0x1A2Bu);
  EXPECT_STREQ(named, "C:\\Daten\\kvn1A2B.TMP");
  EXPECT_FALSE(Exists("Daten/kvn1A2B.TMP")) << "a given number makes no file";
  SetLastError(0);
  EXPECT_EQ(GetTempFileNameA("C:\\Nope", "kvn", 0, named), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
  // 3 + (260 - 16) = 247 characters, one more than the MAX_PATH - 14 = 246 allowed for the folder.
  // The folder doesn't exist either, so the length has to be checked before the path.
  const std::string longFolder = "C:\\" + std::string(MAX_PATH - 14 - 2, 'a');
  SetLastError(0);
  EXPECT_EQ(GetTempFileNameA(longFolder.c_str(), "kvn", 0, named), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BUFFER_OVERFLOW));
}

// ---- creating with CreateFileA ------------------------------------------------------

enum class Before { Nothing, File, ReadOnlyFile, Folder };

TEST_F(FilesTest, CreateFileTakesEachDispositionAsWindowsDocumentsIt) {
  struct Case {
    const char* name;
    Before before;
    DWORD disposition;
    DWORD access;
    DWORD error;       // 0: opened
    DWORD lastError;   // after a success
    const char* left;  // the file's content afterwards; "<missing>": none, "<folder>": the folder
  };
  // CREATE_ALWAYS and OPEN_ALWAYS succeed over an existing file but leave ERROR_ALREADY_EXISTS,
  // which is how a caller learns that the file was there. Other successes leave ERROR_SUCCESS.
  // Refused rows must leave the content "alt" untouched, so the checks have to come before any
  // truncation.
  const Case cases[] = {
      {"a new file", Before::Nothing, CREATE_NEW, GENERIC_WRITE, 0, ERROR_SUCCESS, ""},
      {"a new file, no access", Before::Nothing, CREATE_NEW, 0, 0, ERROR_SUCCESS, ""},
      {"new over a file", Before::File, CREATE_NEW, GENERIC_WRITE, ERROR_FILE_EXISTS, 0, "alt"},
      {"new over a folder", Before::Folder, CREATE_NEW, GENERIC_WRITE, ERROR_FILE_EXISTS, 0, "<folder>"},
      {"always over a file", Before::File, CREATE_ALWAYS, GENERIC_WRITE, 0, ERROR_ALREADY_EXISTS, ""},
      {"always, none there", Before::Nothing, CREATE_ALWAYS, GENERIC_WRITE, 0, ERROR_SUCCESS, ""},
      {"always over a read-only file", Before::ReadOnlyFile, CREATE_ALWAYS, GENERIC_WRITE, ERROR_ACCESS_DENIED, 0,
       "alt"},
      {"always over a folder", Before::Folder, CREATE_ALWAYS, GENERIC_WRITE, ERROR_ACCESS_DENIED, 0, "<folder>"},
      {"open always, a file", Before::File, OPEN_ALWAYS, GENERIC_READ, 0, ERROR_ALREADY_EXISTS, "alt"},
      {"open always, none there", Before::Nothing, OPEN_ALWAYS, GENERIC_WRITE, 0, ERROR_SUCCESS, ""},
      {"truncate a file", Before::File, TRUNCATE_EXISTING, GENERIC_WRITE, 0, ERROR_SUCCESS, ""},
      {"truncate, none there", Before::Nothing, TRUNCATE_EXISTING, GENERIC_WRITE, ERROR_FILE_NOT_FOUND, 0,
       "<missing>"},
      {"truncate without writing", Before::File, TRUNCATE_EXISTING, GENERIC_READ, ERROR_INVALID_PARAMETER, 0, "alt"},
      {"truncate a read-only file", Before::ReadOnlyFile, TRUNCATE_EXISTING, GENERIC_WRITE, ERROR_ACCESS_DENIED, 0,
       "alt"},
      {"open existing, none there", Before::Nothing, OPEN_EXISTING, GENERIC_READ, ERROR_FILE_NOT_FOUND, 0,
       "<missing>"},
      {"disposition 0", Before::Nothing, 0, GENERIC_WRITE, ERROR_INVALID_PARAMETER, 0, "<missing>"},
      {"disposition 6", Before::File, 6, GENERIC_WRITE, ERROR_INVALID_PARAMETER, 0, "alt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Refresh();
    if (c.before == Before::Folder) MakeFolder("ziel");
    if (c.before == Before::File || c.before == Before::ReadOnlyFile) MakeFile("ziel", "alt");
    if (c.before == Before::ReadOnlyFile) {
      ASSERT_EQ(chmod(Host("ziel").c_str(), 0444), 0);
    }
    // A value that no row expects. With 0 here, a successful call that forgot to set the last
    // error would pass as ERROR_SUCCESS.
    SetLastError(0xDEAD);
    HANDLE file = CreateFileA("C:\\ziel", c.access, 0, nullptr, c.disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    // Saved at once, because the assertions and CloseHandle below may change it.
    const DWORD error = GetLastError();
    if (c.error == 0) {
      ASSERT_NE(file, INVALID_HANDLE_VALUE);
      EXPECT_EQ(error, c.lastError);
      EXPECT_TRUE(CloseHandle(file));
    } else {
      EXPECT_EQ(file, INVALID_HANDLE_VALUE);
      EXPECT_EQ(error, c.error);
    }
    struct stat info;
    // A folder has no content to read, so it is recognised first and given its own marker for the
    // comparison.
    const bool folder = stat(Host("ziel").c_str(), &info) == 0 && S_ISDIR(info.st_mode);
    EXPECT_EQ(folder ? "<folder>" : ReadHost("ziel"), c.left);
  }
  // A new file in a missing folder; a new read-only file.
  SetLastError(0);
  EXPECT_EQ(CreateFileA("C:\\fehlt\\neu", GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
  // The attribute applies to the new file, not to this handle: creating it with GENERIC_WRITE
  // works, and the file is read-only afterwards.
  HANDLE readOnly =
      CreateFileA("C:\\nurlesen", GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_READONLY, nullptr);
  ASSERT_NE(readOnly, INVALID_HANDLE_VALUE);
  CloseHandle(readOnly);
  EXPECT_EQ(GetFileAttributesA("C:\\nurlesen"), kFile | FILE_ATTRIBUTE_READONLY);
}

// ---- putting files on the disk: FlushFileBuffers, MoveFileExA, ReplaceFileA ---------------

unsigned long long InodeOf(const std::string& hostPath) {
  struct stat info;
  return stat(hostPath.c_str(), &info) == 0 ? static_cast<unsigned long long>(info.st_ino) : 0;
}

// Turns the events into pairs, which can be compared with an expected list in one assertion, order
// included. Tests call StartDiskEvents before the calls they want to observe.
std::vector<std::pair<standin::DiskEvent::Kind, unsigned long long>> Events() {
  std::vector<std::pair<standin::DiskEvent::Kind, unsigned long long>> events;
  for (const standin::DiskEvent& event : standin::TakeDiskEvents()) events.push_back({event.kind, event.inode});
  return events;
}

// A reading handle's position moves as SetFilePointerEx says, from the
// start, from where it is and from the end; the next read reads from there.
// A place before the start is refused and the position stays.
TEST_F(FilesTest, SetFilePointerExMovesWhereTheNextReadReads) {
  MakeFile("z.bin", "0123456789");
  HANDLE file = CreateFileA("C:\\z.bin", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  // `got` sets the length, so a read at the end gives a shorter or empty string. Reaching the end
  // is not an error: ReadFile still returns TRUE with 0 bytes.
  const auto ReadTwo = [file] {
    char bytes[3] = {};
    DWORD got = 0;
    EXPECT_TRUE(ReadFile(file, bytes, 2, &got, nullptr));
    return std::string(bytes, got);
  };
  struct Move {
    long long distance;
    DWORD method;
    long long position;  // -1: refused
    const char* next;    // what the next read of two bytes gives
  };
  // Each row starts where the last read stopped. Reading "78" from 7 leaves the position at 9, and
  // -5 from there is 4. After "01" it is 2; the move to -3 is refused, so the next read gives "23"
  // from 2. Moving to 20, past the ten bytes, is allowed and reads nothing, and -20 from there
  // returns to 0.
  const Move moves[] = {{7, FILE_BEGIN, 7, "78"},   {-5, FILE_CURRENT, 4, "45"}, {-1, FILE_END, 9, "9"},
                        {0, FILE_BEGIN, 0, "01"},   {-3, FILE_BEGIN, -1, "23"},  {20, FILE_BEGIN, 20, ""},
                        {-20, FILE_CURRENT, 0, "01"}};
  for (const Move& move : moves) {
    SCOPED_TRACE(std::to_string(move.distance) + " from " + std::to_string(move.method));
    LARGE_INTEGER distance, position;
    distance.QuadPart = move.distance;
    // No row expects -2, so a successful call that does not fill in the position is noticed.
    position.QuadPart = -2;
    SetLastError(0);
    EXPECT_EQ(SetFilePointerEx(file, distance, &position, move.method) != FALSE, move.position >= 0);
    if (move.position >= 0) {
      EXPECT_EQ(position.QuadPart, move.position);
    } else {
      EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NEGATIVE_SEEK));
    }
    EXPECT_EQ(ReadTwo(), move.next);
  }
  LARGE_INTEGER zero;
  zero.QuadPart = 0;
  // Passes null for the new position, which is allowed; the method 7 is what makes the call fail.
  EXPECT_FALSE(SetFilePointerEx(file, zero, nullptr, 7));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  CloseHandle(file);
  EXPECT_FALSE(SetFilePointerEx(file, zero, nullptr, FILE_BEGIN));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

using Kind = standin::DiskEvent::Kind;

TEST_F(FilesTest, FlushFileBuffersWritesAHandleThatMayWriteToTheDisk) {
  MakeFile("a.bin", "a");
  const unsigned long long file = InodeOf(Host("a.bin"));
  standin::StartDiskEvents();
  HANDLE writing = CreateFileA("C:\\a.bin", GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(writing, INVALID_HANDLE_VALUE);
  EXPECT_TRUE(FlushFileBuffers(writing));
  CloseHandle(writing);
  // Neither a reading handle nor one opened with no access may flush. The refusals must not reach
  // the disk, so the event list below holds just the flush made through `writing`.
  for (DWORD access : {static_cast<DWORD>(GENERIC_READ), static_cast<DWORD>(0)}) {
    HANDLE reading = CreateFileA("C:\\a.bin", access, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(reading, INVALID_HANDLE_VALUE);
    SetLastError(0);
    EXPECT_FALSE(FlushFileBuffers(reading)) << access;
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    CloseHandle(reading);
  }
  SetLastError(0);
  EXPECT_FALSE(FlushFileBuffers(reinterpret_cast<HANDLE>(0x1234)));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  EXPECT_EQ(Events(), (std::vector<std::pair<Kind, unsigned long long>>{{Kind::FileFlushed, file}}));
  standin::StartDiskEvents();

  // The handles of C streams, binary and text: the text stream hands every
  // byte to its host file at its flush, CR LF and all.
  for (const char* mode : {"wb", "wt"}) {
    SCOPED_TRACE(mode);
    FILE* stream = fopen("C:\\s.txt", mode);
    ASSERT_NE(stream, nullptr);
    ASSERT_GE(std::fputs("eins\nzwei", stream), 0);
    // Empties the stream's own buffer into the host file first. FlushFileBuffers works on the
    // handle below the stream and knows nothing of bytes still held in that buffer.
    ASSERT_EQ(std::fflush(stream), 0);
    EXPECT_EQ(ReadHost("s.txt"), std::string(mode) == "wt" ? "eins\r\nzwei" : "eins\nzwei") << "before the close";
    EXPECT_TRUE(FlushFileBuffers(StreamFileHandle(stream)));
    // Taken after the fopen, which creates the file in the first round; before that there would be
    // no inode to compare.
    const unsigned long long streamFile = InodeOf(Host("s.txt"));
    std::fclose(stream);
    EXPECT_EQ(Events(), (std::vector<std::pair<Kind, unsigned long long>>{{Kind::FileFlushed, streamFile}}));
    standin::StartDiskEvents();
  }
  FILE* reading = fopen("C:\\s.txt", "rb");
  ASSERT_NE(reading, nullptr);
  EXPECT_FALSE(FlushFileBuffers(StreamFileHandle(reading)));
  std::fclose(reading);
  EXPECT_TRUE(Events().empty());
}

TEST_F(FilesTest, MoveFileExWithWriteThroughFlushesTheFolderAfterTheRename) {
  MakeFolder("Ziel");
  for (DWORD flags : {static_cast<DWORD>(MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH),
                      static_cast<DWORD>(MOVEFILE_REPLACE_EXISTING)}) {
    SCOPED_TRACE(flags);
    // Made anew in each round, because the move takes it away. In the second round Ziel\alt exists
    // from the first, so the move has to replace it.
    MakeFile("neu", "neu");
    const unsigned long long moved = InodeOf(Host("neu"));
    standin::StartDiskEvents();
    ASSERT_TRUE(MoveFileExA("C:\\neu", "C:\\Ziel\\alt", flags));
    std::vector<std::pair<Kind, unsigned long long>> expected = {{Kind::FileRenamed, moved}};
    // The folder flushed is the one that received the file. It has to follow the rename: flushed
    // earlier, it would not yet contain the new entry.
    if ((flags & MOVEFILE_WRITE_THROUGH) != 0) expected.push_back({Kind::FolderFlushed, InodeOf(Host("Ziel"))});
    EXPECT_EQ(Events(), expected);
    EXPECT_EQ(ReadHost("Ziel/alt"), "neu");
  }
}

TEST_F(FilesTest, ReplaceFileKeepsTheReplacedFilesModeAndRefusesWhatWindowsRefuses) {
  struct Case {
    const char* name;
    Before replaced;        // at C:\alt (a file of mode 600, or read-only)
    bool replacement;       // C:\neu there, mode 644
    const char* backup;
    DWORD error;            // 0: replaced
  };
  // Only a null backup name is accepted. The replaced file has mode 600 and the replacement 644,
  // so the mode found afterwards tells which of the two was kept.
  const Case cases[] = {
      {"a file of mode 600", Before::File, true, nullptr, 0},
      {"no replaced file", Before::Nothing, true, nullptr, ERROR_FILE_NOT_FOUND},
      {"no replacement", Before::File, false, nullptr, ERROR_FILE_NOT_FOUND},
      {"a read-only replaced file", Before::ReadOnlyFile, true, nullptr, ERROR_ACCESS_DENIED},
      {"a folder to replace", Before::Folder, true, nullptr, ERROR_ACCESS_DENIED},
      {"a backup name", Before::File, true, "C:\\sicherung", ERROR_INVALID_PARAMETER},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Refresh();
    if (c.replaced == Before::Folder) MakeFolder("alt");
    if (c.replaced == Before::File || c.replaced == Before::ReadOnlyFile) {
      MakeFile("alt", "alt");
      // Set explicitly, because the mode of a new file would otherwise depend on how MakeFile
      // creates it and on the umask.
      ASSERT_EQ(chmod(Host("alt").c_str(), c.replaced == Before::File ? 0600 : 0444), 0);
    }
    if (c.replacement) {
      MakeFile("neu", "neu");
      ASSERT_EQ(chmod(Host("neu").c_str(), 0644), 0);
    }
    // Read before the call, while the file still has the name "neu". Without a replacement it is
    // 0, but those rows expect no events at all.
    const unsigned long long replacement = InodeOf(Host("neu"));
    standin::StartDiskEvents();
    SetLastError(0);
    const BOOL done = ReplaceFileA("C:\\alt", "C:\\neu", c.backup, REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr);
    const std::vector<std::pair<Kind, unsigned long long>> events = Events();
    struct stat info;
    if (c.error == 0) {
      ASSERT_TRUE(done);
      EXPECT_EQ(ReadHost("alt"), "neu");
      EXPECT_FALSE(Exists("neu"));
      ASSERT_EQ(stat(Host("alt").c_str(), &info), 0);
      EXPECT_EQ(info.st_mode & 0777, 0600u) << "the replaced file's mode";
      // The name "alt" now leads to the replacement's inode, so the file was renamed and not
      // copied. The folder is flushed after the rename without any flag asking for it.
      EXPECT_EQ(events, (std::vector<std::pair<Kind, unsigned long long>>{{Kind::FileRenamed, replacement},
                                                                        {Kind::FolderFlushed, InodeOf(root_)}}));
    } else {
      EXPECT_FALSE(done);
      EXPECT_EQ(GetLastError(), c.error);
      // A refusal must come before any change: no rename or flush is recorded, and both files keep
      // their content.
      EXPECT_TRUE(events.empty());
      if (c.replacement) {
        EXPECT_EQ(ReadHost("neu"), "neu");
        ASSERT_EQ(stat(Host("neu").c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0644u) << "untouched";
      }
      if (c.replaced == Before::File || c.replaced == Before::ReadOnlyFile) {
        EXPECT_EQ(ReadHost("alt"), "alt");
      }
    }
  }
}

TEST_F(FilesTest, AttributesOfMissingEntriesSayWhy) {
  MakeDaten();
  struct {
    const char* path;
    DWORD error;
  } cases[] = {
      {"C:\\Daten\\missing.txt", ERROR_FILE_NOT_FOUND},
      {"C:\\Nope\\missing.txt", ERROR_PATH_NOT_FOUND},
      {"C:\\Daten\\a.txt\\x", ERROR_PATH_NOT_FOUND},
      {"Q:\\x", ERROR_PATH_NOT_FOUND},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    SetLastError(0);
    EXPECT_EQ(GetFileAttributesA(c.path), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetLastError(), c.error);
  }
}

}  // namespace

namespace {

// Host names in UTF-8, as a Linux folder holds them, through a search: the
// ANSI search spells them in Windows-1252 with '?' for what the code page
// lacks, the wide search gives the real characters, and a host name that is
// not UTF-8 keeps its stray bytes as characters that no code page holds.
TEST_F(FilesTest, HostNamesReachTheAnsiSearchInWindows1252AndTheWideSearchWhole) {
  MakeFolder("Namen");
  const char* const hostNames[] = {u8"Größe.txt", u8"€uro.txt", u8"čeština.txt", u8"日本.txt", "\xff-latin1.txt"};
  for (const char* name : hostNames) {
    // Hands the host the bytes exactly as they are, including the stray 0xFF, so the folder
    // contains names that don't come from a Windows-1252 text.
    const int file = open((root_ + "/Namen/" + name).c_str(), O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(file, 0) << name;
    close(file);
  }
  // Sorted by the upper-case form of the real characters: G, Č, €, 日, the stray byte.
  EXPECT_EQ(Names("C:\\Namen\\*"), (std::vector<std::string>{".", "..", "Größe.txt", "?eština.txt", "€uro.txt",
                                                             "??.txt", "?-latin1.txt"}));

  std::vector<std::wstring> wide;
  WIN32_FIND_DATAW data;
  HANDLE find = FindFirstFileW(L"C:\\Namen\\*", &data);
  ASSERT_NE(find, INVALID_HANDLE_VALUE);
  do {
    wide.push_back(data.cFileName);
  } while (FindNextFileW(find, &data));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_MORE_FILES));
  FindClose(find);
  // (Wide literals stay out of the assertions, which spell their arguments
  // as narrow Windows-1252 texts.)
  const std::vector<std::wstring> expected = {L".",        L"..",       L"Größe.txt",          L"čeština.txt",
                                              L"€uro.txt", L"日本.txt", L"\xDCFF-latin1.txt"};
  EXPECT_TRUE(wide == expected);

  // A Windows-1252 name goes to the host as UTF-8, and is found again.
  FILE* created = fopen("C:\\Namen\\Übersicht €.txt", "wb");
  ASSERT_NE(created, nullptr);
  std::fclose(created);
  // Checks the UTF-8 spelling on the host itself; finding the file through a Windows call alone
  // would not show how its name was stored.
  EXPECT_TRUE(access((root_ + u8"/Namen/Übersicht €.txt").c_str(), F_OK) == 0);
  EXPECT_EQ(GetFileAttributesA("C:\\Namen\\Größe.txt"), kFile);
  const wchar_t* const outsideCodePage = L"C:\\Namen\\日本.txt";
  // The listing above returns this name, but a wide pattern containing characters outside the code
  // page is refused as an invalid name, although the file exists.
  EXPECT_EQ(FindFirstFileW(outsideCodePage, &data), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_NAME));
}

}  // namespace
