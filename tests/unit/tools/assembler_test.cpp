// The assembler: byte layouts of hand-checked sources, and the error table.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tools/assembler.h"

namespace ostrel::tools {
namespace {

using Bytes = std::vector<std::uint8_t>;

// For sources that must assemble. A success must also leave the error text empty.
Bytes Asm(const std::string& source) {
  Bytes out;
  std::string errors;
  EXPECT_TRUE(Assemble(source, "t.s", out, errors)) << errors;
  EXPECT_EQ(errors, "");
  return out;
}

// For sources that must fail. The output has to stay empty, so no half-built image gets out.
std::string AsmErrors(const std::string& source) {
  Bytes out;
  std::string errors;
  EXPECT_FALSE(Assemble(source, "t.s", out, errors));
  EXPECT_TRUE(out.empty());
  return errors;
}

TEST(Assembler, LayoutOfOperandsLabelsAndVariables) {
  const Bytes got =
      Asm(".var count\n"
          ".var flag 5\n"
          "start:  SetVar $count, -2      ; selector 0, immediate\n"
          "        SetVar $flag, $count\n"
          "        JumpIfEq $1:7, 0x10, done\n"
          "        Spawn 3, none\n"
          "done:   LoadPicture 4, \"a.bmp\", \"\"\n"
          "        FlagOrGe 65535, 1, 2\n"
          "        Jump start\n");
  // Numbers are little-endian and unpadded. A value operand is a selector word followed by its
  // immediate: $1:7 becomes 1, then 7, and a plain 0x10 becomes 0, then 16. The label done is 49:
  // header 2, two SetVar of 10 bytes each, JumpIfEq 18, Spawn 9. Start is 2, just behind the
  // header.
  const Bytes want = {
      5,    0,                                                  // highest named variable
      0,    0,    1,    0,    0, 0,    0xFE, 0xFF, 0xFF, 0xFF,  // SetVar $1, -2
      0,    0,    5,    0,    1, 0,    0,    0,    0,    0,     // SetVar $5, $1
      0x01, 0x02, 1,    0,    7, 0,    0,    0,    0,    0,    0x10, 0, 0, 0, 49, 0, 0, 0,  // JumpIfEq
      6,    0,    0,    0,    3, 0xFF, 0xFF, 0xFF, 0xFF,                                    // Spawn 3, none
      101,  0,    0,    0,    4, 'a',  '.',  'b',  'm',  'p',  0,    0,  // LoadPicture (done = 49)
      0xFF, 0x01, 0xFF, 0xFF, 0, 0,    1,    0,    0,    0,    0,    0, 2, 0, 0,  0,  // FlagOrGe
      5,    0,    2,    0,    0, 0,                                                   // Jump start
  };
  EXPECT_EQ(got, want);
}

TEST(Assembler, VariableCountAndStrings) {
  // Even an empty source gets the two-byte variable count.
  EXPECT_EQ(Asm(""), (Bytes{0, 0}));
  // An explicit .vars wins over the count taken from the names: 300 is 0x012C, low byte first.
  EXPECT_EQ(Asm(".vars 300\n.var a\n"), (Bytes{0x2C, 0x01}));
  // With .vars none there is no header at all.
  EXPECT_EQ(Asm(".vars none\n.bytes 7\n"), (Bytes{7}));
  // CP932 output, escapes, and raw bytes that are no valid character.
  const Bytes s = Asm(".vars 0\nCreateFont 0, 1, 2, 3, \"ｱ表\\\"\\\\\\n\\x81\"\n");
  // The string is the last operand, so its seven bytes and the terminator end the output. The
  // second CP932 byte of 表 is 0x5C, the same as a backslash, and must pass through without
  // starting an escape.
  const Bytes tail(s.end() - 8, s.end());
  EXPECT_EQ(tail, (Bytes{0xB1, 0x95, 0x5C, '"', '\\', '\n', 0x81, 0})) << "got " << s.size() << " bytes";
}

TEST(Assembler, RawDirectivesAndLabelOffsets) {
  // The label a is 2, behind the header, so a+1 is 3. In .u16 both 0xFFFF and -1 give the same two
  // bytes, and none in .u32 is four bytes of 0xFF.
  EXPECT_EQ(Asm("a: .u16 1, 0xFFFF, -1\n.u32 a+1, none, -2\n.bytes 0, 255\n"),
            (Bytes{0, 0,    1,    0,    0xFF, 0xFF, 0xFF, 0xFF, 3,    0, 0,
                   0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 0, 255}));
}

TEST(Assembler, ErrorsNameFileLineAndColumn) {
  struct Case {
    const char* source;
    const char* error;
  };
  // Columns start at 1 and point at the offending part: the mnemonic for a wrong operand count,
  // the operand for a range error, the character or escape inside a string. In the unterminated
  // case the quote before b closes the first string, so the one at column 26 opens the string that
  // never ends.
  const Case cases[] = {
      {"  Frobnicate 1\n", "t.s:1:3: unknown mnemonic 'Frobnicate'\n"},
      {"\nSetVar $1\n", "t.s:2:1: SetVar takes 2 operands (variable, long), got 1\n"},
      {"Halt 1\n", "t.s:1:1: Halt takes 0 operands, got 1\n"},
      {"Jump nowhere\n", "t.s:1:6: unknown label 'nowhere'\n"},
      {"ShowText 0, 0, 0, 0, 0, 0, 0, 0, \"a😀\"\n", "t.s:1:36: character '😀' cannot be written in CP932\n"},
      {"PauseId 256\n", "t.s:1:9: byte immediate 256 is out of range 0..255\n"},
      {"SetPosition 0, 1, -32769\n", "t.s:1:19: short immediate -32769 is out of range -32768..32767\n"},
      {"SetPosition 0, $2:40000, 0\n", "t.s:1:16: short immediate 40000 is out of range -32768..32767\n"},
      {"LoadPicture 0, \"a.bmp, \"b\"\n", "t.s:1:26: unterminated string\n"},
      {"LoadPicture 0, \"a\\x00\", \"\"\n", "t.s:1:18: a string cannot hold a zero byte\n"},
      {"SetVar $x, 1\n", "t.s:1:8: unknown variable '$x'\n"},
      {"SetVar 1, 1\n", "t.s:1:8: a variable operand takes a variable ($name, $12)\n"},
      {"a:\na: Halt\n", "t.s:2:1: label 'a' is already defined at t.s:1\n"},
      {".vars 1\n.vars 2\n", "t.s:2:1: .vars is given twice\n"},
      {"Halt\n.vars none\n", "t.s:2:1: .vars none must come before any label, code or data\n"},
      {".frob\n", "t.s:1:1: unknown directive '.frob'\n"},
      {"Wait 12x\n", "t.s:1:6: bad number '12x'\n"},
      {"Wait 1,\n", "t.s:1:8: missing operand\n"},
  };
  for (const Case& c : cases) {
    // The full text is compared, so each source must give exactly one message.
    EXPECT_EQ(AsmErrors(c.source), c.error) << c.source;
  }
  // A raw zero byte in the text would end the string early.
  const char withZero[] = "LoadPicture 0, \"a\0\", \"\"\n";
  // The length is passed explicitly, as a plain C string would be cut at the zero inside; the -1
  // drops just the terminator.
  EXPECT_EQ(AsmErrors(std::string(withZero, sizeof withZero - 1)),
            "t.s:1:18: a string cannot hold a zero byte\n");
}

TEST(Assembler, IncludeIsRelativeToTheIncludingFileAndRefusesCycles) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::path(testing::TempDir()) / "ostrel_asm_include";
  fs::create_directories(dir / "sub");
  // more.s lies beside vars.s in sub, not beside main.s, so it is found only if the search starts
  // from the including file.
  std::ofstream(dir / "sub" / "vars.s") << ".var x 2\n.include \"more.s\"\n";
  std::ofstream(dir / "sub" / "more.s") << "SetVar $x, 1\n";
  std::ofstream(dir / "loop.s") << ".include \"loop.s\"\n";

  Bytes out;
  std::string errors;
  // main.s is never written; its path just tells the assembler where relative includes begin.
  ASSERT_TRUE(Assemble(".include \"sub/vars.s\"\nHalt\n", (dir / "main.s").string(), out, errors)) << errors;
  // Header 2 from .var x 2, then SetVar $2, 1 from the nested file, then Halt as 3, 0.
  EXPECT_EQ(out, (Bytes{2, 0, 0, 0, 2, 0, 0, 0, 1, 0, 0, 0, 3, 0}));

  EXPECT_FALSE(Assemble(".include \"loop.s\"\n", (dir / "main.s").string(), out, errors));
  // The position is that of the include inside loop.s, where the file names itself. A search is
  // used because the message starts with the temporary folder's path.
  EXPECT_NE(errors.find("loop.s:1:10: include cycle"), std::string::npos) << errors;

  EXPECT_FALSE(Assemble(".include \"missing.s\"\n", (dir / "main.s").string(), out, errors));
  EXPECT_NE(errors.find("main.s:1:10: cannot read include file"), std::string::npos) << errors;
  fs::remove_all(dir);
}

}  // namespace
}  // namespace ostrel::tools
