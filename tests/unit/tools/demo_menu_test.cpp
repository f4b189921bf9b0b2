// The demo product's menu source through the `ostrel` command: it
// assembles, its disassembly assembles back into the same bytes, and it
// uses every group of opcodes, as the sample of what a menu can do.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>

#include "script/opcodes.h"

namespace ostrel::tools {
namespace {

namespace fs = std::filesystem;

std::string Read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Runs `ostrel ARGS` in dir with its standard output to out.txt; its exit code.
int Ostrel(const fs::path& dir, const std::string& args) {
  const std::string command =
      "cd '" + dir.string() + "' && '" OSTREL_TOOL_PATH "' " + args + " >out.txt 2>err.txt";
  const int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The groups of opcodes by number, as the interpreter's table orders them.
const char* GroupOf(std::uint16_t number) {
  if (number <= 10) return "variables and control flow";
  if (number <= 104) return "pictures";
  if (number <= 108) return "pointer regions";
  if (number <= 208) return "install and launch";
  if (number == 300) return "commit";
  if (number <= 311) return "transitions and animation";
  if (number <= 404) return "arithmetic";
  if (number <= 518) return "comparisons";
  if (number <= 612) return "game disc and queries";
  return "text, numbers and overlays";
}

TEST(DemoMenu, AssemblesAndSurvivesDisAndAsmByteForByte) {
  const fs::path dir = fs::path(testing::TempDir()) / "ostrel_demo_menu";
  fs::create_directories(dir);
  const std::string menu = std::string(OSTREL_SOURCE_DIR) + "/demo/menu.asm";
  ASSERT_EQ(Ostrel(dir, "asm '" + menu + "' -o menu.dat"), 0) << Read(dir / "err.txt");
  ASSERT_EQ(Ostrel(dir, "dis menu.dat"), 0) << Read(dir / "err.txt");
  const std::string listing = Read(dir / "out.txt");
  std::ofstream(dir / "again.asm") << listing;
  ASSERT_EQ(Ostrel(dir, "asm again.asm -o again.dat"), 0) << Read(dir / "err.txt");
  const std::string image = Read(dir / "menu.dat");
  EXPECT_GT(image.size(), 2u);
  EXPECT_EQ(Read(dir / "again.dat"), image);

  // Every instruction of the listing (the first word of an indented line).
  std::set<std::string> used;
  std::istringstream lines(listing);
  for (std::string line; std::getline(lines, line);) {
    if (line.empty() || line[0] != ' ') continue;
    std::istringstream words(line);
    std::string mnemonic;
    words >> mnemonic;
    if (const script::OpcodeInfo* op = script::FindOpcode(mnemonic)) used.insert(GroupOf(op->number));
  }
  std::set<std::string> all;
  for (const script::OpcodeInfo& op : script::OpcodeTable()) all.insert(GroupOf(op.number));
  EXPECT_EQ(used, all);
  fs::remove_all(dir);
}

}  // namespace
}  // namespace ostrel::tools
