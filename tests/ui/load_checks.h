// The inputs of the load test and what it checks after each run: the
// selection and the archive to restore, the status texts that each job may
// show, and the files that a run must have left (or must not have left) on
// the test's drive C:.
#pragma once

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "archive/archive_format.h"
#include "tests/archive/reference/reference_archive.h"
#include "tests/support/bytes.h"
#include "tests/support/test_folder.h"

namespace load_checks {

const char kCancelledText[] = "Vorgang abgebrochen. Bereit.";
const char kDoneText[] = "Fertig";

// A large file spans many blocks of the jobs' data loops. The
// ThreadSanitizer build moves data many times slower, so there it is
// smaller, still eight blocks.
#if defined(__SANITIZE_THREAD__)
constexpr size_t kLargeSize = 8 * kDataBlockSize;
#else
constexpr size_t kLargeSize = 64 * kDataBlockSize;  // 4 MiB
#endif

inline const char* Tag() { return reinterpret_cast<const char*>(kArchiveTypeTag); }

inline std::string HostOf(const TestFolder& folder, std::string relative) {
  for (char& c : relative) {
    if (c == '\\') c = '/';
  }
  return folder.hostPath + "/" + relative;
}

struct Inputs {
  bool made = false;
  // Encryption: the user's selection, the files it stores by stored name,
  // the number it announces, and where the archive goes.
  std::vector<std::string> selection;
  std::map<std::string, Bytes> stored;
  int announced = 0;
  std::string archivePath;  // Windows form
  std::string archive;      // relative to C:\ .
  // Decryption: the archive's entries in their order, its path, the output folder.
  std::vector<reference::File> entries;
  std::string decryptionArchivePath;
  std::string outputFolder;             // Windows form, as the folder browser is answered
  std::string output;                   // relative to C:\ .
  std::set<std::string> topLevel;       // what C:\ may hold
  std::set<std::string> outputFolders;  // the folders that the entries' names hold
  std::set<std::string> encryptionTexts;
  std::set<std::string> decryptionTexts;
};

// A tree of a few large and small files (and an empty one) below a selected
// folder, a selected single file, and an archive of four entries in two
// levels of sub-folders.
inline Inputs MakeInputs(const TestFolder& folder, const std::string& key) {
  Inputs in;
  const std::string c = folder.path;
  in.archive = "archiv.kvn";
  in.archivePath = c + in.archive;
  in.output = "Ziel";
  in.outputFolder = c + in.output;
  in.decryptionArchivePath = c + "eingabe.kvn";
  in.topLevel = {"Quelle", "einzeln.bin", "eingabe.kvn", "Ziel", "archiv.kvn"};

  const std::vector<std::pair<std::string, Bytes>> tree = {
      {"gross.bin", SpreadPattern(kLargeSize, 1, 3)},
      {"Unter\\mittel.bin", SpreadPattern(150000, 2, 3)},
      {"Unter\\klein.txt", SpreadPattern(13, 3, 3)},
      {"leer.txt", Bytes()},
  };
  const Bytes single = SpreadPattern(kLargeSize / 4, 4, 3);
  bool ok = MakeTestSubfolder(c + "Quelle") && MakeTestSubfolder(c + "Quelle\\Unter") && MakeTestSubfolder(c + "Ziel");
  for (const auto& file : tree) {
    ok = ok && WriteTestFile(c + "Quelle\\" + file.first, Text(file.second));
    if (!file.second.empty()) in.stored[file.first] = file.second;
  }
  ok = ok && WriteTestFile(c + "einzeln.bin", Text(single));
  in.stored["einzeln.bin"] = single;
  in.selection = {c + "Quelle\\", c + "einzeln.bin"};
  in.announced = static_cast<int>(tree.size()) + 1;

  in.encryptionTexts = {"Nicht aktiv",
                        "Pausiert",
                        "Setze fort...",
                        "Bereite Generierung der Dateiliste vor...",
                        "Durchsuche \"" + c + "Quelle\\\"...",
                        "Füge \"" + c + "einzeln.bin\" hinzu...",
                        "Lösche Ausgabedatei, da unvollständig...",
                        kCancelledText,
                        kDoneText};
  // A stop during collecting leaves fewer files found.
  for (int found = 0; found <= in.announced; ++found) {
    in.encryptionTexts.insert(std::to_string(found) + " Datei(en) gefunden");
  }
  for (const auto& file : tree) {
    if (!file.second.empty()) in.encryptionTexts.insert("Verschlüssle \"" + c + "Quelle\\" + file.first + "\"...");
  }
  in.encryptionTexts.insert("Verschlüssle \"" + c + "einzeln.bin\"...");

  in.entries = {{"a.txt", SpreadPattern(20, 5, 3)},
                {"Bilder\\gross.bin", SpreadPattern(kLargeSize, 6, 3)},
                {"Bilder\\Tief\\c.bin", SpreadPattern(150000, 7, 3)},
                {"z.txt", SpreadPattern(10, 8, 3)}};
  in.outputFolders = {"Bilder", "Bilder\\Tief"};
  const Bytes archive = reference::WriteArchive(in.entries, static_cast<int32_t>(in.entries.size()), key, Tag());
  ok = ok && WriteTestFile(in.decryptionArchivePath, Text(archive));
  in.decryptionTexts = {
      "Nicht aktiv",  "Pausiert", "Setze fort...",
      kCancelledText, kDoneText,  "Es befinden sich " + std::to_string(in.entries.size()) + " Dateien im Archiv"};
  for (const reference::File& entry : in.entries) {
    in.decryptionTexts.insert("Entschlüssle \"" + entry.storedName + "\"...");
  }
  in.made = ok;
  return in;
}

// Before each cycle: no archive, an empty output folder.
inline bool ClearOutputs(const TestFolder& folder, const Inputs& in) {
  if (folder.hostPath.empty() || in.output.empty()) return false;
  std::error_code error;
  std::filesystem::remove(HostOf(folder, in.archive), error);
  if (error) return false;
  std::filesystem::remove_all(HostOf(folder, in.output), error);
  if (error) return false;
  return std::filesystem::create_directory(HostOf(folder, in.output), error) && !error;
}

// Whether the run ended through its regular end: its last text, also when a
// pause or resume was pressed after it (the end puts that text back).
inline bool EndedRegularly(const std::string& end) { return end == kDoneText; }

// "" when the archive is as the run's end says: none after a stop, a
// complete one (every stored file, the announced count) after a regular end.
// The first complete archive is read by the reference reader and kept in
// `complete`; every later one must equal it byte for byte (the selection,
// the Key and the folder walk's order are the same in every run).
inline std::string CheckEncryptionOutcome(const TestFolder& folder, const Inputs& in, const std::string& end,
                                          const std::string& key, std::string* complete) {
  std::error_code error;
  const bool exists = std::filesystem::exists(HostOf(folder, in.archive), error);
  if (end == kCancelledText) return exists ? "a stopped run left its archive" : "";
  if (!EndedRegularly(end)) return "the run ended with \"" + end + "\"";
  std::string bytes;
  if (!exists || !ReadTestFile(in.archivePath, &bytes)) return "a completed run left no archive";
  if (!complete->empty()) return bytes == *complete ? "" : "an archive other than the complete one";
  const reference::ReadResult read = reference::ReadArchive(Bytes(bytes.begin(), bytes.end()), key, Tag());
  if (read.status != reference::ReadStatus::Ok) return "the reference reader refused the archive";
  if (read.fileCount != in.announced) return "fileCount " + std::to_string(read.fileCount);
  std::map<std::string, Bytes> found;
  for (const reference::File& file : read.files) {
    if (!found.emplace(file.storedName, file.data).second) return "stored twice: " + file.storedName;
  }
  if (found.size() != in.stored.size()) return std::to_string(found.size()) + " entries in the archive";
  for (const auto& file : in.stored) {
    const auto it = found.find(file.first);
    if (it == found.end()) return "missing from the archive: " + file.first;
    if (it->second != file.second) return "stored with other bytes: " + file.first;
  }
  *complete = bytes;
  return "";
}

// Everything in C:\ (top level) and below the output folder, as the host sees it.
inline std::string CheckNothingOutside(const TestFolder& folder, const Inputs& in) {
  std::error_code error;
  for (auto it = std::filesystem::directory_iterator(folder.hostPath, error);
       !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
    const std::string name = it->path().filename().string();
    if (in.topLevel.count(name) == 0) return "written outside the output folder: C:\\" + name;
  }
  return error ? "the test folder cannot be listed" : "";
}

// "" when the output folder holds what the run's end says: after a regular
// end every entry whole; after a stop the entries in archive order, all
// whole but the last one written, which is cut right after filePos; never a
// file of another name, nothing outside the output folder.
inline std::string CheckDecryptionOutcome(const TestFolder& folder, const Inputs& in, const std::string& end,
                                          int32_t filePos, bool* cutAFile = nullptr) {
  const std::string outside = CheckNothingOutside(folder, in);
  if (!outside.empty()) return outside;
  const bool stopped = end == kCancelledText;
  if (!stopped && !EndedRegularly(end)) return "the run ended with \"" + end + "\"";

  std::map<std::string, std::string> files;  // relative name, with backslashes -> contents
  const std::filesystem::path root = HostOf(folder, in.output);
  std::error_code error;
  for (auto it = std::filesystem::recursive_directory_iterator(root, error);
       !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
    std::string name = std::filesystem::relative(it->path(), root).string();
    std::replace(name.begin(), name.end(), '/', '\\');
    if (it->is_directory()) {
      if (in.outputFolders.count(name) == 0) return "a folder that no entry names: " + name;
    } else {
      std::string contents;
      if (!ReadTestFile(in.outputFolder + "\\" + name, &contents)) return "cannot read " + name;
      files[name] = contents;
    }
  }
  if (error) return "the output folder cannot be listed";

  size_t restored = 0;
  bool cut = false;
  for (const reference::File& entry : in.entries) {
    const auto it = files.find(entry.storedName);
    if (it == files.end()) break;
    if (cut) return entry.storedName + " restored after a file that was cut";
    const std::string& got = it->second;
    if (got.size() > entry.data.size() || std::memcmp(got.data(), entry.data.data(), got.size()) != 0) {
      return entry.storedName + ": other bytes than the archive's";
    }
    if (got.size() < entry.data.size()) {
      cut = true;
      if (cutAFile != nullptr) *cutAFile = true;
      if (!stopped) return entry.storedName + " cut in a run that was not stopped";
      if (static_cast<int64_t>(got.size()) != static_cast<int64_t>(filePos) + 1) {
        return entry.storedName + " holds " + std::to_string(got.size()) + " bytes, filePos " + std::to_string(filePos);
      }
    }
    ++restored;
  }
  if (restored != files.size()) return "files out of archive order, or of other names";
  if (!stopped && restored != in.entries.size()) {
    return "a completed run restored " + std::to_string(restored) + " files";
  }
  return "";
}

// How the runs ended.
struct Tally {
  int stopped[2] = {0, 0};
  int completed[2] = {0, 0};
  int archivesLeftByAStop = 0;
  int decryptionsCutInAFile = 0;
  void Count(int slot, const std::string& end) {
    if (end == kCancelledText) {
      ++stopped[slot];
    } else {
      ++completed[slot];
    }
  }
};

}  // namespace load_checks
