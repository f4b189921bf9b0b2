// StepScript: fetch, decode and execute one instruction.
//
// The interpreter never reads outside the image: an instruction or a string
// that would run past its end, or a fetch at an address outside it, ends the
// script as EndScript does, so a truncated or corrupt install.dat closes the
// menu in order instead of crashing or hanging it.
#include <cstring>

#include "core/byte_order.h"
#include "script/engine.h"
#include "script/opcodes.h"

namespace ostrel::script {
namespace {

class Reader {
 public:
  Reader(const std::uint8_t* base, std::uint32_t size, std::uint32_t at)
      : base_(base), size_(size), at_(at) {}

  bool U16(std::uint16_t& v) {
    if (!Has(2)) return false;
    v = ReadLe16(base_ + at_);
    at_ += 2;
    return true;
  }
  bool U32(std::uint32_t& v) {
    if (!Has(4)) return false;
    v = ReadLe32(base_ + at_);
    at_ += 4;
    return true;
  }
  bool U8(std::uint8_t& v) {
    if (!Has(1)) return false;
    v = base_[at_++];
    return true;
  }
  // A zero-terminated string that lies wholly inside the image.
  bool String(const char*& s) {
    if (at_ >= size_) return false;
    const void* zero = std::memchr(base_ + at_, 0, size_ - at_);
    if (zero == nullptr) return false;
    s = reinterpret_cast<const char*>(base_ + at_);
    at_ = static_cast<std::uint32_t>(static_cast<const std::uint8_t*>(zero) - base_) + 1;
    return true;
  }
  std::uint32_t At() const { return at_; }

 private:
  bool Has(std::uint32_t n) const { return at_ <= size_ && size_ - at_ >= n; }

  const std::uint8_t* base_;
  std::uint32_t size_;
  std::uint32_t at_;
};

// Reads one operand; value operands are resolved against the variables.
bool DecodeOperand(const ScriptEngine& engine, Reader& in, OperandKind kind, Operands& ops,
                   std::size_t i) {
  switch (kind) {
    case OperandKind::Byte: {
      std::uint16_t selector;
      std::uint8_t immediate;
      if (!in.U16(selector) || !in.U8(immediate)) return false;
      ops.value[i] = selector == 0 ? immediate : (engine.Variable(selector) & 0xFF);
      return true;
    }
    case OperandKind::Short: {
      std::uint16_t selector, immediate;
      if (!in.U16(selector) || !in.U16(immediate)) return false;
      const auto raw = selector == 0 ? immediate
                                     : static_cast<std::uint16_t>(engine.Variable(selector) & 0xFFFF);
      ops.value[i] = static_cast<std::int16_t>(raw);
      return true;
    }
    case OperandKind::Long: {
      std::uint16_t selector;
      std::uint32_t immediate;
      if (!in.U16(selector) || !in.U32(immediate)) return false;
      ops.value[i] = selector == 0 ? static_cast<std::int32_t>(immediate) : engine.Variable(selector);
      return true;
    }
    case OperandKind::Var:
    case OperandKind::Word: {
      std::uint16_t v;
      if (!in.U16(v)) return false;
      ops.value[i] = v;
      return true;
    }
    case OperandKind::Addr: {
      std::uint32_t v;
      if (!in.U32(v)) return false;
      ops.value[i] = static_cast<std::int32_t>(v);
      return true;
    }
    case OperandKind::Str: {
      const std::uint32_t at = in.At();
      if (!in.String(ops.text[i])) return false;
      ops.value[i] = static_cast<std::int32_t>(at);
      return true;
    }
  }
  return false;
}

}  // namespace

const OpcodeInfo* DecodeInstruction(const ScriptEngine& engine, std::uint32_t at, Operands& ops,
                                    bool& complete) {
  ops = Operands{};
  ops.start = at;
  complete = false;
  Reader in(engine.Base(), engine.Size(), at);
  std::uint16_t number;
  if (!in.U16(number)) return nullptr;
  const OpcodeInfo* op = FindOpcode(number);
  if (op != nullptr) {
    for (std::size_t i = 0; i < op->OperandCount(); ++i) {
      if (!DecodeOperand(engine, in, op->Kind(i), ops, i)) return nullptr;
    }
  }
  ops.next = in.At();
  complete = true;
  return op;
}

int ScriptEngine::StepScript(ProgramCounter* given, ScriptContext& context) {
  if (size_ == 0 || ended.load() != 0 || app.AppRunning.load() != 1) {
    if (app.AppRunning.load() == 1 && closeSent.exchange(1) == 0) services.window.SendClose();
    return 0;
  }
  ProgramCounter& pc = given != nullptr ? *given : mainPC;
  pc.ApplyRedirect();

  Operands ops;
  bool complete;
  const OpcodeInfo* op = DecodeInstruction(*this, pc.Get(), ops, complete);
  if (!complete) {
    // Past the end of the image: the script is over.
    ended.store(1);
    return 1;
  }
  pc.Set(ops.next);
  if (op == nullptr) return 1;  // a number no table lists: two bytes that do nothing
  Step step{*this, pc, context, given == nullptr};
  return op->handler(step, ops);
}

}  // namespace ostrel::script
