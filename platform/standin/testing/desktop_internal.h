// Stand-in desktop, internal: what its source files share beyond desktop.h,
// over the window system's state (standin/user/window_system.h).
#pragma once

#include <string>

#include "standin/testing/desktop.h"
#include "standin/user/window_system.h"

namespace standin {

// The desktop's report of a failed call: `what`, then the screen.
void ReportDesktopFailure(const std::string& what);
// " name" of a thread started by RunOnThread, else empty.
std::string ThreadNameSuffix(DWORD threadId);
std::string DescribeWindowsLocked();

}  // namespace standin
