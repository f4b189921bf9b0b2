/*
 * Turns operands into little-endian bytes appended to one growing image, in source order. The
 * first label, code or data settles whether the image starts with a two-byte variable count, since
 * the addresses after it depend on that. References to labels and variables are written as zeros
 * and queued as fixups; Finish patches them once the names are known, then writes the count.
 * Errors do not stop the run: they gather in the shared diagnostics, and Finish hands the image
 * over only when there are none. It moves the image out, so it must be the last call.
 */
#include "tools/asm_emitter.h"

#include <cassert>
#include <span>

#include "script/instruction.h"
#include "tools/asm_lexer.h"

namespace ostrel::tools {
namespace {

using script::OperandKind;
using script::OperandRange;

std::string KindName(OperandKind kind) { return std::string(script::OperandKindName(kind)); }

std::string FileAndLine(const Location& at) { return at.file + ":" + std::to_string(at.line); }

}  // namespace

// The header must be in place before the address is taken: with it the first label of a source is
// 2, without it 0. A duplicate keeps the first definition, so references still resolve to that
// one.
void Emitter::Label(const std::string& name, const Location& at) {
  if (name == "none") {
    diagnostics_.Error(at, "'none' is reserved for the address -1 and cannot be a label");
  } else if (auto it = labelDefs_.find(name); it != labelDefs_.end()) {
    diagnostics_.Error(at, "label '" + name + "' is already defined at " + FileAndLine(it->second));
  } else {
    EnsureHeader();
    labels_.emplace(name, static_cast<std::uint32_t>(image_.size()));
    labelDefs_.emplace(name, at);
  }
}

// Labels, data and Put all come through here before they use the image, so the insertion happens
// while it is still empty and shifts no recorded address. After '.vars none' the state is Absent
// and nothing is inserted.
void Emitter::EnsureHeader() {
  if (header_ != Header::Pending) return;
  header_ = Header::Present;
  image_.insert(image_.begin(), 2, 0);
}

// Low byte first: 0x1234 in two bytes is 34 12. Negative numbers arrive as 64-bit two's complement
// and are cut to size, so -2 in two bytes is FE FF.
void Emitter::Put(std::uint64_t value, std::size_t size) {
  EnsureHeader();
  for (std::size_t i = 0; i < size; ++i) image_.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// Both bounds are allowed values. The error is reported here, so callers that write the bytes
// anyway ignore the result; it is tested where a bad value must not be stored.
bool Emitter::CheckRange(std::int64_t value, OperandRange range, const std::string& what,
                         const Location& where) {
  if (value >= range.low && value <= range.high) return true;
  diagnostics_.Error(where, what + " " + std::to_string(value) + " is out of range " +
                                std::to_string(range.low) + ".." + std::to_string(range.high));
  return false;
}

void Emitter::PutLabelRef(const Operand& op) {
  if (op.name == "none") {
    if (op.addend != 0) diagnostics_.Error(op.at, "'none' takes no offset");
    Put(script::kNoAddress, 4);
    return;
  }
  Put(0, 4);
  // The place is kept as an index into the image, not a pointer, because the vector may reallocate
  // as it grows.
  fixups_.push_back({Fixup::Target::Label, image_.size() - 4, op.name, op.addend, op.at});
}

void Emitter::PutVarRef(const Operand& op) {
  Put(0, 2);
  fixups_.push_back({Fixup::Target::Var, image_.size() - 2, op.name, 0, op.at});
}

// A value operand is a two-byte selector followed by the immediate, hence the 2 taken off the
// operand size. Selector 0 means the immediate is the value; any other is a variable number, with
// an immediate of 0 when none was given. So 5 is written as 00 00 and then 5, and $12:3 as 0C 00
// and then 3.
void Emitter::EmitValue(OperandKind kind, const Operand& op) {
  const std::size_t immSize = script::OperandSize(kind) - 2;
  const OperandRange range = script::RangeOf(kind);
  const std::string immName = KindName(kind) + " immediate";
  switch (op.type) {
    case Operand::Type::Number:
      CheckRange(op.number, range, immName, op.at);
      Put(0, 2);
      Put(static_cast<std::uint64_t>(op.number), immSize);
      return;
    case Operand::Type::Var: {
      const std::int64_t imm = op.immediate.value_or(0);
      CheckRange(imm, range, immName, op.at);
      if (op.varByName) {
        PutVarRef(op);
      } else {
        // The lexer lets $0 through, but written here it would read back as a plain immediate.
        if (op.number == 0) {
          diagnostics_.Error(op.at, "selector 0 means an immediate: write the number itself");
        }
        Put(static_cast<std::uint64_t>(op.number), 2);
      }
      Put(static_cast<std::uint64_t>(imm), immSize);
      return;
    }
    case Operand::Type::String:
    case Operand::Type::Name:
      diagnostics_.Error(op.at, "a " + KindName(kind) + " operand takes a number or a variable ($name, $12)");
      Put(0, 2 + immSize);
      return;
  }
}

// Only the two good cases return early. The errors fall through to the two zero bytes at the end,
// which keep the operand's width.
void Emitter::EmitVar(const Operand& op) {
  if (op.type != Operand::Type::Var) {
    diagnostics_.Error(op.at, "a variable operand takes a variable ($name, $12)");
  } else if (op.immediate) {
    diagnostics_.Error(op.at, "a variable operand takes no immediate");
  } else if (op.varByName) {
    PutVarRef(op);
    return;
  } else {
    Put(static_cast<std::uint64_t>(op.number), 2);
    return;
  }
  Put(0, 2);
}

void Emitter::EmitAddress(const Operand& op) {
  if (op.type == Operand::Type::Name) {
    PutLabelRef(op);
    return;
  }
  if (op.type == Operand::Type::Number) {
    CheckRange(op.number, script::RangeOf(OperandKind::Addr), "address", op.at);
    Put(static_cast<std::uint64_t>(op.number), 4);
    return;
  }
  diagnostics_.Error(op.at, "an address operand takes a label, a number or 'none'");
  Put(0, 4);
}

// DecodeString refuses zero bytes, so the zero written last can mark where the text stops. When
// decoding fails, the partly decoded bytes are dropped and just that zero is written.
void Emitter::EmitString(const Operand& op) {
  std::string bytes;
  if (op.type != Operand::Type::String) {
    diagnostics_.Error(op.at, "a string operand takes a text in double quotes");
  } else if (DecodeString(op, true, bytes, diagnostics_)) {
    for (char c : bytes) Put(static_cast<std::uint8_t>(c), 1);
  }
  Put(0, 1);
}

void Emitter::EmitWord(const Operand& op) {
  if (op.type != Operand::Type::Number) {
    diagnostics_.Error(op.at, "a flag word operand takes a number 0..65535");
  } else {
    CheckRange(op.number, script::RangeOf(OperandKind::Word), "flag word", op.at);
  }
  Put(static_cast<std::uint64_t>(op.number), 2);
}

void Emitter::Instruction(const script::OpcodeInfo& info, const std::vector<Operand>& ops,
                          const Location& at) {
  assert(ops.size() == info.OperandCount() && "the parser checks the operand count");
  Put(info.number, 2);
  // Measured after the write, because Put may have inserted the header before the opcode: an
  // instruction that opens the source starts at 2, not at the earlier size of 0.
  const std::size_t start = image_.size() - 2;
  lines_.push_back({static_cast<std::uint32_t>(start), at.file, at.line});
  for (std::size_t i = 0; i < ops.size(); ++i) {
    const OperandKind kind = info.Kind(i);
    switch (kind) {
      case OperandKind::Byte:
      case OperandKind::Short:
      case OperandKind::Long:
        EmitValue(kind, ops[i]);
        break;
      case OperandKind::Var:
        EmitVar(ops[i]);
        break;
      case OperandKind::Addr:
        EmitAddress(ops[i]);
        break;
      case OperandKind::Str:
        EmitString(ops[i]);
        break;
      case OperandKind::Word:
        EmitWord(ops[i]);
        break;
    }
  }
  // What is written here, errors or not, is what the interpreter will read
  // back as one instruction.
  [[maybe_unused]] script::RawInstruction back;
  // This holds for bad operands too, since the writers above still put out a complete operand
  // after an error. References are still zeros at this point, so only the length is compared.
  assert(script::DecodeRaw(image_, static_cast<std::uint32_t>(start), back) && back.next == image_.size() &&
         "an emitted instruction decodes to its own length");
}

void Emitter::Vars(const Operand& op, const Location& nameAt) {
  if (varsGiven_) {
    diagnostics_.Error(nameAt, ".vars is given twice");
    return;
  }
  // Set before the operand is checked, so a second .vars is reported even when the first one was
  // wrong.
  varsGiven_ = true;
  if (op.type == Operand::Type::Name && op.name == "none" && op.addend == 0) {
    // Addresses that count the two header bytes may already have been handed out, so the header
    // can no longer be left out.
    if (header_ == Header::Present) {
      diagnostics_.Error(nameAt, ".vars none must come before any label, code or data");
      return;
    }
    header_ = Header::Absent;
    return;
  }
  if (op.type != Operand::Type::Number) {
    diagnostics_.Error(op.at, ".vars takes a count 0..65535 or 'none'");
    return;
  }
  if (CheckRange(op.number, {0, 65535}, "variable count", op.at)) {
    varCount_ = static_cast<std::uint16_t>(op.number);
  }
}

void Emitter::Var(const std::vector<Operand>& ops) {
  const Operand& nameOp = ops[0];
  const bool named = (nameOp.type == Operand::Type::Name && nameOp.addend == 0) ||
                     (nameOp.type == Operand::Type::Var && nameOp.varByName && !nameOp.immediate);
  if (!named) {
    diagnostics_.Error(nameOp.at, ".var takes a variable name");
    return;
  }
  // An unnumbered variable goes one past the highest number so far, and gaps are not filled: '.var
  // a', '.var b 10' and '.var c' give 1, 10 and 11. The first is 1 because selector 0 stands for
  // an immediate.
  std::uint32_t number = highestVar_ + 1;
  if (ops.size() == 2) {
    if (ops[1].type != Operand::Type::Number) {
      diagnostics_.Error(ops[1].at, ".var takes a variable number 1..65535");
      return;
    }
    if (!CheckRange(ops[1].number, {1, 65535}, "variable number", ops[1].at)) return;
    number = static_cast<std::uint32_t>(ops[1].number);
  } else if (number > 65535) {
    diagnostics_.Error(nameOp.at, "no variable number is left after 65535");
    return;
  }
  if (auto it = varDefs_.find(nameOp.name); it != varDefs_.end()) {
    diagnostics_.Error(nameOp.at,
                       "variable '" + nameOp.name + "' is already named at " + FileAndLine(it->second));
    return;
  }
  vars_.emplace(nameOp.name, static_cast<std::uint16_t>(number));
  varDefs_.emplace(nameOp.name, nameOp.at);
  if (number > highestVar_) highestVar_ = number;
}

void Emitter::Data(Directive which, const std::vector<Operand>& ops, const Location& at) {
  // Comes before the line is recorded, so that its address already counts the header.
  EnsureHeader();
  lines_.push_back({static_cast<std::uint32_t>(image_.size()), at.file, at.line});
  OperandRange range{0, 0};
  std::size_t size = 0;
  switch (which) {
    case Directive::Bytes:
      range = {0, 255};
      size = 1;
      break;
    case Directive::U16:
      // The range joins the signed and unsigned readings of two bytes: -1 and 65535 are both
      // written as FF FF.
      range = {-32768, 65535};
      size = 2;
      break;
    case Directive::U32:
      range = {-2147483648LL, 4294967295LL};
      size = 4;
      break;
    case Directive::Vars:
    case Directive::Var:
    case Directive::Include:
      assert(false && "Data takes the raw directives only");
      return;
  }
  const bool u32 = which == Directive::U32;
  for (const Operand& op : ops) {
    // Names are accepted for .u32 alone, because a label reference takes four bytes.
    if (u32 && op.type == Operand::Type::Name) {
      PutLabelRef(op);
      continue;
    }
    if (op.type != Operand::Type::Number) {
      diagnostics_.Error(op.at, "." + std::string(DirectiveName(which)) +
                                    (u32 ? " takes numbers or labels" : " takes numbers"));
    } else {
      CheckRange(op.number, range, "value", op.at);
    }
    Put(static_cast<std::uint64_t>(op.number), size);
  }
}

bool Emitter::Finish(std::vector<std::uint8_t>& out) {
  // A source that wrote no bytes still gets its header, so an empty one assembles to two zero
  // bytes.
  if (header_ == Header::Pending) EnsureHeader();
  for (const Fixup& f : fixups_) {
    if (f.target == Fixup::Target::Var) {
      auto it = vars_.find(f.name);
      if (it == vars_.end()) {
        diagnostics_.Error(f.where, "unknown variable '$" + f.name + "'");
        continue;
      }
      image_[f.at] = static_cast<std::uint8_t>(it->second);
      image_[f.at + 1] = static_cast<std::uint8_t>(it->second >> 8);
      continue;
    }
    auto it = labels_.find(f.name);
    if (it == labels_.end()) {
      diagnostics_.Error(f.where, "unknown label '" + f.name + "'");
      continue;
    }
    // The sum is made in 64 bits so that the range check sees it unwrapped. Label 2 with +4 gives
    // 6, written as 06 00 00 00, while label 2 with -3 gives -1 and is refused.
    const std::int64_t value = std::int64_t{it->second} + f.addend;
    if (!CheckRange(value, {0, 4294967295LL}, "address", f.where)) continue;
    for (std::size_t i = 0; i < 4; ++i) image_[f.at + i] = static_cast<std::uint8_t>(value >> (8 * i));
  }
  if (header_ == Header::Present) {
    // A count given by .vars wins, even when it is 0; otherwise the highest number named by .var
    // is used.
    const std::uint32_t count = varCount_ ? *varCount_ : highestVar_;
    image_[0] = static_cast<std::uint8_t>(count);
    image_[1] = static_cast<std::uint8_t>(count >> 8);
  }
  if (diagnostics_.Any()) {
    out.clear();
    return false;
  }
  out = std::move(image_);
  return true;
}

}  // namespace ostrel::tools
