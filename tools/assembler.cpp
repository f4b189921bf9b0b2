// Assemble: the lexer, parser and emitter over one source and its includes.
#include "tools/assembler.h"

#include <filesystem>
#include <system_error>

#include "tools/asm_emitter.h"
#include "tools/asm_parser.h"
#include "tools/asm_syntax.h"

namespace ostrel::tools {

// Runs the overload below and drops the line table.
bool Assemble(const std::string& source, const std::string& fileName, std::vector<std::uint8_t>& out,
              std::string& errors) {
  std::vector<SourceLine> lines;
  return Assemble(source, fileName, out, errors, lines);
}

bool Assemble(const std::string& source, const std::string& fileName, std::vector<std::uint8_t>& out,
              std::string& errors, std::vector<SourceLine>& lines) {
  Diagnostics diagnostics;
  Emitter emitter(diagnostics);
  Parser parser(emitter, diagnostics);
  std::error_code ec;
  // The include stack needs one spelling per file; weakly_canonical also takes a path that does
  // not exist. If it fails, the name as given stands in for it.
  const auto canonical = std::filesystem::weakly_canonical(fileName, ec);
  parser.File(source, fileName, ec ? fileName : canonical.string(), 0);
  // Finish alone decides the result; `errors` and `lines` are replaced either way, so nothing of
  // an earlier call stays in them.
  const bool ok = emitter.Finish(out);
  errors = diagnostics.Text();
  lines = emitter.Lines();
  return ok;
}

}  // namespace ostrel::tools
