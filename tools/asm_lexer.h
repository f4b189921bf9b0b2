// The assembler's lexer: one source line into names, numbers, string
// literals and operands, and a string literal into the bytes it stands for.
// It knows nothing of opcodes or symbols; errors go to the Diagnostics with
// the column of the character at fault.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tools/asm_syntax.h"

namespace ostrel::tools {

bool IsIdentStart(char c);
bool IsSpace(char c);
// The end of the name that starts at pos; pos itself when none does.
std::size_t IdentEnd(std::string_view s, std::size_t pos);

// Decimal, negative or 0x hex; the whole text must be the number. Values far
// beyond 32 bits are refused here so the range checks never see an overflow.
bool ParseNumber(std::string_view s, std::int64_t& value);

// The column of a byte offset, counting characters (UTF-8 lead bytes) from 1.
int ColumnOf(std::string_view line, std::size_t offset);

// Cuts the comment and the blanks before it off the line, minding
// semicolons inside strings. False, after the error, when a string is not
// terminated. lineAt names the line; its column is not used.
bool CutComment(std::string_view& line, const Location& lineAt, Diagnostics& diagnostics);

// The operands from pos to the end of the (comment-free) line, split at
// commas (and, when blanksSeparate, at blanks too) outside strings. False
// when one of them is missing or malformed; each error is reported.
bool SplitOperands(std::string_view line, std::size_t pos, const Location& lineAt, bool blanksSeparate,
                   std::vector<Operand>& ops, Diagnostics& diagnostics);

// The bytes of a string operand: its escapes decoded and, when toCp932, its
// UTF-8 text converted to CP932 (file names stay UTF-8). False after the
// error.
bool DecodeString(const Operand& op, bool toCp932, std::string& bytes, Diagnostics& diagnostics);

}  // namespace ostrel::tools
