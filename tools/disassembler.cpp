/*
 * Turns an image into assembler source by first finding the code and then printing the bytes in
 * address order. Run keeps a list of addresses to decode from; Walk follows each one, marks in
 * owner_ which instruction holds each byte, and adds the code addresses it meets. PlaceLabels
 * comes after the last Walk, because whether a target falls inside an instruction is known only
 * once owner_ is complete. The printing pass then writes each position as an instruction or as
 * data, and AddressText relies on the labels being placed by the same rules it applies.
 */
#include "tools/disassembler.h"

#include <cassert>
#include <cstddef>
#include <cstdio>
#include <set>
#include <string_view>
#include <vector>

#include "core/byte_order.h"
#include "core/cp932.h"
#include "core/text.h"
#include "script/instruction.h"

namespace ostrel::tools {
namespace {

using script::OperandKind;
using script::RawInstruction;
using script::RawOperand;

constexpr std::size_t kBytesPerLine = 16;

// `digits` is a minimum width, padded with zeros: Hex(0x1a, 6) gives "00001a", while Hex(0x12345,
// 1) still gives all five digits. A 32-bit value needs at most eight, so the buffer holds it.
std::string Hex(std::uint32_t v, int digits) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%0*x", digits, v);
  return buf;
}

std::string LabelName(std::uint32_t address) { return "L_" + Hex(address, 6); }

// Both callers pass bytes below 0x80 only; the quote and the backslash have to be escaped or they
// would end or change the literal.
void AppendEscapedAscii(std::string& out, unsigned char c) {
  switch (c) {
    case '"':
      out += "\\\"";
      return;
    case '\\':
      out += "\\\\";
      return;
    case '\n':
      out += "\\n";
      return;
    case '\r':
      out += "\\r";
      return;
    case '\t':
      out += "\\t";
      return;
    default:
      break;
  }
  if (c < 0x20 || c == 0x7F) {
    out += "\\x" + Hex(c, 2);
  } else {
    out += static_cast<char>(c);
  }
}

// True when `cp932` converts to UTF-8 and back to the very same bytes, so
// the UTF-8 form may stand in the source.
bool RoundTrips(std::string_view cp932, std::string& utf8) {
  std::string back;
  // The caller may use `utf8` only when this returns true; after a failure its content means
  // nothing.
  return Cp932ToUtf8(cp932, utf8) && Utf8ToCp932(utf8, back) && back == cp932;
}

// Tries the whole string first, and goes character by character only when that does not give the
// same bytes back, so one bad byte does not turn the readable rest into escapes.
std::string QuoteCp932(std::string_view bytes) {
  std::string out = "\"";
  std::string utf8;
  if (RoundTrips(bytes, utf8)) {
    for (char c : utf8) {
      const auto u = static_cast<unsigned char>(c);
      // Part of a multi-byte UTF-8 character, which goes out unchanged; only ASCII can need an
      // escape.
      if (u >= 0x80) {
        out += c;
      } else {
        AppendEscapedAscii(out, u);
      }
    }
    return out + "\"";
  }
  // Character by character: a byte that is no character of its own, or a
  // character that would come back as other bytes, is written raw.
  for (std::size_t i = 0; i < bytes.size();) {
    const auto c = static_cast<unsigned char>(bytes[i]);
    if (c < 0x80) {
      AppendEscapedAscii(out, c);
      ++i;
      continue;
    }
    // The byte after a lead byte belongs to it even when it looks like ASCII: 0x83 0x5C is one
    // character, and its second byte must not be escaped as a backslash. A lead byte at the very
    // end stands alone.
    const std::size_t len = IsCp932Lead(c) && i + 1 < bytes.size() ? 2 : 1;
    const std::string_view ch = bytes.substr(i, len);
    if (RoundTrips(ch, utf8)) {
      out += utf8;
    } else {
      for (char b : ch) out += "\\x" + Hex(static_cast<unsigned char>(b), 2);
    }
    i += len;
  }
  return out + "\"";
}

class Disassembler {
 public:
  explicit Disassembler(std::span<const std::uint8_t> image) : image_(image), owner_(image.size(), -1) {}
  std::string Run();

