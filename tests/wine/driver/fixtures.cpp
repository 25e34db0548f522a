// The test's own files: made fresh below the scratch folder, listed and
// compared byte for byte through the same Win32 file calls as the program's.
#include <algorithm>
#include <cstdio>

#include "tests/wine/driver/driver.h"

namespace {

// The block size for writing and comparing samples. It must stay a multiple of 4, because blocks
// are filled as 32-bit words.
constexpr size_t kChunk = 1 << 20;

void ListInto(const std::string& folder, const std::string& relative, std::vector<TreeItem>* items) {
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA((folder + relative + "*").c_str(), &found);
  // A folder that is missing or cannot be searched adds nothing and looks like an empty one.
  // ExpectEmptyFolder therefore checks first that the folder exists.
  if (search == INVALID_HANDLE_VALUE) return;
  do {
    const std::string name = found.cFileName;
    // Without this the recursion would enter the same folder again and again through "." and climb
    // out of the tree through "..".
    if (name == "." || name == "..") continue;
    if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      items->push_back({relative + name + "\\", -1});
      ListInto(folder, relative + name + "\\", items);
    } else {
      // The shift binds tighter than the |, so the high half lands above the low one: high 1 and
      // low 5 give 4294967301.
      items->push_back({relative + name, static_cast<int64_t>(found.nFileSizeHigh) << 32 | found.nFileSizeLow});
    }
  } while (FindNextFileA(search, &found));
  FindClose(search);
}

std::string Describe(const std::vector<TreeItem>& items) {
  std::string text;
  for (const TreeItem& item : items) {
    text += "  " + Shown(item.relativePath);
    if (item.size >= 0) text += " " + std::to_string(item.size) + " bytes";
    text += "\n";
  }
  return text.empty() ? "  (nothing)\n" : text;
}

// The sample content: xorshift32 words from a state made of the seed; seed
// 0 gives zero bytes, written as a sparse file.
struct SampleStream {
  // Zero would be a dead end: xorshift turns it into zero again for every following word.
  uint32_t state;
  bool zero;
};

// The product wraps at 32 bits: seed 2 gives 1013904226, and 1 more is the state. Seed 0 sets
// `zero`, and the state is then not used.
SampleStream StartSample(uint32_t seed) { return {seed * 2654435761u + 1, seed == 0}; }

// Fills the whole block, and the callers use as much of it as they need. The state carries over to
// the next call, so writing and comparing must both start with StartSample and take the blocks in
// order.
void NextSampleBlock(SampleStream* stream, std::vector<uint32_t>* block) {
  if (stream->zero) {
    std::fill(block->begin(), block->end(), 0u);
    return;
  }
  for (uint32_t& word : *block) {
    stream->state ^= stream->state << 13;
    stream->state ^= stream->state >> 17;
    stream->state ^= stream->state << 5;
    word = stream->state;
  }
}

// The offset of the first byte in which the file differs from the sample,
// or -1 when it holds the sample exactly.
int64_t FirstDifference(const std::string& path, uint32_t size, uint32_t seed) {
  FILE* in = std::fopen(path.c_str(), "rb");
  // A file that cannot be opened counts as different from its first byte on.
  if (in == nullptr) return 0;
  SampleStream stream = StartSample(seed);
  std::vector<uint32_t> expected(kChunk / 4);
  std::vector<char> actual(kChunk);
  int64_t offset = 0;
  int64_t difference = -1;
  while (difference < 0) {
    NextSampleBlock(&stream, &expected);
    // What is left of the expected size, at most one block: 1500000 bytes give 1048576, then
    // 451424.
    const size_t want = static_cast<size_t>(std::min<int64_t>(kChunk, static_cast<int64_t>(size) - offset));
    // Asks for a full block even when less is expected, so that surplus bytes at the end of the
    // file show up as got > want.
    const size_t got = std::fread(actual.data(), 1, kChunk, in);
    const char* wanted = reinterpret_cast<const char*>(expected.data());
    for (size_t i = 0; i < std::min(want, got) && difference < 0; ++i) {
      if (actual[i] != wanted[i]) difference = offset + static_cast<int64_t>(i);
    }
    // The common part is equal but the lengths are not. With 10 bytes expected and 12 in the file,
    // the difference is at 10; with 7 in the file, at 7.
    if (difference < 0 && got != want) difference = offset + static_cast<int64_t>(std::min(want, got));
    offset += static_cast<int64_t>(want);
    // A size that is an exact multiple of the block needs one more round with want 0, which checks
    // that the file really ends there.
    if (want < kChunk) break;
  }
  std::fclose(in);
  return difference;
}

