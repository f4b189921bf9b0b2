// What `ostrel lint` found: messages as a compiler prints them.
//
// Every check of the linter adds to one report; the command prints it in the
// order the checks ran, with a summary, and exits 1 when it holds an error.
#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace ostrel::tools {

enum class Severity { Error, Warning };

struct LintMessage {
  std::string file;  // a host path, as the discs were given
  int line = 0;      // from 1; 0 when the file has no lines to name (install.dat, a picture)
  Severity severity = Severity::Error;
  std::string text;
};

class LintReport {
 public:
  void Error(const std::string& file, int line, std::string text) {
    Add(file, line, Severity::Error, std::move(text));
  }
  void Warning(const std::string& file, int line, std::string text) {
    Add(file, line, Severity::Warning, std::move(text));
  }
  void Add(const std::string& file, int line, Severity severity, std::string text) {
    messages_.push_back({file, line, severity, std::move(text)});
  }

  const std::vector<LintMessage>& Messages() const { return messages_; }
  std::size_t Count(Severity severity) const;

 private:
  std::vector<LintMessage> messages_;
};

// "FILE:LINE: error: TEXT" (without ":LINE" when there is no line).
std::string FormatLintMessage(const LintMessage& message);
// "2 errors, 1 warning" or "no errors or warnings".
std::string LintSummary(const LintReport& report);

}  // namespace ostrel::tools
