// The menu-script disassembler: an install.dat image in, assembler source out.
//
// The source it prints assembles back into the identical bytes, also for
// images no tool of ours wrote. It follows the code that can run: from
// address 2 and from every address an instruction names (jump, call and spawn
// targets, the handlers of pointer regions), puts a label `L_xxxxxx:` (the
// address in hex) at each target, and prints what it does not reach as code,
// or cannot decode (a truncated last instruction, a string without its end),
// as `.bytes`. Unknown opcodes, which the interpreter steps over, become
// `.u16 N`; a variable selector whose ignored immediate is not 0 becomes
// `$k:imm`; a target inside an instruction is written `L_start+offset`, and a
// target outside the image as a number. Strings are converted from CP932 to
// UTF-8; a byte that has no character of its own is written \xHH.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace ostrel::tools {

std::string Disassemble(std::span<const std::uint8_t> image);

}  // namespace ostrel::tools
