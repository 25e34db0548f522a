/*
 * Enter adds to two counters under one lock, and an environment registered during static
 * initialization prints both when googletest tears down after the tests.
 */
#include "tests/jobs/fault_tally.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <mutex>

namespace fault_tally {
namespace {

std::mutex lock;
int injected = 0;
int wronglySucceeded = 0;

class FigurePrinter : public ::testing::Environment {
 public:
  void TearDown() override {
    std::lock_guard<std::mutex> held(lock);
    std::printf("figure: faults injected: %d, runs that reported success wrongly: %d\n", injected, wronglySucceeded);
    std::fflush(stdout);
  }
};

::testing::Environment* const printer = ::testing::AddGlobalTestEnvironment(new FigurePrinter);

}  // namespace

void Enter(const std::string& fault, bool reportedSuccess, bool workComplete) {
  std::lock_guard<std::mutex> held(lock);
  ++injected;
  // An admitted failure with work missing raises only the first counter.
  if (reportedSuccess && !workComplete) {
    ++wronglySucceeded;
    // Not fatal: the calling test goes on to its remaining checks.
    ADD_FAILURE() << fault << ": the job reported success for work it did not do";
  }
}

}  // namespace fault_tally
