/*
 * Decodes one instruction of the script image into a RawInstruction. DecodeRaw reads the opcode,
 * looks up its row, and lets that row's operand letters decide what ReadOperand takes next. One
 * Reader carries the position through all of it, so where it ends up is the address of the
 * following instruction. A read that would pass the end makes the whole decode fail.
 */
#include "script/instruction.h"

#include <cstring>

#include "core/byte_order.h"

namespace ostrel::script {
namespace {

// A read that fails leaves both the position and the caller's variable as they were.
class Reader {
 public:
  Reader(std::span<const std::uint8_t> image, std::uint32_t at) : image_(image), at_(at) {}

  bool U8(std::uint8_t& v) {
    if (!Has(1)) return false;
    v = image_[at_];
    at_ += 1;
    return true;
  }
  bool U16(std::uint16_t& v) {
    if (!Has(2)) return false;
    v = ReadLe16(image_.data() + at_);
    at_ += 2;
    return true;
  }
  bool U32(std::uint32_t& v) {
    if (!Has(4)) return false;
    v = ReadLe32(image_.data() + at_);
    at_ += 4;
    return true;
  }
  // A zero-terminated string that lies wholly inside the image.
  bool String(std::string_view& s) {
    if (!Has(1)) return false;
    const auto* begin = image_.data() + at_;
    const void* zero = std::memchr(begin, 0, image_.size() - at_);
    if (zero == nullptr) return false;
    const auto length = static_cast<std::size_t>(static_cast<const std::uint8_t*>(zero) - begin);
    s = std::string_view(reinterpret_cast<const char*>(begin), length);
    at_ += static_cast<std::uint32_t>(length + 1);
    return true;
  }
  std::uint32_t At() const { return at_; }

 private:
  // The position is compared first because the unsigned subtraction would wrap: position 12 in a
  // 10-byte image would seem to leave a huge remainder.
  bool Has(std::size_t n) const { return at_ <= image_.size() && image_.size() - at_ >= n; }

  std::span<const std::uint8_t> image_;
  std::uint32_t at_;
};

bool ReadOperand(Reader& in, RawOperand& op) {
  switch (op.kind) {
    case OperandKind::Byte: {
      std::uint8_t immediate;
      if (!in.U16(op.selector) || !in.U8(immediate)) return false;
      op.immediate = immediate;
      return true;
    }
    case OperandKind::Short: {
      std::uint16_t immediate;
      if (!in.U16(op.selector) || !in.U16(immediate)) return false;
      // Going through int16_t keeps the sign when widening: bytes FF FF become -1, not 65535.
      op.immediate = static_cast<std::int16_t>(immediate);
      return true;
    }
    case OperandKind::Long: {
      std::uint32_t immediate;
      if (!in.U16(op.selector) || !in.U32(immediate)) return false;
      op.immediate = static_cast<std::int32_t>(immediate);
      return true;
    }
    case OperandKind::Var:
    case OperandKind::Word: {
      std::uint16_t v;
      if (!in.U16(v)) return false;
      op.value = v;
      return true;
    }
    case OperandKind::Addr:
      return in.U32(op.value);
    case OperandKind::Str:
      // Taken before the read, which moves the position past the closing 0.
      op.value = in.At();
      return in.String(op.text);
  }
  return false;
}

}  // namespace

bool DecodeRaw(std::span<const std::uint8_t> image, std::uint32_t at, RawInstruction& out) {
  out.start = at;
  out.operandCount = 0;
  Reader in(image, at);
  if (!in.U16(out.opcode)) return false;
  out.info = FindOpcode(out.opcode);
  if (out.info != nullptr) {
    for (std::size_t i = 0; i < out.info->OperandCount(); ++i) {
      RawOperand& op = out.operands[i];
      // Clears what an earlier decode into the same out left here, such as a text or selector this
      // kind does not set.
      op = RawOperand{};
      op.kind = out.info->Kind(i);
      if (!ReadOperand(in, op)) return false;
      out.operandCount = i + 1;
    }
  }
  // For SetVar at address 2, the opcode (2 bytes), variable number (2) and long (6) put next at
  // 12.
  out.next = in.At();
  return true;
}

}  // namespace ostrel::script
