/*
 * Formats errors as "file:line:col: message" lines and counts them; errors past the limit are
 * counted but add no text.
 */
#include "tools/asm_syntax.h"

namespace ostrel::tools {

void Diagnostics::Error(const Location& where, const std::string& message) {
  ++count_;
  if (count_ > kMaxErrors) return;
  const std::string at =
      where.file + ":" + std::to_string(where.line) + ":" + std::to_string(where.col) + ": ";
  text_ += at + message + "\n";
  // The 100th error is still written in full, and this notice follows at the same position.
  if (count_ == kMaxErrors) text_ += at + "too many errors, stopping\n";
}

}  // namespace ostrel::tools
