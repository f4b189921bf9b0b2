// The installed-state scan over install.ini in memory and an in-memory key
// store: the state for the mixes of marks, the removal of empty keys, and a
// missing title count.
#include "engine/installed_state.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "support/scratch_key_store.h"
#include "support/fakes.h"
#include "support/test_helpers.h"

namespace ostrel::installer {
namespace {

using platform::KeyStore;

constexpr const char* kIniPath = "C:\\ini\\install.ini";

struct Mark {
  const char* subPath;  // below the company key
  const char* name;
  std::uint32_t value;
};

class ScanTest : public ::testing::Test {
 protected:
  ScanTest() { app.IniPath = Text::Cut(kIniPath); }

  void Ini(const std::string& text) { files.Put(kIniPath, text); }
  void Marks(const std::vector<Mark>& marks) {
    for (const Mark& m : marks) ASSERT_TRUE(test::SetMark(*reg->store, m.subPath, m.name, m.value)) << m.name;
  }
  int Scan() {
    ScanInstalledState(app, profile, reg->key);
    return app.InstalledState.load();
  }
  // The sub-keys of a path below the root, or none when it does not exist.
  std::vector<std::string> SubKeys(const char* path) {
    KeyStore* store = reg->store.get();
    std::vector<std::string> names;
    char name[256];
    // CreateKey would make the key; walk down from the root instead.
    KeyHandle h = KeyStore::kCurrentUser;
    std::string rest = path;
    while (!rest.empty()) {
      const auto cut = rest.find('\\');
      const std::string part = rest.substr(0, cut);
      rest = cut == std::string::npos ? "" : rest.substr(cut + 1);
      bool found = false;
      for (std::uint32_t i = 0; store->EnumSubKey(h, i, name, sizeof name); ++i) {
        if (part == name) found = true;
      }
      if (!found) return {"<missing>"};
      const KeyHandle next = store->CreateKey(h, part.c_str());
      if (h != KeyStore::kCurrentUser) store->CloseKey(h);
      h = next;
    }
    for (std::uint32_t i = 0; store->EnumSubKey(h, i, name, sizeof name); ++i) names.push_back(name);
    if (h != KeyStore::kCurrentUser) store->CloseKey(h);
    return names;
  }

