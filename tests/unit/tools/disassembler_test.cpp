// The disassembler: whatever it prints assembles back into the same bytes,
// for scripts we wrote and for odd images no tool of ours wrote.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "script/opcodes.h"
#include "tools/assembler.h"
#include "tools/disassembler.h"

namespace ostrel::tools {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Disassembles, re-assembles, expects the same bytes, returns the source.
std::string RoundTrip(const Bytes& image) {
  const std::string source = Disassemble(image);
  Bytes again;
  std::string errors;
  EXPECT_TRUE(Assemble(source, "dis.s", again, errors)) << errors << source;
  EXPECT_EQ(again, image) << source;
  return source;
}

// A script with every opcode of the table, each operand kind in its plain
// form and its odd ones (a selector, a selector with an ignored immediate,
// `none`, a label with an offset, CP932 text). A Spawn to each instruction
// first, so that each is reached as code whatever comes before it.
std::string EveryOpcodeSource() {
  const auto table = script::OpcodeTable();
  std::string head = ".vars 9\n";
  std::string body;
  int variant = 0;
  for (std::size_t k = 0; k < table.size(); ++k) {
    const script::OpcodeInfo& op = table[k];
    head += "    Spawn 1, op" + std::to_string(k) + "\n";
    body += "op" + std::to_string(k) + ": " + std::string(op.name);
    for (std::size_t i = 0; i < op.OperandCount(); ++i) {
      body += i == 0 ? " " : ", ";
      ++variant;
      switch (op.Kind(i)) {
        case script::OperandKind::Byte:
          body += variant % 3 == 0 ? "255" : variant % 3 == 1 ? "$2" : "$3:9";
          break;
        case script::OperandKind::Short:
          body += variant % 2 == 0 ? "-300" : "$4:-1";
          break;
        case script::OperandKind::Long:
          body += variant % 2 == 0 ? "-70000" : "$1";
          break;
        case script::OperandKind::Var:
          body += "$" + std::to_string(variant % 9 + 1);
          break;
        case script::OperandKind::Addr:
          body += variant % 3 == 0 ? "none" : variant % 3 == 1 ? "op0" : "op0+2";
          break;
        case script::OperandKind::Str:
          body += variant % 2 == 0 ? "\"表示.bmp\"" : "\"a\\\\b\\\"c\\n\\xff\"";
          break;
        case script::OperandKind::Word:
          body += std::to_string(variant * 1000 % 65536);
          break;
      }
    }
    body += "\n";
  }
  return head + body;
}

TEST(Disassembler, EveryOpcodeSurvivesAsmDisAsm) {
  Bytes first;
  std::string errors;
  ASSERT_TRUE(Assemble(EveryOpcodeSource(), "every.s", first, errors)) << errors;
  const std::string source = RoundTrip(first);
  for (const script::OpcodeInfo& op : script::OpcodeTable()) {
    const std::string line = "    " + std::string(op.name) + (op.OperandCount() == 0 ? "\n" : " ");
    EXPECT_NE(source.find(line), std::string::npos) << op.name;
  }
  EXPECT_EQ(source.find(".bytes"), std::string::npos) << "every instruction is code:\n" << source;
}

TEST(Disassembler, PrintsReadableSourceWithLabelsAtTargets) {
  Bytes image;
  std::string errors;
  ASSERT_TRUE(
      Assemble(".var n\n"
               "top: AddVar $n, 1\n"
               "     JumpIfLt $n, 10, top\n"
               "     Call sub\n"
               "     EndScript\n"
               "sub: ShowText 0, 1, 2, 3, 4, 5, 6, 7, \"ようこそ\"\n"
               "     Return\n",
               "t.s", image, errors))
      << errors;
  EXPECT_EQ(Disassemble(image),
            "; 77 bytes, disassembled by ostrel dis\n"
            ".vars 1\n"
            "L_000002:\n"
            "    AddVar $1, 1\n"
            "    JumpIfLt $1, 10, L_000002\n"
            "    Call L_000026\n"
            "    EndScript\n"
            "L_000026:\n"
            "    ShowText 0, 1, 2, 3, 4, 5, 6, 7, \"ようこそ\"\n"
            "    Return\n");
}

TEST(Disassembler, OddImagesReassembleIdentically) {
  struct Case {
    const char* what;
    Bytes image;
    const char* expect;  // a piece of the source that shows how it was said
  };
  const Case cases[] = {
      {"empty file", {}, ".vars none"},
      {"a lone byte", {7}, ".bytes 0x07"},
      {"count only", {3, 0}, ".vars 3"},
      {"unknown opcode", {0, 0, 0x39, 0x30, 2, 0}, ".u16 12345"},
      {"selector with an ignored immediate",
       {1, 0, 0, 0, 1, 0, 2, 0, 0x34, 0x12, 0, 0, 2, 0},
       "SetVar $1, $2:4660"},
      {"byte and short selectors with immediates",
       {0, 0, 0x66, 0, 3, 0, 0xFF, 2, 0, 0xFF, 0xFF, 7, 0, 1, 0},
       "SetPosition $3:255, $2:-1, $7:1"},
      {"bytes after the end", {0, 0, 2, 0, 0xAA, 0xBB}, ".bytes 0xaa, 0xbb"},
      {"truncated last instruction", {0, 0, 8, 0, 0, 0, 1, 0, 0}, ".bytes 0x00, 0x00, 0x01"},
      {"string without its end", {0, 0, 0x65, 0, 0, 0, 1, 'a', 'b'}, ".bytes 0x65"},
      {"target inside an instruction", {0, 0, 5, 0, 4, 0, 0, 0}, "Jump L_000002+2"},
      {"target outside the image", {0, 0, 5, 0, 0, 0x10, 0, 0}, "Jump 0x1000"},
      {"target at the header", {0, 0, 9, 0, 1, 0, 0, 0, 2, 0}, "Call 0x1"},
      {"target at the very end", {0, 0, 5, 0, 8, 0, 0, 0}, "L_000008:\n"},
      {"target into cut-off bytes",
       {0, 0, 5, 0, 10, 0, 0, 0, 0xEE, 0xEE, 4, 0, 1},
       "L_00000a:\n    .bytes 0x04"},
      {"text that is no CP932",
       {0, 0, 0x65, 0, 0, 0, 1, 0x80, 'x', 0xFF, 0x82, 0, 0x01, 0x7F, 0},
       "\"\\x80x\\xff\\x82\", \"\\x01\\x7f\""},
      // The NEC and IBM rows hold the same characters twice; the second
      // spelling would come back as the first one, so it stays raw.
      {"a character that converts back differently",
       {0, 0, 0x65, 0, 0, 0, 1, 0x88, 0x9F, 0xED, 0x40, 0, 0},
       "\"亜\\xed\\x40\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string source = RoundTrip(c.image);
    EXPECT_NE(source.find(c.expect), std::string::npos) << source;
  }
}

// Images of random bytes, with opcode numbers of the table and small
// addresses mixed in so that instructions, jumps and odd targets occur.
TEST(Disassembler, RandomImagesReassembleIdentically) {
  std::mt19937 rng(20240601);
  const auto table = script::OpcodeTable();
  for (int round = 0; round < 300; ++round) {
    Bytes image;
    const std::size_t size = rng() % 160;
    while (image.size() < size) {
      const unsigned pick = rng() % 8;
      if (pick < 3) {
        const std::uint16_t op = table[rng() % table.size()].number;
        image.push_back(static_cast<std::uint8_t>(op));
        image.push_back(static_cast<std::uint8_t>(op >> 8));
      } else if (pick == 3) {
        image.push_back(static_cast<std::uint8_t>(rng() % (size + 2)));
        image.insert(image.end(), {0, 0, 0});
      } else {
        image.push_back(static_cast<std::uint8_t>(rng() % 4 == 0 ? rng() : 0));
      }
    }
    SCOPED_TRACE(round);
    RoundTrip(image);
  }
}

}  // namespace
}  // namespace ostrel::tools
