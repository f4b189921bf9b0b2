#include "tools/assembler.h"

#include <cstddef>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <sstream>
#include <string_view>
#include <system_error>

#include "core/ascii.h"
#include "core/cp932.h"
#include "core/utf8.h"
#include "script/opcodes.h"

namespace ostrel::tools {
namespace {

using script::OpcodeInfo;
using script::OperandKind;

constexpr int kMaxErrors = 100;
constexpr int kMaxIncludeDepth = 32;

struct Location {
  std::string file;
  int line = 0;
  int col = 0;
};

// One operand as written, before it is checked against the kind its opcode
// or directive wants.
struct Operand {
  enum class Type { Number, Var, String, Name };
  Type type = Type::Number;
  std::int64_t number = 0;     // Number; Var: the variable number when named by number
  std::string name;            // Var: the name when named by name; Name: label or keyword
  bool varByName = false;
  std::optional<std::int64_t> immediate;  // Var: the ignored immediate after ':'
  std::int64_t addend = 0;     // Name: label+N / label-N
  std::string_view text;       // String: the literal, quotes included
  std::size_t offset = 0;      // byte offset of the operand in its line
};

struct Fixup {
  enum class Target { Label, Var };
  Target target = Target::Label;
  std::size_t at = 0;
  std::string name;
  std::int64_t addend = 0;
  Location where;
};

enum class Header { Pending, Present, Absent };

const char* KindName(OperandKind kind) {
  switch (kind) {
    case OperandKind::Byte: return "byte";
    case OperandKind::Short: return "short";
    case OperandKind::Long: return "long";
    case OperandKind::Var: return "variable";
    case OperandKind::Addr: return "address";
    case OperandKind::Str: return "string";
    case OperandKind::Word: return "flag word";
  }
  return "?";
}

// The range an immediate of each value kind may take. A long accepts both
// signed and unsigned 32-bit spellings, since opcodes read it either way.
struct Range {
  std::int64_t low;
  std::int64_t high;
};

Range ImmediateRange(OperandKind kind) {
  switch (kind) {
    case OperandKind::Byte: return {0, 255};
    case OperandKind::Short: return {-32768, 32767};
    case OperandKind::Long: return {-2147483648LL, 4294967295LL};
    case OperandKind::Var: return {0, 65535};
    case OperandKind::Addr: return {-2147483648LL, 4294967295LL};
    case OperandKind::Str: return {0, 0};
    case OperandKind::Word: return {0, 65535};
  }
  return {0, 0};
}

bool IsIdentStart(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}
bool IsIdentChar(char c) { return IsIdentStart(c) || (c >= '0' && c <= '9'); }
bool IsSpace(char c) { return c == ' ' || c == '\t'; }

std::size_t IdentEnd(std::string_view s, std::size_t pos) {
  if (pos >= s.size() || !IsIdentStart(s[pos])) return pos;
  while (pos < s.size() && IsIdentChar(s[pos])) ++pos;
  return pos;
}

// Decimal, negative or 0x hex; the whole text must be the number. Values far
// beyond 32 bits are refused here so the range checks never see an overflow.
bool ParseNumber(std::string_view s, std::int64_t& value) {
  bool negative = false;
  if (!s.empty() && (s[0] == '-' || s[0] == '+')) {
    negative = s[0] == '-';
    s.remove_prefix(1);
  }
  int base = 10;
  if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    base = 16;
    s.remove_prefix(2);
  }
  if (s.empty()) return false;
  std::int64_t v = 0;
  for (char c : s) {
    const int digit = base == 16 ? HexDigitValue(c) : (c >= '0' && c <= '9' ? c - '0' : -1);
    if (digit < 0) return false;
    v = v * base + digit;
    if (v > (std::int64_t{1} << 40)) return false;
  }
  value = negative ? -v : v;
  return true;
}

// The column of a byte offset, counting characters (UTF-8 lead bytes) from 1.
int ColumnOf(std::string_view line, std::size_t offset) {
  int col = 1;
  for (std::size_t i = 0; i < offset && i < line.size(); ++i) {
    if ((static_cast<unsigned char>(line[i]) & 0xC0) != 0x80) ++col;
  }
  return col;
}

// The end of a string literal that starts with the quote at `pos` (just past
// the closing quote), or npos when the line ends first.
std::size_t StringEnd(std::string_view line, std::size_t pos) {
  for (std::size_t i = pos + 1; i < line.size(); ++i) {
    if (line[i] == '\\') {
      ++i;
      continue;
    }
    if (line[i] == '"') return i + 1;
  }
  return std::string_view::npos;
}

class Assembler {
 public:
  void AssembleText(std::string_view text, const std::string& file, int depth);
  bool Finish(std::vector<std::uint8_t>& out, std::string& errors);
  void PushInclude(const std::string& canonical) { includeStack_.push_back(canonical); }

