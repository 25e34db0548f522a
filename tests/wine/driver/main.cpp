// kryvon_driver --exe KRYVON.EXE --scratch FOLDER [--shots FOLDER] SCENARIO
//
// Runs one scenario against the real program; exit code 0 when it passed,
// 1 when it failed (the log says why), 2 for a wrong command line. Paths
// may be given as Unix paths (/tmp/x) or Windows paths (Z:\tmp\x).
#include <cstdio>
#include <cstring>

#include "tests/wine/driver/driver.h"
#include "tests/wine/driver/scenarios.h"

namespace {

// Below the runner's limit (e2e.sh), so that the driver itself reports what
// it was waiting for and ends kryvon.exe.
constexpr DWORD kScenarioLimitMs = 150000;

struct Scenario {
  const char* name;
  void (*run)();
};

const Scenario kScenarios[] = {
    {"main-window", ScenarioMainWindow}, {"closing", ScenarioClosing},    {"editor", ScenarioEditor},
    {"round-trip", ScenarioRoundTrip},   {"wrong-key", ScenarioWrongKey}, {"pause-stop", ScenarioPauseStop},
    {"close-guard", ScenarioCloseGuard}, {"both-jobs", ScenarioBothJobs}, {"hostile-names", ScenarioHostileNames},
    {"names", ScenarioNames},             {"editor-many", ScenarioEditorMany}, {"incoming", ScenarioIncoming},
    {"drops", ScenarioDrops},               {"dpi", ScenarioDpi},             {"key-memory", ScenarioKeyMemory},
    {"setup-pages", ScenarioSetupPages},   {"association", ScenarioAssociation},
};

std::string WindowsPath(std::string path) {
  if (!path.empty() && path[0] == '/') path = "Z:" + path;
  for (char& c : path) {
    if (c == '/') c = '\\';
  }
  return path;
}

std::string FolderPath(const std::string& path) {
  std::string folder = WindowsPath(path);
  if (!folder.empty() && folder.back() != '\\') folder += '\\';
  return folder;
}

int Usage() {
  std::fprintf(stderr, "usage: kryvon_driver --exe KRYVON.EXE --scratch FOLDER [--shots FOLDER] SCENARIO\nscenarios:");
  for (const Scenario& scenario : kScenarios) std::fprintf(stderr, " %s", scenario.name);
  std::fprintf(stderr, "\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const bool hasValue = i + 1 < argc;
    if (std::strcmp(argv[i], "--exe") == 0 && hasValue) {
      settings.exe = WindowsPath(argv[++i]);
    } else if (std::strcmp(argv[i], "--scratch") == 0 && hasValue) {
      settings.scratch = FolderPath(argv[++i]);
    } else if (std::strcmp(argv[i], "--shots") == 0 && hasValue) {
      settings.shots = FolderPath(argv[++i]);
    } else if (argv[i][0] != '-' && settings.scenario.empty()) {
      settings.scenario = argv[i];
    } else {
      return Usage();
    }
  }
  if (settings.exe.empty() || settings.scratch.empty() || settings.scenario.empty()) return Usage();
  for (const Scenario& scenario : kScenarios) {
    if (settings.scenario != scenario.name) continue;
    Log("scenario %s", scenario.name);
    StartWatchdog(kScenarioLimitMs);
    scenario.run();
    if (ProgramRunning()) Fail("kryvon.exe still runs at the end of the scenario");
    Log("PASSED: scenario %s", scenario.name);
    return 0;
  }
  return Usage();
}
