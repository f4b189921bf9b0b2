// The key store of the Wine prefix mode, used as RegKey uses it: each
// sequence of changes reaches the prefix in one import, reads and keys the
// prefix never had cost none, and what the prefix holds is taken in.
#include "platform/linux/wine_mirror.h"

#include <gtest/gtest.h>

#include "scratch_folder.h"
#include "settings/reg_key.h"

namespace ostrel::platform {
namespace {

using settings::RegKey;
using testing::Cp;

// A prefix that keeps the imports it was given and serves a user.reg text.
struct FakePrefix final : PrefixRegistry {
  struct Shared {
    std::optional<std::string> keys = std::string("WINE REGISTRY Version 2\n");
    std::vector<std::string> imports;  // as UTF-8 text
    int failuresLeft = 0;
    int keyReads = 0;
  };
  explicit FakePrefix(Shared& shared) : s(shared) {}
  std::optional<std::string> KeysBelow(const std::vector<std::string>&) override {
    ++s.keyReads;
    return s.keys;
  }
  bool Import(const std::string& importFile, std::string& error) override {
    if (s.failuresLeft > 0) {
      --s.failuresLeft;
      error = "wine is unwell";
      return false;
    }
    const std::string text = Utf16FileText(importFile).value_or("");
    constexpr std::string_view kHeader = "Windows Registry Editor Version 5.00\r\n";
    EXPECT_TRUE(text.starts_with(kHeader));
    s.imports.push_back(text.substr(kHeader.size()));
    return true;
  }
  Shared& s;
};

class MirrorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    auto store = SqliteKeyStore::Open(":memory:", error);
    ASSERT_TRUE(store) << error;
    store_ = store.get();
    mirror_ = std::make_unique<MirroredKeyStore>(std::move(store), std::make_unique<FakePrefix>(prefix_),
                                                 [this](const std::string& m) { reports_.push_back(m); });
  }

  std::vector<std::string>& Imports() { return prefix_.imports; }

  FakePrefix::Shared prefix_;
  SqliteKeyStore* store_ = nullptr;  // the mirror's own
  std::unique_ptr<MirroredKeyStore> mirror_;
  std::vector<std::string> reports_;
};

TEST_F(MirrorTest, ASequenceOfWritesIsOneImportAtItsEnd) {
  RegKey reg(*mirror_);
  reg.Open(KeyStore::kCurrentUser, "StudioOstrel");
  reg.SetString("Demo", "Path", Cp("C:\\Program Files\\デモ").c_str());
  reg.SetString("Demo", "CDPath", "D:");
  reg.SetDword("Demo", "Install GAME1", 2);
  reg.SetDword("Demo\\GAME1", "Install KOE", 2);
  EXPECT_TRUE(Imports().empty());  // the sequence goes on while the company key is open
  reg.Close();
  ASSERT_EQ(Imports().size(), 1u);
  EXPECT_EQ(Imports()[0],
            "\r\n[HKEY_CURRENT_USER\\Software\\StudioOstrel\\Demo]\r\n"
            "\"Path\"=\"C:\\\\Program Files\\\\デモ\"\r\n"
            "\"CDPath\"=\"D:\"\r\n"
            "\"Install GAME1\"=dword:00000002\r\n"
            "\r\n[HKEY_CURRENT_USER\\Software\\StudioOstrel\\Demo\\GAME1]\r\n"
            "\"Install KOE\"=dword:00000002\r\n");

  // Reading, and failed writes, change nothing there.
  reg.Open(KeyStore::kCurrentUser, "StudioOstrel");
  EXPECT_EQ(reg.GetDword("Demo", "Install GAME1", 9), 2u);
  EXPECT_EQ(reg.GetText("Demo", "Path", ""), Cp("C:\\Program Files\\デモ"));
  reg.Close();
  EXPECT_EQ(Imports().size(), 1u);
  EXPECT_TRUE(reports_.empty());
}

