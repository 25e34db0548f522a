// The test's own files: made fresh below the scratch folder, listed and
// compared byte for byte through the same Win32 file calls as the program's.
#include <algorithm>
#include <cstdio>

#include "tests/wine/driver/driver.h"

namespace {

constexpr size_t kChunk = 1 << 20;

void ListInto(const std::string& folder, const std::string& relative, std::vector<TreeItem>* items) {
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA((folder + relative + "*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return;
  do {
    const std::string name = found.cFileName;
    if (name == "." || name == "..") continue;
    if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      items->push_back({relative + name + "\\", -1});
      ListInto(folder, relative + name + "\\", items);
    } else {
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

// The offset of the first byte in which the two files differ, or -1.
int64_t FirstDifference(const std::string& a, const std::string& b) {
  FILE* first = std::fopen(a.c_str(), "rb");
  FILE* second = std::fopen(b.c_str(), "rb");
  int64_t offset = 0;
  int64_t difference = (first == nullptr || second == nullptr) ? 0 : -1;
  std::vector<char> bufferA(kChunk);
  std::vector<char> bufferB(kChunk);
  while (difference < 0) {
    const size_t readA = std::fread(bufferA.data(), 1, kChunk, first);
    const size_t readB = std::fread(bufferB.data(), 1, kChunk, second);
    const size_t common = std::min(readA, readB);
    for (size_t i = 0; i < common && difference < 0; ++i) {
      if (bufferA[i] != bufferB[i]) difference = offset + static_cast<int64_t>(i);
    }
    if (difference < 0 && readA != readB) difference = offset + static_cast<int64_t>(common);
    if (readA == 0 || readB == 0) break;
    offset += static_cast<int64_t>(common);
  }
  if (first != nullptr) std::fclose(first);
  if (second != nullptr) std::fclose(second);
  return difference;
}

}  // namespace

void MakeFolder(const std::string& path) {
  if (!CreateDirectoryA(path.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) {
    Fail("could not make the folder %s (error %lu)", Shown(path).c_str(), GetLastError());
  }
}

void WriteFileBytes(const std::string& path, const std::string& bytes) {
  FILE* out = std::fopen(path.c_str(), "wb");
  if (out == nullptr) Fail("could not create %s", Shown(path).c_str());
  const bool written = bytes.empty() || std::fwrite(bytes.data(), bytes.size(), 1, out) == 1;
  if (std::fclose(out) != 0 || !written) Fail("could not write %s", Shown(path).c_str());
}

void WriteSampleFile(const std::string& path, uint32_t size, uint32_t seed) {
  FILE* out = std::fopen(path.c_str(), "wb");
  if (out == nullptr) Fail("could not create %s", Shown(path).c_str());
  std::vector<uint32_t> block(kChunk / 4);
  uint32_t state = seed * 2654435761u + 1;
  uint32_t left = size;
  bool written = true;
  while (left > 0 && written) {
    for (uint32_t& word : block) {  // xorshift32
      state ^= state << 13;
      state ^= state >> 17;
      state ^= state << 5;
      word = state;
    }
    const size_t count = std::min<size_t>(left, kChunk);
    written = std::fwrite(block.data(), 1, count, out) == count;
    left -= static_cast<uint32_t>(count);
  }
  if (std::fclose(out) != 0 || !written) Fail("could not write %s", Shown(path).c_str());
}

bool ReadFileBytes(const std::string& path, std::string* bytes) {
  FILE* in = std::fopen(path.c_str(), "rb");
  if (in == nullptr) return false;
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
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

int64_t FileSize(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) return -1;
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

void ExpectSameTree(const std::string& expectedFolder, const std::string& actualFolder) {
  const std::vector<TreeItem> expected = ListTree(expectedFolder);
  const std::vector<TreeItem> actual = ListTree(actualFolder);
  bool same = expected.size() == actual.size();
  for (size_t i = 0; same && i < expected.size(); ++i) {
    same = expected[i].relativePath == actual[i].relativePath && expected[i].size == actual[i].size;
  }
  if (!same) {
    Fail("the tree %s differs from %s.\nExpected:\n%sFound:\n%s", Shown(actualFolder).c_str(),
         Shown(expectedFolder).c_str(), Describe(expected).c_str(), Describe(actual).c_str());
  }
  int64_t bytes = 0;
  for (const TreeItem& item : expected) {
    if (item.size < 0) continue;
    const int64_t difference = FirstDifference(expectedFolder + item.relativePath, actualFolder + item.relativePath);
    if (difference >= 0) {
      Fail("%s differs from the original from byte %lld on", Shown(actualFolder + item.relativePath).c_str(),
           static_cast<long long>(difference));
    }
    bytes += item.size;
  }
  Log("the tree %s equals %s: %u entries, %lld bytes compared", Shown(actualFolder).c_str(),
      Shown(expectedFolder).c_str(), static_cast<unsigned>(expected.size()), static_cast<long long>(bytes));
}

void ExpectEmptyFolder(const std::string& folder) {
  if (!FolderExists(folder)) Fail("the folder %s is gone", Shown(folder).c_str());
  const std::vector<TreeItem> items = ListTree(folder);
  if (!items.empty()) Fail("the folder %s should be empty; it holds:\n%s", Shown(folder).c_str(), Describe(items).c_str());
}
