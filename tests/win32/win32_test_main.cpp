// The test programs of the Windows build. A program may also be started as
// a helper of its own tests (a second process for the mutex tests): then
// the first argument names the helper and GoogleTest does not run.
#include <gtest/gtest.h>

#include <cstring>

#include "win32/helpers.h"

int main(int argc, char** argv) {
  if (argc >= 2 && std::strncmp(argv[1], "--helper=", 9) == 0) return ostrel::test::RunHelper(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return ostrel::test::EndTestProgram(RUN_ALL_TESTS());
}
