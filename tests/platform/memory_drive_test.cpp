// The memory drive (standin::MapMemoryDrive): the same steps on a host
// folder as C: and on a memory drive as M: must answer alike, each as the
// table says, and leave the same tree.
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include "standin/testing/memory_drive.h"
#include "temp_drive.h"

namespace {

// Describe: GetFileAttributesExA. Identity: the identity through an open
// stream (StreamFileHandle, GetFileInformationByHandle) of `path` against
// that of the path in `data`.
enum class Op { MakeFolder, Write, Append, Read, SetCurrent, Describe, Identity };

struct Step {
  Op op;
  std::string path;  // below the drive's root, the letter added for each drive
  const char* mode;  // fopen's, for Write, Append and Read
  std::string data;  // written, or read back; for Identity the other path
  // Either "ok" or "error N" with the value of GetLastError, followed by " errno N" for a failed
  // fopen. Compared as text, so the spelling must match Outcome.
  std::string outcome;
};

// One byte over the longest name the host takes: 256 letters, and 128
// characters that the host spells in two bytes each.
const std::string kLong(256, 'n');
// 128 characters of two bytes make 256 bytes. A limit counted in characters would let this name
// through, while kLong fails either way.
const std::string kLongInUtf8(128, '\xE9');

std::vector<Step> Steps() {
  return {
      {Op::MakeFolder, "a", "", "", "ok"},
      {Op::MakeFolder, "a", "", "", "error 183"},
      {Op::MakeFolder, "a\\", "", "", "error 183"},
      {Op::MakeFolder, "x\\y", "", "", "error 3"},
      {Op::MakeFolder, "", "", "", "error 5"},  // the root
      {Op::MakeFolder, kLong, "", "", "error 206"},
      {Op::MakeFolder, "a\\" + kLongInUtf8, "", "", "error 206"},
      {Op::Write, "a\\f.txt", "wb", "hello", "ok"},
      {Op::Read, "a\\f.txt", "rb", "hello", "ok"},
      {Op::Append, "a\\f.txt", "ab", " world", "ok"},
      {Op::Read, "a\\f.txt", "rb", "hello world", "ok"},
      {Op::Write, "a\\f.txt", "wbx", "again", "error 183 errno 17"},
      {Op::Write, "a\\f.txt", "wb", "new", "ok"},  // cut to what is written
      {Op::Read, "a\\f.txt", "rb", "new", "ok"},
      {Op::Write, "a\\t.txt", "wt", "1\n2\n", "ok"},
      {Op::Read, "a\\t.txt", "rb", "1\r\n2\r\n", "ok"},
      {Op::Read, "a\\t.txt", "rt", "1\n2\n", "ok"},
      {Op::MakeFolder, "a\\f.txt\\sub", "", "", "error 3"},
      {Op::Write, "a\\f.txt\\g", "wb", "", "error 3 errno 20"},
      {Op::Read, "a\\missing.txt", "rb", "", "error 2 errno 2"},
      {Op::Read, "x\\missing.txt", "rb", "", "error 3 errno 2"},
      {Op::Write, "a", "wb", "", "error 5 errno 13"},  // a folder
      {Op::Read, "a", "rb", "", "error 5 errno 13"},
      {Op::Write, "a\\new\\", "wb", "", "error 5 errno 13"},
      {Op::Write, kLong, "wb", "", "error 206 errno 36"},
      {Op::MakeFolder, "a\\b", "", "", "ok"},
      {Op::SetCurrent, "a\\b", "", "", "ok"},
      {Op::Write, "rel.txt", "wb", "here", "ok"},  // relative: in a\b
      {Op::Read, "a\\b\\rel.txt", "rb", "here", "ok"},
      {Op::SetCurrent, "a\\f.txt", "", "", "error 267"},
      {Op::SetCurrent, "a\\none", "", "", "error 2"},
      {Op::Describe, "a\\f.txt", "", "", "file 3"},
      {Op::Describe, "a\\b\\rel.txt", "", "", "file 4"},
      {Op::Describe, "a", "", "", "folder"},
      {Op::Describe, "a\\", "", "", "folder"},
      {Op::Describe, "", "", "", "folder"},  // the root
      {Op::Describe, "a\\none", "", "", "error 2"},
      {Op::Describe, "x\\none", "", "", "error 3"},
      {Op::Describe, "a\\f.txt\\g", "", "", "error 3"},
      {Op::Write, "a\\.versteckt", "wb", "v", "ok"},
      {Op::Describe, "a\\.versteckt", "", "", "file 1 hidden"},
      {Op::Identity, "a\\f.txt", "", "a\\f.txt", "same"},
      {Op::Identity, "a\\f.txt", "", "a\\b\\..\\f.txt", "same"},
      {Op::Identity, "a\\f.txt", "", "a\\t.txt", "different"},
      {Op::Identity, "a\\b\\rel.txt", "", "a\\.versteckt", "different"},
      {Op::Identity, "a\\f.txt", "", "a\\none", "error 2"},
  };
}

// Must run straight after the call it judges, because it reads GetLastError itself. An `error` of
// 0 leaves the errno part out, as the directory calls want.
std::string Outcome(bool done, int error) {
  if (done) return "ok";
  std::string text = "error " + std::to_string(GetLastError());
  if (error != 0) text += " errno " + std::to_string(error);
  return text;
}

// What GetFileInformationByHandle tells of the file beneath a stream on
// `path`, asked while the stream is open.
bool IdentityThroughStream(const std::string& path, BY_HANDLE_FILE_INFORMATION* information) {
  FILE* stream = fopen(path.c_str(), "rb");
  if (stream == nullptr) return false;
  const HANDLE handle = StreamFileHandle(stream);
  const bool told = handle != INVALID_HANDLE_VALUE && GetFileInformationByHandle(handle, information) != FALSE;
  fclose(stream);
  return told;
}

DWORD SizeOf(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  return GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data) ? data.nFileSizeLow : 0xFFFFFFFFu;
}

