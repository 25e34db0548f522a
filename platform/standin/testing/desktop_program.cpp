// Stand-in desktop: running the program's entry point on its main thread.
#include "standin/testing/desktop.h"

namespace standin {

ThreadRun RunProgram() {
  return RunOnThread(
      []() -> INT_PTR {
        static char commandLine[] = "";
        return WinMain(GetModuleHandleA(nullptr), nullptr, commandLine, SW_SHOWNORMAL);
      },
      "main thread");
}

}  // namespace standin
