// A fresh, empty folder for one test, known by its Windows path, on both
// builds: on the stand-in it is a new host folder mapped as drive C:, so the
// test sees it as C:\ ; on Windows it is a new folder below the temp folder.
// Files and folders in it are made through the Win32 calls and C streams,
// exactly as the program will see them.
#pragma once

#include <cctype>
#include <cstdio>
#include <string>

struct TestFolder {
  std::string path;      // Windows form, ending in a backslash; empty until made
  std::string hostPath;  // where it lies for the test system, for cleanup
};

// Makes the folder; false with a message in `error` if it can't.
bool MakeTestFolder(TestFolder* folder, std::string* error);
// Removes the folder and everything in it. A folder that MakeTestFolder did
// not make (an empty path) is never touched.
void RemoveTestFolder(const TestFolder& folder);

// Writes `contents` to the file at the Windows path `path` (binary).
bool WriteTestFile(const std::string& path, const std::string& contents);
// Reads the whole file; false if it can't be opened.
bool ReadTestFile(const std::string& path, std::string* contents);
// Makes one folder (its parent must exist).
bool MakeTestSubfolder(const std::string& path);

// Makes a folder or a file whose name the Win32 path rules would change (a
// trailing dot or blank) or whose path passes 259 characters: the name is made
// exactly as given, below `folder`, `relative` using backslashes.
bool MakeExactFolder(const TestFolder& folder, const std::string& relative);
bool MakeExactFile(const TestFolder& folder, const std::string& relative, const std::string& contents);
// The same for names beyond Windows-1252, made in their real characters.
bool MakeWideFolder(const TestFolder& folder, const std::wstring& relative);
bool MakeWideFile(const TestFolder& folder, const std::wstring& relative, const std::string& contents);

// Makes `relative` (below `folder`) a name of the system's full device, which
// takes the open and refuses every byte, as a full disk does (on the
// stand-in a link to /dev/full). False where there is none (Windows).
bool MakeFullDeviceName(const TestFolder& folder, const std::string& relative);

// How many threads the program has made that have not yet ended; -1 where
// the build cannot tell (Windows).
int RunningProgramThreads();
// Makes the next `count` CreateThread calls fail (0: none); false where the
// build cannot (Windows).
bool FailNextThreadCreations(int count);

// A binary read/write stream on a new file of its own, deleted when it is
// closed. (The C runtime's tmpfile fails on Windows when several processes
// want one at once.) Null if none can be made.
FILE* OpenScratchStream();

// Whether `name` is that of a temporary archive as a creation makes it
// beside the chosen path (GetTempFileNameA with the prefix "kvn"): "kvn",
// one to four hex digits, ".TMP" (in either case); in a folder too long for
// that, "~" and one to four hex digits (archiving/replacement_file.h).
inline bool IsTemporaryArchiveName(const std::string& name) {
  if (name.size() >= 2 && name.size() <= 5 && name[0] == '~') {
    for (size_t i = 1; i < name.size(); ++i) {
      if (!std::isxdigit(static_cast<unsigned char>(name[i]))) return false;
    }
    return true;
  }
  if (name.size() < 8 || name.size() > 11 || name.compare(0, 3, "kvn") != 0) return false;
  const std::string end = name.substr(name.size() - 4);
  if (end != ".TMP" && end != ".tmp") return false;
  for (size_t i = 3; i < name.size() - 4; ++i) {
    if (!std::isxdigit(static_cast<unsigned char>(name[i]))) return false;
  }
  return true;
}