// Runs `step` on drive `letter`; its outcome, and what a Read read.
std::string RunStep(const Step& step, char letter, std::string* read) {
  const std::string relative = step.path;
  // A relative path stays relative: the current directory decides.
  const bool rooted = step.op != Op::Write || relative.find('\\') != std::string::npos;
  const std::string path = rooted ? std::string(1, letter) + ":\\" + relative : relative;
  SetLastError(0);
  switch (step.op) {
    case Op::MakeFolder: return Outcome(CreateDirectoryA(path.c_str(), nullptr) != FALSE, 0);
    case Op::SetCurrent: return Outcome(SetCurrentDirectoryA(path.c_str()) != FALSE, 0);
    case Op::Describe: {
      WIN32_FILE_ATTRIBUTE_DATA data;
      if (GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data) == FALSE) return Outcome(false, 0);
      if (GetFileAttributesA(path.c_str()) != data.dwFileAttributes) return "the two calls disagree";
      std::string text = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0
                             ? "folder"
                             : "file " + std::to_string(data.nFileSizeLow);
      if ((data.dwFileAttributes & FILE_ATTRIBUTE_HIDDEN) != 0) text += " hidden";
      return text;
    }
    case Op::Identity: {
      BY_HANDLE_FILE_INFORMATION a, b;
      const std::string other = std::string(1, letter) + ":\\" + step.data;
      if (!IdentityThroughStream(path, &a) || !IdentityThroughStream(other, &b)) return Outcome(false, 0);
      if (a.nFileSizeLow != SizeOf(path) || b.nFileSizeLow != SizeOf(other)) return "a size other than the file's";
      const bool same = a.dwVolumeSerialNumber == b.dwVolumeSerialNumber && a.nFileIndexHigh == b.nFileIndexHigh &&
                        a.nFileIndexLow == b.nFileIndexLow;
      return same ? "same" : "different";
    }
    case Op::Write:
    case Op::Append:
    case Op::Read: {
      errno = 0;
      FILE* stream = fopen(path.c_str(), step.mode);
      if (stream == nullptr) return Outcome(false, errno);
      if (step.op == Op::Read) {
        char buffer[256];
        size_t count;
        while ((count = fread(buffer, 1, sizeof(buffer), stream)) > 0) read->append(buffer, count);
      } else if (fwrite(step.data.data(), 1, step.data.size(), stream) != step.data.size()) {
        fclose(stream);
        return "short write";
      }
      return fclose(stream) == 0 ? "ok" : "close failed";
    }
  }
  return "?";
}

