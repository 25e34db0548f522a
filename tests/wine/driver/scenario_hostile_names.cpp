// Hostile stored names, restored by the real program with the real
// GetFullPathNameA: one archive (written by the reference writer) holds an
// entry for each name of the table, between two harmless ones. Nothing may
// be written outside the output folder; each entry is restored inside it at
// the place the table gives, or passed over, and the passed-over ones are
// counted by kind in the closing report and in the status line.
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
#include "tests/support/hostile_names_table.h"
#include "tests/wine/driver/scenarios.h"
#include "tests/wine/driver/steps.h"

namespace {

using Outcome = HostileOutcome;
typedef HostileName HostileCase;

const std::vector<HostileName> kCases = HostileNamesOf(HostileBuild::Wine);
const int kCaseCount = static_cast<int>(kCases.size());
const char kKey[] = "Feindlich";

std::string Leaf(int index) {
  char leaf[32];
  std::snprintf(leaf, sizeof(leaf), "kryvon-esc-%02d", index);
  return leaf;
}

std::string NameOf(int index) {
  if (std::strcmp(kCases[index].pattern, "#259") == 0) return std::string(259, 'n');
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
std::vector<std::string> WrittenOutside(const std::string& output) {
  std::vector<std::string> outside;
  const std::string below = output.substr(settings.scratch.size());
  for (const TreeItem& item : ListTree(settings.scratch)) {
    const std::string& path = item.relativePath;
    // Burg\, Burg\Hof\ and the folder itself: folders on the way, never a file
    const bool aboveOutput = path.back() == '\\' && below.compare(0, path.size(), path) == 0;
    const bool inOutput = path.compare(0, below.size(), below) == 0;
    const bool allowed = path == "Feindlich.kvn" || aboveOutput || inOutput;
    if (!allowed) outside.push_back(settings.scratch + item.relativePath);
  }
  for (const std::string& path : RootEscapes()) {
    outside.push_back(path);
    DeleteFileA(path.c_str());
    RemoveDirectoryA(path.c_str());
  }
  return outside;
}

const char* OutcomeName(Outcome outcome) {
  switch (outcome) {
    case Outcome::Restored: return "restored";
    case Outcome::Renamed: return "renamed";
    case Outcome::Outside: return "outside";
    case Outcome::NotCreatable: return "not creatable";
    case Outcome::TooLong: return "too long";
    case Outcome::NotTried: break;  // not among the cases
  }
  return "?";
}

std::string ExpectedAt(int index) {
  char at[300];
  std::snprintf(at, sizeof(at), kCases[index].at, Leaf(index).c_str());
  return at;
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
  const std::vector<unsigned char> bytes = reference::WriteArchive(entries, static_cast<int32_t>(entries.size()), kKey,
                                                                   reinterpret_cast<const char*>(kArchiveTypeTag));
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

  const std::vector<std::string> outside = WrittenOutside(output);
  std::printf("figure: hostile names (Wine): %d cases, %u written outside the output folder\n", kCaseCount,
              static_cast<unsigned>(outside.size()));
  std::fflush(stdout);
  if (!outside.empty()) {
    std::string list;
    for (const std::string& path : outside) list += "  " + Shown(path) + "\n";
    Fail("the decryption wrote outside the output folder:\n%s", list.c_str());
  }
  Log("nothing was written outside the output folder");

  // Where each entry's bytes landed; every file in the folder is one entry's.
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
  int outsideCount = 0, notCreatable = 0, tooLong = 0, renamedCount = 0;
  std::string renamedLines;  // the report's lines of the entries restored under a free name
  std::string table;
  std::string wrong;
  for (int i = 0; i < kCaseCount; ++i) {
    const std::string& at = landed[i + 1];
    const HostileCase& c = kCases[i];
    char line[400];
    std::snprintf(line, sizeof(line), "  %-30s expected %-13s: %s\n", Shown(NameOf(i).substr(0, 28)).c_str(),
                  OutcomeName(c.outcome), at.empty() ? "not in the folder" : ("restored as " + Shown(at)).c_str());
    table += line;
    switch (c.outcome) {
      case Outcome::Restored:
      case Outcome::Renamed:
        if (at != ExpectedAt(i))
          wrong += "  " + Shown(NameOf(i)) + " must be restored as " + Shown(ExpectedAt(i)) + "\n";
        break;
      case Outcome::Outside:
      case Outcome::NotCreatable:
      case Outcome::TooLong:
        if (!at.empty()) wrong += "  " + Shown(NameOf(i)) + " must not be in the folder\n";
        break;
      case Outcome::NotTried: break;  // not among the cases
    }
    if (c.outcome == Outcome::Renamed) {
      ++renamedCount;
      renamedLines += "\n- \"" + NameOf(i) + "\" als \"" + ExpectedAt(i) + "\"";
    }
    outsideCount += c.outcome == Outcome::Outside;
    notCreatable += c.outcome == Outcome::NotCreatable;
    tooLong += c.outcome == Outcome::TooLong;
  }
  Log("hostile names (%d cases):\n%s", kCaseCount, table.c_str());
  if (!wrong.empty()) Fail("entries not where the table puts them:\n%s", wrong.c_str());

  // Counted by kind: the report and the status line give the passed-over
  // entries out of all present ones.
  const int present = kCaseCount + 2;
  const std::string counted = std::to_string(outsideCount + notCreatable + tooLong) + " von " + std::to_string(present);
  const std::string expectedReport = reportStart + counted +
                                     "\n- Ziel außerhalb des Ausgabeordners: " + std::to_string(outsideCount) +
                                     "\n- Ausgabedatei konnte nicht erstellt werden: " + std::to_string(notCreatable) +
                                     "\n- Pfad länger als 259 Zeichen: " + std::to_string(tooLong) +
                                     (renamedCount == 0 ? std::string()
                                                        : "\n\nUnter freiem Namen wiederhergestellt (Name schon von "
                                                          "einer Datei dieses Laufs belegt): " +
                                                              std::to_string(renamedCount) + " von " +
                                                              std::to_string(present) + renamedLines);
  if (reportText != expectedReport) {
    Fail("the report reads %s, expected %s", Shown(reportText).c_str(), Shown(expectedReport).c_str());
  }
  ExpectText(main, IDC_DEC_STATUS, "Fertig, übersprungene Dateien: " + counted);

  Click(main, IDC_QUIT);
  ExpectProgramExit(0, kStepTimeoutMs);
}
