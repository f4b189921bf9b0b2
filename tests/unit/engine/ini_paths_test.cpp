// The check of install.ini's paths on its own, over files in memory: it
// runs in every build, the Windows one under Wine among them, where the
// product's paths are the system's own.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/cp932.h"
#include "engine/ini_paths.h"
#include "engine/uninstall.h"
#include "support/fakes.h"

namespace ostrel::installer {
namespace {

constexpr const char* kIni = "D:\\install.ini";
constexpr const char* kDisc = "D:\\Disc";
constexpr const char* kInstall = "C:\\Games\\Studio";

class IniPathsTest : public ::testing::Test {
 protected:
  IniPathsTest() {
    title.sectionName = Text::Cut("T1");
    title.folder = Text::Cut("T1");
    title.gameStatus = 1;
  }

  // The problem found with [T1] holding extra, in UTF-8; empty when none.
  std::string Problem(const std::string& extra, PathsFor use = PathsFor::Install) {
    files.Put(kIni, "[M_install]\r\nDISK_MARK=disc.mrk\r\n[T1]\r\nFILE_NAME_COUNT=1\r\n" + extra + "\r\n");
    settings::Profile profile(files);
    const PathFolders folders{kDisc, kInstall};
    const Text problem = IniPathsProblem(profile, kIni, std::span<const GameEntry>(&title, 1), use, &folders);
    std::string utf8;
    EXPECT_TRUE(Cp932ToUtf8(problem.view(), utf8));
    return utf8;
  }

  test::MemoryFiles files;
  GameEntry title;
};

TEST_F(IniPathsTest, AFileNameOutsideTheTitlesFolderIsRefusedWithItsSectionAndKey) {
  const std::string outside =
      "install.ini の [T1] の FILE_NAME00 が、ディスクかインストール先のフォルダの外を"
      "指しています。絶対パス、ドライブ名、「..」は使えません。";
  for (const char* value : {"..\\..\\boot.ini", "C:\\boot.ini", "C:boot.ini", "\\boot.ini", "data/../../x"}) {
    EXPECT_EQ(Problem(std::string("FILE_NAME00=") + value), outside) << value;
  }
  EXPECT_EQ(Problem("FILE_NAME00=data\\t1.exe"), "");
  // A removal copies nothing: the list of files is not its business.
  EXPECT_EQ(Problem("FILE_NAME00=..\\boot.ini", PathsFor::Removal), "");
}

// The install folder's side is the longer: C:\Games\Studio\T1 and a
// backslash leave 241 bytes of a 260-byte buffer for the name and its end.
TEST_F(IniPathsTest, ANameIsTakenUpToTheLongestPathTheFolderLeaves) {
  EXPECT_EQ(Problem("FILE_NAME00=" + std::string(240, 'n')), "");
  EXPECT_EQ(Problem("FILE_NAME00=" + std::string(241, 'n')),
            "install.ini の [T1] の FILE_NAME00 は、フォルダと合わせると 259 バイトを超えるパスになります。");
}

TEST(EntryTest, OnlyRelativePathsWithoutClimbingCount) {
  for (const char* ok : {"a", "data\\a.bin", "a/b", ".\\a", "a..b", "\x95\x5c\\x", ". a", "a.\\b"}) {
    EXPECT_TRUE(IsEntryBelowFolder(ok)) << ok;
  }
  for (const char* bad :
       {"", "\\a", "/a", "C:a", "C:\\a", "..", "..\\a", "a\\..", "a\\..\\..\\b", "a/../b", "a:b",
        // Windows may read these names as "..".
        "...\\a", ".. \\a", "a\\. .",
        // A lead byte before a byte that cannot be its second
        // stands alone: the colon and the dots are their own.
        "a\x81:b", "a\x81/..", "x\xE9/..\\y"}) {
    EXPECT_FALSE(IsEntryBelowFolder(bad)) << bad;
  }
}

}  // namespace
}  // namespace ostrel::installer