std::vector<TreeItem> ExpectedItems(const std::vector<SampleFile>& files) {
  std::vector<TreeItem> items;
  for (const SampleFile& file : files) {
    for (size_t at = file.path.find('\\'); at != std::string::npos; at = file.path.find('\\', at + 1)) {
      const std::string folder = file.path.substr(0, at + 1);
      bool known = false;
      for (const TreeItem& item : items) known = known || item.relativePath == folder;
      if (!known) items.push_back({folder, -1});
    }
    items.push_back({file.path, file.size});
  }
  // The same order as in ListTree, so that SameItems can compare position by position. A folder's
  // path is a prefix of what lies in it and so sorts first, which WriteSampleTree needs to make
  // parents before children.
  std::sort(items.begin(), items.end(),
            [](const TreeItem& a, const TreeItem& b) { return a.relativePath < b.relativePath; });
  return items;
}

bool SameItems(const std::vector<TreeItem>& a, const std::vector<TreeItem>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i].relativePath != b[i].relativePath || a[i].size != b[i].size) return false;
  }
  return true;
}

}  // namespace

void MakeFolder(const std::string& path) {
  // Makes one level only, so the parent must exist. A folder that is already there is accepted and
  // keeps its contents.
  if (!CreateDirectoryA(path.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) {
    Fail("could not make the folder %s (error %lu)", Shown(path).c_str(), GetLastError());
  }
}

void WriteFileBytes(const std::string& path, const std::string& bytes) {
  FILE* out = std::fopen(path.c_str(), "wb");
  if (out == nullptr) Fail("could not create %s", Shown(path).c_str());
  // fwrite returns 0 for an item of size 0, so empty content has to be let through separately.
  const bool written = bytes.empty() || std::fwrite(bytes.data(), bytes.size(), 1, out) == 1;
  // fclose stands first so that the file is closed either way. It also reports buffered bytes that
  // could not be written.
  if (std::fclose(out) != 0 || !written) Fail("could not write %s", Shown(path).c_str());
}

void WriteSampleFile(const std::string& path, uint32_t size, uint32_t seed) {
  if (seed == 0) {
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    LARGE_INTEGER end;
    // The end is moved without writing any content, so the time does not grow with the size.
    // CREATE_ALWAYS has emptied an older file of that name before.
    end.QuadPart = size;
    const bool made =
        file != INVALID_HANDLE_VALUE && SetFilePointerEx(file, end, nullptr, FILE_BEGIN) && SetEndOfFile(file);
    // Closed before the check, as Fail does not return.
    if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
    if (!made) Fail("could not create the sparse file %s (error %lu)", Shown(path).c_str(), GetLastError());
    return;
  }
  FILE* out = std::fopen(path.c_str(), "wb");
  if (out == nullptr) Fail("could not create %s", Shown(path).c_str());
  SampleStream stream = StartSample(seed);
  std::vector<uint32_t> block(kChunk / 4);
  uint32_t left = size;
  bool written = true;
  // Size 0 skips the loop and leaves an empty file. `count` is never more than `left`, so the
  // subtraction cannot wrap.
  while (left > 0 && written) {
    NextSampleBlock(&stream, &block);
    const size_t count = std::min<size_t>(left, kChunk);
    written = std::fwrite(block.data(), 1, count, out) == count;
    left -= static_cast<uint32_t>(count);
  }
  if (std::fclose(out) != 0 || !written) Fail("could not write %s", Shown(path).c_str());
}

std::string SampleBytes(uint32_t size, uint32_t seed) {
  SampleStream stream = StartSample(seed);
  std::vector<uint32_t> block(kChunk / 4);
  std::string bytes;
  while (bytes.size() < size) {
    NextSampleBlock(&stream, &block);
    // The last block is cut to what is missing, so the result has exactly `size` bytes.
    bytes.append(reinterpret_cast<const char*>(block.data()), std::min<size_t>(size - bytes.size(), kChunk));
  }
  return bytes;
}

void WriteSampleTree(const std::string& folder, const std::vector<SampleFile>& files) {
  MakeFolder(folder);
  // Folders first, parents before children, as neither CreateDirectoryA nor fopen makes missing
  // folders on the way.
  for (const TreeItem& item : ExpectedItems(files)) {
    if (item.size < 0) MakeFolder(folder + item.relativePath);
  }
  for (const SampleFile& file : files) WriteSampleFile(folder + file.path, file.size, file.seed);
}

bool ReadFileBytes(const std::string& path, std::string* bytes) {
  FILE* in = std::fopen(path.c_str(), "rb");
  if (in == nullptr) return false;
  // Cleared only once the file is open, so a failed open leaves the caller's string as it was.
  bytes->clear();
  char buffer[65536];
  size_t got = 0;
  while ((got = std::fread(buffer, 1, sizeof(buffer), in)) > 0) bytes->append(buffer, got);
  std::fclose(in);
  return true;
}

bool FileExists(const std::string& path) {
  const DWORD attributes = GetFileAttributesA(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool FolderExists(const std::string& path) {
  const DWORD attributes = GetFileAttributesA(path.c_str());
  // INVALID_FILE_ATTRIBUTES has all bits set, the directory bit too. Without the first test a
  // missing path would pass as a folder.
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

int64_t FileSize(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) return -1;
  // A folder also has attribute data, but it counts here as no such file.
  if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return -1;
  return static_cast<int64_t>(data.nFileSizeHigh) << 32 | data.nFileSizeLow;
}

std::vector<TreeItem> ListTree(const std::string& folder) {
  std::vector<TreeItem> items;
  ListInto(folder, "", &items);
  std::sort(items.begin(), items.end(),
            [](const TreeItem& a, const TreeItem& b) { return a.relativePath < b.relativePath; });
  return items;
}

void ExpectSampleTree(const std::string& folder, const std::vector<SampleFile>& files) {
  const std::vector<TreeItem> expected = ExpectedItems(files);
  const std::vector<TreeItem> actual = ListTree(folder);
  // Names and sizes are compared before any content, so a missing, surplus or wrongly sized file
  // is reported with both listings.
  if (!SameItems(expected, actual)) {
    Fail("the tree %s is not as expected.\nExpected:\n%sFound:\n%s", Shown(folder).c_str(), Describe(expected).c_str(),
         Describe(actual).c_str());
  }
  int64_t bytes = 0;
  for (const SampleFile& file : files) {
    const int64_t difference = FirstDifference(folder + file.path, file.size, file.seed);
    if (difference >= 0) {
      Fail("%s differs from the original from byte %lld on", Shown(folder + file.path).c_str(),
           static_cast<long long>(difference));
    }
    bytes += file.size;
  }
  Log("the tree %s holds what was expected: %u entries, %lld bytes compared", Shown(folder).c_str(),
      static_cast<unsigned>(expected.size()), static_cast<long long>(bytes));
}

void ExpectEmptyFolder(const std::string& folder) {
  // Needed because ListTree gives an empty list for a missing folder as well.
  if (!FolderExists(folder)) Fail("the folder %s is gone", Shown(folder).c_str());
  const std::vector<TreeItem> items = ListTree(folder);
  if (!items.empty()) {
    Fail("the folder %s should be empty; it holds:\n%s", Shown(folder).c_str(), Describe(items).c_str());
  }
}

void WriteWideFile(const std::wstring& path, const std::string& bytes) {
  // fopen takes a narrow path, so a name beyond the code page has to go through CreateFileW. An
  // existing file is replaced.
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) Fail("cannot make a file with a wide name (error %lu)", GetLastError());
  DWORD written = 0;
  const BOOL ok = WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  CloseHandle(file);
  // A write can succeed with fewer bytes than asked, so the count is checked as well.
  if (!ok || written != bytes.size()) Fail("cannot write a file with a wide name");
}
