#include "shell/cleaner.h"

#include <gtest/gtest.h>

#include "shell_fakes.h"

namespace ostrel::shell {
namespace {

class CleanerTest : public ::testing::Test, protected test::World {
 protected:
  void SetUp() override {
    for (const char* name : {"install", "install.ini", "install.dat"}) {
      files.Put(std::string("C:\\TEMP\\") + name, "x");
    }
  }
};

TEST_F(CleanerTest, OnePassWhenAllThreeFilesGo) {
  EXPECT_EQ(RunCleaner(files, clock, "install"), 1);
  EXPECT_TRUE(files.Empty());
  EXPECT_EQ(clock.Sleeps(), std::vector<std::uint32_t>{1000});  // the pause comes first
  EXPECT_EQ(files.Deletes(), (std::vector<std::string>{"C:\\TEMP\\install", "C:\\TEMP\\install.ini",
                                                       "C:\\TEMP\\install.dat"}));
}

TEST_F(CleanerTest, ARunningCopyMakesItTryOnceASecondForTenPasses) {
  // The executable is still in use for three passes; the other two files go
  // in the first pass and then count as failures, so all ten passes run.
  files.LockFor("C:\\TEMP\\install", 3);
  EXPECT_EQ(RunCleaner(files, clock, "install"), kCleanerPasses);
  EXPECT_TRUE(files.Empty());
  EXPECT_EQ(clock.Sleeps().size(), 10u);
  EXPECT_EQ(files.Deletes().size(), 30u);  // every deletion is tried in every pass
}

TEST_F(CleanerTest, NothingToDeleteStillRunsTenPassesAndEnds) {
  files.Clear();
  EXPECT_EQ(RunCleaner(files, clock, "install.exe"), kCleanerPasses);
  EXPECT_EQ(files.Deletes().front(), "C:\\TEMP\\install.exe");
}

}  // namespace
}  // namespace ostrel::shell