TEST_F(MirrorTest, DeletionsReachThePrefixOnlyForKeysItHas) {
  RegKey reg(*mirror_);
  reg.Open(KeyStore::kCurrentUser, "StudioOstrel");
  reg.SetDword("Demo", "Install GAME1", 1);
  reg.SetDword("Demo\\GAME1", "Install KOE", 1);
  reg.Close();
  ASSERT_EQ(Imports().size(), 1u);

  // A scan reads the marks of a title never installed (making its empty
  // key) and removes that key again: nothing for the prefix.
  reg.Open(KeyStore::kCurrentUser, "StudioOstrel");
  EXPECT_EQ(reg.GetDword("Demo\\GAME2", "Install KOE", 0), 0u);
  reg.DeleteKeys(KeyStore::kCurrentUser, Text::Cut("Demo\\GAME2"));
  reg.Close();
  EXPECT_EQ(Imports().size(), 1u);

  // An uninstall: the title's key, then the product and the company key.
  reg.Open(KeyStore::kCurrentUser, "StudioOstrel");
  reg.SetDword("Demo", "Install GAME1", 0);
  reg.DeleteKeys(KeyStore::kCurrentUser, Text::Cut("Demo\\GAME1"));
  reg.DeleteKeys(KeyStore::kCurrentUser, Text::Cut("Demo"));
  reg.Close();
  ASSERT_EQ(Imports().size(), 2u);
  EXPECT_EQ(Imports()[1],
            "\r\n[HKEY_CURRENT_USER\\Software\\StudioOstrel\\Demo]\r\n"
            "\"Install GAME1\"=dword:00000000\r\n"
            "\r\n[-HKEY_CURRENT_USER\\Software\\StudioOstrel\\Demo\\GAME1]\r\n"
            "\r\n[-HKEY_CURRENT_USER\\Software\\StudioOstrel\\Demo]\r\n"
            "\r\n[-HKEY_CURRENT_USER\\Software\\StudioOstrel]\r\n");
}

TEST_F(MirrorTest, WhatThePrefixHoldsIsTakenInWhereTheStoreLacksIt) {
  // The store knows the install folder already; the prefix was given the
  // product by its own installer, with another folder.
  {
    std::string error;
    ASSERT_TRUE(store_->MergeAll(
        {{{"Software", "StudioOstrel", "Demo"}, {{"Path", 1, {'C', ':', '\\', 'A', 0}}}}}, error));
  }
  prefix_.keys =
      "WINE REGISTRY Version 2\n"
      "[Software\\\\StudioOstrel\\\\Demo] 1797624436\n"
      "\"Path\"=\"C:\\\\B\"\n"
      "\"Install GAME1\"=dword:00000001\n"
      "[Software\\\\StudioOstrel\\\\Demo\\\\GAME1] 1797624436\n"
      "\"Install KOE\"=dword:00000001\n"
      "[Software\\\\StudioOstrel\\\\Empty] 1797624436\n"
      "[Software\\\\OtherMaker] 1797624436\n"
      "\"Install GAME1\"=dword:00000001\n";
  RegKey reg(*mirror_);
  reg.Open(KeyStore::kCurrentUser, "StudioOstrel");
  EXPECT_EQ(reg.GetDword("Demo", "Install GAME1", 0), 1u);
  EXPECT_EQ(reg.GetDword("Demo\\GAME1", "Install KOE", 0), 1u);
  EXPECT_EQ(reg.GetText("Demo", "Path", ""), "C:\\A");  // the store wins
  char first[64];
  EXPECT_TRUE(mirror_->EnumSubKey(reg.hkey, 1, first, sizeof first));  // "Empty" came along
  EXPECT_STREQ(first, "Empty");
  reg.Close();
  // The store's own value goes over; the other maker's key stays out.
  ASSERT_EQ(Imports().size(), 1u);
  EXPECT_EQ(Imports()[0],
            "\r\n[HKEY_CURRENT_USER\\Software\\StudioOstrel\\Demo]\r\n\"Path\"=\"C:\\\\A\"\r\n");
  reg.Open(KeyStore::kCurrentUser, "OtherMaker");
  reg.Close();
  EXPECT_EQ(prefix_.keyReads, 2);

  // The prefix's keys are known to be there: removing them reaches it.
  reg.Open(KeyStore::kCurrentUser, "StudioOstrel");
  reg.DeleteKeys(KeyStore::kCurrentUser, Text::Cut("Empty"));
  reg.Close();
  ASSERT_EQ(Imports().size(), 2u);
  EXPECT_EQ(Imports()[1], "\r\n[-HKEY_CURRENT_USER\\Software\\StudioOstrel\\Empty]\r\n");
}