// What a host folder holds, as MemoryDriveItems gives a memory drive's.
void ListHost(const std::string& root, const std::string& below, std::vector<standin::MemoryItem>* items) {
  // `below` is empty for the root and otherwise starts with a slash, so the two can simply be
  // joined.
  DIR* dir = opendir((root + below).c_str());
  ASSERT_NE(dir, nullptr) << below;
  std::vector<std::string> names;
  while (dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  closedir(dir);
  // readdir promises no order, and the listings are compared as text, so the names are sorted
  // here.
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    struct stat info;
    const std::string path = below + "/" + name;
    // lstat describes a link itself rather than its target, so the walk does not follow links out
    // of the folder.
    ASSERT_EQ(lstat((root + path).c_str(), &info), 0);
    items->push_back({path, S_ISDIR(info.st_mode), S_ISDIR(info.st_mode) ? 0 : static_cast<int64_t>(info.st_size)});
    // Descending right after adding the folder puts its contents before its next sibling: /a,
    // /a/b, /a/b/rel.txt, then /a/f.txt.
    if (S_ISDIR(info.st_mode)) ListHost(root, path, items);
  }
}

// One line for each item: a folder as "/a/" without a size, a file as "/a/f.txt 3". A mismatch
// then shows in the test output as readable text.
std::string Describe(const std::vector<standin::MemoryItem>& items) {
  std::string text;
  for (const standin::MemoryItem& item : items) {
    text += item.path + (item.folder ? "/" : " " + std::to_string(item.size)) + "\n";
  }
  return text;
}

// The base supplies root_, the host folder compared with the memory drive. Each test maps M:
// itself.
class MemoryDriveTest : public TempDriveTest {};

TEST_F(MemoryDriveTest, AnswersAsAHostFolderDoes) {
  ASSERT_TRUE(standin::MapMemoryDrive('M'));
  for (char letter : {'C', 'M'}) {
    SCOPED_TRACE(std::string("drive ") + letter);
    ASSERT_TRUE(SetCurrentDirectoryA((std::string(1, letter) + ":\\").c_str()));
    for (const Step& step : Steps()) {
      SCOPED_TRACE(step.path.substr(0, 40));
      std::string read;
      EXPECT_EQ(RunStep(step, letter, &read), step.outcome);
      if (step.op == Op::Read) {
        EXPECT_EQ(read, step.outcome == "ok" ? step.data : "");
      }
    }
  }
  std::vector<standin::MemoryItem> host;
  ListHost(root_, "", &host);
  const std::vector<standin::MemoryItem> memory = standin::MemoryDriveItems('M');
  EXPECT_EQ(Describe(memory), Describe(host));
  EXPECT_EQ(Describe(memory), "/a/\n/a/.versteckt 1\n/a/b/\n/a/b/rel.txt 4\n/a/f.txt 3\n/a/t.txt 6\n");
  EXPECT_EQ(standin::MemoryFileSize('M', "/a/t.txt"), 6);
  EXPECT_EQ(standin::MemoryFileSize('M', "/a"), -1);
  EXPECT_EQ(standin::MemoryFileSize('M', "/a/none"), -1);
}

