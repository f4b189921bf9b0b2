/*
 * Cuts assembler lines into operands and decodes string literals, keeping no state between calls.
 * CutComment must run first, because it proves that the strings left on the line are closed;
 * SplitOperands relies on that when it jumps over them. Each piece goes to ParseOperand, which
 * sorts it by its first character. A string operand keeps its raw text until DecodeString is
 * called, since the caller decides between CP932 and UTF-8. Positions are byte offsets, turned
 * into character columns for error locations.
 */
#include "tools/asm_lexer.h"

#include "core/ascii.h"
#include "core/cp932.h"
#include "core/utf8.h"

namespace ostrel::tools {
namespace {

bool IsIdentChar(char c) { return IsIdentStart(c) || (c >= '0' && c <= '9'); }

// The end of a string literal that starts with the quote at `pos` (just past
// the closing quote), or npos when the line ends first.
std::size_t StringEnd(std::string_view line, std::size_t pos) {
  for (std::size_t i = pos + 1; i < line.size(); ++i) {
    // The character after a backslash is skipped unread, so the middle quote of "a\"b" does not
    // close the string, while the last quote of "a\\" does.
    if (line[i] == '\\') {
      ++i;
      continue;
    }
    if (line[i] == '"') return i + 1;
  }
  return std::string_view::npos;
}

// Needs a piece that is not empty and has no blanks around it, since s[0] is read at once, and
// op.at already set, since errors are reported there.
bool ParseOperand(std::string_view line, std::size_t begin, std::size_t end, Operand& op,
                  Diagnostics& diagnostics) {
  const std::string_view s = line.substr(begin, end - begin);
  const Location& where = op.at;
  if (s[0] == '"') {
    // The literal must close exactly where the piece ends; in "a" b it closes earlier, so the
    // operand is refused.
    if (StringEnd(line, begin) != end) {
      diagnostics.Error(where, "unexpected text after the string");
      return false;
    }
    op.type = Operand::Type::String;
    op.text = s;
    return true;
  }
  if (s[0] == '$') {
    op.type = Operand::Type::Var;
    std::string_view rest = s.substr(1);
    // Splits $name:5 into the reference and its immediate. Without a colon the position is npos,
    // and the reference is all of the rest.
    const std::size_t colon = rest.find(':');
    std::string_view ref = rest.substr(0, colon);
    if (colon != std::string_view::npos) {
      std::int64_t imm = 0;
      if (!ParseNumber(rest.substr(colon + 1), imm)) {
        diagnostics.Error(where, "expected a number after ':' in '" + std::string(s) + "'");
        return false;
      }
      op.immediate = imm;
    }
    if (!ref.empty() && IdentEnd(ref, 0) == ref.size()) {
      op.varByName = true;
      op.name = std::string(ref);
      return true;
    }
    // A leading digit is required because ParseNumber would also accept a sign, as in $+3. Hex
    // passes, so $0x10 is variable 16.
    if (!ref.empty() && ref[0] >= '0' && ref[0] <= '9' && ParseNumber(ref, op.number) && op.number <= 65535) {
      return true;
    }
    diagnostics.Error(where,
                      "expected a variable name or number 0..65535 after '$' in '" + std::string(s) + "'");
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
      // ParseNumber takes a sign of its own, so the tests after it refuse a doubled one such as
      // loop+-4. Once it has succeeded num is not empty, so num[0] can be read.
      if (ParseNumber(num, op.addend) && num[0] != '-' && num[0] != '+') {
        if (rest[0] == '-') op.addend = -op.addend;
        return true;
      }
    }
    diagnostics.Error(where, "unexpected text in operand '" + std::string(s) + "'");
    return false;
  }
  op.type = Operand::Type::Number;
  if (!ParseNumber(s, op.number)) {
    diagnostics.Error(where, "bad number '" + std::string(s) + "'");
    return false;
  }
  return true;
}

}  // namespace

bool IsIdentStart(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
bool IsSpace(char c) { return c == ' ' || c == '\t'; }

// A digit may continue a name but not start one: from position 0, 'a1:' gives 2 and '1a' gives 0.
// Callers compare the result with pos to learn that no name is there.
std::size_t IdentEnd(std::string_view s, std::size_t pos) {
  if (pos >= s.size() || !IsIdentStart(s[pos])) return pos;
  while (pos < s.size() && IsIdentChar(s[pos])) ++pos;
  return pos;
}

bool ParseNumber(std::string_view s, std::int64_t& value) {
  bool negative = false;
  if (!s.empty() && (s[0] == '-' || s[0] == '+')) {
    negative = s[0] == '-';
    s.remove_prefix(1);
  }
  int base = 10;
  // The prefix counts only with something after it, so a bare 0x is read as decimal and refused at
  // the x.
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
    // Tested after each digit, so v is at most 2^40 when the next step multiplies it by up to 16.
    // That stays far inside 64 bits however long the text is.
    if (v > (std::int64_t{1} << 40)) return false;
  }
  value = negative ? -v : v;
  return true;
}

int ColumnOf(std::string_view line, std::size_t offset) {
  int col = 1;
  for (std::size_t i = 0; i < offset && i < line.size(); ++i) {
    // Bytes of the form 10xxxxxx continue a UTF-8 character and do not count. After one two-byte
    // character, offset 2 is therefore column 2.
    if ((static_cast<unsigned char>(line[i]) & 0xC0) != 0x80) ++col;
  }
  return col;
}

