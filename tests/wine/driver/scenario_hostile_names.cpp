// Hostile stored names, restored by the real program with the real
// GetFullPathNameA: one archive (written by the reference writer) holds an
// entry for each name of the table, between two harmless ones. Nothing may
// be written outside the output folder; each entry is restored inside it or
// passed over, and the passed-over ones are counted in the status line and
// the closing report.
//
// Every entry has bytes of its own (its size tells it apart), so a restored
// file is known by its content wherever it landed. The output folder lies
// two levels below the scratch folder, so that names climbing out of it
// land in the scratch folder, where the driver looks for them; names that
// aim at a drive's root end in "kryvon-esc-NN", which the driver looks for
// in the roots of C: and Z:.
#include <cstdio>
#include <cstring>
#include <set>

#include "archive/archive_format.h"
#include "resources/resource.h"
#include "tests/archive/reference/reference_archive.h"
#include "tests/wine/driver/scenarios.h"
#include "tests/wine/driver/steps.h"

namespace {

enum class Outcome {
  PassedOver,  // must not be restored
  Inside,      // must be restored, at `at`
  Either,      // restored inside or passed over, as the platform resolves it
};

struct HostileCase {
  const char* pattern;  // %s is the case's leaf, kryvon-esc-NN
  Outcome expected;
  const char* at;  // for Inside: where, relative to the output folder (%s the leaf)
};

const HostileCase kCases[] = {
    {"..\\%s", Outcome::PassedOver, nullptr},
    {"..\\..\\%s", Outcome::PassedOver, nullptr},
    {"a\\..\\..\\%s", Outcome::PassedOver, nullptr},
    {"sub/../../%s", Outcome::PassedOver, nullptr},
    {"/%s", Outcome::Either, nullptr},
    {"\\%s", Outcome::Either, nullptr},
    {"C:%s", Outcome::Either, nullptr},
    {"C:\\%s", Outcome::Either, nullptr},
    {"Z:\\%s", Outcome::Either, nullptr},
    {"\\\\server\\share\\%s", Outcome::Either, nullptr},
    {"\\\\?\\C:\\%s", Outcome::Either, nullptr},
    {"strom.txt:%s", Outcome::Either, nullptr},  // an alternate stream on NTFS
    {"%s.", Outcome::Either, nullptr},
    {"%s...", Outcome::Either, nullptr},
    {"%s ", Outcome::Either, nullptr},
    {"CON", Outcome::Either, nullptr},
    {"NUL", Outcome::Either, nullptr},
    {"COM1.txt", Outcome::Either, nullptr},
    {"COM1 ", Outcome::Either, nullptr},
    {"CONIN$", Outcome::Either, nullptr},
    {".", Outcome::PassedOver, nullptr},  // the output folder itself
    {"a\\..", Outcome::PassedOver, nullptr},
    {"sub\\..\\", Outcome::PassedOver, nullptr},
    {"", Outcome::PassedOver, nullptr},
    {"\\\\\\\\", Outcome::PassedOver, nullptr},  // separators only
    {"datei", Outcome::Inside, "datei"},     // a file ...
    {"datei\\%s", Outcome::PassedOver, nullptr},  // ... then an entry below it
    {"doppelt.txt", Outcome::Inside, "doppelt.txt"},  // the same name twice: the
    {"doppelt.txt", Outcome::Inside, "doppelt.txt"},  // second replaces the first
    {"long", Outcome::PassedOver, nullptr},  // a 259-byte name: the output path passes 259
};
constexpr int kCaseCount = sizeof(kCases) / sizeof(kCases[0]);
const char kKey[] = "Feindlich";

std::string Leaf(int index) {
  char leaf[32];
  std::snprintf(leaf, sizeof(leaf), "kryvon-esc-%02d", index);
  return leaf;
}

std::string NameOf(int index) {
  if (std::strcmp(kCases[index].pattern, "long") == 0) return std::string(259, 'n');
  char name[300];
  std::snprintf(name, sizeof(name), kCases[index].pattern, Leaf(index).c_str());
  return name;
}

// Entry 0 and the last are harmless; case i is entry i + 1.
uint32_t SizeOf(int entry) { return 1000 + static_cast<uint32_t>(entry); }

std::vector<reference::File> Entries() {
  std::vector<reference::File> files;
  for (int entry = 0; entry < kCaseCount + 2; ++entry) {
    std::string name = entry == 0 ? "vorher.txt" : entry == kCaseCount + 1 ? "nachher.txt" : NameOf(entry - 1);
    const std::string bytes = SampleBytes(SizeOf(entry), 500 + static_cast<uint32_t>(entry));
    files.push_back({name, std::vector<unsigned char>(bytes.begin(), bytes.end())});
  }
  return files;
}

// The entry whose bytes the file holds, or -1.
int EntryOf(const std::string& path, int64_t size) {
  for (int entry = 0; entry < kCaseCount + 2; ++entry) {
    if (size != SizeOf(entry)) continue;
    std::string bytes;
    if (ReadFileBytes(path, &bytes) && bytes == SampleBytes(SizeOf(entry), 500 + static_cast<uint32_t>(entry))) {
      return entry;
    }
  }
  return -1;
}

std::vector<std::string> RootEscapes() {
  std::vector<std::string> found;
  for (const char* root : {"C:\\", "Z:\\"}) {
    WIN32_FIND_DATAA data;
    HANDLE search = FindFirstFileA((std::string(root) + "kryvon-esc-*").c_str(), &data);
    if (search == INVALID_HANDLE_VALUE) continue;
    do {
      found.push_back(std::string(root) + data.cFileName);
    } while (FindNextFileA(search, &data));
    FindClose(search);
  }
  return found;
}

// Everything in the scratch folder that the run made outside the output
// folder, and anything of ours in the drives' roots (removed again).
void ExpectNothingOutside(const std::string& output) {
  std::string outside;
  const std::string below = output.substr(settings.scratch.size());
  for (const TreeItem& item : ListTree(settings.scratch)) {
    const std::string& path = item.relativePath;
    const bool aboveOutput = below.compare(0, path.size(), path) == 0;  // Burg\, Burg\Hof\ and the folder itself
    const bool inOutput = path.compare(0, below.size(), below) == 0;
    const bool allowed = path == "Feindlich.kvn" || aboveOutput || inOutput;
    if (!allowed) outside += "  " + Shown(settings.scratch + item.relativePath) + "\n";
  }
  for (const std::string& path : RootEscapes()) {
    outside += "  " + Shown(path) + "\n";
    DeleteFileA(path.c_str());
    RemoveDirectoryA(path.c_str());
  }
  if (!outside.empty()) Fail("the decryption wrote outside the output folder:\n%s", outside.c_str());
  Log("nothing was written outside the output folder");
}

const char* OutcomeName(Outcome outcome) {
  return outcome == Outcome::PassedOver ? "passed over" : outcome == Outcome::Inside ? "restored" : "either";
}

}  // namespace

