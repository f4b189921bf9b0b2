/*
 * Checks how Profile reads values from an ini file, from quoting, comments and letter case to
 * number parsing, buffer limits and defaults. Most tests put a text under a path in an in-memory
 * file store, ask the Profile built on that store for a key, and compare the answer with the rule
 * under test. Since a read normally goes back to the store, putting a new text under the same path
 * is enough to start the next case; only Hold changes that. The last tests drive the line scanner
 * and the number parser directly, without a file.
 */
#include "settings/profile.h"

#include <gtest/gtest.h>

#include <string>

#include "settings/ini_keys.h"
#include "support/fakes.h"

namespace ostrel::settings {
namespace {

constexpr const char* kIni = "D:\\install.ini";

// The fixture's helpers replace the whole file before each lookup, so no case sees what an earlier
// one left.
class ProfileTest : public ::testing::Test {
 protected:
  // The default "DEF" is a text no file in the cases holds, so a key that is missing can be told
  // from one that is present but empty.
  std::string Str(const std::string& file, const char* section, const char* key, const char* def = "DEF") {
    files.Put(kIni, file);
    return std::string(profile.GetText(section, key, def, kIni).view());
  }
  // The default -99 is not an expected value in the table of numbers, so a fallback shows up as
  // different from a value that parses to 0.
  std::int32_t Int(const std::string& file, const char* section, const char* key, std::int32_t def = -99) {
    files.Put(kIni, file);
    return profile.GetInt(section, key, def, kIni);
  }

