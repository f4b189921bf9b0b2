// The Wine prefix mode against a real prefix: what the program writes
// reaches the prefix's registry (as `wine reg query` shows it), what the
// prefix holds is taken in, the prefix's drives and folders are the
// program's, and a Windows title started by the program reads its key. And
// without Wine the mode refuses to start.
#include <gtest/gtest.h>

#include "settings/reg_key.h"
#include "wine_run.h"

namespace ostrel::e2e {
namespace {

using platform::KeyStore;
using platform::testing::Cp;
using platform::testing::ReadHostFile;
using platform::testing::ScratchFolder;

class WineRun : public WinePrefixRun {};

TEST_F(WineRun, TheProductKeysReachThePrefixAndLeaveItWithTheUninstall) {
  Forget("OstrelWineTest1");
  auto services = Services();
  ASSERT_TRUE(services);
  settings::RegKey reg(services->keys());
  reg.Open(KeyStore::kCurrentUser, "OstrelWineTest1");
  reg.SetString("Product", "Path", Cp("C:\\Program Files\\オストレル").c_str());
  reg.SetString("Product", "CDPath", "D:");
  reg.SetDword("Product", "Install GAME1", 1);
  reg.SetDword("Product\\GAME1", "Install KOE", 1);
  reg.SetString("Product\\GAME1", "CDPath", "D:");
  // A value that would be a key of its own if it were written as it stands.
  reg.SetString("Product", "Note", "x\"\r\n[HKEY_CURRENT_USER\\Software\\OstrelWineTestEvil]\r\n\"a\"=\"b");
  reg.Close();

  const std::string shown = Query("HKCU\\Software\\OstrelWineTest1");
  // The values of each key, as reg lists them (by name).
  const std::string product = "HKEY_CURRENT_USER\\Software\\OstrelWineTest1\\Product\n";
  const std::string title = "HKEY_CURRENT_USER\\Software\\OstrelWineTest1\\Product\\GAME1\n";
  const std::size_t productAt = shown.find(product);
  const std::size_t titleAt = shown.find(title);
  ASSERT_NE(productAt, std::string::npos) << shown;
  ASSERT_NE(titleAt, std::string::npos) << shown;
  const std::string productValues = shown.substr(productAt, titleAt - productAt);
  for (const char* line : {"\n    Path    REG_SZ    C:\\Program Files\\オストレル\n",
                           "\n    CDPath    REG_SZ    D:\n", "\n    Install GAME1    REG_DWORD    0x1\n"}) {
    EXPECT_NE(productValues.find(line), std::string::npos) << line << "\n" << shown;
  }
  EXPECT_EQ(shown.substr(titleAt),
            title + "    CDPath    REG_SZ    D:\n    Install KOE    REG_DWORD    0x1\n\n");
  EXPECT_EQ(Query("HKCU\\Software\\OstrelWineTestEvil"), "");

  // The uninstall of the title: its mark goes to 0, its key, then the
  // product's and the company's go.
  reg.Open(KeyStore::kCurrentUser, "OstrelWineTest1");
  reg.SetDword("Product", "Install GAME1", 0);
  reg.DeleteKeys(KeyStore::kCurrentUser, Text::Cut("Product\\GAME1"));
  reg.DeleteKeys(KeyStore::kCurrentUser, Text::Cut("Product"));
  reg.Close();
  EXPECT_EQ(Query("HKCU\\Software\\OstrelWineTest1"), "");
}

TEST_F(WineRun, AProductTheWindowsInstallerPutThereIsSeenAsInstalled) {
  Wine({"reg", "delete", "HKCU\\Software\\OstrelWineTest2", "/f"});
  for (const auto& add :
       std::vector<std::vector<std::string>>{{"/v", "Path", "/d", "C:\\Games\\ゲーム"},
                                             {"/v", "Install GAME1", "/t", "REG_DWORD", "/d", "1"}}) {
    std::vector<std::string> args = {"reg", "add", "HKCU\\Software\\OstrelWineTest2\\Product"};
    args.insert(args.end(), add.begin(), add.end());
    args.push_back("/f");
    ASSERT_EQ(Wine(args).status, 0);
  }
  WaitForWineServer();
  auto services = Services();
  ASSERT_TRUE(services);
  settings::RegKey reg(services->keys());
  reg.Open(KeyStore::kCurrentUser, "OstrelWineTest2");
  EXPECT_EQ(reg.GetDword("Product", "Install GAME1", 0), 1u);
  EXPECT_EQ(reg.GetText("Product", "Path", ""), Cp("C:\\Games\\ゲーム"));
  reg.Close();
  Wine({"reg", "delete", "HKCU\\Software\\OstrelWineTest2", "/f"});
}

TEST_F(WineRun, WhatTheRunningPrefixHoldsIsTakenInRightAfterAnImport) {
  Forget("OstrelWineTest5");
  {
    auto first = Services("first.sqlite3");
    ASSERT_TRUE(first);
    settings::RegKey reg(first->keys());
    reg.Open(KeyStore::kCurrentUser, "OstrelWineTest5");
    reg.SetString("Product", "Path", "C:\\First");
    reg.Close();
  }
  // The server has not saved its registry since that import: user.reg is
  // older than what the prefix holds.
  ASSERT_EQ(Wine({"reg", "add", "HKCU\\Software\\OstrelWineTest5\\Product", "/v", "Install GAME1", "/t",
                  "REG_DWORD", "/d", "1", "/f"})
                .status,
            0);
  auto second = Services("second.sqlite3");
  ASSERT_TRUE(second);
  settings::RegKey reg(second->keys());
  reg.Open(KeyStore::kCurrentUser, "OstrelWineTest5");
  EXPECT_EQ(reg.GetDword("Product", "Install GAME1", 0), 1u);
  EXPECT_EQ(reg.GetText("Product", "Path", ""), "C:\\First");
  reg.Close();
  Wine({"reg", "delete", "HKCU\\Software\\OstrelWineTest5", "/f"});
}

TEST_F(WineRun, TheDrivesAndFoldersAreThePrefixs) {
  auto services = Services();
  ASSERT_TRUE(services);
  platform::Files& files = services->files();
  EXPECT_EQ(files.DriveTypeOf("C:"), platform::DriveType::Fixed);
  EXPECT_EQ(files.DriveTypeOf("D:"), platform::DriveType::CdRom);
  EXPECT_EQ(files.HostPath("C:\\windows"), (kWinePrefix / "drive_c/windows").string());
  EXPECT_EQ(files.HostPath("D:\\"), kWineDisc.string());
  EXPECT_EQ(files.WindowsFolder(), "C:\\windows");
  const Text temp = files.TempFolder();
  EXPECT_TRUE(temp.view().starts_with("C:\\users\\")) << temp.c_str();
  EXPECT_TRUE(temp.view().ends_with("\\Temp")) << temp.c_str();
  EXPECT_TRUE(files.Attributes(temp.c_str()).has_value()) << temp.c_str();
}

TEST_F(WineRun, AWindowsTitleReadsItsKeyInThePrefix) {
  const fs::path title = OSTREL_WINE_TITLE;
  if (!fs::exists(title)) GTEST_SKIP() << "the test title was not built: mingw-w64 is not installed";
  Forget("OstrelWineTest4");
  auto services = Services();
  ASSERT_TRUE(services);
  const fs::path folder = kWinePrefix / "drive_c/Program Files/OstrelWineTest4";
  fs::remove_all(folder);
  fs::create_directories(folder);
  fs::copy_file(title, folder / "GAME.EXE");
  settings::RegKey reg(services->keys());
  reg.Open(KeyStore::kCurrentUser, "OstrelWineTest4");
  reg.SetString("Product", "Path", "C:\\Program Files\\OstrelWineTest4");
  reg.SetString("Product", "CDPath", Cp("オストレルの試験").c_str());
  reg.Close();

  // As the menu starts a title: its command line, no working folder.
  ASSERT_TRUE(services->processes().Start(
      "\"C:\\Program Files\\OstrelWineTest4\\GAME.EXE\" Software\\OstrelWineTest4\\Product", "", nullptr));
  const fs::path read = folder / "read.txt";
  ASSERT_TRUE(WaitForFile(read)) << "the title did not write " << read;
  // The text the title read through the ANSI calls: Shift-JIS, as on a
  // Japanese Windows.
  EXPECT_EQ(ReadHostFile(read), Cp("C:\\Program Files\\OstrelWineTest4\nオストレルの試験\n"
                                   "C:\\Program Files\\OstrelWineTest4\n"));
  Wine({"reg", "delete", "HKCU\\Software\\OstrelWineTest4", "/f"});
}

// Needs no Wine: the mode asked for where there is none.
TEST(WineMode, WithoutWineTheProgramSaysSoAndDoesNotStart) {
  ScratchFolder scratch;
  const std::string transcript = scratch / "transcript.txt";
  const Ran ran = RunProgram(
      {std::string(OSTREL_DEMO_DISC) + "/install"},
      {"PATH=" + scratch / "bin", "OSTREL_WINEPREFIX=" + scratch / "prefix", "OSTREL_PLATFORM=headless",
       "OSTREL_TRANSCRIPT=" + transcript, "OSTREL_REGISTRY=" + scratch / "registry.sqlite3"});
  EXPECT_EQ(ran.status, 3);
  EXPECT_NE(ran.output.find("install: OSTREL_WINEPREFIX=" + scratch / "prefix" +
                            " asks for a Wine prefix, but Wine is not installed (no `wine` on PATH)"),
            std::string::npos)
      << ran.output;
  EXPECT_EQ(ReadHostFile(transcript).find(" start "), std::string::npos);
  EXPECT_FALSE(fs::exists(scratch / "registry.sqlite3"));
}

}  // namespace
}  // namespace ostrel::e2e
