// The loader's refresh of "CDPath" in the registry.
#include "support/scratch_key_store.h"
#include "settings/reg_key.h"
#include "harness.h"

namespace ostrel::test {
namespace {

// Three titles of one product. First and Second have a folder and Flat has none; GAME_NO is the
// number in the "Install GAME" values that SetUp writes.
constexpr const char* kIni =
    "[M_install]\r\nREGPATH_COMPANY=Maker\r\nREGPATH_PRODUCT=Prod\r\nMenuReg=Menu\r\n"
    "InstNo_COUNT=3\r\nInstNo_0=First\r\nInstNo_1=Second\r\nInstNo_2=Flat\r\n"
    "[First]\r\nGAME_NO=1\r\nGAME_FOLDER=first\r\n"
    "[Second]\r\nGAME_NO=2\r\nGAME_FOLDER=second\r\n"
    "[Flat]\r\nGAME_NO=3\r\n";

struct Refresh : ::testing::Test {
  // Declared before the harness so that it is destroyed after it: the harness keeps a reference to
  // this store.
  std::unique_ptr<platform::KeyStore> store;
  std::unique_ptr<EngineHarness> h;

  void SetUp() override {
    std::string error;
    store = test::ScratchKeyStore(error);
    ASSERT_TRUE(store) << error;
    h = std::make_unique<EngineHarness>(store.get());
    h->app.ProgramFolder.Assign("E:\\setup");
    h->app.ScriptFolder.Assign("E:\\setup");
    h->app.IniPath.Assign("E:\\setup\\install.ini");
    h->files.Put("E:\\setup\\install.ini", kIni);
    // A variable count of 0 and no instructions, which is enough for LoadScript to succeed.
    h->files.Put("E:\\setup\\install.dat", std::vector<std::uint8_t>{0, 0});
    settings::RegKey reg(*store);
    reg.Open(platform::KeyStore::kCurrentUser, "Maker");
    // Titles 1 and 3 count as installed and title 2 does not.
    reg.SetDword("Prod\\Menu", "Install GAME1", 1);
    reg.SetDword("Prod\\Menu", "Install GAME3", 1);
    reg.Close();
  }
  std::string CdPath(const char* sub) {
    settings::RegKey reg(*store);
    reg.Open(platform::KeyStore::kCurrentUser, "Maker");
    // The fallback text tells a value that was never written from an empty one.
    std::string v = reg.GetText(sub, "CDPath", "<none>").c_str();
    reg.Close();
    return v;
  }
};

TEST_F(Refresh, WritesTheDriveToTheProductAndEachInstalledTitleWithAFolder) {
  h->app.InstalledState.store(2);
  ASSERT_TRUE(h->engine.LoadScript());
  EXPECT_EQ(CdPath("Prod"), "E:");
  EXPECT_EQ(CdPath("Prod\\First"), "E:");
  EXPECT_EQ(CdPath("Prod\\Second"), "<none>");  // not installed
}

TEST_F(Refresh, TakesCdPathFromTheDebugFile) {
  h->app.InstalledState.store(1);
  h->app.DebugIniPath.Assign("E:\\setup\\InstallDebug.ini");
  h->files.Put("E:\\setup\\InstallDebug.ini", "[Debug]\nCD_PATH=Q:\\disc\n");
  ASSERT_TRUE(h->engine.LoadScript());
  // The debug path is written whole, not cut to its drive as the program folder is.
  EXPECT_EQ(CdPath("Prod"), "Q:\\disc");
  EXPECT_EQ(CdPath("Prod\\First"), "Q:\\disc");
}

TEST_F(Refresh, LeavesTheRegistryAloneWhenNothingIsInstalled) {
  // InstalledState keeps its initial value here. The install values from SetUp are present all the
  // same, so they alone must not cause a write.
  ASSERT_TRUE(h->engine.LoadScript());
  EXPECT_EQ(CdPath("Prod"), "<none>");
}

}  // namespace
}  // namespace ostrel::test