 private:
  void Error(const Location& where, const std::string& message);
  void Line(std::string_view line, const std::string& file, int lineNo, int depth);
  // Splits at commas (and, when blanksSeparate, at blanks too) outside strings.
  bool SplitOperands(std::string_view line, std::size_t pos, const std::string& file, int lineNo,
                     bool blanksSeparate, std::vector<Operand>& ops);
  bool ParseOperand(std::string_view line, std::size_t begin, std::size_t end,
                    const Location& where, Operand& op);
  // Decodes a string literal into CP932 bytes (or, for file names, UTF-8).
  bool DecodeString(std::string_view line, const Operand& op, const std::string& file,
                    int lineNo, bool toCp932, std::string& bytes);

  void Instruction(const OpcodeInfo& info, const std::vector<Operand>& ops,
                   std::string_view line, const std::string& file, int lineNo,
                   const Location& mnemonicAt);
  void Directive(std::string_view name, const std::vector<Operand>& ops, std::string_view line,
                 const std::string& file, int lineNo, const Location& nameAt, int depth);
  void Include(const std::string& name, const Location& where, int depth);

  bool CheckRange(std::int64_t value, Range range, const char* what, const Location& where);
  void EmitValue(OperandKind kind, const Operand& op, const Location& where);
  void EmitVar(const Operand& op, const Location& where);
  void EmitAddress(const Operand& op, const Location& where);

  void EnsureHeader();
  void Put(std::uint64_t value, std::size_t size);
  void PutLabelRef(const Operand& op, const Location& where);

