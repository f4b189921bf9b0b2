// Text at the seam of the Windows API: CP932 <-> UTF-16 with code page 932
// whatever the ANSI code page of the run (the suites run under 932 and
// 1252), and the services that hand names and texts to the system and
// take them back: files, the registry, the program's own command line.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "core/cp932.h"
#include "platform/shared/host_io.h"
#include "platform/win32/codepage/wide_text.h"
#include "platform/win32/win32_files.h"
#include "platform/win32/win32_key_store.h"
#include "platform/win32/win32_processes.h"
#include "win32/helpers.h"

namespace ostrel::test {
namespace {

using platform::KeyStore;
using wide::Cp932ToWide;
using wide::WideToCp932;

// The run's ANSI code page is the one its locale gives (wine-run says which
// it expects): the other tests then show that nothing depends on it.
TEST(TextSeam, TheRunHasTheCodePageOfItsLocale) {
  const std::optional<std::string> expected = platform::EnvironmentValue("OSTREL_TEST_ACP");
  if (!expected) GTEST_SKIP() << "not started by wine-run";
  EXPECT_EQ(std::to_string(GetACP()), *expected);
}

TEST(TextSeam, Cp932AndUtf16ConvertAsOnAJapaneseWindows) {
  const struct {
    const char* cp932;
    const wchar_t* utf16;
  } rows[] = {
      {"\x81\x40", L"\x3000"},  // first lead byte of the lower range: ideographic space
      {"\x9F\xFC", L"\x6ECC"},  // its last lead and last trail byte
      {"\xE0\x40", L"\x6F3E"},  // first lead of the upper range
      {"\xFC\x4B", L"\x9ED1"},  // the last character of the code page
      {"\x87\x40", L"\x2460"},  // NEC row 13: circled one
      {"\xFA\x40", L"\x2170"},  // IBM extensions
      {"\xFA\x5C", L"\x7E8A"},
      {"\xF0\x40", L"\xE000"},  // the user-defined area, first and last
      {"\xF9\xFC", L"\xE757"},
      {"\x83\x5C", L"\x30BD"},  // ソ: its trail byte is the backslash byte
      {"\x95\x5C", L"\x8868"},  // 表
      {"\x83\x7C", L"\x30DD"},  // ポ: its trail byte is '|'
      {"\x81\x7C", L"\xFF0D"},  // full-width minus, as Windows maps it
      {"\x81\x60", L"\xFF5E"},  // full-width tilde, as Windows maps it
      {"\xA1", L"\xFF61"},      // half-width katakana, first and last
      {"\xDF", L"\xFF9F"},
      {"\xB1\xB2", L"\xFF71\xFF72"},
      {"\\", L"\\"},  // 0x5C alone is a backslash, not a yen sign
      {"~|", L"~|"},
      {"C:\\\x83\x5C\x83\x74\x83\x67\\\x95\x5C.txt", L"C:\\\x30BD\x30D5\x30C8\\\x8868.txt"},
      {"", L""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(Cp932ToUtf8Lossy(row.cp932));
    EXPECT_EQ(Cp932ToWide(row.cp932), std::wstring(row.utf16));
    EXPECT_EQ(WideToCp932(row.utf16), std::string(row.cp932));
  }
  // The NEC-selected copies of the IBM extensions read as the same
  // characters, which go back as the IBM codes, as Windows has them.
  EXPECT_EQ(Cp932ToWide("\xED\x40"), L"\x7E8A");
  EXPECT_EQ(Cp932ToWide("\xEE\xEF"), L"\x2170");
}

TEST(TextSeam, WhatCodePage932HasNoCharacterForIsRefused) {
  // The single bytes without a character, a lead byte without its trail, a
  // trail byte outside the trail range, a lead row with nothing in it.
  for (const char* bytes :
       {"\x80", "\xA0", "\xFD", "\xFE", "\xFF", "a\x81", "\x81\x7F", "\x85\x40", "x\xFFy"}) {
    SCOPED_TRACE(testing::PrintToString(std::string(bytes)));
    EXPECT_FALSE(Cp932ToWide(bytes));
  }
  // Characters without a CP932 form are refused rather than written as '?'
  // or as a look-alike (the yen sign is not 0x5C, the wave dash not the
  // full-width tilde).
  for (const wchar_t* text : {L"caf\xE9", L"\xA5", L"\x301C", L"\xD83D\xDE00", L"\x00A0"}) {
    SCOPED_TRACE(testing::PrintToString(std::wstring(text)));
    EXPECT_FALSE(WideToCp932(text));
  }
}

TEST(TextSeam, NamesAtThePathLimitConvertWhole) {
  // 259 bytes, the longest text a path buffer holds: "C:\" and 128
  // double-byte characters, each ending in 0x5C.
  std::string longest = "C:\\";
  std::wstring wide = L"C:\\";
  while (longest.size() + 2 <= Text::kSize - 1) {
    longest += "\x95\x5C";
    wide += L'\x8868';
  }
  ASSERT_EQ(longest.size(), Text::kSize - 1);
  EXPECT_EQ(Cp932ToWide(longest), wide);
  EXPECT_EQ(WideToCp932(wide), longest);
  // Cut one byte short of a character, the last lead byte is left alone.
  EXPECT_FALSE(Cp932ToWide(longest.substr(0, longest.size() - 1)));
}

// ---------------------------------------------------------------- files ---

class RecordingLog final : public platform::Log {
 public:
  bool Enabled() const override { return true; }
  bool Tracing() const override { return false; }
  void Write(const char* line) override { lines.emplace_back(line); }
  std::vector<std::string> lines;
};

class SeamFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(root_.Join(files_.TempFolder().view(), UniqueName("ostrel-seam")));
    ASSERT_TRUE(files_.CreateFolder(root_.c_str()));
  }
  void TearDown() override {
    std::vector<platform::FolderEntry> entries;
    files_.List(root_.c_str(), entries);
    for (const auto& e : entries) files_.RemoveFile(At(std::string(e.name.view())).c_str());
    for (const wchar_t* name : {L"caf\xE9.dat"}) DeleteFileW((Root() + L"\\" + name).c_str());
    files_.RemoveFolder(root_.c_str());
  }
  std::string At(const std::string& cp932) const { return std::string(root_.c_str()) + "\\" + cp932; }
  std::wstring Root() const { return Cp932ToWide(root_.view()).value_or(L""); }

