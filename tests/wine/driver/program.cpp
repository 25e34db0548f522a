// kryvon.exe as a process of its own beside the driver.
#include "tests/wine/driver/driver.h"

namespace {

// Filled by LaunchProgram and zeroed by ExpectProgramExit; a null hProcess means there is no
// process to ask about. KillProgram leaves it filled.
PROCESS_INFORMATION program = {};

}  // namespace

HWND StartProgram() { return StartProgramWith(""); }

HWND StartProgramWith(const std::string& arguments) {
  LaunchProgram(arguments);
  const double started = Seconds();
  HWND main = WaitForDialog("the main window", "Kryvon", {1001, 1018});
  Log("main window there after %.0f ms", (Seconds() - started) * 1000.0);
  return main;
}

void LaunchProgram(const std::string& arguments) {
  STARTUPINFOA startup = {};
  startup.cb = sizeof(startup);
  // The quotes keep an exe path with spaces in one piece; `arguments` is appended as it is, so a
  // caller quotes its own paths.
  std::string commandLine = "\"" + settings.exe + "\"" + (arguments.empty() ? "" : " " + arguments);
  Log("starting %s in %s", Shown(commandLine).c_str(), settings.scratch.c_str());
  if (!CreateProcessA(settings.exe.c_str(), &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr,
                      settings.scratch.c_str(), &startup, &program)) {
    Fail("CreateProcess of %s failed (error %lu)", settings.exe.c_str(), GetLastError());
  }
}

bool ProgramRunning() {
  // A timeout of 0 only polls: WAIT_TIMEOUT means the process handle is not signalled yet, so the
  // process still runs.
  return program.hProcess != nullptr && WaitForSingleObject(program.hProcess, 0) == WAIT_TIMEOUT;
}

DWORD ProgramId() { return program.dwProcessId; }

HANDLE ProgramProcess() { return program.hProcess; }

void ExpectProgramExit(DWORD exitCode, DWORD timeoutMs) {
  if (WaitForSingleObject(program.hProcess, timeoutMs) != WAIT_OBJECT_0) {
    Fail("waited %lu s for kryvon.exe to end", timeoutMs / 1000);
  }
  DWORD code = 0;
  // Asked only after the wait succeeded, since a running process would give STILL_ACTIVE (259)
  // here.
  GetExitCodeProcess(program.hProcess, &code);
  CloseHandle(program.hProcess);
  CloseHandle(program.hThread);
  // Cleared before the code is compared, so that ProgramRunning and KillProgram don't use the
  // closed handles.
  program = {};
  if (code != exitCode) Fail("kryvon.exe ended with exit code %lu, expected %lu", code, exitCode);
  Log("kryvon.exe ended with exit code %lu", code);
}

void KillProgram() {
  if (!ProgramRunning()) return;
  Log("ending kryvon.exe (process %lu)", program.dwProcessId);
  TerminateProcess(program.hProcess, 99);
  // TerminateProcess returns before the process is gone, hence this wait of up to 5 s.
  WaitForSingleObject(program.hProcess, 5000);
}
