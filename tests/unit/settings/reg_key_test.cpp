#include "settings/reg_key.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "support/scratch_key_store.h"
#include "settings/reg_layout.h"
#include "support/fakes.h"

namespace ostrel::settings {
namespace {

using platform::KeyStore;

std::unique_ptr<KeyStore> MemoryStore() {
  std::string error;
  auto store = test::ScratchKeyStore(error);
  EXPECT_TRUE(store) << error;
  return store;
}

class RegKeyTest : public ::testing::Test {
 protected:
  void SetUp() override { reg.Open(KeyStore::kCurrentUser, "StudioOstrel"); }

  // The sub-key names of a path below the root, in the store's order.
  std::vector<std::string> SubKeys(const char* path) {
    std::vector<std::string> names;
    const KeyHandle h = store->CreateKey(KeyStore::kCurrentUser, path);
    char name[256];
    for (std::uint32_t i = 0; store->EnumSubKey(h, i, name, sizeof name); ++i) names.push_back(name);
    store->CloseKey(h);
    return names;
  }

  std::unique_ptr<KeyStore> store = MemoryStore();
  RegKey reg{*store};
  ostrel::test::MemoryFiles files;
  Profile profile{files};
};

TEST_F(RegKeyTest, OpenCreatesTheCompanyKey) {
  EXPECT_EQ(reg.path, "Software\\StudioOstrel");
  EXPECT_NE(reg.hkey, KeyStore::kNone);
  EXPECT_EQ(SubKeys("Software"), std::vector<std::string>{"StudioOstrel"});
}

TEST_F(RegKeyTest, ValuesKeepTheirTypeAndNamesIgnoreCase) {
  EXPECT_EQ(reg.SetDword("Product", "Install GAME1", 2), 1);
  EXPECT_EQ(reg.SetString("Product", "Path", "C:\\Games"), 1);
  EXPECT_EQ(reg.GetDword("PRODUCT", "install game1", 9), 2u);
  EXPECT_EQ(reg.GetText("product", "PATH", "none"), "C:\\Games");
  EXPECT_EQ(reg.SetDword("product", "INSTALL GAME1", 1), 1);  // the same value
  EXPECT_EQ(reg.GetDword("Product", "Install GAME1", 9), 1u);

  KeyStore::ValueType type{};
  std::uint8_t bytes[16];
  std::size_t size = 0;
  const KeyHandle h = CreateKey(*store, "Product", reg.hkey);
  ASSERT_TRUE(store->QueryValue(h, "Path", type, bytes, sizeof bytes, size));
  EXPECT_EQ(type, KeyStore::ValueType::String);
  EXPECT_EQ(size, 9u);  // with its terminating zero
  ASSERT_TRUE(store->QueryValue(h, "Install GAME1", type, bytes, sizeof bytes, size));
  EXPECT_EQ(type, KeyStore::ValueType::Dword);
  EXPECT_EQ(size, 4u);
  EXPECT_EQ(bytes[0], 1);
  store->CloseKey(h);
}

TEST_F(RegKeyTest, ReadingAMarkOfANeverInstalledTitleLeavesAnEmptyKey) {
  EXPECT_EQ(reg.GetDword("Product\\GAME2", "Install KOE", 0), 0u);
  EXPECT_EQ(SubKeys("Software\\StudioOstrel\\Product"), std::vector<std::string>{"GAME2"});
  EXPECT_EQ(reg.GetText("Product", "Path", ""), "");
}

TEST_F(RegKeyTest, GetDwordReadsAnyValueThatFitsFourBytes) {
  const KeyHandle h = CreateKey(*store, "", reg.hkey);
  const std::uint8_t four[] = {0x78, 0x56, 0x34, 0x12};
  const std::uint8_t two[] = {0x34, 0x12};
  const std::uint8_t five[] = {1, 2, 3, 4, 5};
  ASSERT_TRUE(store->SetValue(h, "four", KeyStore::ValueType::Binary, four, sizeof four));
  ASSERT_TRUE(store->SetValue(h, "two", KeyStore::ValueType::Binary, two, sizeof two));
  ASSERT_TRUE(store->SetValue(h, "five", KeyStore::ValueType::Binary, five, sizeof five));
  ASSERT_TRUE(store->SetValue(h, "text", KeyStore::ValueType::String, "abc", 4));
  store->CloseKey(h);
  EXPECT_EQ(reg.GetDword("", "four", 7), 0x12345678u);
  EXPECT_EQ(reg.GetDword("", "two", 7), 0x1234u);
  EXPECT_EQ(reg.GetDword("", "five", 7), 7u);
  EXPECT_EQ(reg.GetDword("", "text", 7), 0x00636261u);
  EXPECT_EQ(reg.GetDword("", "missing", 7), 7u);
}

TEST_F(RegKeyTest, GetStringFallsBackWhenTheValueDoesNotFit) {
  const KeyHandle h = CreateKey(*store, "", reg.hkey);
  ASSERT_TRUE(store->SetValue(h, "bare", KeyStore::ValueType::Binary, "xyz", 3));  // no zero
  store->CloseKey(h);
  ASSERT_EQ(reg.SetString("", "long", "0123456789"), 1);
  char buf[8];
  reg.GetString("", "long", "def", buf, sizeof buf);
  EXPECT_STREQ(buf, "def");
  reg.GetString("", "bare", "def", buf, sizeof buf);
  EXPECT_STREQ(buf, "xyz");
  reg.GetString("", "bare", "def", buf, 3);  // fills the buffer with no room for the zero
  EXPECT_STREQ(buf, "de");
  reg.GetString("", "missing", nullptr, buf, sizeof buf);
  EXPECT_STREQ(buf, "");
}

TEST_F(RegKeyTest, AFailedOrClosedKeyGivesDefaultsAndRefusesWrites) {
  RegKey closed{*store};
  EXPECT_EQ(closed.hkey, KeyStore::kNone);
  EXPECT_EQ(closed.SetDword("", "x", 1), 0);
  EXPECT_EQ(closed.SetString("", "x", "y"), 0);
  EXPECT_EQ(closed.GetDword("", "x", 5), 5u);
  EXPECT_EQ(closed.GetText("", "x", "d"), "d");
  closed.DeleteKeys(KeyStore::kCurrentUser, Text::Cut("Product"));  // does nothing

  reg.SetDword("", "x", 1);
  reg.Close();
  EXPECT_EQ(reg.hkey, KeyStore::kNone);
  EXPECT_EQ(reg.GetDword("", "x", 5), 5u);
  reg.Open(KeyStore::kCurrentUser, "StudioOstrel");
  EXPECT_EQ(reg.GetDword("", "x", 5), 1u);
}

// A value that is not there reads as the default, a key that cannot be
// opened gives no answer at all.
TEST_F(RegKeyTest, ReadDwordTellsAKeyThatCannotBeOpenedFromAMissingValue) {
  reg.SetDword("Product", "Install GAME1", 2);
  EXPECT_EQ(reg.ReadDword("Product", "Install GAME1", 0), 2u);
  EXPECT_EQ(reg.ReadDword("Product", "Install GAME2", 0), 0u);
  RegKey closed{*store};
  EXPECT_EQ(closed.ReadDword("Product", "Install GAME1", 0), std::nullopt);
}

TEST_F(RegKeyTest, DeleteKeysRemovesTheProductThenTheCompany) {
  reg.SetDword("Product\\Menu", "Install GAME1", 1);
  reg.SetString("Product", "Path", "C:\\Games");
  reg.SetDword("Product\\GAME1", "Install KOE", 1);

  // The product key still has sub-keys: only the empty menu key goes.
  reg.DeleteKeys(KeyStore::kCurrentUser, Text::Cut("Product\\Menu"));
  EXPECT_EQ(SubKeys("Software\\StudioOstrel\\Product"), std::vector<std::string>{"GAME1"});
  // A key with values but no sub-keys is deleted with them.
  reg.DeleteKeys(KeyStore::kCurrentUser, Text::Cut("Product\\GAME1"));
  EXPECT_TRUE(SubKeys("Software\\StudioOstrel\\Product").empty());
  // Values do not keep the product key, and the company key goes with it.
  reg.DeleteKeys(KeyStore::kCurrentUser, Text::Cut("Product"));
  EXPECT_TRUE(SubKeys("Software").empty());
  // The open handle names a deleted key until the next Open.
  EXPECT_EQ(reg.SetDword("", "x", 1), 0);
  reg.Open(KeyStore::kCurrentUser, "StudioOstrel");
  EXPECT_EQ(reg.SetDword("", "x", 1), 1);
}

TEST_F(RegKeyTest, DeleteKeysTakesAListAndKeepsKeysWithSubKeys) {
  reg.SetDword("A\\Inner", "v", 1);
  reg.SetDword("B", "v", 1);
  reg.SetDword("C", "v", 1);
  reg.DeleteKeys(KeyStore::kCurrentUser, "A\0B\0\0");
  EXPECT_EQ(SubKeys("Software\\StudioOstrel"), (std::vector<std::string>{"A", "C"}));
  reg.DeleteKeys(KeyStore::kCurrentUser, "A\\Inner\0A\0C\0\0");
  EXPECT_TRUE(SubKeys("Software").empty());

  // A product key that is the company key itself: the list is empty, and
  // the company key goes, values and all, once nothing is left below it.
  reg.Open(KeyStore::kCurrentUser, "StudioOstrel");
  ASSERT_EQ(reg.SetDword("", "Install GAME1", 0), 1);
  EXPECT_EQ(SubKeys("Software"), std::vector<std::string>{"StudioOstrel"});
  reg.DeleteKeys(KeyStore::kCurrentUser, ProductKey(profile, ""));
  EXPECT_TRUE(SubKeys("Software").empty());
}

TEST_F(RegKeyTest, CreateKeySkipsEmptyNamesAndKeepsDoubleByteNamesWhole) {
  // "ソフト" has a backslash byte as the second byte of its first character.
  const char* soft = "\x83\x5c\x83\x74\x83\x67";
  ASSERT_EQ(reg.SetDword(soft, "v", 1), 1);
  EXPECT_EQ(SubKeys("Software\\StudioOstrel"), std::vector<std::string>{soft});
  // 0x83 0x41 and 0x83 0x61 differ only where an ASCII letter's case would.
  reg.SetDword("\x83\x41", "v", 1);
  reg.SetDword("\x83\x61", "v", 2);
  EXPECT_EQ(reg.GetDword("\x83\x41", "v", 0), 1u);
  EXPECT_EQ(SubKeys("Software\\StudioOstrel").size(), 3u);

  reg.SetDword("\\X\\\\Y\\", "v", 3);
  EXPECT_EQ(reg.GetDword("X\\Y", "v", 0), 3u);
  EXPECT_EQ(CreateKey(*store, "Z", KeyStore::kNone), KeyStore::kNone);
}

class RegLayoutTest : public ::testing::Test {
 protected:
  Text Menu(const std::string& mainSection) {
    files.Put(kIni, "[M_install]\n" + mainSection);
    return MenuKey(profile, kIni);
  }
  static constexpr const char* kIni = "D:\\install.ini";
  ostrel::test::MemoryFiles files;
  Profile profile{files};
};

TEST_F(RegLayoutTest, KeyPathsFollowTheIniFile) {
  EXPECT_EQ(Menu(""), "");
  EXPECT_EQ(CompanyName(profile, kIni), "StudioOstrel");
  EXPECT_EQ(ProductKey(profile, kIni), "");
  EXPECT_EQ(Menu("MenuReg=Menu\n"), "Menu");
  EXPECT_EQ(Menu("REGPATH_PRODUCT=Prod\n"), "Prod");
  EXPECT_EQ(Menu("REGPATH_PRODUCT=Prod\nMenuReg=Menu\nREGPATH_COMPANY=Maker\n"), "Prod\\Menu");
  EXPECT_EQ(CompanyName(profile, kIni), "Maker");

  files.Put(kIni, "[M_install]\nREGPATH_PRODUCT=Prod\n[WITH]\nGAME_FOLDER=g1\n[WITHOUT]\nGAME_NO=2\n");
  EXPECT_EQ(TitleKey(profile, kIni, "WITH"), "Prod\\WITH");
  EXPECT_EQ(TitleKey(profile, kIni, "WITHOUT"), "Prod");
  EXPECT_EQ(GameMarkValueName(12), "Install GAME12");

  // A path too long for the buffer is cut the same way every time.
  files.Put(kIni, "[M_install]\nREGPATH_PRODUCT=" + std::string(200, 'p') +
                      "\nMenuReg=" + std::string(200, 'm') + "\n");
  EXPECT_EQ(MenuKey(profile, kIni).size(), 259u);
}

}  // namespace
}  // namespace ostrel::settings
