#include "tools/lint_script.h"

#include <algorithm>
#include <cassert>
#include <cstdio>
#include <deque>
#include <iterator>
#include <optional>

#include "core/byte_order.h"

namespace ostrel::tools {
namespace {

using script::Flow;
using script::OperandKind;
using script::RawInstruction;

std::string Name(const RawInstruction& ins) {
  if (ins.info == nullptr) return "opcode " + std::to_string(ins.opcode);
  return std::string(ins.info->name);
}

std::string ByteCount(std::uint32_t n) { return std::to_string(n) + (n == 1 ? " byte" : " bytes"); }

std::string Ordinal(std::size_t i) { return "operand " + std::to_string(i + 1); }

// A region's handlers may be -1: the region has no such handler. Every other
// address names code the thread will run.
bool MayBeNone(const RawInstruction& ins) {
  static const script::OpcodeInfo* const addRegion = NamedOpcode("AddRegion");
  return ins.info == addRegion;
}

// Control goes on after this instruction only when something names what
// follows: a jump, the end of the script, a wait for a click. (A Return
// goes back to its caller, or on with the next when no call is pending, so
// what follows it is not taken as unreached.)
bool NothingFollows(const RawInstruction& ins) {
  if (ins.info == nullptr) return false;
  switch (ins.info->flow) {
    case Flow::Jump:
    case Flow::End:
    case Flow::Stay:
      return true;
    case Flow::Next:
    case Flow::Branch:
    case Flow::Call:
    case Flow::Return:
    case Flow::Stop:
      return false;
  }
  return false;
}

class Walker {
 public:
  Walker(ScriptCode& code, LintReport& report)
      : code_(code), report_(report), image_(code.image), owner_(code.image.size(), -1) {}

  void Run();

 private:
  struct Entry {
    std::uint32_t address;
    std::optional<std::size_t> from;  // the instruction naming it; none for address 2
  };

  void Chain(std::uint32_t pos);
  void CutOff(std::uint32_t pos, const RawInstruction& partial, std::optional<std::size_t> previous);
  void CheckOperands(const RawInstruction& ins);
  void CheckTargets();
  void CheckUnreached();
  void Error(const RawInstruction& at, const std::string& text) {
    code_.Report(report_, Severity::Error, at, text);
  }
  void Warning(const RawInstruction& at, const std::string& text) {
    code_.Report(report_, Severity::Warning, at, text);
  }
  // The instruction holding byte `address`, or null.
  const RawInstruction* Holding(std::uint32_t address) const {
    if (address >= owner_.size() || owner_[address] < 0) return nullptr;
    return &found_[static_cast<std::size_t>(owner_[address])];
  }

