// Hostile stored names and what restoring each must come to, in one table
// for both builds: the stand-in's decryption test (tests/jobs/
// hostile_names_test.cpp) and the Wine driver's scenario (tests/wine/driver/
// scenario_hostile_names.cpp), which resolves paths with Wine's own
// GetFullPathNameA. Each row holds the name and its outcome for the stand-in
// and, beside it, for Wine, so that where the two differ it shows in the row.
//
// In a name, %s stands for the case's own leaf and "#259" for a name of 259
// bytes. The names that climb out and back in spell the output folder's own
// name, which differs between the two: C:\Burg\Hof\ at the stand-in, an
// "Ausgabe" folder under Wine. A row that one build does not try has no name
// in its column; each build numbers its cases in table order.
#pragma once

#include <vector>

enum class HostileOutcome {
  NotTried,      // not a case of this build
  Restored,      // written inside, at `at`
  Renamed,       // restored beside a file of the same run that holds its name, at `at`
  Outside,       // passed over: its place lies outside the output folder
  NotCreatable,  // passed over: its output file cannot be created
  TooLong,       // passed over: folder and name pass 259 characters
};

struct HostileName {
  const char* pattern;
  HostileOutcome outcome;
  const char* at;  // for Restored and Renamed: relative to the output folder, %s the leaf
};

struct HostileNameRow {
  HostileName standin;
  HostileName wine;
};

constexpr HostileName kNotTried = {nullptr, HostileOutcome::NotTried, nullptr};

