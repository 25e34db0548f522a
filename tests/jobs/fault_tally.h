// The tally of the fault tests: every run with an injected fault is entered
// with what the job reported and with what the test found the run had
// really done. A success report for work that was not done fails the test
// at once; at the end of the program one figure line sums up all runs.
#pragma once

#include <string>

namespace fault_tally {

// `fault` names the case; `reportedSuccess`: the job ended with the plain
// success report (status "Fertig", no warning); `workComplete`: everything
// the run was given reached its place whole, as the test checked it.
void Enter(const std::string& fault, bool reportedSuccess, bool workComplete);

}  // namespace fault_tally