  std::vector<std::uint8_t> image_;
  Header header_ = Header::Pending;
  std::map<std::string, std::uint32_t, std::less<>> labels_;
  std::map<std::string, Location, std::less<>> labelDefs_;
  std::map<std::string, std::uint16_t, std::less<>> vars_;
  std::map<std::string, Location, std::less<>> varDefs_;
  std::uint32_t highestVar_ = 0;
  std::optional<std::uint16_t> varCount_;
  bool varsGiven_ = false;
  std::vector<Fixup> fixups_;
  std::vector<std::string> includeStack_;
  std::string errors_;
  int errorCount_ = 0;
};

void Assembler::Error(const Location& where, const std::string& message) {
  ++errorCount_;
  if (errorCount_ > kMaxErrors) return;
  errors_ += where.file + ":" + std::to_string(where.line) + ":" + std::to_string(where.col) +
             ": " + message + "\n";
  if (errorCount_ == kMaxErrors) {
    errors_ += where.file + ":" + std::to_string(where.line) + ":" + std::to_string(where.col) +
               ": too many errors, stopping\n";
  }
}

void Assembler::AssembleText(std::string_view text, const std::string& file, int depth) {
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  int lineNo = 0;
  while (!text.empty() || lineNo == 0) {
    ++lineNo;
    const std::size_t nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    text = nl == std::string_view::npos ? std::string_view() : text.substr(nl + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    Line(line, file, lineNo, depth);
    if (errorCount_ >= kMaxErrors) return;
    if (nl == std::string_view::npos) break;
  }
}

void Assembler::Line(std::string_view line, const std::string& file, int lineNo, int depth) {
  // Cut the comment off, minding semicolons inside strings.
  std::size_t end = line.size();
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (line[i] == ';') {
      end = i;
      break;
    }
    if (line[i] == '"') {
      const std::size_t close = StringEnd(line, i);
      if (close == std::string_view::npos) {
        Error({file, lineNo, ColumnOf(line, i)}, "unterminated string");
        return;
      }
      i = close - 1;
    }
  }
  while (end > 0 && IsSpace(line[end - 1])) --end;
  line = line.substr(0, end);

  std::size_t pos = 0;
  while (true) {
    while (pos < line.size() && IsSpace(line[pos])) ++pos;
    const std::size_t identEnd = IdentEnd(line, pos);
    if (identEnd == pos || identEnd >= line.size() || line[identEnd] != ':') break;
    const std::string name(line.substr(pos, identEnd - pos));
    const Location at{file, lineNo, ColumnOf(line, pos)};
    if (name == "none") {
      Error(at, "'none' is reserved for the address -1 and cannot be a label");
    } else if (auto it = labelDefs_.find(name); it != labelDefs_.end()) {
      Error(at, "label '" + name + "' is already defined at " + it->second.file + ":" +
                    std::to_string(it->second.line));
    } else {
      EnsureHeader();
      labels_.emplace(name, static_cast<std::uint32_t>(image_.size()));
      labelDefs_.emplace(name, at);
    }
    pos = identEnd + 1;
  }
  if (pos >= line.size()) return;

  const bool directive = line[pos] == '.';
  const std::size_t nameBegin = directive ? pos + 1 : pos;
  const std::size_t nameEnd = IdentEnd(line, nameBegin);
  const Location nameAt{file, lineNo, ColumnOf(line, pos)};
  if (nameEnd == nameBegin || (nameEnd < line.size() && !IsSpace(line[nameEnd]))) {
    Error(nameAt, "expected a label, a mnemonic or a directive");
    return;
  }
  const std::string_view name = line.substr(nameBegin, nameEnd - nameBegin);
  std::vector<Operand> ops;
  // `.var name N` reads naturally without a comma; it takes one either way.
  const bool blanksSeparate = directive && name == "var";
  if (!SplitOperands(line, nameEnd, file, lineNo, blanksSeparate, ops)) return;
  if (directive) {
    Directive(name, ops, line, file, lineNo, nameAt, depth);
    return;
  }
  const OpcodeInfo* info = script::FindOpcode(name);
  if (info == nullptr) {
    Error(nameAt, "unknown mnemonic '" + std::string(name) + "'");
    return;
  }
  Instruction(*info, ops, line, file, lineNo, nameAt);
}

bool Assembler::SplitOperands(std::string_view line, std::size_t pos, const std::string& file,
                              int lineNo, bool blanksSeparate, std::vector<Operand>& ops) {
  std::size_t first = pos;
  while (first < line.size() && IsSpace(line[first])) ++first;
  if (first >= line.size()) return true;
  bool ok = true;
  std::size_t begin = first;
  for (std::size_t i = first; i <= line.size(); ++i) {
    if (i < line.size() && line[i] == '"') {
      i = StringEnd(line, i) - 1;  // the comment scan has seen it terminated
      continue;
    }
    if (i < line.size() && line[i] != ',' && !(blanksSeparate && IsSpace(line[i]))) continue;
    if (blanksSeparate && i < line.size() && IsSpace(line[i])) {
      // Blanks around a comma, or several in a row, make one separator.
      std::size_t next = i;
      while (next < line.size() && IsSpace(line[next])) ++next;
      if (next < line.size() && line[next] == ',') continue;
      bool onlyBlanksBefore = true;
      for (std::size_t k = begin; k < i; ++k) onlyBlanksBefore = onlyBlanksBefore && IsSpace(line[k]);
      if (onlyBlanksBefore) continue;
    }
    std::size_t b = begin;
    std::size_t e = i;
    while (b < e && IsSpace(line[b])) ++b;
    while (e > b && IsSpace(line[e - 1])) --e;
    const Location where{file, lineNo, ColumnOf(line, b)};
    Operand op;
    if (b == e) {
      Error(where, "missing operand");
      ok = false;
    } else if (!ParseOperand(line, b, e, where, op)) {
      ok = false;
    }
    ops.push_back(op);
    begin = i + 1;
  }
  return ok;
}

bool Assembler::ParseOperand(std::string_view line, std::size_t begin, std::size_t end,
                             const Location& where, Operand& op) {
  const std::string_view s = line.substr(begin, end - begin);
  op.offset = begin;
  if (s[0] == '"') {
    if (StringEnd(line, begin) != end) {
      Error(where, "unexpected text after the string");
      return false;
    }
    op.type = Operand::Type::String;
    op.text = s;
    return true;
  }
  if (s[0] == '$') {
    op.type = Operand::Type::Var;
    std::string_view rest = s.substr(1);
    const std::size_t colon = rest.find(':');
    std::string_view ref = rest.substr(0, colon);
    if (colon != std::string_view::npos) {
      std::int64_t imm = 0;
      if (!ParseNumber(rest.substr(colon + 1), imm)) {
        Error(where, "expected a number after ':' in '" + std::string(s) + "'");
        return false;
      }
      op.immediate = imm;
    }
    if (!ref.empty() && IdentEnd(ref, 0) == ref.size()) {
      op.varByName = true;
      op.name = std::string(ref);
      return true;
    }
    if (!ref.empty() && ref[0] >= '0' && ref[0] <= '9' && ParseNumber(ref, op.number) &&
        op.number <= 65535) {
      return true;
    }
    Error(where, "expected a variable name or number 0..65535 after '$' in '" + std::string(s) +
                     "'");
    return false;
  }
  if (IsIdentStart(s[0])) {
    op.type = Operand::Type::Name;
    const std::size_t identEnd = IdentEnd(s, 0);
    op.name = std::string(s.substr(0, identEnd));
    std::string_view rest = s.substr(identEnd);
    while (!rest.empty() && IsSpace(rest[0])) rest.remove_prefix(1);
    if (rest.empty()) return true;
    if (rest[0] == '+' || rest[0] == '-') {
      std::string_view num = rest.substr(1);
      while (!num.empty() && IsSpace(num[0])) num.remove_prefix(1);
      if (ParseNumber(num, op.addend) && num[0] != '-' && num[0] != '+') {
        if (rest[0] == '-') op.addend = -op.addend;
        return true;
      }
    }
    Error(where, "unexpected text in operand '" + std::string(s) + "'");
    return false;
  }
  op.type = Operand::Type::Number;
  if (!ParseNumber(s, op.number)) {
    Error(where, "bad number '" + std::string(s) + "'");
    return false;
  }
  return true;
}

bool Assembler::DecodeString(std::string_view line, const Operand& op, const std::string& file,
                             int lineNo, bool toCp932, std::string& bytes) {
  bytes.clear();
  const std::string_view body = op.text.substr(1, op.text.size() - 2);
  const std::size_t bodyOffset = op.offset + 1;
  for (std::size_t i = 0; i < body.size();) {
    const Location at{file, lineNo, ColumnOf(line, bodyOffset + i)};
    const unsigned char c = static_cast<unsigned char>(body[i]);
    if (c == '\\') {
      const char e = i + 1 < body.size() ? body[i + 1] : '\0';
      switch (e) {
        case '"': bytes += '"'; i += 2; continue;
        case '\\': bytes += '\\'; i += 2; continue;
        case 'n': bytes += '\n'; i += 2; continue;
        case 'r': bytes += '\r'; i += 2; continue;
        case 't': bytes += '\t'; i += 2; continue;
        case 'x': {
          std::int64_t v = 0;
          if (i + 4 > body.size() || !ParseNumber(std::string("0x") += body.substr(i + 2, 2), v)) {
            Error(at, "'\\x' needs two hex digits");
            return false;
          }
          if (v == 0) {
            Error(at, "a string cannot hold a zero byte");
            return false;
          }
          bytes += static_cast<char>(v);
          i += 4;
          continue;
        }
        default:
          Error(at, "unknown escape '\\" + std::string(1, e) + "' (use \\\" \\\\ \\n \\r \\t \\xHH)");
          return false;
      }
    }
    if (c == 0) {
      Error(at, "a string cannot hold a zero byte");
      return false;
    }
    // One UTF-8 character, converted on its own so an error names its column.
    char32_t codePoint = 0;
    const std::size_t len = DecodeUtf8(body.substr(i), codePoint);
    if (len == 0) {
      Error(at, "invalid UTF-8 in string");
      return false;
    }
    const std::string_view ch = body.substr(i, len);
    if (!toCp932 || c < 0x80) {
      bytes += ch;
    } else {
      std::string converted;
      if (!Utf8ToCp932(ch, converted) || converted.empty()) {
        Error(at, "character '" + std::string(ch) + "' cannot be written in CP932");
        return false;
      }
      bytes += converted;
    }
    i += len;
  }
  return true;
}

void Assembler::EnsureHeader() {
  if (header_ != Header::Pending) return;
  header_ = Header::Present;
  image_.insert(image_.begin(), 2, 0);
}

void Assembler::Put(std::uint64_t value, std::size_t size) {
  EnsureHeader();
  for (std::size_t i = 0; i < size; ++i) image_.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

bool Assembler::CheckRange(std::int64_t value, Range range, const char* what,
                           const Location& where) {
  if (value >= range.low && value <= range.high) return true;
  Error(where, std::string(what) + " " + std::to_string(value) + " is out of range " +
                   std::to_string(range.low) + ".." + std::to_string(range.high));
  return false;
}

void Assembler::PutLabelRef(const Operand& op, const Location& where) {
  if (op.name == "none") {
    if (op.addend != 0) Error(where, "'none' takes no offset");
    Put(0xFFFFFFFFu, 4);
    return;
  }
  Put(0, 4);
  fixups_.push_back({Fixup::Target::Label, image_.size() - 4, op.name, op.addend, where});
}

void Assembler::EmitValue(OperandKind kind, const Operand& op, const Location& where) {
  const std::size_t immSize = script::OperandSize(kind) - 2;
  const Range range = ImmediateRange(kind);
  const std::string immName = std::string(KindName(kind)) + " immediate";
  switch (op.type) {
    case Operand::Type::Number:
      CheckRange(op.number, range, immName.c_str(), where);
      Put(0, 2);
      Put(static_cast<std::uint64_t>(op.number), immSize);
      return;
    case Operand::Type::Var: {
      const std::int64_t imm = op.immediate.value_or(0);
      CheckRange(imm, range, immName.c_str(), where);
      if (op.varByName) {
        Put(0, 2);
        fixups_.push_back({Fixup::Target::Var, image_.size() - 2, op.name, 0, where});
      } else {
        if (op.number == 0) {
          Error(where, "selector 0 means an immediate: write the number itself");
        }
        Put(static_cast<std::uint64_t>(op.number), 2);
      }
      Put(static_cast<std::uint64_t>(imm), immSize);
      return;
    }
    case Operand::Type::String:
    case Operand::Type::Name:
      Error(where, std::string("a ") + KindName(kind) +
                       " operand takes a number or a variable ($name, $12)");
      Put(0, 2 + immSize);
      return;
  }
}

void Assembler::EmitVar(const Operand& op, const Location& where) {
  if (op.type != Operand::Type::Var) {
    Error(where, "a variable operand takes a variable ($name, $12)");
  } else if (op.immediate) {
    Error(where, "a variable operand takes no immediate");
  } else if (op.varByName) {
    Put(0, 2);
    fixups_.push_back({Fixup::Target::Var, image_.size() - 2, op.name, 0, where});
    return;
  } else {
    Put(static_cast<std::uint64_t>(op.number), 2);
    return;
  }
  Put(0, 2);
}

void Assembler::EmitAddress(const Operand& op, const Location& where) {
  if (op.type == Operand::Type::Name) {
    PutLabelRef(op, where);
    return;
  }
  if (op.type == Operand::Type::Number) {
    CheckRange(op.number, ImmediateRange(OperandKind::Addr), "address", where);
    Put(static_cast<std::uint64_t>(op.number), 4);
    return;
  }
  Error(where, "an address operand takes a label, a number or 'none'");
  Put(0, 4);
}

void Assembler::Instruction(const OpcodeInfo& info, const std::vector<Operand>& ops,
                            std::string_view line, const std::string& file, int lineNo,
                            const Location& mnemonicAt) {
  if (ops.size() != info.OperandCount()) {
    std::string kinds;
    for (std::size_t i = 0; i < info.OperandCount(); ++i) {
      kinds += (i == 0 ? "" : ", ");
      kinds += KindName(info.Kind(i));
    }
    Error(mnemonicAt, std::string(info.name) + " takes " + std::to_string(info.OperandCount()) +
                          " operand" + (info.OperandCount() == 1 ? "" : "s") +
                          (kinds.empty() ? "" : " (" + kinds + ")") + ", got " +
                          std::to_string(ops.size()));
    return;
  }
  Put(info.number, 2);
  for (std::size_t i = 0; i < ops.size(); ++i) {
    const Operand& op = ops[i];
    const Location where{file, lineNo, ColumnOf(line, op.offset)};
    const OperandKind kind = info.Kind(i);
    switch (kind) {
      case OperandKind::Byte:
      case OperandKind::Short:
      case OperandKind::Long:
        EmitValue(kind, op, where);
        break;
      case OperandKind::Var:
        EmitVar(op, where);
        break;
      case OperandKind::Addr:
        EmitAddress(op, where);
        break;
      case OperandKind::Str: {
        std::string bytes;
        if (op.type != Operand::Type::String) {
          Error(where, "a string operand takes a text in double quotes");
        } else if (DecodeString(line, op, file, lineNo, true, bytes)) {
          for (char c : bytes) Put(static_cast<std::uint8_t>(c), 1);
        }
        Put(0, 1);
        break;
      }
      case OperandKind::Word:
        if (op.type != Operand::Type::Number) {
          Error(where, "a flag word operand takes a number 0..65535");
        } else {
          CheckRange(op.number, ImmediateRange(kind), "flag word", where);
        }
        Put(static_cast<std::uint64_t>(op.number), 2);
        break;
    }
  }
}

void Assembler::Directive(std::string_view name, const std::vector<Operand>& ops,
                          std::string_view line, const std::string& file, int lineNo,
                          const Location& nameAt, int depth) {
  auto at = [&](const Operand& op) { return Location{file, lineNo, ColumnOf(line, op.offset)}; };
  auto needCount = [&](std::size_t low, std::size_t high, const char* what) {
    if (ops.size() >= low && ops.size() <= high) return true;
    Error(nameAt, "." + std::string(name) + " takes " + what + ", got " +
                      std::to_string(ops.size()) + " operand" + (ops.size() == 1 ? "" : "s"));
    return false;
  };

  if (name == "vars") {
    if (!needCount(1, 1, "one operand (a count or 'none')")) return;
    if (varsGiven_) {
      Error(nameAt, ".vars is given twice");
      return;
    }
    varsGiven_ = true;
    const Operand& op = ops[0];
    if (op.type == Operand::Type::Name && op.name == "none" && op.addend == 0) {
      if (header_ == Header::Present) {
        Error(nameAt, ".vars none must come before any label, code or data");
        return;
      }
      header_ = Header::Absent;
      return;
    }
    if (op.type != Operand::Type::Number) {
      Error(at(op), ".vars takes a count 0..65535 or 'none'");
      return;
    }
    if (CheckRange(op.number, {0, 65535}, "variable count", at(op))) {
      varCount_ = static_cast<std::uint16_t>(op.number);
    }
    return;
  }
  if (name == "var") {
    if (!needCount(1, 2, "a name and an optional number")) return;
    const Operand& nameOp = ops[0];
    const bool named = (nameOp.type == Operand::Type::Name && nameOp.addend == 0) ||
                       (nameOp.type == Operand::Type::Var && nameOp.varByName && !nameOp.immediate);
    if (!named) {
      Error(at(nameOp), ".var takes a variable name");
      return;
    }
    std::uint32_t number = highestVar_ + 1;
    if (ops.size() == 2) {
      if (ops[1].type != Operand::Type::Number) {
        Error(at(ops[1]), ".var takes a variable number 1..65535");
        return;
      }
      if (!CheckRange(ops[1].number, {1, 65535}, "variable number", at(ops[1]))) return;
      number = static_cast<std::uint32_t>(ops[1].number);
    } else if (number > 65535) {
      Error(at(nameOp), "no variable number is left after 65535");
      return;
    }
    if (auto it = varDefs_.find(nameOp.name); it != varDefs_.end()) {
      Error(at(nameOp), "variable '" + nameOp.name + "' is already named at " + it->second.file +
                            ":" + std::to_string(it->second.line));
      return;
    }
    vars_.emplace(nameOp.name, static_cast<std::uint16_t>(number));
    varDefs_.emplace(nameOp.name, at(nameOp));
    if (number > highestVar_) highestVar_ = number;
    return;
  }
  if (name == "include") {
    if (!needCount(1, 1, "one file name in double quotes")) return;
    std::string path;
    if (ops[0].type != Operand::Type::String) {
      Error(at(ops[0]), ".include takes a file name in double quotes");
      return;
    }
    if (!DecodeString(line, ops[0], file, lineNo, false, path)) return;
    Include(path, at(ops[0]), depth);
    return;
  }
  const bool u16 = name == "u16";
  const bool u32 = name == "u32";
  const bool bytes = name == "bytes";
  if (u16 || u32 || bytes) {
    if (!needCount(1, static_cast<std::size_t>(-1), "one or more values")) return;
    const Range range = bytes ? Range{0, 255}
                        : u16 ? Range{-32768, 65535}
                              : Range{-2147483648LL, 4294967295LL};
    const std::size_t size = bytes ? 1 : u16 ? 2 : 4;
    for (const Operand& op : ops) {
      if (u32 && op.type == Operand::Type::Name) {
        PutLabelRef(op, at(op));
        continue;
      }
      if (op.type != Operand::Type::Number) {
        Error(at(op), "." + std::string(name) + (u32 ? " takes numbers or labels" : " takes numbers"));
      } else {
        CheckRange(op.number, range, "value", at(op));
      }
      Put(static_cast<std::uint64_t>(op.number), size);
    }
    return;
  }
  Error(nameAt, "unknown directive '." + std::string(name) + "'");
}

void Assembler::Include(const std::string& name, const Location& where, int depth) {
  namespace fs = std::filesystem;
  const fs::path path = fs::path(where.file).parent_path() / fs::u8path(name);
  std::error_code ec;
  const std::string canonical = fs::weakly_canonical(path, ec).string();
  for (const std::string& open : includeStack_) {
    if (open == (ec ? path.string() : canonical)) {
      Error(where, "include cycle: '" + path.string() + "' is already being assembled");
      return;
    }
  }
  if (depth + 1 > kMaxIncludeDepth) {
    Error(where, "includes nest deeper than " + std::to_string(kMaxIncludeDepth));
    return;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    Error(where, "cannot read include file '" + path.string() + "'");
    return;
  }
  std::ostringstream text;
  text << in.rdbuf();
  includeStack_.push_back(ec ? path.string() : canonical);
  AssembleText(text.str(), path.string(), depth + 1);
  includeStack_.pop_back();
}

bool Assembler::Finish(std::vector<std::uint8_t>& out, std::string& errors) {
  if (header_ == Header::Pending) EnsureHeader();
  for (const Fixup& f : fixups_) {
    if (f.target == Fixup::Target::Var) {
      auto it = vars_.find(f.name);
      if (it == vars_.end()) {
        Error(f.where, "unknown variable '$" + f.name + "'");
        continue;
      }
      image_[f.at] = static_cast<std::uint8_t>(it->second);
      image_[f.at + 1] = static_cast<std::uint8_t>(it->second >> 8);
      continue;
    }
    auto it = labels_.find(f.name);
    if (it == labels_.end()) {
      Error(f.where, "unknown label '" + f.name + "'");
      continue;
    }
    const std::int64_t value = std::int64_t{it->second} + f.addend;
    if (!CheckRange(value, {0, 4294967295LL}, "address", f.where)) continue;
    for (std::size_t i = 0; i < 4; ++i) image_[f.at + i] = static_cast<std::uint8_t>(value >> (8 * i));
  }
  if (header_ == Header::Present) {
    const std::uint32_t count = varCount_ ? *varCount_ : highestVar_;
    image_[0] = static_cast<std::uint8_t>(count);
    image_[1] = static_cast<std::uint8_t>(count >> 8);
  }
  errors = errors_;
  if (errorCount_ > 0) {
    out.clear();
    return false;
  }
  out = std::move(image_);
  return true;
}

}  // namespace

bool Assemble(const std::string& source, const std::string& fileName,
              std::vector<std::uint8_t>& out, std::string& errors) {
  Assembler assembler;
  std::error_code ec;
  const auto canonical = std::filesystem::weakly_canonical(fileName, ec);
  assembler.PushInclude(ec ? fileName : canonical.string());
  assembler.AssembleText(source, fileName, 0);
  return assembler.Finish(out, errors);
}

}  // namespace ostrel::tools
