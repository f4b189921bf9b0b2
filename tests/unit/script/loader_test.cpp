// LoadScript: install.dat from ScriptFolder, or the message and no script.
#include "harness.h"

namespace ostrel::test {
namespace {

TEST(LoadScript, AMissingFileShowsTheMessageOnceAndLeavesNoScript) {
  EngineHarness h;
  h.app.ScriptFolder.Assign("D:\\");
  EXPECT_FALSE(h.engine.LoadScript());
  ASSERT_EQ(h.ui.Texts().size(), 1u);
  EXPECT_EQ(h.ui.Texts()[0], "インストーラ設定データが有りません");
  EXPECT_EQ(h.ui.Captions()[0], "Ostrel_Install");
  EXPECT_EQ(h.app.ModalBoxUp.load(), 0);
  // Without a script every step ends the program.
  EXPECT_EQ(h.RunMain(), 1);
  EXPECT_EQ(h.window.sentCloses.load(), 1);
}

TEST(LoadScript, ReadsTheWholeFileAndStartsAtAddressTwo) {
  EngineHarness h;
  h.app.ScriptFolder.Assign("D:\\menu");
  h.files.Put("D:\\menu\\install.dat", std::vector<std::uint8_t>{3, 0, 2, 0});
  ASSERT_TRUE(h.engine.LoadScript());
  EXPECT_EQ(h.engine.VariableCount(), 3u);
  EXPECT_EQ(h.engine.Size(), 4u);
  EXPECT_EQ(h.engine.mainPC.Get(), 2u);
  EXPECT_TRUE(h.ui.Texts().empty());
}

}  // namespace
}  // namespace ostrel::test
