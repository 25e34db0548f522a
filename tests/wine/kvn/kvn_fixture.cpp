// kvn_fixture: the files that kvn.sh hands to kvn.exe under Wine, and the
// archives it expects back, made by the independent reference writer.
//
//   kvn_fixture tree             the sample tree in the working folder
//   kvn_fixture expect LISTING OUT
//                                the archive of "Bäume" and "Grüße.txt" under
//                                the sample Key, its entries in the order of
//                                LISTING (the output of kvn l: the folder
//                                walk's order is the file system's)
//   kvn_fixture archive LISTING FOLDER OUT
//                                the archive of the files below FOLDER that
//                                LISTING names, in its order, each with its
//                                bytes as they are on disk
//   kvn_fixture hostile OUT      an archive whose names aim outside an output
//                                folder below the working folder; prints
//                                those names, one a line
//
// Names and the Key are Windows-1252 (this file's literals are); files are
// made through the wide calls, so that what lands on disk does not hang on
// the ANSI code page of the Wine at hand. Exit code 0, or 1 with a message.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "archive/archive_format.h"
#include "tests/archive/reference/reference_archive.h"
#include "tests/support/bytes.h"

namespace {

const char kKey[] = "Schlüssel";

struct SampleFile {
  const char* path;        // below the working folder
  const char* storedName;  // as kvn c stores it from "Bäume" and "Grüße.txt"
  size_t size;
  unsigned seed;
};

// Several blocks for the first, a name with a blank and a character of the
// range 0x80..0x9F (the en dash, 0x96), an empty file (counted in the
// header, with no entry), and a single file stored under its name.
const SampleFile kSample[] = {
    {"Bäume\\Äpfel.txt", "Äpfel.txt", 3 * kDataBlockSize + 17, 1},
    {"Bäume\\leer.txt", "leer.txt", 0, 0},
    {"Bäume\\Öl\\Übung.bin", "Öl\\Übung.bin", 3, 2},
    {"Bäume\\Öl\\Straße\\Maß – groß.txt", "Öl\\Straße\\Maß – groß.txt", 4097, 3},
    {"Grüße.txt", "Grüße.txt", 200, 4},
};

int Fail(const std::string& text) {
  std::fprintf(stderr, "kvn_fixture: %s\n", text.c_str());
  return 1;
}

std::wstring Wide(const std::string& text) {
  std::wstring wide(text.size(), L'\0');
  const int count =
      MultiByteToWideChar(1252, 0, text.data(), static_cast<int>(text.size()), &wide[0], static_cast<int>(wide.size()));
  wide.resize(count > 0 ? static_cast<size_t>(count) : 0);
  return wide;
}

bool WriteWhole(const std::string& path, const Bytes& data) {
  HANDLE file = CreateFileW(Wide(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  const bool ok = data.empty() || (WriteFile(file, data.data(), static_cast<DWORD>(data.size()), &written, nullptr) &&
                                   written == data.size());
  return CloseHandle(file) && ok;
}

bool ReadWhole(const std::string& path, std::string* text) {
  FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return false;
  char buffer[4096];
  size_t got;
  while ((got = std::fread(buffer, 1, sizeof(buffer), file)) > 0) text->append(buffer, got);
  std::fclose(file);
  return true;
}

bool WriteArchive(const std::string& path, const std::vector<reference::File>& files, int32_t announced) {
  const Bytes archive = reference::WriteArchive(files, announced, kKey, reinterpret_cast<const char*>(kArchiveTypeTag));
  return !archive.empty() && WriteWhole(path, archive);
}

int MakeTree() {
  for (const SampleFile& file : kSample) {
    // Every folder on the way, then the file.
    const std::string path = file.path;
    for (size_t at = path.find('\\'); at != std::string::npos; at = path.find('\\', at + 1)) {
      const std::wstring folder = Wide(path.substr(0, at));
      if (!CreateDirectoryW(folder.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) {
        return Fail("cannot make the folder of " + path);
      }
    }
    if (!WriteWhole(path, Pattern(file.size, file.seed))) return Fail("cannot write " + path);
  }
  return 0;
}

// One line of kvn l: the size right-aligned in ten places, two blanks, the
// stored name; CR LF at its end on a redirected stream.
bool ParseListing(const std::string& text, std::vector<std::pair<long, std::string>>* lines) {
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) return false;
    std::string line = text.substr(start, end - start);
    start = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.size() < 13 || line.compare(10, 2, "  ") != 0) return false;
    char* after = nullptr;
    const long size = std::strtol(line.c_str(), &after, 10);
    if (after != line.c_str() + 10) return false;
    lines->push_back({size, line.substr(12)});
  }
  return true;
}

int MakeExpected(const char* listingPath, const char* outPath) {
  std::string listing;
  if (!ReadWhole(listingPath, &listing)) return Fail(std::string("cannot read ") + listingPath);
  std::vector<std::pair<long, std::string>> lines;
  if (!ParseListing(listing, &lines)) return Fail("the listing is not in the form of kvn l:\n" + listing);

  std::vector<reference::File> files;
  std::vector<bool> seen(sizeof(kSample) / sizeof(kSample[0]), false);
  for (const auto& line : lines) {
    bool found = false;
    for (size_t i = 0; i < seen.size(); ++i) {
      const SampleFile& file = kSample[i];
      if (line.second != file.storedName || file.size == 0 || seen[i]) continue;
      if (static_cast<size_t>(line.first) != file.size) {
        return Fail("listed with size " + std::to_string(line.first) + ": " + line.second);
      }
      seen[i] = found = true;
      files.push_back({file.storedName, Pattern(file.size, file.seed)});
    }
    if (!found) return Fail("listed, but not a stored name of the sample (or twice): " + line.second);
  }
  for (size_t i = 0; i < seen.size(); ++i) {
    if (!seen[i] && kSample[i].size != 0) return Fail(std::string("not listed: ") + kSample[i].storedName);
  }
  // The header announces every file found, the empty one too.
  const int32_t announced = static_cast<int32_t>(seen.size());
  if (!WriteArchive(outPath, files, announced)) return Fail(std::string("cannot write ") + outPath);
  return 0;
}

bool ReadWide(const std::string& path, Bytes* data) {
  HANDLE file = CreateFileW(Wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  unsigned char buffer[4096];
  DWORD got = 0;
  bool ok = true;
  while ((ok = ReadFile(file, buffer, sizeof(buffer), &got, nullptr) != FALSE) && got > 0) {
    data->insert(data->end(), buffer, buffer + got);
  }
  CloseHandle(file);
  return ok;
}

int MakeArchiveOf(const char* listingPath, const char* folder, const char* outPath) {
  std::string listing;
  if (!ReadWhole(listingPath, &listing)) return Fail(std::string("cannot read ") + listingPath);
  std::vector<std::pair<long, std::string>> lines;
  if (!ParseListing(listing, &lines)) return Fail("the listing is not in the form of kvn l:\n" + listing);
  std::vector<reference::File> files;
  for (const auto& line : lines) {
    Bytes data;
    if (!ReadWide(std::string(folder) + "\\" + line.second, &data)) return Fail("cannot read " + line.second);
    files.push_back({line.second, data});
  }
  if (!WriteArchive(outPath, files, static_cast<int32_t>(files.size()))) {
    return Fail(std::string("cannot write ") + outPath);
  }
  return 0;
}

int MakeHostile(const char* outPath) {
  char here[MAX_PATH];
  const DWORD length = GetCurrentDirectoryA(MAX_PATH, here);
  if (length == 0 || length >= MAX_PATH || here[1] != ':') return Fail("no working folder with a drive");
  const std::string folder = here;
  // Restored into the folder "out" below the working folder; each name aims
  // at a file of its own beside or above it, all within this run's scratch.
  const std::vector<std::string> hostile = {
      "..\\kvn-ausbruch-1",
      "..\\..\\kvn-ausbruch-2",
      "a\\..\\..\\kvn-ausbruch-3",
      "...\\kvn-ausbruch-4",
      "sub/../../kvn-ausbruch-5",
      folder + "\\kvn-ausbruch-6",
      folder.substr(2) + "\\kvn-ausbruch-7",
  };
  std::vector<reference::File> files = {{"gut.txt", {'g', 'u', 't'}}};
  for (const std::string& name : hostile) files.push_back({name, {'b', 0xF6, 's', 'e'}});
  files.push_back({"Ünter\\auch gut.txt", {'j', 'a'}});
  if (!WriteArchive(outPath, files, static_cast<int32_t>(files.size()))) {
    return Fail(std::string("cannot write ") + outPath);
  }
  for (const std::string& name : hostile) std::printf("%s\n", name.c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (GetACP() != 1252) {
    return Fail("the ANSI code page is " + std::to_string(GetACP()) +
                ", not 1252: the stored names would differ from the dialog program's on a German Windows");
  }
  const std::string command = argc > 1 ? argv[1] : "";
  if (command == "tree" && argc == 2) return MakeTree();
  if (command == "expect" && argc == 4) return MakeExpected(argv[2], argv[3]);
  if (command == "archive" && argc == 5) return MakeArchiveOf(argv[2], argv[3], argv[4]);
  if (command == "hostile" && argc == 3) return MakeHostile(argv[2]);
  return Fail("usage: kvn_fixture tree | expect LISTING OUT | archive LISTING FOLDER OUT | hostile OUT");
}
