// The unit suites' main in the Windows build (see EndTestProgram).
#include <gtest/gtest.h>

#include "win32/helpers.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  return ostrel::test::EndTestProgram(RUN_ALL_TESTS());
}
