#include "core/arguments.h"

#include "core/text.h"

namespace ostrel {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool IsLead(char c) { return IsCp932Lead(static_cast<unsigned char>(c)); }

// One argument after the program name, from line[i] (not a blank); i ends
// after it.
std::string NextArgument(std::string_view line, std::size_t& i) {
  const std::size_t n = line.size();
  std::string arg;
  bool quoted = false;
  while (i < n) {
    const char c = line[i];
    if (IsBlank(c) && !quoted) break;
    if (IsLead(c) && i + 1 < n) {
      // A double-byte character: its second byte may be 0x5C, which is
      // no backslash here.
      arg.push_back(c);
      arg.push_back(line[i + 1]);
      i += 2;
    } else if (c == '\\') {
      std::size_t count = 0;
      while (i < n && line[i] == '\\') {
        ++count;
        ++i;
      }
      if (i < n && line[i] == '"') {
        arg.append(count / 2, '\\');
        if (count % 2 == 1) {
          arg.push_back('"');
          ++i;
        }
        // An even count leaves the quote to open or close a quoted part.
      } else {
        arg.append(count, '\\');
      }
    } else if (c == '"') {
      if (quoted && i + 1 < n && line[i + 1] == '"') {
        arg.push_back('"');
        i += 2;
      } else {
        quoted = !quoted;
        ++i;
      }
    } else {
      arg.push_back(c);
      ++i;
    }
  }
  return arg;
}

}  // namespace

std::vector<std::string> SplitCommandLine(std::string_view line) {
  std::vector<std::string> args;
  std::size_t i = 0;
  const std::size_t n = line.size();
  while (i < n && IsBlank(line[i])) ++i;
  if (i == n) return args;

  // The program name: no escapes, a quoted name ends at the next quote.
  std::string program;
  if (line[i] == '"') {
    ++i;
    while (i < n && line[i] != '"') {
      if (IsLead(line[i]) && i + 1 < n) program.push_back(line[i++]);
      program.push_back(line[i++]);
    }
    if (i < n) ++i;  // the closing quote
  } else {
    while (i < n && !IsBlank(line[i])) {
      if (IsLead(line[i]) && i + 1 < n) program.push_back(line[i++]);
      program.push_back(line[i++]);
    }
  }
  args.push_back(std::move(program));

  for (;;) {
    while (i < n && IsBlank(line[i])) ++i;
    if (i == n) break;
    args.push_back(NextArgument(line, i));
  }
  return args;
}

std::string FirstArgument(std::string_view arguments) {
  std::size_t i = 0;
  while (i < arguments.size() && IsBlank(arguments[i])) ++i;
  return NextArgument(arguments, i);
}

}  // namespace ostrel