TEST_F(MirrorTest, WithoutThePrefixsKeysNothingIsTakenInAndTheCompanyKeyIsLeft) {
  prefix_.keys.reset();  // the prefix's keys cannot be had
  RegKey reg(*mirror_);
  reg.Open(KeyStore::kCurrentUser, "StudioOstrel");
  EXPECT_EQ(reg.GetDword("Demo", "Install GAME1", 0), 0u);
  reg.Close();
  EXPECT_TRUE(Imports().empty());

  // Unknown to the store, the company key may hold other products there:
  // it is left, the product's own key goes.
  reg.Open(KeyStore::kCurrentUser, "StudioOstrel");
  reg.SetDword("Demo", "Install GAME1", 0);
  reg.DeleteKeys(KeyStore::kCurrentUser, Text::Cut("Demo"));
  reg.Close();
  ASSERT_EQ(Imports().size(), 1u);
  EXPECT_EQ(Imports()[0],
            "\r\n[HKEY_CURRENT_USER\\Software\\StudioOstrel\\Demo]\r\n\"Install GAME1\"=dword:00000000\r\n"
            "\r\n[-HKEY_CURRENT_USER\\Software\\StudioOstrel\\Demo]\r\n");
}

TEST_F(MirrorTest, AFailedImportGoesFirstIntoTheNextOne) {
  prefix_.failuresLeft = 1;
  RegKey reg(*mirror_);
  reg.Open(KeyStore::kCurrentUser, "Co");
  reg.SetDword("P", "Install GAME1", 2);
  reg.Close();
  EXPECT_TRUE(Imports().empty());
  ASSERT_EQ(reports_.size(), 1u);
  EXPECT_NE(reports_[0].find("wine is unwell"), std::string::npos);

  reg.Open(KeyStore::kCurrentUser, "Co");
  reg.SetDword("P", "Install GAME1", 1);
  reg.Close();
  ASSERT_EQ(Imports().size(), 1u);
  EXPECT_EQ(Imports()[0],
            "\r\n[HKEY_CURRENT_USER\\Software\\Co\\P]\r\n"
            "\"Install GAME1\"=dword:00000002\r\n\"Install GAME1\"=dword:00000001\r\n");
}

TEST_F(MirrorTest, OverlappingSequencesEndWithTheLastHandle) {
  RegKey a(*mirror_);
  RegKey b(*mirror_);
  a.Open(KeyStore::kCurrentUser, "Co");
  b.Open(KeyStore::kCurrentUser, "Co");
  a.SetDword("P", "Install GAME1", 1);
  a.Close();
  EXPECT_TRUE(Imports().empty());
  b.SetDword("P", "Install GAME2", 1);
  b.Close();
  EXPECT_EQ(Imports().size(), 1u);

  // A handle still open when the program ends: the store's end hands over
  // what is left.
  a.Open(KeyStore::kCurrentUser, "Co");
  a.SetString("P", "CDPath", "E:");
  mirror_.reset();
  ASSERT_EQ(Imports().size(), 2u);
  EXPECT_EQ(Imports()[1], "\r\n[HKEY_CURRENT_USER\\Software\\Co\\P]\r\n\"CDPath\"=\"E:\"\r\n");
}

}  // namespace
}  // namespace ostrel::platform
