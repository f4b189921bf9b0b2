// The assembler's parser: source files, line by line, into calls on the
// emitter.
//
// A line is labels, then one instruction or directive, then a comment. The
// parser checks the shape (a known mnemonic or directive, the number of
// operands), follows `.include` into other files, and leaves operand kinds
// and symbols to the emitter.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "tools/asm_emitter.h"
#include "tools/asm_syntax.h"

namespace ostrel::tools {

class Parser {
 public:
  Parser(Emitter& emitter, Diagnostics& diagnostics) : emitter_(emitter), diagnostics_(diagnostics) {}

  // Parses the text of `file`, which `depth` includes lead to (0: the
  // file being assembled). `canonical` is the file's own name as an
  // include cycle would see it.
  void File(std::string_view text, const std::string& file, const std::string& canonical, int depth);

 private:
  void Text(std::string_view text, const std::string& file, int depth);
  void Line(std::string_view line, const Location& lineAt, int depth);
  void DirectiveLine(Directive which, const std::vector<Operand>& ops, const Location& nameAt, int depth);
  void Include(const std::string& name, const Location& where, int depth);

  Emitter& emitter_;
  Diagnostics& diagnostics_;
  // The files being parsed, outermost first, as include cycles compare them.
  std::vector<std::string> includeStack_;
};

}  // namespace ostrel::tools