  using KeyHandle = KeyStore::Handle;
  // An empty registry with the RegKey the scan uses.
  struct Registry {
    std::unique_ptr<KeyStore> store = [] {
      std::string error;
      auto s = test::ScratchKeyStore(error);
      EXPECT_TRUE(s) << error;
      return s;
    }();
    settings::RegKey key{*store};
  };
  std::unique_ptr<Registry> reg = std::make_unique<Registry>();
  test::MemoryFiles files;
  settings::Profile profile{files};
  AppState app;
};

// Two titles: "One" with a folder of its own (its voice and music marks in
// Prod\One), "Two" without (its marks in Prod).
constexpr const char* kTwoTitles =
    "[M_install]\nREGPATH_PRODUCT=Prod\nMenuReg=Menu\nInstNo_COUNT=2\n"
    "InstNo_0=One\nInstNo_1=Two\n"
    "[One]\nGAME_NO=1\nGAME_FOLDER=one\nKOE_SIZE=500\nBGM_SIZE=0\n"
    "[Two]\nGAME_NO=2\nKOE_SIZE=0\nBGM_SIZE=300\n";

TEST_F(ScanTest, TheStateFollowsTheMarks) {
  struct Case {
    const char* what;
    std::vector<Mark> marks;
    int state;
  };
  const std::vector<Case> cases = {
      {"first with its voice, second not installed",
       {{"Prod\\Menu", "Install GAME1", 1}, {"Prod\\One", "Install KOE", 1}},
       2},
      {"both complete",
       {{"Prod\\Menu", "Install GAME1", 1},
        {"Prod\\One", "Install KOE", 1},
        {"Prod\\Menu", "Install GAME2", 1},
        {"Prod", "Install BGM", 1}},
       1},
      {"both games, the first without its voice",
       {{"Prod\\Menu", "Install GAME1", 1}, {"Prod\\Menu", "Install GAME2", 1}, {"Prod", "Install BGM", 1}},
       2},
      {"the second's music mark is in the product key, not a key of its own",
       {{"Prod\\Menu", "Install GAME1", 1},
        {"Prod\\One", "Install KOE", 1},
        {"Prod\\Menu", "Install GAME2", 1},
        {"Prod\\Two", "Install BGM", 1}},
       2},
      {"interrupted installs (2) count as installed",
       {{"Prod\\Menu", "Install GAME1", 2},
        {"Prod\\One", "Install KOE", 2},
        {"Prod\\Menu", "Install GAME2", 2},
        {"Prod", "Install BGM", 2}},
       1},
      {"voice only, no game: not installed", {{"Prod\\One", "Install KOE", 1}}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    reg = std::make_unique<Registry>();
    Ini(kTwoTitles);
    Marks(c.marks);
    app.InstalledState = 9;
    EXPECT_EQ(Scan(), c.state);
    EXPECT_EQ(reg->key.hkey, KeyStore::kNone) << "the key is closed again";
  }
}

TEST_F(ScanTest, ATitleWithoutVoiceOrMusicIsCompleteWithItsGameAlone) {
  Ini("[M_install]\nInstNo_COUNT=1\nInstNo_0=Solo\n[Solo]\nGAME_NO=7\n");
  Marks({{"", "Install GAME7", 1}});
  EXPECT_EQ(Scan(), 1);
}

TEST_F(ScanTest, NothingInstalledRemovesTheEmptyKeysAndStaysSo) {
  Ini(kTwoTitles);
  Marks({{"Prod\\Menu", "Install GAME1", 0}});
  ASSERT_EQ(SubKeys("Software\\StudioOstrel\\Prod"), std::vector<std::string>{"Menu"});
  app.InstalledState = 1;
  EXPECT_EQ(Scan(), 0);
  EXPECT_EQ(SubKeys("Software"), std::vector<std::string>{}) << "product and company keys gone";
  EXPECT_EQ(Scan(), 0);
  EXPECT_EQ(SubKeys("Software"), std::vector<std::string>{});
}

TEST_F(ScanTest, NothingInstalledKeepsKeysThatStillHaveSubKeys) {
  Ini(kTwoTitles);
  // A title key left behind, and another product of the same company.
  Marks({{"Prod\\One", "Install KOE", 1}, {"Other", "Install GAME1", 1}});
  EXPECT_EQ(Scan(), 0);
  EXPECT_EQ(SubKeys("Software\\StudioOstrel\\Prod"), std::vector<std::string>{"One"});
  EXPECT_EQ(SubKeys("Software\\StudioOstrel").size(), 2u);
}

TEST_F(ScanTest, NoTitleCountKeepsTheStateAndDeletesNothing) {
  for (const char* ini :
       {"[M_install]\nREGPATH_PRODUCT=Prod\n", "[M_install]\nREGPATH_PRODUCT=Prod\nInstNo_COUNT=0\n",
        "[M_install]\nREGPATH_PRODUCT=Prod\nInstNo_COUNT=-3\n"}) {
    SCOPED_TRACE(ini);
    Ini(ini);
    app.InstalledState = 2;
    EXPECT_EQ(Scan(), 2);
    // Opening the key made the company key; nothing else was touched.
    EXPECT_EQ(SubKeys("Software"), std::vector<std::string>{"StudioOstrel"});
  }
  Marks({{"Prod\\Menu", "Install GAME1", 0}});
  Scan();
  EXPECT_EQ(SubKeys("Software\\StudioOstrel\\Prod"), std::vector<std::string>{"Menu"});
}

TEST_F(ScanTest, AMissingIniIsATitleCountOfZero) {
  app.InstalledState = 1;
  EXPECT_EQ(Scan(), 1);
}

}  // namespace
}  // namespace ostrel::installer
