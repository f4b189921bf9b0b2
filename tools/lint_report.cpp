/*
 * Counts the collected messages by severity and turns them into text: one line for each message,
 * and a closing summary built from the two counts.
 */
#include "tools/lint_report.h"

#include <algorithm>

namespace ostrel::tools {

std::size_t LintReport::Count(Severity severity) const {
  return static_cast<std::size_t>(std::count_if(
      messages_.begin(), messages_.end(), [&](const LintMessage& m) { return m.severity == severity; }));
}

std::string FormatLintMessage(const LintMessage& message) {
  std::string out = message.file;
  if (message.line > 0) out += ":" + std::to_string(message.line);
  out += message.severity == Severity::Error ? ": error: " : ": warning: ";
  return out + message.text;
}

std::string LintSummary(const LintReport& report) {
  const std::size_t errors = report.Count(Severity::Error);
  const std::size_t warnings = report.Count(Severity::Warning);
  if (errors == 0 && warnings == 0) return "no errors or warnings";
  // Only 1 is singular, so a zero beside a nonzero count reads "0 errors, 1 warning".
  auto counted = [](std::size_t n, const char* what) {
    return std::to_string(n) + " " + what + (n == 1 ? "" : "s");
  };
  return counted(errors, "error") + ", " + counted(warnings, "warning");
}

}  // namespace ostrel::tools
