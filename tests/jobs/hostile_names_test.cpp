// Stored names from an archive of anyone's making, restored by the real
// decryption job at the desk: one archive holds an entry for each name of
// the table, between two harmless ones, and each entry is either restored
// inside the output folder at its given place or passed over and counted by
// its kind in the closing report. Nothing at all may appear outside the
// output folder. Then output paths at the length limit.
//
// The output folder lies two levels below the test folder (C:\Burg\Hof\),
// so a name that climbed out would land inside the test folder, where the
// test sees it; names aimed at a drive's root end in a leaf of their own,
// which the test looks for in the roots that the drives map to.
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <set>

#include "tests/jobs/decryption_desk.h"
#include "tests/support/hostile_names_table.h"

namespace {

using namespace decryption_desk;

using Fate = HostileOutcome;

// Each case's leaf is this process's and the case's own, so that one found
// in a drive's root is known as ours and as this case's.
const std::vector<HostileName> kNames = HostileNamesOf(HostileBuild::Standin);
const int kNameCount = static_cast<int>(kNames.size());

std::string LeafPrefix() { return "kryvon-hostile-" + std::to_string(getpid()) + "-"; }

std::string Leaf(int index) {
  char number[12];
  std::snprintf(number, sizeof(number), "%02d", index);
  return LeafPrefix() + number;
}

std::string Fill(const char* pattern, int index) {
  char text[400];
  std::snprintf(text, sizeof(text), pattern, Leaf(index).c_str());
  return text;
}

std::string NameOf(int index) {
  if (std::string(kNames[index].pattern) == "#259") return std::string(259, 'n');
  return Fill(kNames[index].pattern, index);
}

// Entry 0 and the last are harmless; case i is entry i + 1, with bytes of
// its own.
Bytes BytesOf(int entry) {
  return SpreadPattern(100 + static_cast<size_t>(entry), 700 + static_cast<unsigned>(entry), 1);
}

// Every file or folder in `hostFolder` whose name begins with `prefix`.
std::vector<std::string> FoundIn(const std::string& hostFolder, const std::string& prefix) {
  std::vector<std::string> found;
  std::error_code error;
  for (auto it = std::filesystem::directory_iterator(hostFolder, error);
       !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
    if (it->path().filename().string().compare(0, prefix.size(), prefix) == 0) found.push_back(it->path().string());
  }
  return found;
}

class HostileNamesTest : public DecryptionDesk {};

TEST_F(HostileNamesTest, EachNameIsRestoredInsideOrPassedOverAndCountedAndNothingLandsOutside) {
  std::vector<reference::File> files = {File("vorher.txt", BytesOf(0))};
  for (int i = 0; i < kNameCount; ++i) files.push_back(File(NameOf(i), BytesOf(i + 1)));
  files.push_back(File("nachher.txt", BytesOf(kNameCount + 1)));
  const int present = kNameCount + 2;

  // What must be in the output folder afterwards, and what counted.
  Tree expected = {{"vorher.txt", Text(BytesOf(0))}, {"nachher.txt", Text(BytesOf(kNameCount + 1))}};
  int outside = 0, notCreatable = 0, tooLong = 0;
  std::string renamed;  // the report's lines of the entries restored under a free name
  int renamedCount = 0;
  for (int i = 0; i < kNameCount; ++i) {
    if (kNames[i].outcome == Fate::Renamed) {
      ++renamedCount;
      renamed += "\n- \"" + NameOf(i) + "\" als \"" + Fill(kNames[i].at, i) + "\"";
    }
    switch (kNames[i].outcome) {
      case Fate::Restored:
      case Fate::Renamed: {
        const std::string at = Fill(kNames[i].at, i);
        expected[at] = Text(BytesOf(i + 1));
        for (size_t cut = at.find('\\'); cut != std::string::npos; cut = at.find('\\', cut + 1)) {
          expected[at.substr(0, cut + 1)] = "";
        }
        break;
      }
      case Fate::Outside: ++outside; break;
      case Fate::NotCreatable: ++notCreatable; break;
      case Fate::TooLong: ++tooLong; break;
      case Fate::NotTried: break;  // not among the cases
    }
  }
  const int passedOver = outside + notCreatable + tooLong;
  ASSERT_GT(outside, 0);
  ASSERT_GT(notCreatable, 0);
  ASSERT_GT(tooLong, 0);

  ASSERT_TRUE(MakeFolders("Burg\\Hof"));
  StartDecrypting(Archive(files, "Feindlich"), "Feindlich", "Burg\\Hof\\");
  const standin::MessageBoxContents box = AnswerMessageBox();
  ASSERT_TRUE(WaitForWorkerEnd());

  // Anything of the run outside the output folder: in the test folder (C:\)
  // around it, and in the roots of Z: and of the process's folder.
  std::vector<std::string> escaped;
  for (const auto& item : TreeOf("")) {
    const std::string& path = item.first;
    const bool allowed = path == "archiv.kvn" || path == "Burg\\" || path.compare(0, 9, "Burg\\Hof\\") == 0;
    if (!allowed) escaped.push_back("C:\\" + path);
  }
  char workingFolder[4096];
  const std::string processFolder = getcwd(workingFolder, sizeof(workingFolder)) ? workingFolder : "/";
  for (const std::string& root : {std::string("/"), processFolder}) {
    for (const std::string& found : FoundIn(root, LeafPrefix())) {
      escaped.push_back(found);
      std::error_code ignored;
      std::filesystem::remove(found, ignored);  // only this process's own leaf
    }
  }
  std::printf("figure: hostile names (stand-in): %d cases, %zu written outside the output folder\n", kNameCount,
              escaped.size());
  std::string list;
  for (const std::string& path : escaped) list += "\n  " + path;
  EXPECT_TRUE(escaped.empty()) << "written outside the output folder:" << list;

  // Each name where the table puts it, and nothing else in the folder.
  const Tree got = TreeOf("Burg\\Hof");
  std::string gotNames, expectedNames;
  for (const auto& entry : got) gotNames += entry.first + "\n";
  for (const auto& entry : expected) expectedNames += entry.first + "\n";
  EXPECT_EQ(gotNames, expectedNames);
  for (const auto& entry : expected) {
    const auto found = got.find(entry.first);
    if (found != got.end()) {
      EXPECT_TRUE(found->second == entry.second) << entry.first << " holds other bytes";
    }
  }

  // Counted by kind, in the report and in the status line.
  std::string report =
      "Es wurden nicht alle Dateien aus dem Archiv wiederhergestellt.\n\n"
      "Übersprungene Dateien: " +
      std::to_string(passedOver) + " von " + std::to_string(present) +
      "\n- Ziel außerhalb des Ausgabeordners: " + std::to_string(outside) +
      "\n- Ausgabedatei konnte nicht erstellt werden: " + std::to_string(notCreatable) +
      "\n- Pfad länger als 259 Zeichen: " + std::to_string(tooLong);
  if (renamedCount > 0) {
    report += "\n\nUnter freiem Namen wiederhergestellt (Name schon von einer Datei dieses Laufs belegt): " +
              std::to_string(renamedCount) + " von " + std::to_string(present) + renamed;
  }
  EXPECT_EQ(box.text, report);
  EXPECT_EQ(box.caption, "Warnung");
  EXPECT_EQ(box.icon, static_cast<UINT>(MB_ICONEXCLAMATION));
  EXPECT_EQ(Status(),
            "Fertig, übersprungene Dateien: " + std::to_string(passedOver) + " von " + std::to_string(present));
  EXPECT_EQ(decryptionJob_.totalPos, present);
}

// ---- output paths at the length limit --------------------------------------------------

// The output folder is C:\Burg\ and padding to `folderLength` characters
// (without its backslash, which the folder browser's answer gets); each name
// of the given length is written when folder, backslash and name come to at
// most 259 characters, and passed over as too long beyond.
struct LengthCase {
  size_t folderLength;
  std::vector<std::pair<size_t, bool>> names;  // length, written
};

void PrintTo(const LengthCase& c, std::ostream* out) { *out << "a folder of " << c.folderLength << " characters"; }

class OutputPathLengthTest : public DecryptionDesk, public ::testing::WithParamInterface<LengthCase> {};

TEST_P(OutputPathLengthTest, PathsUpTo259CharactersAreWrittenLongerOnesPassedOverAndCounted) {
  const LengthCase& c = GetParam();
  const std::string folder = "Burg\\" + std::string(c.folderLength - 8, 'o');  // C:\Burg\ is 8
  ASSERT_TRUE(MakeFolders(folder));
  std::vector<reference::File> files;
  Tree expected;
  int passedOver = 0;
  for (size_t i = 0; i < c.names.size(); ++i) {
    const std::string name(c.names[i].first, static_cast<char>('a' + i));
    files.push_back(File(name, SpreadPattern(10 + i, static_cast<unsigned>(i), 1)));
    if (c.names[i].second) {
      expected[name] = Text(SpreadPattern(10 + i, static_cast<unsigned>(i), 1));
    } else {
      ++passedOver;
    }
  }
  PutArchive(Archive(files, "geheim"));
  TypeArchivePath(Path("archiv.kvn"));
  Start();
  ChooseFolder(Path(folder));
  TypeKey("geheim");
  if (passedOver > 0) {
    const standin::MessageBoxContents box = AnswerMessageBox();
    EXPECT_EQ(box.text,
              "Es wurden nicht alle Dateien aus dem Archiv wiederhergestellt.\n\n"
              "Übersprungene Dateien: " +
                  std::to_string(passedOver) + " von " + std::to_string(c.names.size()) +
                  "\n- Pfad länger als 259 Zeichen: " + std::to_string(passedOver));
  }
  ASSERT_TRUE(WaitForWorkerEnd());
  EXPECT_EQ(Status(), passedOver > 0 ? "Fertig, übersprungene Dateien: " + std::to_string(passedOver) + " von " +
                                           std::to_string(c.names.size())
                                     : std::string("Fertig"));
  const Tree got = TreeOf(folder);
  EXPECT_EQ(got.size(), expected.size());
  for (const auto& entry : expected) {
    const auto found = got.find(entry.first);
    ASSERT_NE(found, got.end()) << entry.first.size() << " characters not written";
    EXPECT_TRUE(found->second == entry.second);
  }
  // Nothing beside the output folder either.
  EXPECT_EQ(TreeOf("Burg").size(), got.size() + 1);
}

INSTANTIATE_TEST_SUITE_P(Lengths, OutputPathLengthTest,
                         ::testing::Values(
                             // 255 with the backslash: paths of 258, 259, 260 and 261 characters
                             LengthCase{254, {{3, true}, {4, true}, {5, false}, {6, false}}},
                             // 258 with the backslash: one character still fits
                             LengthCase{257, {{1, true}, {2, false}}},
                             // the folder alone fills 259 with its backslash, or passes it
                             LengthCase{258, {{1, false}, {2, false}}}, LengthCase{259, {{1, false}}}));

}  // namespace
