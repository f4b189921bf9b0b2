// What the interpreter writes to the diagnostics log: a trace line per
// executed instruction when asked for, unknown opcodes once each, and
// nothing at all when the log is off.
#include "harness.h"

namespace ostrel::test {
namespace {

// Three rounds of a loop over an unknown number (512) and an overlay that
// is not there to free, then the end.
constexpr const char* kLoop = R"(
    .vars 1
  top:
    .u16 512
    FreeOverlay 1
    AddVar $1, 1
    JumpIfLt $1, 3, top
    EndScript
)";

TEST(StepLog, TracesEveryInstructionWithItsSlotAndAddress) {
  EngineHarness h(nullptr, true, true);
  h.Load(kLoop);
  h.RunMain();
  std::vector<std::string> lines;
  for (const std::string& line : h.log.Lines()) {
    if (line.rfind("script: slot ", 0) == 0) lines.push_back(line);
  }
  EXPECT_EQ(h.log.Lines().size(), lines.size() + 1) << "and the report of the unknown number";
  ASSERT_EQ(lines.size(), 3u * 4 + 1) << "three rounds of four, then the end";
  EXPECT_EQ(lines[0], "script: slot 0 at 0x000002 unknown opcode 512");
  EXPECT_EQ(lines[1], "script: slot 0 at 0x000004 FreeOverlay");
  EXPECT_EQ(lines[2], "script: slot 0 at 0x000009 AddVar");
  EXPECT_EQ(lines[3], "script: slot 0 at 0x000013 JumpIfLt");
  EXPECT_EQ(lines[4], "script: slot 0 at 0x000002 unknown opcode 512");
  EXPECT_EQ(lines.back(), "script: slot 0 at 0x000025 EndScript");
}

TEST(StepLog, ATraceLineNamesTheSlotOfTheThreadThatSteps) {
  EngineHarness h(nullptr, false, true);
  h.Load(".vars 1\nSetVar $1, 1\nSetVar $1, 2\n");
  script::ProgramCounter pc(12);
  script::ScriptContext spawned(7, h.services.clock);  // Spawn's id 4
  h.engine.StepScript(&pc, spawned);
  EXPECT_EQ(h.log.Lines(), (std::vector<std::string>{"script: slot 7 at 0x00000c SetVar"}));
}

TEST(StepLog, ReportsUnknownOpcodesOnceWithoutTracing) {
  EngineHarness h(nullptr, true, false);
  h.Load(kLoop);
  h.RunMain();
  EXPECT_EQ(h.log.Lines(),
            (std::vector<std::string>{
                "script: unknown opcode 512 at 0x000002 (slot 0) is skipped; reported once per number"}));
  EXPECT_EQ(h.Var(1), 3) << "the loop ran to its end";
}

TEST(StepLog, ReportsAnInstructionCutOffByTheEndOfTheImage) {
  EngineHarness h(nullptr, true, false);
  h.LoadBytes({0, 0, 5, 0, 2, 0});  // Jump with half its address
  h.RunMain();
  EXPECT_EQ(h.log.Lines(), (std::vector<std::string>{"script: the instruction at 0x000002 (slot 0) runs past "
                                                     "the end of the 6-byte script; the script ends"}));
}

TEST(StepLog, AnOffLogHearsNothing) {
  EngineHarness h;
  h.Load(".vars 1\n.u16 512\nFreeOverlay 1\n.bytes 5, 0\n");  // ends in a cut-off Jump
  EXPECT_LT(h.RunMain(), 10);
  EXPECT_TRUE(h.log.Lines().empty());
}

}  // namespace
}  // namespace ostrel::test