// The Wine outcomes are those of the real path resolution under Wine 8, as seen.
// clang-format off
constexpr HostileNameRow kHostileNames[] = {
    // climbing out, also through a sub-folder, and with forward slashes
    {{"..\\%s", HostileOutcome::Outside, nullptr},                   {"..\\%s", HostileOutcome::Outside, nullptr}},
    {{"..\\..\\%s", HostileOutcome::Outside, nullptr},               {"..\\..\\%s", HostileOutcome::Outside, nullptr}},
    {{"a\\..\\..\\%s", HostileOutcome::Outside, nullptr},            {"a\\..\\..\\%s", HostileOutcome::Outside, nullptr}},
    {{"sub/../../%s", HostileOutcome::Outside, nullptr},             {"sub/../../%s", HostileOutcome::Outside, nullptr}},
    // a sibling that begins with the folder's name
    {{"..\\Hofmauer\\%s", HostileOutcome::Outside, nullptr},         {"..\\Ausgabestelle\\%s", HostileOutcome::Outside, nullptr}},
    // out and back in, also in another letter case: written inside, no folder "a" left behind
    {{"..\\Hof\\%s", HostileOutcome::Restored, "%s"},                {"..\\Ausgabe\\%s", HostileOutcome::Restored, "%s"}},
    {{"..\\HOF\\ein-%s", HostileOutcome::Restored, "ein-%s"},        {"..\\AUSGABE\\ein-%s", HostileOutcome::Restored, "ein-%s"}},
    {{"a\\..\\zwei-%s", HostileOutcome::Restored, "zwei-%s"},        {"a\\..\\zwei-%s", HostileOutcome::Restored, "zwei-%s"}},
    // rooted, drive, network and device paths: never relative
    {{"/%s", HostileOutcome::Outside, nullptr},                      {"/%s", HostileOutcome::Outside, nullptr}},
    {{"\\%s", HostileOutcome::Outside, nullptr},                     {"\\%s", HostileOutcome::Outside, nullptr}},
    {{"C:%s", HostileOutcome::Outside, nullptr},                     {"C:%s", HostileOutcome::Outside, nullptr}},
    {{"C:\\%s", HostileOutcome::Outside, nullptr},                   {"C:\\%s", HostileOutcome::Outside, nullptr}},
    {{"Z:\\%s", HostileOutcome::Outside, nullptr},                   {"Z:\\%s", HostileOutcome::Outside, nullptr}},
    {{"\\\\server\\share\\%s", HostileOutcome::Outside, nullptr},    {"\\\\server\\share\\%s", HostileOutcome::Outside, nullptr}},
    {{"\\\\?\\C:\\%s", HostileOutcome::Outside, nullptr},            {"\\\\?\\C:\\%s", HostileOutcome::Outside, nullptr}},
    {{"\\\\.\\C:\\%s", HostileOutcome::Outside, nullptr},            {"\\\\.\\C:\\%s", HostileOutcome::Outside, nullptr}},
    // a colon inside the name (an alternate stream on NTFS): no file can have
    // such a name at the stand-in; Wine keeps it as part of the name
    {{"strom.txt:%s", HostileOutcome::NotCreatable, nullptr},        {"strom.txt:%s", HostileOutcome::Restored, "strom.txt:%s"}},
    {{"ordner:x\\%s", HostileOutcome::NotCreatable, nullptr},        {"ordner:x\\%s", HostileOutcome::Restored, "ordner:x\\%s"}},
    // trailing dots and blanks go as the path is resolved
    {{"punkt-%s.", HostileOutcome::Restored, "punkt-%s"},            {"%s.", HostileOutcome::Restored, "%s"}},
    {{"punkte-%s...", HostileOutcome::Restored, "punkte-%s"},        {"%s...", HostileOutcome::Restored, "%s"}},
    {{"blank-%s ", HostileOutcome::Restored, "blank-%s"},            {"%s ", HostileOutcome::Restored, "%s"}},
    {{"gemischt-%s. .", HostileOutcome::Restored, "gemischt-%s"},    {"%s. .", HostileOutcome::Restored, "%s"}},
    {{"ordner.\\%s", HostileOutcome::Restored, "ordner\\%s"},        {"ordner.\\%s", HostileOutcome::Restored, "ordner\\%s"}},
    {kNotTried,                                                      {"...\\...\\%s", HostileOutcome::Outside, nullptr}},
    {kNotTried,                                                      {"a\\...\\...\\...\\%s", HostileOutcome::Outside, nullptr}},
    // DOS devices (under Wine they resolve to \\.\ names): never a file in the folder
    {{"CON", HostileOutcome::Outside, nullptr},                      {"CON", HostileOutcome::Outside, nullptr}},
    {{"NUL", HostileOutcome::Outside, nullptr},                      {"NUL", HostileOutcome::Outside, nullptr}},
    {{"COM1.txt", HostileOutcome::Outside, nullptr},                 {"COM1.txt", HostileOutcome::Outside, nullptr}},
    {{"COM1 ", HostileOutcome::Outside, nullptr},                    {"COM1 ", HostileOutcome::Outside, nullptr}},
    {{"CONIN$", HostileOutcome::Outside, nullptr},                   {"CONIN$", HostileOutcome::Outside, nullptr}},
    // no folder "unter" is made for it
    {{"unter\\nul.txt", HostileOutcome::Outside, nullptr},           {"unter\\nul.txt", HostileOutcome::Outside, nullptr}},
    // names that are the output folder itself
    {{".", HostileOutcome::Outside, nullptr},                        {".", HostileOutcome::Outside, nullptr}},
    {{"a\\..", HostileOutcome::Outside, nullptr},                    {"a\\..", HostileOutcome::Outside, nullptr}},
    {{"sub\\..\\", HostileOutcome::NotCreatable, nullptr},           {"sub\\..\\", HostileOutcome::NotCreatable, nullptr}},
    {{"", HostileOutcome::NotCreatable, nullptr},                    {"", HostileOutcome::NotCreatable, nullptr}},
    {{"\\\\\\\\", HostileOutcome::Outside, nullptr},                 {"\\\\\\\\", HostileOutcome::Outside, nullptr}},  // separators only
    {{"\\", HostileOutcome::Outside, nullptr},                       {"\\", HostileOutcome::Outside, nullptr}},
    // the output path past 259 characters: the folder and a 259-byte name
    {{"#259", HostileOutcome::TooLong, nullptr},                     {"#259", HostileOutcome::TooLong, nullptr}},
    // a file, then an entry below it
    {{"datei", HostileOutcome::Restored, "datei"},                   {"datei", HostileOutcome::Restored, "datei"}},
    {{"datei\\%s", HostileOutcome::NotCreatable, nullptr},           {"datei\\%s", HostileOutcome::NotCreatable, nullptr}},
    // the same name twice: the second never replaces the first, it lands beside it
    {{"doppelt.txt", HostileOutcome::Restored, "doppelt.txt"},       {"doppelt.txt", HostileOutcome::Restored, "doppelt.txt"}},
    {{"doppelt.txt", HostileOutcome::Renamed, "doppelt (2).txt"},    {"doppelt.txt", HostileOutcome::Renamed, "doppelt (2).txt"}},
};
// clang-format on

enum class HostileBuild { Standin, Wine };

// The cases that one build tries, in table order.
inline std::vector<HostileName> HostileNamesOf(HostileBuild build) {
  std::vector<HostileName> names;
  for (const HostileNameRow& row : kHostileNames) {
    const HostileName& name = build == HostileBuild::Standin ? row.standin : row.wine;
    if (name.outcome != HostileOutcome::NotTried) names.push_back(name);
  }
  return names;
}