  ScriptCode& code_;
  LintReport& report_;
  std::span<const std::uint8_t> image_;
  std::vector<std::int32_t> owner_;  // per byte: the index in found_ of the instruction holding it
  std::vector<RawInstruction> found_;
  std::deque<Entry> pending_;
};

void Walker::Run() {
  if (image_.size() < script::kFirstInstruction) {
    report_.Error(code_.file, 0,
                  "the file is " + std::to_string(image_.size()) +
                      " bytes: it has no variable count and no code, and the menu ends at its first step");
    return;
  }
  code_.variables = ReadLe16(image_.data());
  // Breadth first, the fall-through of each entry before the addresses it
  // names: code that address 2 reaches directly is decoded first, so a
  // wrong target is the one found inside it, not the other way round. (When
  // a wrong target is named before the only way to the right code, the
  // overlap is still reported, only at the right code.)
  pending_.push_back({script::kFirstInstruction, std::nullopt});
  while (!pending_.empty()) {
    const Entry entry = pending_.front();
    pending_.pop_front();
    if (Holding(entry.address) != nullptr) continue;  // decoded already; CheckTargets judges it
    Chain(entry.address);
  }
  CheckTargets();
  CheckUnreached();
  code_.reached = found_;
  std::sort(code_.reached.begin(), code_.reached.end(),
            [](const RawInstruction& a, const RawInstruction& b) { return a.start < b.start; });
}

void Walker::Chain(std::uint32_t pos) {
  std::optional<std::size_t> previous;
  for (;;) {
    if (pos == image_.size()) {
      // After StopThread only the main thread goes on, and handlers are
      // rarely run by it; code that goes on by itself ends the menu here.
      if (previous && found_[*previous].info->flow != Flow::Stop) {
        Warning(found_[*previous],
                "the code runs off the end of the file after it; the menu ends there as at EndScript");
      } else if (!previous) {
        report_.Error(code_.file, 0,
                      "the file holds no code after its variable count; the menu ends at once");
      }
      return;
    }
    if (const RawInstruction* there = Holding(pos)) {
      if (there->start != pos && previous) {
        Error(found_[*previous], "the code after it runs into the middle of " + Name(*there) + " at " +
                                     ScriptAddress(there->start));
      }
      return;
    }
    RawInstruction ins;
    if (!script::DecodeRaw(image_, pos, ins)) {
      CutOff(pos, ins, previous);
      return;
    }
    for (std::uint32_t b = pos + 1; b < ins.next; ++b) {
      if (const RawInstruction* there = Holding(b)) {
        Error(ins, "it overlaps " + Name(*there) + " at " + ScriptAddress(there->start) +
                       ": two ways through the code read these bytes differently");
        return;
      }
    }
    const auto index = static_cast<std::int32_t>(found_.size());
    for (std::uint32_t b = pos; b < ins.next; ++b) owner_[b] = index;
    found_.push_back(ins);
    if (ins.info == nullptr) {
      // The program steps over it as two bytes, but what follows was surely
      // meant as its operands: following it would only add noise.
      Error(ins, "no opcode has this number; the program steps over its 2 bytes and does nothing");
      return;
    }
    CheckOperands(ins);
    if (ins.info->EndsBlock()) return;
    previous = static_cast<std::size_t>(index);
    pos = ins.next;
  }
}

void Walker::CutOff(std::uint32_t pos, const RawInstruction& partial, std::optional<std::size_t> previous) {
  RawInstruction at = partial;
  at.start = pos;
  if (image_.size() - pos < 2) {
    if (previous) {
      Error(found_[*previous], "the code after it is cut off: the file ends inside the next opcode");
    } else {
      report_.Error(code_.file, 0,
                    "code at " + ScriptAddress(pos) + " is cut off: the file ends inside its opcode");
    }
    return;
  }
  const std::size_t missing = partial.operandCount;
  if (partial.info != nullptr && partial.info->Kind(missing) == OperandKind::Str) {
    Error(at, Ordinal(missing) + ", a string, has no 0 byte before the end of the file");
  } else {
    Error(at, "the file ends inside " + Ordinal(missing) + "; the instruction is cut off");
  }
}

void Walker::CheckOperands(const RawInstruction& ins) {
  const std::uint32_t n = code_.variables;
  auto noVariable = [&](std::size_t i, std::uint32_t v) {
    Error(ins, Ordinal(i) + " names variable $" + std::to_string(v) + ", but the file declares " +
                   (n == 0 ? std::string("no variables") : "variables $1 to $" + std::to_string(n)));
  };
  for (std::size_t i = 0; i < ins.operandCount; ++i) {
    const script::RawOperand& op = ins.operands[i];
    if (script::IsValueOperand(op.kind)) {
      if (op.selector > n) noVariable(i, op.selector);
      continue;
    }
    if (op.kind == OperandKind::Var) {
      if (op.value == 0 || op.value > n) noVariable(i, op.value);
      continue;
    }
    if (!ins.info->IsCodeAddress(i)) continue;
    const std::uint32_t target = op.value;
    if (target == script::kNoAddress && MayBeNone(ins)) continue;
    if (target < script::kFirstInstruction) {
      Error(ins, Ordinal(i) + " is address " + ScriptAddress(target) +
                     ", inside the variable count at the start of the file, not code");
    } else if (target >= image_.size()) {
      Error(ins, Ordinal(i) + " is address " + ScriptAddress(target) + ", outside the file (" +
                     std::to_string(image_.size()) + " bytes)");
    } else {
      pending_.push_back({target, static_cast<std::size_t>(owner_[ins.start])});
    }
  }
}

void Walker::CheckTargets() {
  for (const RawInstruction& ins : found_) {
    if (ins.info == nullptr) continue;
    for (std::size_t i = 0; i < ins.operandCount; ++i) {
      if (!ins.info->IsCodeAddress(i)) continue;
      const RawInstruction* there = Holding(ins.operands[i].value);
      if (there == nullptr || there->start == ins.operands[i].value) continue;
      Error(ins, Ordinal(i) + " is address " + ScriptAddress(ins.operands[i].value) + ", in the middle of " +
                     Name(*there) + " at " + ScriptAddress(there->start) + " (" +
                     ByteCount(ins.operands[i].value - there->start) + " into it)");
    }
  }
}

void Walker::CheckUnreached() {
  for (const RawInstruction& ins : found_) {
    if (!NothingFollows(ins) || ins.next >= image_.size() || Holding(ins.next) != nullptr) continue;
    std::uint32_t end = ins.next;
    while (end < image_.size() && Holding(end) == nullptr) ++end;
    Warning(ins, "nothing reaches the " + ByteCount(end - ins.next) + " after it (" +
                     ScriptAddress(ins.next) + " to " + ScriptAddress(end - 1) + ")");
  }
}

}  // namespace

const script::OpcodeInfo* NamedOpcode(std::string_view name) {
  const script::OpcodeInfo* op = script::FindOpcode(name);
  assert(op != nullptr && "the linter looks for an opcode the table does not have");
  return op;
}

std::string ScriptAddress(std::uint32_t address) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%04x", address);
  return buf;
}

void ScriptCode::Report(LintReport& report, Severity severity, const script::RawInstruction& at,
                        const std::string& text) const {
  const std::string said = Name(at) + " at " + ScriptAddress(at.start) + ": " + text;
  // The last line written at or before the address holds its bytes.
  const auto after = std::upper_bound(lines.begin(), lines.end(), at.start,
                                      [](std::uint32_t a, const SourceLine& l) { return a < l.address; });
  if (after == lines.begin()) {
    report.Add(file, 0, severity, said);
    return;
  }
  report.Add(std::prev(after)->file, std::prev(after)->line, severity, said);
}

void CheckScriptCode(ScriptCode& code, LintReport& report) {
  // Script addresses are 32 bits; a bigger file cannot be a script.
  if (code.image.size() > 0xFFFFFFF0u) {
    report.Error(code.file, 0, "the file is too large for a menu script");
    return;
  }
  Walker(code, report).Run();
}

}  // namespace ostrel::tools
