// The main of every test program: GoogleTest's, with each test's failure
// messages held to a budget (see FailureBudgetPrinter).
#include <gtest/gtest.h>

#include "test_support.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::TestEventListeners& listeners = ::testing::UnitTest::GetInstance()->listeners();
  ::testing::TestEventListener* printer = listeners.Release(listeners.default_result_printer());
  if (printer != nullptr) {
    listeners.Append(new testsupport::FailureBudgetPrinter(printer, testsupport::kFailureBudget));
  }
  return RUN_ALL_TESTS();
}
