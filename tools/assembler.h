// The menu-script assembler: source text in, an install.dat image out.
//
// Product makers and our tests write menus as text; this turns that text into
// the byte layout the interpreter executes. Mnemonics, operand kinds, ranges
// and opcode numbers come from the one opcode table (script/opcodes.h), so a
// new opcode needs no change here. The work is split in three: asm_lexer
// (characters into operands and string bytes), asm_parser (lines, labels,
// directives, includes) and asm_emitter (bytes, symbols and their fix-ups).
// The full syntax is described for product makers in
// docs/script-assembly.md; in short:
//
//   ; comment                 to the end of the line
//   name:                     a label (usable before its definition)
//   SetVar $count, 5          mnemonic and operands, separated by commas
//   .vars N | .vars none      the uint16 variable count at offset 0; without
//                             it, the highest number named by .var (else 0);
//                             `none` writes no count (for images under 2 bytes)
//   .var name [N]             names variable N, or the next one after the
//                             highest named so far
//   .include "file"           relative to the including file, cycles refused
//   .u16 / .u32 / .bytes      raw values, comma separated (.u32 takes labels)
//
// Operands: numbers are decimal, negative or 0x hex; a value operand is a
// number or a variable ($name, $12), and $12:99 writes a variable selector
// with the immediate 99 that the interpreter ignores; a variable-number
// operand is $name or $12; an address is a label, label+N, label-N, a number
// or `none` (-1); a flag word is a plain number 0..65535; strings are in
// double quotes (UTF-8 source written as CP932) with the escapes \" \\ \n
// \r \t and \xHH (a raw byte). An immediate outside its operand's range is an
// error.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ostrel::tools {

// Where the bytes at `address` and on (up to the next entry's) were written:
// an instruction or a raw directive.
struct SourceLine {
  std::uint32_t address = 0;
  std::string file;
  int line = 0;
};

// Assembles `source`, named `fileName` in messages and as the base of
// relative `.include` paths. On success `out` holds the image and the result
// is true; otherwise `errors` holds one "file:line:col: message" line per
// error (columns count characters from 1) and `out` is left empty.
bool Assemble(const std::string& source, const std::string& fileName, std::vector<std::uint8_t>& out,
              std::string& errors);
// The same, with the source line of every instruction and raw directive in
// `lines`, by address (the linter names the lines of a script's faults).
bool Assemble(const std::string& source, const std::string& fileName, std::vector<std::uint8_t>& out,
              std::string& errors, std::vector<SourceLine>& lines);

}  // namespace ostrel::tools
