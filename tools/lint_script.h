// The linter's look at install.dat: which code can run, and whether it can
// run as written.
//
// The walk follows the code the way the threads can: from address 2 and
// from every address an instruction that runs names (jump and call targets,
// the entry of a thread Spawn starts, the enter, leave and click handlers of
// a region). Only what it reaches is code; the checks of pictures and of
// install.ini look at those instructions only.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "script/instruction.h"
#include "tools/assembler.h"
#include "tools/lint_report.h"

namespace ostrel::tools {

struct ScriptCode {
  std::string file;  // install.dat as messages name it
  std::vector<std::uint8_t> image;
  std::uint16_t variables = 0;
  std::vector<script::RawInstruction> reached;  // every instruction that can run, by address
  // The source lines the image was assembled from, by address; empty when
  // no source was given (the disc carries only the compiled script).
  std::vector<SourceLine> lines;

  // A message about the instruction at `address`: the source line when the
  // source is known, else install.dat; the opcode's name and its address at
  // the front of the text either way.
  void Report(LintReport& report, Severity severity, const script::RawInstruction& at,
              const std::string& text) const;
};

// "0x001c"
std::string ScriptAddress(std::uint32_t address);

// The row of an opcode the checks look for by name; the name must be in the
// table (an unknown opcode's row is null, which must never match it).
const script::OpcodeInfo* NamedOpcode(std::string_view name);

// Walks the image and reports: opcodes no table lists, instructions and
// strings cut off by the end of the file, variables that do not exist,
// addresses outside the image, in the variable count or in the middle of an
// instruction, code that runs into another instruction or off the end, and
// bytes after a Jump, EndScript or Halt that nothing reaches. Fills `reached`.
void CheckScriptCode(ScriptCode& code, LintReport& report);

}  // namespace ostrel::tools
