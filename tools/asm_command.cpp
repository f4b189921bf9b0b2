// `ostrel asm SRC [-o OUT]` and `ostrel dis FILE`: the command-line faces of
// the assembler and disassembler. Exit codes: 0 done, 1 the input has errors
// or a file cannot be read or written, 2 the command line is wrong.
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "tools/assembler.h"
#include "tools/commands.h"
#include "tools/disassembler.h"

namespace ostrel::tools {
namespace {

// Binary mode keeps the bytes as they are on disk, carriage returns included, which DisCommand
// needs for an image. An empty file counts as read: inserting nothing sets a fail flag on the
// string stream, and that flag is not tested. When the open fails, data is left as it was.
bool ReadWholeFile(const std::string& path, std::string& data) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream text;
  text << in.rdbuf();
  data = text.str();
  return !in.bad();
}

}  // namespace

// The scan starts at argv[0], so the caller passes only what follows the command word. The output
// file is opened after Assemble has succeeded, so a source with errors leaves an older output as
// it was.
int AsmCommand(int argc, char** argv) {
  std::string source;
  std::string output = "install.dat";
  bool haveSource = false;
  for (int i = 0; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "-o") {
      if (i + 1 >= argc) {
        std::fputs("ostrel asm: -o needs a file name\n", stderr);
        return 2;
      }
      // The next argument is taken even when it starts with a dash, and a repeated -o replaces the
      // earlier name.
      output = argv[++i];
    } else if (!haveSource && (arg.empty() || arg[0] != '-')) {
      source = std::string(arg);
      haveSource = true;
    } else {
      std::fprintf(stderr, "ostrel asm: unexpected argument '%s'\nusage: ostrel asm SRC [-o OUT]\n", argv[i]);
      return 2;
    }
  }
  if (!haveSource) {
    std::fputs("usage: ostrel asm SRC [-o OUT]\n", stderr);
    return 2;
  }
  std::string text;
  if (!ReadWholeFile(source, text)) {
    std::fprintf(stderr, "ostrel asm: cannot read '%s'\n", source.c_str());
    return 1;
  }
  std::vector<std::uint8_t> image;
  std::string errors;
  if (!Assemble(text, source, image, errors)) {
    std::fputs(errors.c_str(), stderr);
    return 1;
  }
  std::ofstream out(output, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
  out.close();
  // A failed open, write or closing flush leaves the stream in a failed state, so one test after
  // close covers all three.
  if (!out) {
    std::fprintf(stderr, "ostrel asm: cannot write '%s'\n", output.c_str());
    return 1;
  }
  return 0;
}

int DisCommand(int argc, char** argv) {
  // The second character is read only after a leading dash, so an empty argument is not read past
  // its terminator. A lone "-" passes and is opened as a file of that name.
  if (argc != 1 || (argv[0][0] == '-' && argv[0][1] != '\0')) {
    std::fputs("usage: ostrel dis FILE\n", stderr);
    return 2;
  }
  std::string data;
  if (!ReadWholeFile(argv[0], data)) {
    std::fprintf(stderr, "ostrel dis: cannot read '%s'\n", argv[0]);
    return 1;
  }
  const std::string text = Disassemble(
      std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(data.data()), data.size()));
  std::fwrite(text.data(), 1, text.size(), stdout);
  return std::fflush(stdout) == 0 ? 0 : 1;
}

}  // namespace ostrel::tools
