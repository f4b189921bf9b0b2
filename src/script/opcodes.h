// The one table of script opcodes.
//
// A row per opcode: number, name, operand kinds and handler. The interpreter
// decodes operands from it, and the assembler, the disassembler and any trace
// read the same rows, so an opcode is described in exactly one place. Opcodes
// whose subsystem is not built yet decode their operands and do nothing.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace ostrel::script {

// How an operand is laid out in the instruction stream.
enum class OperandKind : std::uint8_t {
  Byte,   // uint16 selector + uint8 immediate  (3 bytes)
  Short,  // uint16 selector + int16 immediate  (4 bytes)
  Long,   // uint16 selector + int32 immediate  (6 bytes)
  Var,    // uint16 variable number             (2 bytes)
  Addr,   // uint32 script address              (4 bytes)
  Str,    // bytes up to and including a 0 byte
  Word,   // uint16 that no opcode reads        (2 bytes)
};

// Bytes of a fixed-size operand; 0 for a string.
constexpr std::size_t OperandSize(OperandKind kind) {
  switch (kind) {
    case OperandKind::Byte: return 3;
    case OperandKind::Short: return 4;
    case OperandKind::Long: return 6;
    case OperandKind::Var: return 2;
    case OperandKind::Addr: return 4;
    case OperandKind::Str: return 0;
    case OperandKind::Word: return 2;
  }
  return 0;
}

constexpr bool IsValueOperand(OperandKind kind) {
  return kind == OperandKind::Byte || kind == OperandKind::Short || kind == OperandKind::Long;
}

inline constexpr std::size_t kMaxOperands = 10;

// The operands of one instruction as the handler sees them: value operands
// resolved (a byte 0..255, a short sign-extended, a long whole), a variable
// number or address as written, a string as a pointer into the image
// together with its address.
struct Operands {
  std::int32_t value[kMaxOperands] = {};
  const char* text[kMaxOperands] = {};
  std::uint32_t start = 0;  // address of the instruction
  std::uint32_t next = 0;   // address just after it
};

struct Step;  // the executing thread, its engine and program counter (interpreter.h)

// What a handler tells the thread: go on (1) or stop (0).
using OpHandler = int (*)(Step& step, const Operands& ops);

struct OpcodeInfo {
  std::uint16_t number;
  std::string_view name;
  // One letter an operand: b byte, s short, l long, v variable number,
  // a address, t string, w flag word.
  std::string_view operands;
  OpHandler handler;

  constexpr std::size_t OperandCount() const { return operands.size(); }
  constexpr OperandKind Kind(std::size_t i) const {
    switch (operands[i]) {
      case 'b': return OperandKind::Byte;
      case 's': return OperandKind::Short;
      case 'l': return OperandKind::Long;
      case 'v': return OperandKind::Var;
      case 'a': return OperandKind::Addr;
      case 't': return OperandKind::Str;
      default: return OperandKind::Word;
    }
  }
};

// Every opcode, sorted by number.
std::span<const OpcodeInfo> OpcodeTable();
// The row of an opcode number, or null for a number no table lists.
const OpcodeInfo* FindOpcode(std::uint16_t number);
// The row of a mnemonic (exact, case-sensitive), or null.
const OpcodeInfo* FindOpcode(std::string_view name);

}  // namespace ostrel::script
