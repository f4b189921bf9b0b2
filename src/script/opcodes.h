// The one table of script opcodes.
//
// A row per opcode: number, name, operand kinds, handler and how control
// goes on after it. The interpreter decodes operands from it, and the
// assembler, the disassembler, the linter and the trace read the same rows,
// so an opcode is described in exactly one place.
#pragma once

#include <cstddef>
#include <cstdint>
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
    case OperandKind::Byte:
      return 3;
    case OperandKind::Short:
      return 4;
    case OperandKind::Long:
      return 6;
    case OperandKind::Var:
      return 2;
    case OperandKind::Addr:
      return 4;
    case OperandKind::Str:
      return 0;
    case OperandKind::Word:
      return 2;
  }
  return 0;
}

// A byte, short or long: a selector, then an immediate used when it is 0.
constexpr bool IsValueOperand(OperandKind kind) {
  return kind == OperandKind::Byte || kind == OperandKind::Short || kind == OperandKind::Long;
}

// The numbers an operand may be written as: the immediate of a value
// operand, a variable number, an address, a flag word. A long and an address
// take both the signed and the unsigned spelling of 32 bits, since opcodes
// read them either way (an address of -1 is "none"). A string has none.
struct OperandRange {
  std::int64_t low;
  std::int64_t high;
};

constexpr OperandRange RangeOf(OperandKind kind) {
  switch (kind) {
    case OperandKind::Byte:
      return {0, 255};
    case OperandKind::Short:
      return {-32768, 32767};
    case OperandKind::Long:
      return {-2147483648LL, 4294967295LL};
    case OperandKind::Var:
      return {0, 65535};
    case OperandKind::Addr:
      return {-2147483648LL, 4294967295LL};
    case OperandKind::Str:
      return {0, 0};
    case OperandKind::Word:
      return {0, 65535};
  }
  return {0, 0};
}

// The kind as messages name it.
constexpr std::string_view OperandKindName(OperandKind kind) {
  switch (kind) {
    case OperandKind::Byte:
      return "byte";
    case OperandKind::Short:
      return "short";
    case OperandKind::Long:
      return "long";
    case OperandKind::Var:
      return "variable";
    case OperandKind::Addr:
      return "address";
    case OperandKind::Str:
      return "string";
    case OperandKind::Word:
      return "flag word";
  }
  return "?";
}

// Where the executing thread goes after an instruction.
enum class Flow : std::uint8_t {
  Next,    // on with the next instruction (once a wait of its own, as Wait's, is over)
  Branch,  // to its address operand when its condition holds, else the next
  Jump,    // to its address operand
  Call,    // to its address operand, and back to the next at a Return
  Return,  // back after the latest Call; with no Call pending, on with the next
  Stay,    // stays on itself until another thread redirects it
  End,     // the script is over: every later step of every thread stops
  Stop,    // a sub-script thread ends there; the main thread goes on with the next
};

// Whether the bytes after the instruction are code only when something
// names them. A Return counts: it goes back to its caller, and only a Return
// with no Call pending goes on with the next instruction (a tool that cares,
// such as a linter, looks at the Flow itself).
constexpr bool EndsBlock(Flow flow) {
  switch (flow) {
    case Flow::Next:
    case Flow::Branch:
    case Flow::Call:
    case Flow::Stop:
      return false;
    case Flow::Jump:
    case Flow::Return:
    case Flow::Stay:
    case Flow::End:
      return true;
  }
  return false;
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

struct Step;  // the executing thread, its engine and program counter (engine.h)

// What a handler tells the thread: go on (1) or stop (0).
using OpHandler = int (*)(Step& step, const Operands& ops);

// What an opcode does, as the reference for product makers tells it
// (`ostrel reference`).
struct OpcodeDoc {
  // One "name: meaning" an operand, in order, separated by " | " (a name
  // alone repeats the meaning of the one before: "top | right | bottom").
  std::string_view operands;
  std::string_view does;    // a sentence or two
  std::string_view result;  // what the variable operand receives; empty when there is none
  std::string_view blocks;  // the thread it holds and for how long; empty when it returns at once
};

struct OpcodeInfo {
  std::uint16_t number;
  std::string_view name;
  // One letter an operand: b byte, s short, l long, v variable number,
  // a address, t string, w flag word.
  std::string_view operands;
  OpHandler handler;
  Flow flow = Flow::Next;
  OpcodeDoc doc = {};

  constexpr std::size_t OperandCount() const { return operands.size(); }
  constexpr OperandKind Kind(std::size_t i) const {
    switch (operands[i]) {
      case 'b':
        return OperandKind::Byte;
      case 's':
        return OperandKind::Short;
      case 'l':
        return OperandKind::Long;
      case 'v':
        return OperandKind::Var;
      case 'a':
        return OperandKind::Addr;
      case 't':
        return OperandKind::Str;
      default:
        return OperandKind::Word;
    }
  }
  constexpr OperandRange Range(std::size_t i) const { return RangeOf(Kind(i)); }
  // Every address an opcode takes names code: a jump or call target, the
  // entry of a thread it starts, or a handler of a pointer region.
  constexpr bool IsCodeAddress(std::size_t i) const { return Kind(i) == OperandKind::Addr; }
  constexpr bool EndsBlock() const { return script::EndsBlock(flow); }
};

// Every opcode, sorted by number.
std::span<const OpcodeInfo> OpcodeTable();
// The row of an opcode number, or null for a number no table lists.
const OpcodeInfo* FindOpcode(std::uint16_t number);
// The row of a mnemonic (exact, case-sensitive), or null.
const OpcodeInfo* FindOpcode(std::string_view name);

}  // namespace ostrel::script