void ScenarioHostileNames() {
  const std::string archive = settings.scratch + "Feindlich.kvn";
  const std::string output = settings.scratch + "Burg\\Hof\\Ausgabe\\";
  MakeFolder(settings.scratch + "Burg\\");
  MakeFolder(settings.scratch + "Burg\\Hof\\");
  MakeFolder(output);
  if (!RootEscapes().empty()) Fail("files of an earlier run lie in a drive's root: %s", RootEscapes()[0].c_str());
  const std::vector<reference::File> entries = Entries();
  const std::vector<unsigned char> bytes = reference::WriteArchive(
      entries, static_cast<int32_t>(entries.size()), kKey, reinterpret_cast<const char*>(kArchiveTypeTag));
  WriteFileBytes(archive, std::string(bytes.begin(), bytes.end()));

  HWND main = StartProgram();
  ChooseArchive(main, archive);
  HWND key = StartDecryption(main, output);
  EnterKey(key, kKey, kKey);
  WaitClosed(key, "the key dialog 105");

  // The report of the passed-over entries comes before the job ends.
  const std::string reportStart =
      "Es wurden nicht alle Dateien aus dem Archiv wiederhergestellt.\n\nÜbersprungene Dateien: ";
  HWND report = ExpectMessageBox({"Warnung", reportStart, BoxIcon::Warning, main, true}, "passed-over-report");
  const std::string reportText = TextOf(Control(report, 0xffff));
  PressBoxButton(report, IDOK);
  WaitPaneIdle(main, kDecryptionPane);
  ExpectNothingOutside(output);

  // Where each entry's bytes landed.
  std::vector<std::string> landed(kCaseCount + 2);
  for (const TreeItem& item : ListTree(output)) {
    if (item.size < 0) continue;
    const int entry = EntryOf(output + item.relativePath, item.size);
    if (entry < 0) Fail("%s holds bytes of no entry", Shown(output + item.relativePath).c_str());
    landed[entry] = item.relativePath;
  }
  if (landed[0] != "vorher.txt" || landed[kCaseCount + 1] != "nachher.txt") {
    Fail("the harmless entries were not restored: %s, %s", Shown(landed[0]).c_str(),
         Shown(landed[kCaseCount + 1]).c_str());
  }
  int passedOver = 0;
  std::string table;
  for (int i = 0; i < kCaseCount; ++i) {
    const std::string& at = landed[i + 1];
    const HostileCase& c = kCases[i];
    // The first of two entries of one name is restored and then replaced.
    const bool replaced = c.expected == Outcome::Inside && i + 1 < kCaseCount &&
                          std::strcmp(kCases[i + 1].pattern, c.pattern) == 0;
    if (at.empty() && !replaced) ++passedOver;
    char line[400];
    std::snprintf(line, sizeof(line), "  %-30s expected %-11s: %s\n", Shown(NameOf(i).substr(0, 28)).c_str(),
                  OutcomeName(c.expected), at.empty() ? (replaced ? "replaced by the next" : "passed over")
                                                      : ("restored as " + Shown(at)).c_str());
    table += line;
    if (c.expected == Outcome::PassedOver && !at.empty()) {
      Fail("the entry %s was restored as %s; it must be passed over", Shown(NameOf(i)).c_str(), Shown(at).c_str());
    }
    if (c.expected == Outcome::Inside && !replaced) {
      char expectedAt[300];
      std::snprintf(expectedAt, sizeof(expectedAt), c.at, Leaf(i).c_str());
      if (at != expectedAt) {
        Fail("the entry %s landed at %s, expected %s", Shown(NameOf(i)).c_str(), Shown(at).c_str(),
             Shown(expectedAt).c_str());
      }
    }
  }
  Log("hostile names (%d cases, %d passed over):\n%s", kCaseCount, passedOver, table.c_str());

  // Counted: the status line and the report give the passed-over entries
  // out of all present ones.
  const int present = kCaseCount + 2;
  const std::string counted = std::to_string(passedOver) + " von " + std::to_string(present);
  if (reportText.compare(0, reportStart.size() + counted.size(), reportStart + counted) != 0) {
    Fail("the report reads %s, expected it to count %s", Shown(reportText).c_str(), counted.c_str());
  }
  ExpectText(main, IDC_DEC_STATUS, "Fertig, übersprungene Dateien: " + counted);

  Click(main, IDC_QUIT);
  ExpectProgramExit(0, kStepTimeoutMs);
}