 private:
  void Walk(std::uint32_t entry, std::vector<std::uint32_t>& pending);
  void PlaceLabels();
  std::string AddressText(std::uint32_t address) const;
  std::string OperandText(const RawOperand& op) const;
  void PrintInstruction(const RawInstruction& ins, std::string& out) const;
  std::uint32_t PrintData(std::uint32_t pos, std::string& out) const;
  // The instruction Walk found at `start`, decoded again: keeping only the
  // starts keeps a large image's walk small.
  RawInstruction Decoded(std::uint32_t start) const;
  // Only for a byte that some instruction holds; an owner of -1 would index outside code_.
  std::uint32_t StartOf(std::uint32_t byte) const { return code_[static_cast<std::size_t>(owner_[byte])]; }

  std::span<const std::uint8_t> image_;
  std::vector<std::int32_t> owner_;  // per byte: index of the instruction holding it, or -1
  std::vector<std::uint32_t> code_;  // the start of each instruction, in the order found
  std::set<std::uint32_t> labels_;   // addresses that get a label
};

RawInstruction Disassembler::Decoded(std::uint32_t start) const {
  RawInstruction ins;
  // Cannot fail for a start taken from code_, since Walk decoded it from the same image. The
  // attribute covers builds in which assert compiles to nothing.
  [[maybe_unused]] const bool whole = script::DecodeRaw(image_, start, ins);
  assert(whole && "Walk keeps whole instructions only");
  return ins;
}

// Decodes straight on from `entry` until code already known, the end of the image, an undecodable
// place or an instruction that ends its block. Targets go into `pending` rather than into a
// recursive call, so long chains of jumps do not deepen the stack.
void Disassembler::Walk(std::uint32_t entry, std::vector<std::uint32_t>& pending) {
  std::uint32_t pos = entry;
  while (pos < image_.size() && owner_[pos] < 0) {
    RawInstruction ins;
    if (!script::DecodeRaw(image_, pos, ins)) return;
    // The whole range is checked before any byte is marked, so an instruction that is given up
    // leaves no trace in owner_ and its free bytes print as data.
    for (std::uint32_t i = pos; i < ins.next; ++i) {
      if (owner_[i] >= 0) return;  // would overlap code decoded from another entry
    }
    const auto index = static_cast<std::int32_t>(code_.size());
    for (std::uint32_t i = pos; i < ins.next; ++i) owner_[i] = index;
    for (std::size_t i = 0; i < ins.operandCount; ++i) {
      const std::uint32_t target = ins.operands[i].value;
      // A target outside this range has nothing to decode; AddressText still writes it, as a label
      // at the very end or as a number.
      if (ins.info->IsCodeAddress(i) && target >= script::kFirstInstruction && target < image_.size()) {
        pending.push_back(target);
      }
    }
    // Has to come before the return below: owner_ already refers to this index.
    code_.push_back(pos);
    if (ins.info != nullptr && ins.info->EndsBlock()) return;
    pos = ins.next;
  }
}

// A target inside an instruction puts the label on that instruction's start, since no label line
// can stand in the middle of one. The address just past the last byte may have a label too.
void Disassembler::PlaceLabels() {
  for (const std::uint32_t start : code_) {
    const RawInstruction ins = Decoded(start);
    for (std::size_t i = 0; i < ins.operandCount; ++i) {
      if (!ins.info->IsCodeAddress(i)) continue;
      const std::uint32_t a = ins.operands[i].value;
      if (a < script::kFirstInstruction || a > image_.size()) continue;
      if (a < image_.size() && owner_[a] >= 0) {
        labels_.insert(StartOf(a));
      } else {
        labels_.insert(a);
      }
    }
  }
}

// Mirrors the cases of PlaceLabels, so each label named here is also defined. With an instruction
// at 0x10, target 0x13 becomes "L_000010+3".
std::string Disassembler::AddressText(std::uint32_t a) const {
  if (a == script::kNoAddress) return "none";
  if (a < script::kFirstInstruction || a > image_.size()) return "0x" + Hex(a, 1);
  if (a < image_.size() && owner_[a] >= 0) {
    const std::uint32_t start = StartOf(a);
    if (start != a) return LabelName(start) + "+" + std::to_string(a - start);
  }
  return LabelName(a);
}

std::string Disassembler::OperandText(const RawOperand& op) const {
  switch (op.kind) {
    case OperandKind::Byte:
    case OperandKind::Short:
    case OperandKind::Long:
      // Selector 0 means a plain number. Otherwise the selector names a variable, and a leftover
      // immediate is written after it, or reassembling would lose those bytes.
      if (op.selector == 0) return std::to_string(op.immediate);
      if (op.immediate == 0) return "$" + std::to_string(op.selector);
      return "$" + std::to_string(op.selector) + ":" + std::to_string(op.immediate);
    case OperandKind::Var:
      return "$" + std::to_string(op.value);
    case OperandKind::Addr:
      return AddressText(op.value);
    case OperandKind::Str:
      return QuoteCp932(op.text);
    case OperandKind::Word:
      return std::to_string(op.value);
  }
  return "";
}

void Disassembler::PrintInstruction(const RawInstruction& ins, std::string& out) const {
  if (ins.info == nullptr) {
    out += "    .u16 " + std::to_string(ins.opcode) + "  ; unknown opcode: does nothing\n";
    return;
  }
  std::string line = "    " + std::string(ins.info->name);
  for (std::size_t i = 0; i < ins.operandCount; ++i) {
    line += (i == 0 ? " " : ", ");
    line += OperandText(ins.operands[i]);
  }
  out += line + "\n";
}

// Prints raw bytes from `pos` up to the next instruction or label (at most a
// line's worth) and returns where it stopped.
std::uint32_t Disassembler::PrintData(std::uint32_t pos, std::string& out) const {
  std::string line = "    .bytes ";
  std::uint32_t end = pos;
  // The first byte is taken even if it has a label, which Run has just printed; that also
  // guarantees progress. A later label ends the line so that Run can print it in its place.
  while (end < image_.size() && owner_[end] < 0 && end - pos < kBytesPerLine &&
         (end == pos || labels_.count(end) == 0)) {
    line += (end == pos ? "0x" : ", 0x") + Hex(image_[end], 2);
    ++end;
  }
  out += line + "\n";
  return end;
}

std::string Disassembler::Run() {
  std::string out = "; " + std::to_string(image_.size()) + " bytes, disassembled by ostrel dis\n";
  // Too short for the variable count, so there is no code to follow and the bytes are listed raw.
  if (image_.size() < script::kFirstInstruction) {
    out += ".vars none\n";
    for (std::uint8_t b : image_) out += ".bytes 0x" + Hex(b, 2) + "\n";
    return out;
  }
  out += ".vars " + std::to_string(ReadLe16(image_.data())) + "\n";

  std::vector<std::uint32_t> pending{script::kFirstInstruction};
  // The last address added is walked first. Where two decodings would overlap, the one walked
  // earlier keeps the bytes.
  while (!pending.empty()) {
    const std::uint32_t entry = pending.back();
    pending.pop_back();
    Walk(entry, pending);
  }
  PlaceLabels();

  bool inData = false;
  for (std::uint32_t pos = script::kFirstInstruction; pos < image_.size();) {
    if (labels_.count(pos) != 0) out += LabelName(pos) + ":\n";
    if (owner_[pos] >= 0) {
      // `pos` is at an instruction's start here: the loop moves by whole instructions, and
      // PrintData stops at the first byte that one holds.
      const RawInstruction ins = Decoded(StartOf(pos));
      PrintInstruction(ins, out);
      pos = ins.next;
      inData = false;
      continue;
    }
    // Written once for a stretch of data, however many .bytes lines it takes.
    if (!inData) out += "    ; not reached as code, or cut off\n";
    inData = true;
    pos = PrintData(pos, out);
  }
  // The loop ends before this address, so a label on the end of the image is printed here.
  if (labels_.count(static_cast<std::uint32_t>(image_.size())) != 0) {
    out += LabelName(static_cast<std::uint32_t>(image_.size())) + ":\n";
  }
  return out;
}

}  // namespace

std::string Disassemble(std::span<const std::uint8_t> image) {
  // Script addresses are 32 bits; a bigger file cannot be a script.
  if (image.size() > 0xFFFFFFFFu) return "; too large for a menu script\n";
  return Disassembler(image).Run();
}

}  // namespace ostrel::tools