TEST_F(MemoryDriveTest, SeeksAndUpdatesAsAFileDoes) {
  ASSERT_TRUE(standin::MapMemoryDrive('M'));
  FILE* stream = fopen("M:\\s.bin", "w+b");
  ASSERT_NE(stream, nullptr);
  ASSERT_EQ(fwrite("abc", 1, 3, stream), 3u);
  // Past the end and written there: the gap reads as zeros.
  ASSERT_EQ(fseek(stream, 6, SEEK_SET), 0);
  ASSERT_EQ(fwrite("z", 1, 1, stream), 1u);
  // "abc" fills bytes 0 to 2, the gap 3 to 5, and "z" is byte 6, which leaves the position at 7.
  EXPECT_EQ(ftell(stream), 7);
  // The file is 7 bytes long, so 8 back from its end would be position -1.
  EXPECT_NE(fseek(stream, -8, SEEK_END), 0);  // before the start
  // Besides moving to byte 1, this seek is what C requires between writing and reading on an
  // update stream.
  ASSERT_EQ(fseek(stream, 1, SEEK_SET), 0);
  char read[8] = {};
  EXPECT_EQ(fread(read, 1, sizeof(read), stream), 6u);
  // The length is given because the text contains zeros; without it the string would stop after
  // "bc".
  EXPECT_EQ(std::string(read, 6), std::string("bc\0\0\0z", 6));
  ASSERT_EQ(fclose(stream), 0);
  EXPECT_EQ(standin::MemoryFileSize('M', "/s.bin"), 7);
}

TEST_F(MemoryDriveTest, OnlyItsOwnCallsReachIt) {
  ASSERT_TRUE(standin::MapMemoryDrive('M'));
  ASSERT_TRUE(CreateDirectoryA("M:\\a", nullptr));
  SetLastError(0);
  WIN32_FIND_DATAA found;
  EXPECT_EQ(FindFirstFileA("M:\\a\\*", &found), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_SUPPORTED));
  EXPECT_FALSE(RemoveDirectoryA("M:\\a"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_SUPPORTED));
  // GetFullPathNameA touches no drive.
  char full[MAX_PATH];
  EXPECT_EQ(GetFullPathNameA("M:\\a\\..\\b", MAX_PATH, full, nullptr), 4u);
  EXPECT_STREQ(full, "M:\\b");
}

TEST_F(MemoryDriveTest, EmptyingAndUnmappingDropWhatItHolds) {
  ASSERT_TRUE(standin::MapMemoryDrive('M'));
  ASSERT_TRUE(CreateDirectoryA("M:\\out", nullptr));
  ASSERT_TRUE(CreateDirectoryA("M:\\out\\sub", nullptr));
  // Left open on purpose, so that the file is removed while a stream still refers to it.
  FILE* open = fopen("M:\\out\\sub\\f.bin", "wb");
  ASSERT_NE(open, nullptr);
  const uint64_t before = standin::MemoryDriveChanges('M');
  EXPECT_TRUE(standin::EmptyMemoryFolder('M', "/out"));
  EXPECT_GT(standin::MemoryDriveChanges('M'), before);
  // The folder itself stays; what was inside it, nested folders included, is gone.
  EXPECT_EQ(Describe(standin::MemoryDriveItems('M')), "/out/\n");
  EXPECT_FALSE(standin::EmptyMemoryFolder('M', "/none"));
  // A stream on a file that is gone still works until it is closed.
  EXPECT_EQ(fwrite("x", 1, 1, open), 1u);
  EXPECT_EQ(fclose(open), 0);
  // Writing to the old stream and closing it must not bring the file back.
  EXPECT_EQ(Describe(standin::MemoryDriveItems('M')), "/out/\n");
  standin::UnmapDrive('M');
  EXPECT_TRUE(standin::MemoryDriveItems('M').empty());
  EXPECT_FALSE(CreateDirectoryA("M:\\out", nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
  // Mapped anew, it starts empty.
  ASSERT_TRUE(standin::MapMemoryDrive('M'));
  EXPECT_TRUE(standin::MemoryDriveItems('M').empty());
  EXPECT_TRUE(CreateDirectoryA("M:\\out", nullptr));
}

}  // namespace
