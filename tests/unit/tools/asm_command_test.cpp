// The `ostrel` binary itself: asm and dis through their exit codes and files.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tools/assembler.h"
#include "tools/disassembler.h"

namespace ostrel::tools {
namespace {

namespace fs = std::filesystem;

// Each test works in a folder named after itself, so tests with different names do not touch each
// other's files.
class OstrelCommand : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::path(testing::TempDir()) /
           ("ostrel_cmd_" + std::string(testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Runs `ostrel ARGS` in the test folder; returns its exit code.
  int Run(const std::string& args) {
    // The tool's exit code travels through rc.txt, because the status of std::system would be that
    // of the final echo and is encoded differently per platform. OSTREL_TOOL_PATH is a string
    // literal joined to its neighbours.
    const std::string command = "cd '" + dir_.string() + "' && '" OSTREL_TOOL_PATH "' " + args +
                                " >out.txt 2>err.txt; echo $? >rc.txt";
    if (std::system(command.c_str()) != 0) return -1;
    return std::stoi(Read("rc.txt"));
  }
  void Write(const std::string& name, const std::string& text) {
    // The temporary stream closes at the end of the statement, so the text is on disk before the
    // tool starts.
    std::ofstream(dir_ / name, std::ios::binary) << text;
  }
  std::string Read(const std::string& name) {
    // A file that cannot be opened reads as an empty string.
    std::ifstream in(dir_ / name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

  fs::path dir_;
};

TEST_F(OstrelCommand, AssemblesDisassemblesAndReportsErrors) {
  const std::string source = ".var n\nloop: AddVar $n, 1\n  Jump loop ; forever\n";
  Write("menu.s", source);
  ASSERT_EQ(Run("asm menu.s"), 0) << Read("err.txt");
  std::vector<std::uint8_t> expected;
  std::string errors;
  ASSERT_TRUE(Assemble(source, "menu.s", expected, errors));
  // Without -o the output goes to install.dat.
  const std::string image = Read("install.dat");
  EXPECT_EQ(std::vector<std::uint8_t>(image.begin(), image.end()), expected);

  ASSERT_EQ(Run("dis install.dat"), 0) << Read("err.txt");
  EXPECT_EQ(Read("out.txt"), Disassemble(expected));
  // Round trip: the disassembly must be valid source that gives the same bytes again.
  Write("again.s", Read("out.txt"));
  ASSERT_EQ(Run("asm again.s -o again.dat"), 0) << Read("err.txt");
  EXPECT_EQ(Read("again.dat"), image);

  Write("bad.s", "Halt\n  Jmp loop\n");
  EXPECT_EQ(Run("asm bad.s -o bad.dat"), 1);
  // Column 3, as two blanks stand before the mnemonic.
  EXPECT_EQ(Read("err.txt"), "bad.s:2:3: unknown mnemonic 'Jmp'\n");
  EXPECT_FALSE(fs::exists(dir_ / "bad.dat"));

  // Exit code 1 means the input failed, 2 that the command line itself was incomplete.
  EXPECT_EQ(Run("asm missing.s"), 1);
  EXPECT_EQ(Run("dis missing.dat"), 1);
  EXPECT_EQ(Run("asm"), 2);
  EXPECT_EQ(Run("asm menu.s -o"), 2);
  EXPECT_EQ(Run("dis"), 2);
}

}  // namespace
}  // namespace ostrel::tools
