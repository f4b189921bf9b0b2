// The instruction format of install.dat, decoded as stored.
//
// The one reader of the instruction stream: the interpreter resolves what it
// returns against the variables, `ostrel dis` prints it, `ostrel asm` writes
// its inverse and the linter walks it. It never reads outside the image: an
// instruction or a string that would run past the end is reported as cut
// off, so a truncated or corrupt file is told apart from a whole one.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "script/opcodes.h"

namespace ostrel::script {

// An address no instruction can have; also "no handler" in a region.
inline constexpr std::uint32_t kNoAddress = 0xFFFFFFFFu;
// The first instruction follows the variable count.
inline constexpr std::uint32_t kFirstInstruction = 2;

// One operand as the stream holds it, before any variable is looked up.
struct RawOperand {
  OperandKind kind = OperandKind::Word;
  std::uint16_t selector = 0;  // value operands: 0 for the immediate, else a variable number
  std::int32_t immediate = 0;  // value operands: a byte 0..255, a short sign-extended, a long whole
  std::uint32_t value = 0;     // variable number, address or flag word; a string's address
  std::string_view text;       // a string's bytes, without the 0 that ends it in the image
};

struct RawInstruction {
  std::uint32_t start = 0;  // address of the opcode
  std::uint32_t next = 0;   // address just after the last operand
  std::uint16_t opcode = 0;
  const OpcodeInfo* info = nullptr;  // null: a number no table lists, 2 bytes that do nothing
  std::size_t operandCount = 0;
  std::array<RawOperand, kMaxOperands> operands;
};

// Decodes the instruction at `at`. False when it is cut off: the image ends
// before its opcode, inside an operand or inside a string.
bool DecodeRaw(std::span<const std::uint8_t> image, std::uint32_t at, RawInstruction& out);

}  // namespace ostrel::script