  RecordingLog log_;
  platform::Win32Files files_{&log_};
  Text root_;
};

TEST_F(SeamFiles, ANameWithoutACp932FormIsLoggedAndLeftOutLikeAMissingFile) {
  CloseHandle(
      CreateFileW((Root() + L"\\caf\xE9.dat").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
  ASSERT_TRUE(files_.Open(At("\x95\x5C.dat").c_str(), platform::OpenMode::CreateAlways));
  std::vector<platform::FolderEntry> entries;
  ASSERT_TRUE(files_.List(root_.c_str(), entries));
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].name.view(), "\x95\x5C.dat");
  ASSERT_EQ(log_.lines.size(), 1u);
  EXPECT_EQ(log_.lines[0], "skipped \"cafU+00E9.dat\" in \"" + std::string(root_.c_str()) +
                               "\": the name has no CP932 form");
  // No '?' stands for the name: nothing of that name is there.
  EXPECT_FALSE(files_.Attributes(At("caf?.dat").c_str()));
  EXPECT_FALSE(files_.Attributes(At("caf\x82\xA0.dat").c_str()));
}

TEST_F(SeamFiles, APathOfTheLongestLengthIsMadeListedAndRead) {
  // The whole path 259 bytes long: a folder and a file, their names
  // double-byte characters with a 0x5C trail byte (and one ASCII letter to
  // make the length even); each name short enough for the host's file
  // system, which holds them in UTF-8.
  std::string folder;
  for (int i = 0; i < 40; ++i) folder += "\x83\x5C";
  ASSERT_TRUE(files_.CreateFolder(At(folder).c_str()));
  std::string name;
  const std::size_t before = At(folder).size() + 1;
  while (before + name.size() + 2 <= Text::kSize - 1) name += "\x95\x5C";
  if (before + name.size() < Text::kSize - 1) name += "x";
  const std::string path = At(folder) + "\\" + name;
  ASSERT_EQ(path.size(), Text::kSize - 1);
  ASSERT_LT(name.size() / 2 * 3, 255u) << "the temporary folder's path is too short for this test";
  {
    auto out = files_.Open(path.c_str(), platform::OpenMode::CreateAlways);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->Write("259", 3), 3);
  }
  std::vector<std::uint8_t> bytes;
  ASSERT_TRUE(files_.ReadAll(path.c_str(), bytes));
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "259");
  std::vector<platform::FolderEntry> entries;
  ASSERT_TRUE(files_.List(At(folder).c_str(), entries));
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].name.view(), name);
  EXPECT_TRUE(log_.lines.empty());
  EXPECT_TRUE(files_.RemoveFile(path.c_str()));
  EXPECT_TRUE(files_.RemoveFolder(At(folder).c_str()));
}

// ------------------------------------------------------------- registry ---

class SeamRegistry : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    store_ = platform::Win32KeyStore::Open(root_, error);
    ASSERT_NE(store_, nullptr) << error;
  }
  void TearDown() override {
    store_.reset();
    platform::DeleteKeyTree(root_);
  }
  // The key below the store's root as the system names it.
  HKEY OpenRaw(const wchar_t* below) {
    HKEY key = nullptr;
    const std::wstring path = Cp932ToWide(root_).value_or(L"") + L"\\" + below;
    EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, KEY_ALL_ACCESS, &key), ERROR_SUCCESS);
    return key;
  }

  const std::string root_ = "Software\\OstrelTest\\" + UniqueName("seam");
  std::unique_ptr<platform::Win32KeyStore> store_;
};

