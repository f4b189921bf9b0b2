// The registry files of a Wine prefix read, and regedit's import files
// written: escapes both ways, and no value or name that could make a line of
// its own.
#include "platform/linux/wine_registry.h"

#include <gtest/gtest.h>

#include "core/byte_order.h"
#include "scratch_folder.h"

namespace ostrel::platform {
namespace {

using testing::Cp;

// String data as the parser is expected to return it: CP932 bytes with one zero at the end, so "A"
// is 41 00.
std::vector<std::uint8_t> Sz(const std::string& utf8) {
  const std::string cp932 = Cp(utf8);
  std::vector<std::uint8_t> data(cp932.begin(), cp932.end());
  data.push_back(0);
  return data;
}

// The number is stored low byte first, so 1 becomes 01 00 00 00.
std::vector<std::uint8_t> Dword(std::uint32_t n) {
  std::vector<std::uint8_t> data(4);
  WriteLe32(data.data(), n);
  return data;
}

bool Everything(const std::vector<std::string>&) { return true; }

// A user.reg as the wine server writes it, with every form it uses.
constexpr std::string_view kUserReg =
    "WINE REGISTRY Version 2\n"
    ";; All keys relative to REGISTRY\\\\User\\\\S-1-5-21-0-0-0-1000\n"
    "\n"
    "#arch=win64\n"
    "\n"
    "[Software\\\\StudioOstrel\\\\\\x30c7\\x30e2] 1797624436\n"
    "#time=1dd8f2b614fb44c\n"
    "@=\"default\"\n"
    "\"Path\"=\"C:\\\\Program Files\\\\\\x30c6\\x30b9\\x30c8\"\n"
    "\"Install GAME1\"=dword:00000001\n"
    "\"Quote\\\"Name\"=\"a\\\"b\\\\\"\n"
    "\"Lines\"=\"A\\nB\\r\\tC\\0D\\101\"\n"
    "\"Ex\"=str(2):\"%TEMP%\"\n"
    "\"Multi\"=str(7):\"A\\0B\\0\"\n"
    "\"Bin\"=hex:00,01,02,03,04,05,06,07,08,09,0a,0b,0c,0d,0e,0f,10,11,12,13,14,15,\\\n"
    "  16,17\n"
    "\"Wide\"=hex(1):41,00,42,00,00,00\n"
    "\"Korean\"=\"\\xd55c\"\n"
    "\"Short\\x41x\"=\"\\x41\"\n"
    "\n"
    "[Software\\\\Other\\\\Ke\\]y] 1797624436\n"
    "\"a\"=\"b\"\n"
    "[Software\\\\Broken\n"
    "\"lost\"=\"after a broken header\"\n"
    "[Software\\\\Empty] 1797624436\n"
    "\"bad\"=nonsense\n";

// The text has four headers but gives three keys: the one without a closing bracket is dropped
// together with its value "lost", which must not end up under the key before it.
TEST(WineRegistryFile, ReadsEveryFormTheServerWrites) {
  const std::vector<RegistryKey> keys = ParseWineRegistry(kUserReg, Everything);
  ASSERT_EQ(keys.size(), 3u);
  EXPECT_EQ(keys[0].path, (std::vector<std::string>{"Software", "StudioOstrel", "デモ"}));
  // The file writes this name with an escaped bracket, so the first "]" does not end the header.
  EXPECT_EQ(keys[1].path, (std::vector<std::string>{"Software", "Other", "Ke]y"}));
  EXPECT_EQ(keys[2].path, (std::vector<std::string>{"Software", "Empty"}));
  EXPECT_TRUE(keys[2].values.empty());  // the malformed value is passed over

  struct Expected {
    const char* name;
    std::uint32_t type;
    std::vector<std::uint8_t> data;
  };
  // \0 ends at the D, which is no octal digit, and gives a zero byte inside the string; \101 is
  // octal for 65, the letter A. The last zero is the terminator the parser adds, as it also does
  // after the two strings of "Multi".
  std::vector<std::uint8_t> lines = {'A', '\n', 'B', '\r', '\t', 'C', 0, 'D', 'A', 0};
  // The bytes 00 to 17 hex are 24 values: 22 on the first line and two on the line that its final
  // backslash continues.
  std::vector<std::uint8_t> bin;
  for (int i = 0; i < 24; ++i) bin.push_back(static_cast<std::uint8_t>(i));
  const Expected expected[] = {
      {"", 1, Sz("default")},
      {"Path", 1, Sz("C:\\Program Files\\テスト")},
      {"Install GAME1", 4, Dword(1)},
      {"Quote\"Name", 1, Sz("a\"b\\")},
      {"Lines", 1, lines},
      {"Ex", 2, Sz("%TEMP%")},
      {"Multi", 7, {'A', 0, 'B', 0, 0}},
      {"Bin", 3, bin},
      {"Wide", 1, Sz("AB")},
      // "Korean" holds a character CP932 lacks: the store could not keep it.
      {"ShortAx", 1, Sz("A")},
  };
  // Values keep the order of the file, so they are compared by index. Eleven are written under the
  // key and ten expected, as "Korean" is left out whole instead of being kept with a changed
  // character.
  const std::vector<RegistryValue>& values = keys[0].values;
  ASSERT_EQ(values.size(), std::size(expected));
  for (std::size_t i = 0; i < values.size(); ++i) {
    SCOPED_TRACE(expected[i].name);
    EXPECT_EQ(values[i].name, expected[i].name);
    EXPECT_EQ(values[i].type, expected[i].type);
    EXPECT_EQ(values[i].data, expected[i].data);
  }
}

TEST(WineRegistryFile, TheFilterPicksKeysBeforeTheirValuesAreRead) {
  // The filter gets the path already split and unescaped, so it can compare plain parts.
  const auto keys = ParseWineRegistry(
      kUserReg, [](const std::vector<std::string>& path) { return path.size() == 3 && path[1] == "Other"; });
  ASSERT_EQ(keys.size(), 1u);
  ASSERT_EQ(keys[0].values.size(), 1u);
  // The file names this value "a": the lookup ignores case, and the result comes without the
  // terminating zero.
  EXPECT_EQ(StringValue(keys[0], "A"), "b");
  EXPECT_EQ(StringValue(keys[0], "missing"), std::nullopt);
  EXPECT_TRUE(ParseWineRegistry("", Everything).empty());
  // A value line with no key above it has nowhere to go and is dropped without making a key.
  EXPECT_TRUE(ParseWineRegistry("\"value\"=\"before any key\"\n", Everything).empty());
}

TEST(WineRegistryFile, ReadsWhatRegExportWrites) {
  // As `reg export` writes it (here in UTF-8): the root named, names as
  // they are, a key name up to the line's last "]".
  const std::string text =
      "\xEF\xBB\xBFWindows Registry Editor Version 5.00\r\n\r\n"
      "[HKEY_CURRENT_USER\\Software\\StudioOstrel]\r\n\r\n"
      "[HKEY_CURRENT_USER\\Software\\StudioOstrel\\デモ\\Ke]y]\r\n"
      "\"Path\"=\"C:\\\\ゲーム\"\r\n"
      "\"Multi\"=hex(7):41,00,00,00,42,00,00,00,00,00\r\n"
      "\"Long\"=hex:00,01,\\\r\n  02\r\n";
  // The byte order mark and the CRLF line ends must not get into the header, names or data.
  const auto keys = ParseWineRegistry(text, Everything);
  ASSERT_EQ(keys.size(), 2u);
  // The root's name is taken off, so paths look the same as those read from user.reg. A key
  // without values is still listed.
  EXPECT_EQ(keys[0].path, (std::vector<std::string>{"Software", "StudioOstrel"}));
  EXPECT_EQ(keys[1].path, (std::vector<std::string>{"Software", "StudioOstrel", "デモ", "Ke]y"}));
  ASSERT_EQ(keys[1].values.size(), 3u);
  EXPECT_EQ(keys[1].values[0].data, Sz("C:\\ゲーム"));
  // The hex bytes are UTF-16LE, two for each character here: the ten bytes become five in CP932, A
  // 0 B 0 0.
  EXPECT_EQ(keys[1].values[1].data, (std::vector<std::uint8_t>{'A', 0, 'B', 0, 0}));
  EXPECT_EQ(keys[1].values[2].data, (std::vector<std::uint8_t>{0, 1, 2}));
}

// The UTF-16LE bytes of an import file as UTF-8 text, CRLF kept.
std::string ImportText(const std::string& bytes) {
  // Bytes that cannot be converted fail the test here and give an empty text, so the caller's
  // comparison fails too instead of reading a missing value.
  const auto text = Utf16FileText(bytes);
  EXPECT_TRUE(text);
  return text.value_or("");
}

RegistryChange Set(std::vector<std::string> path, std::string name, std::uint32_t type,
                   std::vector<std::uint8_t> data) {
  return {RegistryChange::Kind::Set, std::move(path), {std::move(name), type, std::move(data)}};
}

TEST(RegeditImport, WritesChangesInOrderUnderTheirKeys) {
  const std::vector<std::string> product = {"Software", "StudioOstrel", "デモ"};
  const std::vector<std::string> title = {"Software", "StudioOstrel", "デモ", "GAME1"};
  // The order matters as regedit applies the file from top to bottom: the title is deleted after
  // its CDPath was set, and "Install GAME1" ends as 0, not 2. Changes in a row to one key share a
  // header, but after another key the header has to be written again.
  const std::vector<RegistryChange> changes = {
      Set(product, "Path", 1, Sz("C:\\Program Files\\テスト")),
      Set(product, "Install GAME1", 4, Dword(2)),
      Set(title, "CDPath", 1, Sz("D:")),
      {RegistryChange::Kind::Delete, title, {}},
      Set(product, "Install GAME1", 4, Dword(0)),
  };
  EXPECT_EQ(ImportText(FormatRegeditImport(changes)),
            "Windows Registry Editor Version 5.00\r\n"
            "\r\n[HKEY_CURRENT_USER\\Software\\StudioOstrel\\デモ]\r\n"
            "\"Path\"=\"C:\\\\Program Files\\\\テスト\"\r\n"
            "\"Install GAME1\"=dword:00000002\r\n"
            "\r\n[HKEY_CURRENT_USER\\Software\\StudioOstrel\\デモ\\GAME1]\r\n"
            "\"CDPath\"=\"D:\"\r\n"
            "\r\n[-HKEY_CURRENT_USER\\Software\\StudioOstrel\\デモ\\GAME1]\r\n"
            "\r\n[HKEY_CURRENT_USER\\Software\\StudioOstrel\\デモ]\r\n"
            "\"Install GAME1\"=dword:00000000\r\n");
}

TEST(RegeditImport, NoValueOrNameCanMakeALineOfItsOwn) {
  const std::vector<std::string> key = {"Software", "Co"};
  struct Case {
    RegistryChange change;
    const char* line;
  };
  // String data is written as quoted text only if it is free of line breaks and has a single zero,
  // at its end; otherwise it becomes hex(1) with UTF-16LE bytes. A name has no hex form, so its
  // line breaks are escaped instead. A number needs exactly four bytes to be a dword, so three
  // become hex(4), and the type in brackets is itself hex: 11 is b.
  const Case cases[] = {
      {Set(key, "Path", 1, Sz("x\"\r\n[HKEY_CURRENT_USER\\Evil]")),
       "\"Path\"=hex(1):78,00,22,00,0d,00,0a,00,5b,00,48,00,4b,00,45,00,59,00,5f,00,43,00,55,00,52,00,52,00,"
       "45,00,"
       "4e,00,54,00,5f,00,55,00,53,00,45,00,52,00,5c,00,45,00,76,00,69,00,6c,00,5d,00,00,00"},
      {Set(key, "q\"=dword:1", 1, Sz("a\\\"b")), "\"q\\\"=dword:1\"=\"a\\\\\\\"b\""},
      {Set(key, "line\r\nbreak", 4, Dword(7)), "\"line\\r\\nbreak\"=dword:00000007"},
      {Set(key, "", 1, Sz("default")), "@=\"default\""},
      // Not text with one terminating zero: the bytes of its UTF-16 form.
      {Set(key, "NoZero", 1, {'A', 'B'}), "\"NoZero\"=hex(1):41,00,42,00"},
      {Set(key, "Inner", 1, {'A', 0, 'B', 0}), "\"Inner\"=hex(1):41,00,00,00,42,00,00,00"},
      {Set(key, "Empty", 1, {}), "\"Empty\"=hex(1):"},
      // A byte CP932 has no character for is written as Windows shows it.
      {Set(key, "Odd", 1, {'A', 0x80, 0}), "\"Odd\"=\"A?\""},
      {Set(key, "Ex", 2, Sz("%TEMP%")), "\"Ex\"=hex(2):25,00,54,00,45,00,4d,00,50,00,25,00,00,00"},
      {Set(key, "Bin", 3, {0x01, 0xff}), "\"Bin\"=hex:01,ff"},
      {Set(key, "Short", 4, {1, 2, 3}), "\"Short\"=hex(4):01,02,03"},
      {Set(key, "Big", 11, {1}), "\"Big\"=hex(b):01"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const std::string text = ImportText(FormatRegeditImport({c.change}));
    // The whole file is compared, not just searched for the line, so one extra line or header
    // fails the case.
    EXPECT_EQ(text, "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\Software\\Co]\r\n" +
                        std::string(c.line) + "\r\n");
  }
}

TEST(Utf16, RoundTripsAndRefusesLoneSurrogates) {
  std::u16string units;
  ASSERT_TRUE(Utf8ToUtf16("aテ\U0001F600", units));
  // U+1F600 less 10000 hex is F600: its upper ten bits, 3D, give D83D and its lower ten, 200, give
  // DE00.
  EXPECT_EQ(units, (std::u16string{u'a', u'テ', 0xD83D, 0xDE00}));
  std::string utf8;
  ASSERT_TRUE(Utf16ToUtf8(units, utf8));
  EXPECT_EQ(utf8, "aテ\U0001F600");
  // A high surrogate at the end of the text and, next, a low one with no high one before it are
  // both refused.
  EXPECT_FALSE(Utf16ToUtf8(std::u16string{u'a', 0xD83D}, utf8));
  EXPECT_FALSE(Utf16ToUtf8(std::u16string{0xDE00, u'a'}, utf8));
  // C3 starts a two-byte sequence, and the text ends before its second byte.
  EXPECT_FALSE(Utf8ToUtf16("\xC3", units));
}

}  // namespace
}  // namespace ostrel::platform