  // Must stay declared before profile: members are initialised in declaration order, and profile
  // is built from files.
  ostrel::test::MemoryFiles files;
  Profile profile{files};
};

struct StringCase {
  const char* what;
  std::string file;
  const char* section;
  const char* key;
  const char* expected;
};

TEST_F(ProfileTest, StringValuesFollowTheProfileRules) {
  // Two rows are easy to mix up. With "[s] a=1 [S] k=2" the lookup ends with the first section
  // whose name matches, so k gives DEF. With "[s] [broken k=v" the header has no closing bracket
  // and does not end the section, so k still gives v.
  const StringCase cases[] = {
      {"plain", "[M_install]\nAppName=Game\n", "M_install", "AppName", "Game"},
      {"section and key in any case", "[m_INSTALL]\nappname=Game\n", "M_install", "APPNAME", "Game"},
      {"blanks around names and values", "  [ M_install ]  \n  AppName  =  A B  \n", "M_install", "AppName",
       "A B"},
      {"double quotes removed, inner blanks kept", "[s]\nk=\" x \"\n", "s", "k", " x "},
      {"single quotes removed", "[s]\nk='x'\n", "s", "k", "x"},
      {"unmatched quotes kept", "[s]\nk=\"x'\n", "s", "k", "\"x'"},
      {"a lone quote kept", "[s]\nk=\"\n", "s", "k", "\""},
      {"'=' inside the value", "[s]\nk=a=b\n", "s", "k", "a=b"},
      {"';' inside a value is text", "[s]\nk=a;b\n", "s", "k", "a;b"},
      {"CRLF endings", "[s]\r\nk=v\r\nz=w\r\n", "s", "k", "v"},
      {"no final line ending", "[s]\nk=v", "s", "k", "v"},
      {"byte-order mark", "\xEF\xBB\xBF[s]\nk=v\n", "s", "k", "v"},
      {"empty value is not the default", "[s]\nk=\n", "s", "k", ""},
      {"first key wins", "[s]\nk=1\nK=2\n", "s", "k", "1"},
      {"first section wins", "[s]\na=1\n[S]\nk=2\n", "s", "k", "DEF"},
      {"a comment line is no key", "[s]\n;k=1\n  ; k=2\nk=3\n", "s", "k", "3"},
      {"a line without '=' is skipped", "[s]\nk\nk=v\n", "s", "k", "v"},
      {"a broken header keeps the section", "[s]\n[broken\nk=v\n", "s", "k", "v"},
      {"a key of the next section", "[s]\n[t]\nk=v\n", "s", "k", "DEF"},
      {"a key before any section", "k=v\n[s]\n", "s", "k", "DEF"},
      {"missing key", "[s]\nother=1\n", "s", "k", "DEF"},
      {"missing section", "[t]\nk=1\n", "s", "k", "DEF"},
      // 0x83 0x41 is "ア"; 0x83 0x61 ("ヂ") differs only in what would be the
      // case of an ASCII letter.
      {"double-byte names compare exactly", "[s]\n\x83\x61=1\n\x83\x41=2\n", "s", "\x83\x41", "2"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Str(c.file, c.section, c.key), c.expected) << c.what;
  }
}

TEST_F(ProfileTest, IntegersAreTheLeadingSignedDecimal) {
  // Text that does not start with a number gives 0, not the default, and so does an empty value.
  // Quotes and blanks are gone before parsing, so "9" in quotes gives 9. 4294967297 is 2^32 + 1
  // and wraps to 1.
  const struct {
    const char* value;
    std::int32_t expected;
  } cases[] = {
      {"12", 12},  {"-5", -5},     {"+7", 7},    {"12abc", 12}, {"abc", 0},        {"", 0},
      {"0x10", 0}, {"  42  ", 42}, {"\"9\"", 9}, {"-", 0},      {"4294967297", 1}, {"-2147483648", INT32_MIN},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Int(std::string("[s]\nk=") + c.value + "\n", "s", "k"), c.expected) << c.value;
  }
  // Only a key that is absent gives the default.
  EXPECT_EQ(Int("[s]\n", "s", "k"), -99);
}

TEST_F(ProfileTest, EightBitCountsKeepTheLowByte) {
  files.Put(kIni, "[t]\nDISK_NAME_COUNT=300\nFILE_NAME_COUNT=-1\n");
  // 300 is 256 + 44, so 44 is left; -1 below has all bits set and leaves 255.
  EXPECT_EQ(profile.Get(ini::DISK_NAME_COUNT, "t", kIni), 44);
  EXPECT_EQ(profile.Get(ini::FILE_NAME_COUNT, "t", kIni), 255);
  EXPECT_EQ(profile.Get(ini::FOLDER_NAME_COUNT, "t", kIni), 0);
}

TEST_F(ProfileTest, ValuesAreCutToTheirBuffers) {
  const std::string longMsg(150, 'm');
  files.Put(kIni, "[M_install]\nInstallStopMsg=" + longMsg +
                      "\nSaveFile=sav1\nInstallMsg=" + std::string(300, 'i') + "\n");
  // The three texts of 150, 4 and 300 bytes come back with 99, 3 and 259.
  EXPECT_EQ(profile.Get(ini::InstallStopMsg, kIni).view(), longMsg.substr(0, 99));
  EXPECT_EQ(profile.Get(ini::SaveFile, kIni).view(), "sav");
  EXPECT_EQ(profile.Get(ini::InstallMsg, kIni).size(), 259u);

  // The length written comes back, and a double-byte character is never split.
  files.Put(kIni, "[s]\nk=\x83\x41\x83\x43\n");
  // Room for three bytes and the terminating zero. The value is two characters of two bytes each,
  // so a plain cut would leave half of the second; the result is the first character alone, with
  // length 2.
  char buf[4];
  EXPECT_EQ(profile.GetString("s", "k", "", buf, sizeof buf, kIni), 2u);
  EXPECT_STREQ(buf, "\x83\x41");
  // A buffer of size 0 cannot hold even the zero, and the length reported is 0.
  EXPECT_EQ(profile.GetString("s", "k", "", buf, 0, kIni), 0u);
  // A default is cut the same way and loses its trailing blanks.
  EXPECT_EQ(profile.GetString("s", "none", "abcdef  ", buf, sizeof buf, kIni), 3u);
  EXPECT_STREQ(buf, "abc");
  EXPECT_EQ(profile.GetText("s", "none", "x \t", kIni), "x");
  EXPECT_EQ(profile.GetText("s", "none", nullptr, kIni), "");
}

TEST_F(ProfileTest, AMissingFileOrPathGivesEveryDefault) {
  // The cast is needed because all elements of the braced list must deduce to the same type, and a
  // bare nullptr has a type of its own.
  for (const char* path : {"D:\\missing.ini", "", static_cast<const char*>(nullptr)}) {
    SCOPED_TRACE(path != nullptr ? path : "(null)");
    EXPECT_EQ(profile.Get(ini::AppName, path), "");
    EXPECT_EQ(profile.Get(ini::wnd_siz_x, path), 640);
    EXPECT_EQ(profile.Get(ini::wnd_siz_y, path), 480);
    EXPECT_EQ(profile.Get(ini::MOVE_MODE, path), 1);
    EXPECT_EQ(profile.Get(ini::REGPATH_COMPANY, path), "StudioOstrel");
    EXPECT_EQ(profile.Get(ini::REGPATH_PRODUCT, path), "");
    EXPECT_EQ(profile.Get(ini::InstNo_COUNT, path), 0);
    EXPECT_EQ(profile.Get(ini::Install_Mode, path), 1);
    EXPECT_EQ(profile.Get(ini::CopySize, path), 1000);
    EXPECT_EQ(profile.Get(ini::CDChkMsg, path).view(),
              "\x83\x66\x83\x42\x83\x58\x83\x4e\x82\xf0\x90\xb3\x82\xb5\x82\xad"
              "\x83\x5a\x83\x62\x83\x67\x82\xb5\x82\xc4\x89\xba\x82\xb3\x82\xa2");
    EXPECT_EQ(profile.Get(ini::GAME_NO, "GAME1", path), 0);
    EXPECT_EQ(profile.Get(ini::INSTALL_ON, "GAME1", path), 0);
    EXPECT_EQ(profile.Get(ini::DISK_NAME.Named(DiskNameKeyName(0).c_str()), "GAME1", path), "");
    EXPECT_EQ(profile.Get(ini::DIRECTX_SETUP, path), 0);
    EXPECT_EQ(profile.Get(ini::DirectXVersion, path), "0x0300");
    EXPECT_EQ(profile.Get(ini::RegiInst, path), 0);
    EXPECT_EQ(profile.Get(ini::CD_PATH, path), "");
    EXPECT_EQ(profile.Get(ini::DiskStart, path), 0);
  }
  // A numbered entry used without its name reads as its default too.
  files.Put(kIni, "[M_install]\nInstNo_0=GAME1\n");
  EXPECT_EQ(profile.Get(ini::InstNo, kIni), "");
}

TEST_F(ProfileTest, TitleKeysAndNumberedNamesReadTheirSection) {
  files.Put(kIni,
            "[M_install]\nInstNo_COUNT=1\nInstNo_0=GAME_A\n"
            "[GAME_A]\nGAME_NO=3\nFILE_NAME_COUNT=3\nFILE_NAME00=a.exe\nFILE_NAME02=c.dat\n");
  // The value of InstNo_0 is itself the name of the section that holds the title's keys. The
  // temporary key name lives until the end of the full expression, so the pointer given to Named
  // is good for this Get but must not be kept.
  const Text section = profile.Get(ini::InstNo.Named(InstNoKeyName(0).c_str()), kIni);
  EXPECT_EQ(section, "GAME_A");
  EXPECT_EQ(profile.Get(ini::GAME_NO, section.c_str(), kIni), 3);
  EXPECT_EQ(profile.Get(ini::FILE_NAME.Named(FileNameKeyName(0).c_str()), section.c_str(), kIni), "a.exe");
  // FILE_NAME01 is absent although the count is 3: the gap reads as empty and does not shift
  // FILE_NAME02.
  EXPECT_EQ(profile.Get(ini::FILE_NAME.Named(FileNameKeyName(1).c_str()), section.c_str(), kIni), "");
  EXPECT_EQ(profile.Get(ini::FILE_NAME.Named(FileNameKeyName(2).c_str()), section.c_str(), kIni), "c.dat");

  EXPECT_EQ(InstNoKeyName(12), "InstNo_12");
  EXPECT_EQ(DiskNameKeyName(3), "DISK_NAME3");
  // File names pad the number to two digits, unlike the two kinds above.
  EXPECT_EQ(FileNameKeyName(7), "FILE_NAME07");
  EXPECT_EQ(FolderNameKeyName(42), "FOLDER_NAME42");
}

TEST_F(ProfileTest, EveryReadGoesToTheFile) {
  files.Put(kIni, "[s]\nk=1\n");
  EXPECT_EQ(profile.GetInt("s", "k", 0, kIni), 1);
  files.Put(kIni, "[s]\nk=2\n");
  EXPECT_EQ(profile.GetInt("s", "k", 0, kIni), 2);
  // The file is now empty, so the default 7 comes back rather than the 2 read before.
  files.Put(kIni, "");
  EXPECT_EQ(profile.GetInt("s", "k", 7, kIni), 7);
}

// An install or uninstall reads one install.ini throughout: what the file
// held when it was held, whatever happens to it later; another file is read
// afresh as ever.
TEST_F(ProfileTest, AHeldFileIsReadOnceForEveryLaterRead) {
  constexpr const char* kOther = "D:\\other.ini";
  files.Put(kIni, "[s]\nk=1\nt=text\n");
  files.Put(kOther, "[s]\nk=5\n");
  // From here reads of kIni see k=1, although the file is changed to k=2 next.
  ASSERT_TRUE(profile.Hold(kIni));
  files.Put(kIni, "[s]\nk=2\n");
  files.Put(kOther, "[s]\nk=6\n");
  EXPECT_EQ(profile.GetInt("s", "k", 0, kIni), 1);
  EXPECT_EQ(profile.GetText("s", "t", "", kIni), "text");
  EXPECT_EQ(profile.GetInt("s", "k", 0, kOther), 6);

  // The failed call also lets go of the copy held before, so the next read of kIni finds the 2 now
  // in the file.
  EXPECT_FALSE(profile.Hold("D:\\missing.ini"));
  EXPECT_EQ(profile.GetInt("s", "k", 0, kIni), 2) << "a failed Hold holds nothing";
}

// A tool that checks a file walks it with the reader's own scanner: the
// lines the reader takes, numbered as an editor numbers them.
TEST(ProfileScannerTest, GivesTheLinesTheReaderTakesWithTheirNumbers) {
  ProfileScanner scanner(
      "\xEF\xBB\xBF; comment\r\n\r\n [ s ] \r\nno equals\n=no key\nk = \"v\" \n[open\nz=\n");
  std::string seen;
  for (ProfileLine line; scanner.Next(line);) {
    seen += std::to_string(line.number) + (line.kind == ProfileLine::Kind::Section ? " [" : " ") +
            std::string(line.name) +
            (line.kind == ProfileLine::Kind::Key ? "=" + std::string(line.value) : "]") + "\n";
  }
  EXPECT_EQ(seen, "3 [s]\n6 k=v\n8 z=\n");
}

TEST(ProfileScannerTest, IntegersAreTheNumberAtTheStart) {
  EXPECT_EQ(ParseProfileInt("42px"), 42);
  EXPECT_EQ(ParseProfileInt("-7"), -7);
  EXPECT_EQ(ParseProfileInt("+3"), 3);
  EXPECT_EQ(ParseProfileInt("x1"), 0);
  EXPECT_EQ(ParseProfileInt(""), 0);
  EXPECT_EQ(ParseProfileInt("4294967297"), 1);  // wraps as Windows does
}

}  // namespace
}  // namespace ostrel::settings
