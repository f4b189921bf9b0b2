// Command lines by the Windows rules: any line is split, and arguments
// quoted by either of our quoting functions come back whole from the
// splitter, as the programs we start (the temporary copy, the cleaner, a
// title, the DirectX setup) must receive them. The launch role of the text
// after the program name is read as the program reads its own.
#include <fuzzer/FuzzedDataProvider.h>

#include <string>
#include <vector>

#include "fuzz_check.h"
#include "platform/linux/processes.h"
#include "shell/command_line.h"

namespace {

using namespace ostrel;

// Drops a lead byte left without its second byte at the end: it would take
// the closing quote as that byte (the Windows splitter reads it so as well).
void EndWhole(std::string& a) {
  std::size_t i = 0;
  while (i < a.size()) i += IsCp932Lead(static_cast<unsigned char>(a[i])) ? 2 : 1;
  if (i > a.size()) a.pop_back();
}

// A command line is a C string: no argument holds a zero byte, and every
// argument is whole CP932 characters, as every path and name we pass is.
std::string Argument(FuzzedDataProvider& in) {
  std::string a = in.ConsumeRandomLengthString(64);
  std::erase(a, '\0');
  EndWhole(a);
  return a;
}

// The program name takes no escapes: a quote ends it. It names a file, so
// it holds no quote and does not end with a backslash.
std::string Program(FuzzedDataProvider& in) {
  std::string name = in.ConsumeRandomLengthString(64);
  std::erase(name, '\0');
  std::erase(name, '"');
  EndWhole(name);
  // A backslash that is a character of its own (not the second byte of one).
  while (!name.empty() && name.back() == '\\') {
    name.pop_back();
    EndWhole(name);
  }
  return name;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  const std::string program = Program(in);
  std::vector<std::string> args;
  while (args.size() < 4 && in.remaining_bytes() > 0) args.push_back(Argument(in));

  // Whatever a line holds, the splitter takes it apart without reading past it.
  const std::string raw(reinterpret_cast<const char*>(data), size);
  platform::SplitCommandLine(raw);
  shell::ParseCommandLine(raw);

  for (auto quote : {&platform::QuoteCommandLineArgument, &ostrel::QuoteArgument}) {
    std::string line = "\"" + program + "\"";
    for (const std::string& a : args) line += " " + quote(a);
    const std::vector<std::string> split = platform::SplitCommandLine(line);
    FUZZ_REQUIRE(split.size() == args.size() + 1);
    FUZZ_REQUIRE(split[0] == program);
    for (std::size_t i = 0; i < args.size(); ++i) FUZZ_REQUIRE(split[i + 1] == args[i]);
  }

  // The temporary copy's own command line names the folder it came from.
  const std::string folder = args.empty() ? std::string() : args[0];
  Text line;
  if (shell::TempCopyCommandLine(program, folder, line)) {
    const std::vector<std::string> split = platform::SplitCommandLine(line.view());
    FUZZ_REQUIRE(split.size() == 2 && split[0] == program && split[1] == "path/" + folder);
    const shell::LaunchCommand command = shell::ParseCommandLine(split[1]);
    FUZZ_REQUIRE(command.role == shell::LaunchRole::TempCopy);
    FUZZ_REQUIRE(command.folder.view() == std::string_view(folder).substr(0, command.folder.size()));
  }
  return 0;
}
