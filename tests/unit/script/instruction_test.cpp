// The raw instruction decoder every reader of install.dat shares: operands
// as stored, and a clear "cut off" at the very byte where the image ends.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "script/instruction.h"

namespace ostrel::script {
namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(DecodeRaw, ReadsEachOperandKindAsStored) {
  // Header, then SetPosition <sel 7, imm 0xFF>, <sel 0, imm -2>, <sel 3, imm 0x7FFF>,
  // then LoadPicture 1, "ab", "" and FlagAndEq 0xBEEF, -1, <sel 2, imm 0x80000000>.
  const Bytes image = {0,    0,   102,  0,    7,    0,    0xFF, 0,   0, 0xFE, 0xFF, 3,   0,    0xFF,
                       0x7F, 101, 0,    0,    0,    1,    'a',  'b', 0, 0,    0xF4, 1,   0xEF, 0xBE,
                       0,    0,   0xFF, 0xFF, 0xFF, 0xFF, 2,    0,   0, 0,    0,    0x80};
  RawInstruction ins;
  ASSERT_TRUE(DecodeRaw(image, 2, ins));
  ASSERT_NE(ins.info, nullptr);
  EXPECT_EQ(ins.info->name, "SetPosition");
  EXPECT_EQ(ins.next, 15u);
  ASSERT_EQ(ins.operandCount, 3u);
  EXPECT_EQ(ins.operands[0].selector, 7);
  EXPECT_EQ(ins.operands[0].immediate, 255) << "the immediate behind a selector is still read";
  EXPECT_EQ(ins.operands[1].selector, 0);
  EXPECT_EQ(ins.operands[1].immediate, -2);
  EXPECT_EQ(ins.operands[2].immediate, 32767);

  ASSERT_TRUE(DecodeRaw(image, ins.next, ins));
  EXPECT_EQ(ins.info->name, "LoadPicture");
  EXPECT_EQ(ins.operands[1].text, "ab");
  EXPECT_EQ(ins.operands[1].value, 20u) << "a string's address";
  EXPECT_EQ(ins.operands[2].text, "");
  EXPECT_EQ(ins.next, 24u);

  ASSERT_TRUE(DecodeRaw(image, ins.next, ins));
  EXPECT_EQ(ins.info->name, "FlagAndEq");
  EXPECT_EQ(ins.operands[0].value, 0xBEEFu);
  EXPECT_EQ(ins.operands[1].immediate, -1);
  EXPECT_EQ(ins.operands[2].selector, 2);
  EXPECT_EQ(ins.operands[2].immediate, INT32_MIN);
  EXPECT_EQ(ins.next, image.size());
}

TEST(DecodeRaw, AnUnknownNumberIsTwoBytesWithoutARow) {
  const Bytes image = {0, 0, 0, 2, 0xAA};  // 512 is no opcode
  RawInstruction ins;
  ASSERT_TRUE(DecodeRaw(image, 2, ins));
  EXPECT_EQ(ins.info, nullptr);
  EXPECT_EQ(ins.opcode, 512);
  EXPECT_EQ(ins.operandCount, 0u);
  EXPECT_EQ(ins.next, 4u);
}

// Each whole instruction decodes; one byte less, or a string without its
// zero, is cut off.
TEST(DecodeRaw, TheLastByteDecidesWhetherAnInstructionIsWhole) {
  struct Case {
    const char* what;
    Bytes image;
    std::uint32_t at;
    bool whole;
  };
  const Case cases[] = {
      {"fetch at the end", {0, 0}, 2, false},
      {"fetch past the end", {0, 0, 2, 0}, 9, false},
      {"fetch at the far end", {0, 0, 2, 0}, 0xFFFFFFFFu, false},
      {"half an opcode", {0, 0, 2}, 2, false},
      {"EndScript as the last two bytes", {0, 0, 2, 0}, 2, true},
      {"Jump whole", {0, 0, 5, 0, 1, 2, 3, 4}, 2, true},
      {"Jump one byte short", {0, 0, 5, 0, 1, 2, 3}, 2, false},
      {"Wait whole", {0, 0, 4, 0, 0, 0, 1, 0, 0, 0}, 2, true},
      {"Wait inside the immediate", {0, 0, 4, 0, 0, 0, 1, 0, 0}, 2, false},
      {"string ending on the last byte", {0, 0, 101, 0, 0, 0, 1, 'a', 0, 'b', 0}, 2, true},
      {"string without its zero", {0, 0, 101, 0, 0, 0, 1, 'a', 0, 'b'}, 2, false},
      {"string with no byte at all", {0, 0, 101, 0, 0, 0, 1, 'a', 0}, 2, false},
  };
  for (const Case& c : cases) {
    RawInstruction ins;
    const bool whole = DecodeRaw(c.image, c.at, ins);
    EXPECT_EQ(whole, c.whole) << c.what;
    if (whole) {
      EXPECT_EQ(ins.next, c.image.size()) << c.what;
    }
  }
}

}  // namespace
}  // namespace ostrel::script
