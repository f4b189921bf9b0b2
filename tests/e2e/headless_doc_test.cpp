// The run from the disc that docs/headless.md gives a product maker to
// paste, run as it stands but for the build folder: it installs the demo
// from both discs, `ostrel run` returns once the cleaner has ended, and
// what the text says is there is there.
#include "e2e/headless_run.h"

namespace ostrel::e2e {
namespace {

void ReplaceAll(std::string& text, const std::string& from, const std::string& to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
}

class HeadlessDoc : public ScratchMachine {};

TEST_F(HeadlessDoc, ThePastedRunInstallsTheDemoAndWaitsForTheCleaner) {
  const std::string doc = ReadFile(OSTREL_SOURCE_DIR "/docs/headless.md");
  const std::size_t start = doc.find("```sh\n");
  ASSERT_NE(start, std::string::npos);
  const std::size_t end = doc.find("```\n", start + 6);
  ASSERT_NE(end, std::string::npos);
  std::string script = doc.substr(start + 6, end - start - 6);
  ReplaceAll(script, "$PWD/build/release/demo", fs::path(OSTREL_DEMO_DISC1).parent_path().string());
  ReplaceAll(script, "build/release/tools/ostrel", OSTREL_TOOL_PATH);
  // What the text says the run leaves behind.
  script +=
      "test -f \"$RUN/c/Program Files/Ostrel Demo/Starfall/game.exe\" && echo installed\n"
      "grep -c '^[0-9]* exit 0$' \"$RUN/transcript.txt\"\n";
  const fs::path file = root_ / "pasted.sh";
  std::ofstream(file) << script;

  std::string command = "cd '" + root_.string() + "' && env";
  for (const char* name : {"OSTREL_LOG", "OSTREL_TRACE", "OSTREL_DIRECTX", "XDG_DATA_HOME"})
    command += std::string(" -u ") + name;
  // Sanitizer builds copy slowly: the processes get more than their default 120 s.
  command += " OSTREL_TIMEOUT=300 TMPDIR='" + root_.string() + "' bash pasted.sh >out.txt 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0) << ReadFile(root_ / "out.txt");
  const std::string out = ReadFile(root_ / "out.txt");
  EXPECT_NE(out.find("exit code 0\n"), std::string::npos) << out;
  EXPECT_NE(out.find("box Ostrel_Install information ok \"インストールが完了しました"), std::string::npos)
      << out;
  EXPECT_NE(out.find("start role=cleaner cmdline=\"del\""), std::string::npos) << out;
  // The disc instance, the menu and the cleaner have each ended when `ostrel run` returns.
  EXPECT_NE(out.find("\ninstalled\n3\n"), std::string::npos) << out;
}

}  // namespace
}  // namespace ostrel::e2e
