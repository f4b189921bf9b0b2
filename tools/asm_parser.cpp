/*
 * Reads source text line by line and drives the emitter, so that labels, code and data reach it in
 * source order. A line loses its comment, then gives up its labels, and what remains is one
 * directive or instruction whose operand count is checked before the emitter sees it. An include
 * is assembled on the spot by recursion through File, so its output lands where the directive
 * stands. After an error, reading goes on with the next line until the diagnostics are full.
 */
#include "tools/asm_parser.h"

#include <cstddef>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <system_error>

#include "script/opcodes.h"
#include "tools/asm_lexer.h"

namespace ostrel::tools {
namespace {

constexpr int kMaxIncludeDepth = 32;
// The largest std::size_t, so no operand list can exceed it in the upper bound check.
constexpr std::size_t kAnyCount = static_cast<std::size_t>(-1);

std::optional<Directive> FindDirective(std::string_view name) {
  for (const Directive d : kDirectives) {
    if (DirectiveName(d) == name) return d;
  }
  return std::nullopt;
}

// How many operands a directive takes, as the message says it.
struct OperandCount {
  std::size_t low;
  std::size_t high;
  const char* what;
};

OperandCount CountOf(Directive directive) {
  switch (directive) {
    case Directive::Vars:
      return {1, 1, "one operand (a count or 'none')"};
    case Directive::Var:
      return {1, 2, "a name and an optional number"};
    case Directive::Include:
      return {1, 1, "one file name in double quotes"};
    case Directive::U16:
    case Directive::U32:
    case Directive::Bytes:
      return {1, kAnyCount, "one or more values"};
  }
  return {0, 0, ""};
}

std::string Plural(std::size_t n, const char* word) {
  return std::to_string(n) + " " + word + (n == 1 ? "" : "s");
}

}  // namespace

// The stack holds just the files that are open now, outermost first. Popping at the end lets a
// file be included twice in a row, while one that includes itself, directly or through others, is
// still found by Include.
void Parser::File(std::string_view text, const std::string& file, const std::string& canonical, int depth) {
  includeStack_.push_back(canonical);
  Text(text, file, depth);
  includeStack_.pop_back();
}

void Parser::Text(std::string_view text, const std::string& file, int depth) {
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  int lineNo = 0;
  while (!text.empty() || lineNo == 0) {
    ++lineNo;
    const std::size_t nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    text = nl == std::string_view::npos ? std::string_view() : text.substr(nl + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    Line(line, {file, lineNo, 0}, depth);
    // Tested after each line, so when an included file fills the diagnostics, the files that led
    // to it stop as well.
    if (diagnostics_.Full()) return;
    if (nl == std::string_view::npos) break;
  }
}

void Parser::Line(std::string_view line, const Location& lineAt, int depth) {
  if (!CutComment(line, lineAt, diagnostics_)) return;
  // Offsets into the shortened line still match the source columns, because CutComment removes
  // text only from the end.
  auto at = [&](std::size_t offset) { return Location{lineAt.file, lineAt.line, ColumnOf(line, offset)}; };

  std::size_t pos = 0;
  while (true) {
    while (pos < line.size() && IsSpace(line[pos])) ++pos;
    const std::size_t identEnd = IdentEnd(line, pos);
    // Stops with pos still at the name when no colon directly follows it. So 'a: b: op' defines
    // two labels and then reads op, and those labels stay defined even if the rest of the line is
    // wrong.
    if (identEnd == pos || identEnd >= line.size() || line[identEnd] != ':') break;
    emitter_.Label(std::string(line.substr(pos, identEnd - pos)), at(pos));
    pos = identEnd + 1;
  }
  if (pos >= line.size()) return;

  const bool directive = line[pos] == '.';
  const std::size_t nameBegin = directive ? pos + 1 : pos;
  const std::size_t nameEnd = IdentEnd(line, nameBegin);
  const Location nameAt = at(pos);
  if (nameEnd == nameBegin || (nameEnd < line.size() && !IsSpace(line[nameEnd]))) {
    diagnostics_.Error(nameAt, "expected a label, a mnemonic or a directive");
    return;
  }
  const std::string_view name = line.substr(nameBegin, nameEnd - nameBegin);
  std::vector<Operand> ops;
  // `.var name N` reads naturally without a comma; it takes one either way.
  const bool blanksSeparate = directive && name == DirectiveName(Directive::Var);
  if (!SplitOperands(line, nameEnd, lineAt, blanksSeparate, ops, diagnostics_)) return;

  if (directive) {
    const std::optional<Directive> which = FindDirective(name);
    if (!which) {
      diagnostics_.Error(nameAt, "unknown directive '." + std::string(name) + "'");
      return;
    }
    DirectiveLine(*which, ops, nameAt, depth);
    return;
  }
  const script::OpcodeInfo* info = script::FindOpcode(name);
  if (info == nullptr) {
    diagnostics_.Error(nameAt, "unknown mnemonic '" + std::string(name) + "'");
    return;
  }
  // Emitter::Instruction looks up a kind for each operand it is given and only asserts that the
  // counts agree, so a mismatch has to end here.
  if (ops.size() != info->OperandCount()) {
    std::string kinds;
    for (std::size_t i = 0; i < info->OperandCount(); ++i) {
      kinds += (i == 0 ? "" : ", ");
      kinds += script::OperandKindName(info->Kind(i));
    }
    diagnostics_.Error(nameAt, std::string(info->name) + " takes " + Plural(info->OperandCount(), "operand") +
                                   (kinds.empty() ? "" : " (" + kinds + ")") + ", got " +
                                   std::to_string(ops.size()));
    return;
  }
  emitter_.Instruction(*info, ops, nameAt);
}

void Parser::DirectiveLine(Directive which, const std::vector<Operand>& ops, const Location& nameAt,
                           int depth) {
  const OperandCount count = CountOf(which);
  // The lower bound is 1 for each directive, which is what lets the cases below, and Emitter::Var,
  // read ops[0].
  if (ops.size() < count.low || ops.size() > count.high) {
    diagnostics_.Error(nameAt, "." + std::string(DirectiveName(which)) + " takes " + count.what + ", got " +
                                   Plural(ops.size(), "operand"));
    return;
  }
  switch (which) {
    case Directive::Vars:
      emitter_.Vars(ops[0], nameAt);
      return;
    case Directive::Var:
      emitter_.Var(ops);
      return;
    case Directive::Include: {
      std::string path;
      if (ops[0].type != Operand::Type::String) {
        diagnostics_.Error(ops[0].at, ".include takes a file name in double quotes");
        return;
      }
      // The name stays in UTF-8, as fs::u8path in Include expects.
      if (!DecodeString(ops[0], false, path, diagnostics_)) return;
      Include(path, ops[0].at, depth);
      return;
    }
    case Directive::U16:
    case Directive::U32:
    case Directive::Bytes:
      emitter_.Data(which, ops, nameAt);
      return;
  }
}

void Parser::Include(const std::string& name, const Location& where, int depth) {
  namespace fs = std::filesystem;
  // The name is taken from the directory of the including file, not the working directory: 'lib/b'
  // included from 'src/a' is 'src/lib/b'. An absolute name replaces the directory.
  const fs::path path = fs::path(where.file).parent_path() / fs::u8path(name);
  std::error_code ec;
  const std::string canonical = fs::weakly_canonical(path, ec).string();
  // Resolving links and '..' gives a file one spelling, so a cycle is found even when the names
  // differ. A missing file is no error at this point and is reported below as unreadable; if
  // resolving fails, the plain path is compared instead.
  const std::string self = ec ? path.string() : canonical;
  for (const std::string& open : includeStack_) {
    if (open == self) {
      diagnostics_.Error(where, "include cycle: '" + path.string() + "' is already being assembled");
      return;
    }
  }
  // Bounds the recursion: a file at depth 31 can still include one more, a file at depth 32
  // cannot.
  if (depth + 1 > kMaxIncludeDepth) {
    diagnostics_.Error(where, "includes nest deeper than " + std::to_string(kMaxIncludeDepth));
    return;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    diagnostics_.Error(where, "cannot read include file '" + path.string() + "'");
    return;
  }
  std::ostringstream text;
  text << in.rdbuf();
  // The temporary string lives until File returns, so the views that the nested run cuts from it
  // stay valid. Passing the new path makes includes inside that file relative to its own
  // directory.
  File(text.str(), path.string(), self, depth + 1);
}

}  // namespace ostrel::tools
