/*
 * Runs the repair of interrupted installs against an in-memory key store and an ini file held in
 * memory, then compares the store's text export. A test writes the ini with its titles, sets
 * marks, calls Repair and reads the result through Export. In these cases a mark of 2 stands for
 * an interrupted install and goes back to 0, while 1 stays. A title's own key is removed unless
 * its game mark in the menu key is 1.
 */
#include "shell/registry_repair.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/linux/sqlite_key_store.h"
#include "settings/reg_layout.h"
#include "support/fakes.h"
#include "support/test_helpers.h"

namespace ostrel::shell {
namespace {

using platform::KeyStore;

constexpr const char* kIni = "D:\\install.ini";

class RegistryRepairTest : public ::testing::Test {
 protected:
  // Every test gets a fresh fixture and so an empty store. A failed assertion here keeps the test
  // body from running.
  void SetUp() override {
    std::string error;
    store = platform::SqliteKeyStore::Open(":memory:", error);
    ASSERT_TRUE(store) << error;
  }

  // The titles text follows directly on the [M_install] lines, so its leading InstNo entries still
  // belong to that section, until the first title header.
  void Ini(const std::string& titles) {
    files.Put(kIni, "[M_install]\nREGPATH_PRODUCT=Product\nMenuReg=Menu\n" + titles);
  }
  // Paths are relative to the company key: "Product\\T1" shows up in the export under
  // Software\\StudioOstrel.
  void Set(const char* subPath, const char* name, std::uint32_t value) {
    ASSERT_TRUE(test::SetMark(*store, subPath, name, value)) << name;
  }
  std::string Export() {
    std::string out, error;
    EXPECT_TRUE(store->ExportText(out, error)) << error;
    return out;
  }
  void Repair() {
    settings::RegKey reg(*store);
    RepairInterruptedInstalls(files, profile, reg, kIni);
    EXPECT_EQ(reg.hkey, KeyStore::kNone);  // closed again
  }

  std::unique_ptr<platform::SqliteKeyStore> store;
  test::MemoryFiles files;
  settings::Profile profile{files};
};

// A zero, a negative and an absent count all mean no titles. T1 is listed with a mark of 2 all the
// same, so a repair that ignored the count would change the export.
TEST_F(RegistryRepairTest, NoTitlesTouchesNothingButTheCompanyKey) {
  for (const char* count : {"InstNo_COUNT=0\n", "InstNo_COUNT=-3\n", ""}) {
    Ini(std::string(count) + "InstNo_0=T1\n[T1]\nGAME_FOLDER=T1\n");
    Set("Product\\T1", "Install KOE", 2);
    const std::string before = Export();
    Repair();
    EXPECT_EQ(Export(), before) << count;
  }
}

// GAME_NO=1 selects the mark "Install GAME1" in the menu key. It is 1, so T1's key survives: KOE
// goes from 2 to 0 and BGM keeps its 1.
TEST_F(RegistryRepairTest, OnlyMarksOf2AreResetAndAnInstalledTitleKeepsItsKey) {
  Ini("InstNo_COUNT=1\nInstNo_0=T1\n[T1]\nGAME_FOLDER=T1\nGAME_NO=1\n");
  Set("Product\\Menu", "Install GAME1", 1);
  Set("Product\\T1", "Install KOE", 2);
  Set("Product\\T1", "Install BGM", 1);
  Repair();
  EXPECT_EQ(Export(),
            "[HKEY_CURRENT_USER\\Software]\n\n"
            "[HKEY_CURRENT_USER\\Software\\StudioOstrel]\n\n"
            "[HKEY_CURRENT_USER\\Software\\StudioOstrel\\Product]\n\n"
            "[HKEY_CURRENT_USER\\Software\\StudioOstrel\\Product\\Menu]\n"
            "\"Install GAME1\"=dword:00000001\n\n"
            "[HKEY_CURRENT_USER\\Software\\StudioOstrel\\Product\\T1]\n"
            "\"Install BGM\"=dword:00000001\n"
            "\"Install KOE\"=dword:00000000\n");
}

TEST_F(RegistryRepairTest, ATitleWithItsOwnKeyLosesItWhenItsGameIsNotInstalled) {
  Ini("InstNo_COUNT=2\nInstNo_0=T1\nInstNo_1=T2\n"
      "[T1]\nGAME_FOLDER=T1\nGAME_NO=1\n[T2]\nGAME_FOLDER=T2\nGAME_NO=2\n");
  Set("Product\\Menu", "Install GAME1", 2);  // interrupted
  Set("Product\\T1", "Install KOE", 2);
  Set("Product\\T2", "Install BGM", 1);  // game mark 0: a leftover
  Repair();
  const std::string text = Export();
  // The closing bracket makes the search match the key's own header line in the export.
  EXPECT_EQ(text.find("Product\\T1]"), std::string::npos) << text;
  EXPECT_EQ(text.find("Product\\T2]"), std::string::npos) << text;
  EXPECT_NE(text.find("\"Install GAME1\"=dword:00000000"), std::string::npos) << text;
}

// Without GAME_FOLDER both titles keep their marks directly in Product, which also holds Menu.
// Deleting it for the interrupted GAME1 would take GAME2's data along, so only the marks of 2 are
// reset.
TEST_F(RegistryRepairTest, ATitleWithoutGameFolderKeepsTheSharedProductKey) {
  Ini("InstNo_COUNT=2\nInstNo_0=T1\nInstNo_1=T2\n"
      "[T1]\nGAME_NO=1\n[T2]\nGAME_NO=2\n");
  Set("Product\\Menu", "Install GAME1", 2);
  Set("Product\\Menu", "Install GAME2", 1);
  Set("Product", "Install KOE", 2);
  // Neither 1 nor 2, to show that other values in the shared key come through unchanged.
  Set("Product", "Path", 7);
  Repair();
  EXPECT_EQ(Export(),
            "[HKEY_CURRENT_USER\\Software]\n\n"
            "[HKEY_CURRENT_USER\\Software\\StudioOstrel]\n\n"
            "[HKEY_CURRENT_USER\\Software\\StudioOstrel\\Product]\n"
            "\"Install KOE\"=dword:00000000\n"
            "\"Path\"=dword:00000007\n\n"
            "[HKEY_CURRENT_USER\\Software\\StudioOstrel\\Product\\Menu]\n"
            "\"Install GAME1\"=dword:00000000\n"
            "\"Install GAME2\"=dword:00000001\n");
}

}  // namespace
}  // namespace ostrel::shell
