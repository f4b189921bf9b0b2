// The automation script of a headless run: any text is parsed. A script that
// parses gives commands within their ranges, in line order; one that does
// not says which line, in the form "line N: message".
#include <string>
#include <vector>

#include "fuzz_check.h"
#include "platform/headless/automation_script.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace ostrel::platform::headless;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::vector<Command> commands;
  std::string error;
  const bool ok = ParseAutomationScript(text, commands, error);
  if (!ok) FUZZ_REQUIRE(error.rfind("line ", 0) == 0);
  int line = 0;
  for (const Command& c : commands) {
    FUZZ_REQUIRE(c.line > line);
    line = c.line;
    if (c.kind == CommandKind::Disc) FUZZ_REQUIRE(c.drive >= 'A' && c.drive <= 'Z');
    if (c.kind == CommandKind::Wait || c.kind == CommandKind::Timeout) FUZZ_REQUIRE(c.number >= 0);
  }
  return 0;
}