TEST_F(SeamRegistry, AStringWrittenFromCp932ReadsBackAsTheUtf16AJapaneseSystemHolds) {
  // Key "ソフト表" (both 0x5C trail bytes), value "表示名" = "C:\ゲーム\ソ".
  const KeyStore::Handle key = store_->CreateKey(KeyStore::kCurrentUser, "\x83\x5C\x83\x74\x83\x67\x95\x5C");
  ASSERT_NE(key, KeyStore::kNone);
  const char value[] = "C:\\\x83\x51\x81\x5B\x83\x80\\\x83\x5C";
  ASSERT_TRUE(
      store_->SetValue(key, "\x95\x5C\x8E\xA6\x96\xBC", KeyStore::ValueType::String, value, sizeof value));
  store_->CloseKey(key);

  const HKEY raw = OpenRaw(L"\x30BD\x30D5\x30C8\x8868");
  ASSERT_NE(raw, nullptr);
  wchar_t data[64] = {};
  DWORD type = 0;
  DWORD size = sizeof data;
  ASSERT_EQ(
      RegQueryValueExW(raw, L"\x8868\x793A\x540D", nullptr, &type, reinterpret_cast<BYTE*>(data), &size),
      ERROR_SUCCESS);
  EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
  const wchar_t expected[] = L"C:\\\x30B2\x30FC\x30E0\\\x30BD";
  EXPECT_EQ(size, sizeof expected);  // with its terminator, as RegSetValueExA stores it
  EXPECT_EQ(std::wstring(data), expected);

  // A value written by a Unicode program reads back as the CP932 bytes,
  // sized as they are.
  const wchar_t theirs[] = L"\x8868\x30BD";
  ASSERT_EQ(RegSetValueExW(raw, L"Theirs", 0, REG_SZ, reinterpret_cast<const BYTE*>(theirs), sizeof theirs),
            ERROR_SUCCESS);
  // One without a CP932 form reads as missing, and a key of such a name is
  // not listed.
  const wchar_t foreign[] = L"caf\xE9";
  ASSERT_EQ(
      RegSetValueExW(raw, L"Foreign", 0, REG_SZ, reinterpret_cast<const BYTE*>(foreign), sizeof foreign),
      ERROR_SUCCESS);
  HKEY sub = nullptr;
  ASSERT_EQ(RegCreateKeyExW(raw, L"caf\xE9", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &sub, nullptr),
            ERROR_SUCCESS);
  RegCloseKey(sub);
  ASSERT_EQ(RegCreateKeyExW(raw, L"\x8868", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &sub, nullptr),
            ERROR_SUCCESS);
  RegCloseKey(sub);
  RegCloseKey(raw);

  const KeyStore::Handle again =
      store_->CreateKey(KeyStore::kCurrentUser, "\x83\x5C\x83\x74\x83\x67\x95\x5C");
  char bytes[64] = {};
  KeyStore::ValueType kind{};
  std::size_t got = 0;
  ASSERT_TRUE(store_->QueryValue(again, "Theirs", kind, bytes, sizeof bytes, got));
  EXPECT_EQ(std::string(bytes, got), std::string("\x95\x5C\x83\x5C", 5));
  // The size is the CP932 one: five bytes fit, four do not.
  EXPECT_FALSE(store_->QueryValue(again, "Theirs", kind, bytes, 4, got));
  EXPECT_EQ(got, 5u);
  EXPECT_FALSE(store_->QueryValue(again, "Foreign", kind, bytes, sizeof bytes, got));
  char name[Text::kSize];
  std::vector<std::string> names;
  for (std::uint32_t i = 0; store_->EnumSubKey(again, i, name, sizeof name); ++i) names.push_back(name);
  EXPECT_EQ(names, std::vector<std::string>{"\x95\x5C"});
  // Bytes without characters are refused, not stored mangled.
  EXPECT_FALSE(store_->SetValue(again, "Bad", KeyStore::ValueType::String, "\x80", 2));
  EXPECT_EQ(store_->CreateKey(again, "\xFF"), KeyStore::kNone);
  store_->CloseKey(again);
}

// ----------------------------------------------------------- processes ---

TEST(TextSeam, TheCommandLineIsWhatFollowsTheProgramName) {
  const struct {
    const wchar_t* line;
    const wchar_t* after;
  } rows[] = {
      {L"\"D:\\My Disc 1\\install.exe\" \"path/D:\\My Disc 1\"", L"\"path/D:\\My Disc 1\""},
      {L"D:\\install.exe del", L"del"},
      {L"install.exe \t  del x", L"del x"},
      {L"\"D:\\\x30BD\\install.exe\"del", L"del"},
      {L"install.exe", L""},
      {L"\"unclosed quote", L""},
      {L"", L""},
  };
  for (const auto& row : rows) EXPECT_EQ(platform::AfterProgramName(row.line), row.after) << row.line;
}

}  // namespace
}  // namespace ostrel::test