bool CutComment(std::string_view& line, const Location& lineAt, Diagnostics& diagnostics) {
  std::size_t end = line.size();
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (line[i] == ';') {
      end = i;
      break;
    }
    if (line[i] == '"') {
      const std::size_t close = StringEnd(line, i);
      if (close == std::string_view::npos) {
        diagnostics.Error({lineAt.file, lineAt.line, ColumnOf(line, i)}, "unterminated string");
        return false;
      }
      // Lands on the closing quote, and the loop's own step moves past it, so semicolons inside
      // the string are not looked at.
      i = close - 1;
    }
  }
  while (end > 0 && IsSpace(line[end - 1])) --end;
  line = line.substr(0, end);
  return true;
}

bool SplitOperands(std::string_view line, std::size_t pos, const Location& lineAt, bool blanksSeparate,
                   std::vector<Operand>& ops, Diagnostics& diagnostics) {
  std::size_t first = pos;
  while (first < line.size() && IsSpace(line[first])) ++first;
  if (first >= line.size()) return true;
  bool ok = true;
  std::size_t begin = first;
  // Runs one step past the last character, so that the end of the line closes the last operand.
  // After a trailing comma this step finds an empty piece, which is how '1,' is reported as a
  // missing operand.
  for (std::size_t i = first; i <= line.size(); ++i) {
    if (i < line.size() && line[i] == '"') {
      i = StringEnd(line, i) - 1;  // CutComment has seen it terminated
      continue;
    }
    if (i < line.size() && line[i] != ',' && !(blanksSeparate && IsSpace(line[i]))) continue;
    if (blanksSeparate && i < line.size() && IsSpace(line[i])) {
      // Blanks around a comma, or several in a row, make one separator.
      std::size_t next = i;
      while (next < line.size() && IsSpace(line[next])) ++next;
      // The comma ahead will do the split. Splitting at the blank as well would put an empty
      // operand into '.var a , 5'.
      if (next < line.size() && line[next] == ',') continue;
      bool onlyBlanksBefore = true;
      for (std::size_t k = begin; k < i; ++k) onlyBlanksBefore = onlyBlanksBefore && IsSpace(line[k]);
      // Nothing has been collected since the last split, as with the blank after the comma in 'a,
      // 5'. It stays in the piece and is trimmed below.
      if (onlyBlanksBefore) continue;
    }
    std::size_t b = begin;
    std::size_t e = i;
    while (b < e && IsSpace(line[b])) ++b;
    while (e > b && IsSpace(line[e - 1])) --e;
    Operand op;
    op.at = {lineAt.file, lineAt.line, ColumnOf(line, b)};
    if (b == e) {
      diagnostics.Error(op.at, "missing operand");
      ok = false;
    } else if (!ParseOperand(line, b, e, op, diagnostics)) {
      ok = false;
    }
    // A malformed operand is appended too and the loop goes on, so one pass reports the other bad
    // operands of the line.
    ops.push_back(std::move(op));
    begin = i + 1;
  }
  return ok;
}

bool DecodeString(const Operand& op, bool toCp932, std::string& bytes, Diagnostics& diagnostics) {
  bytes.clear();
  const std::string_view body = op.text.substr(1, op.text.size() - 2);
  for (std::size_t i = 0; i < body.size();) {
    // The column of body[i]: the quote is at op.at.col.
    const Location at{op.at.file, op.at.line, op.at.col + ColumnOf(op.text, 1 + i) - 1};
    const unsigned char c = static_cast<unsigned char>(body[i]);
    if (c == '\\') {
      const char e = i + 1 < body.size() ? body[i + 1] : '\0';
      switch (e) {
        case '"':
          bytes += '"';
          i += 2;
          continue;
        case '\\':
          bytes += '\\';
          i += 2;
          continue;
        case 'n':
          bytes += '\n';
          i += 2;
          continue;
        case 'r':
          bytes += '\r';
          i += 2;
          continue;
        case 't':
          bytes += '\t';
          i += 2;
          continue;
        case 'x': {
          std::int64_t v = 0;
          // The whole escape is four characters long, so a '\x4' that ends the string is refused
          // before its digits are parsed. The byte goes in as given, with no CP932 conversion.
          if (i + 4 > body.size() || !ParseNumber(std::string("0x") += body.substr(i + 2, 2), v)) {
            diagnostics.Error(at, "'\\x' needs two hex digits");
            return false;
          }
          if (v == 0) {
            diagnostics.Error(at, "a string cannot hold a zero byte");
            return false;
          }
          bytes += static_cast<char>(v);
          i += 4;
          continue;
        }
        default:
          diagnostics.Error(at,
                            "unknown escape '\\" + std::string(1, e) + "' (use \\\" \\\\ \\n \\r \\t \\xHH)");
          return false;
      }
    }
    if (c == 0) {
      diagnostics.Error(at, "a string cannot hold a zero byte");
      return false;
    }
    // One UTF-8 character, converted on its own so an error names its column.
    char32_t codePoint = 0;
    const std::size_t len = DecodeUtf8(body.substr(i), codePoint);
    if (len == 0) {
      diagnostics.Error(at, "invalid UTF-8 in string");
      return false;
    }
    const std::string_view ch = body.substr(i, len);
    // A first byte below 0x80 is a complete ASCII character and is copied without conversion;
    // longer characters are converted only when the caller asked for CP932.
    if (!toCp932 || c < 0x80) {
      bytes += ch;
    } else {
      std::string converted;
      if (!Utf8ToCp932(ch, converted) || converted.empty()) {
        diagnostics.Error(at, "character '" + std::string(ch) + "' cannot be written in CP932");
        return false;
      }
      bytes += converted;
    }
    i += len;
  }
  return true;
}

}  // namespace ostrel::tools
