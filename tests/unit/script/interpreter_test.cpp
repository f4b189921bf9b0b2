// The interpreter on the calling thread: operands, variables, arithmetic,
// comparisons, calls and the bounds of the image.
#include <climits>

#include "harness.h"
#include "script/opcodes.h"

namespace ostrel::test {
namespace {

using script::Operands;

// Little-endian bytes for scripts no assembler would write.
struct Bytes {
  // The whole image as the engine loads it, so every script built here begins with the 16-bit
  // variable count that .vars would write.
  std::vector<std::uint8_t> b;
  // Low byte first. Returning the object lets a script be written as one chain.
  Bytes& u16(std::uint16_t v) {
    b.push_back(static_cast<std::uint8_t>(v));
    b.push_back(static_cast<std::uint8_t>(v >> 8));
    return *this;
  }
  // Low half first, so 0x10000000 is stored as 00 00 00 10.
  Bytes& u32(std::uint32_t v) {
    u16(static_cast<std::uint16_t>(v));
    return u16(static_cast<std::uint16_t>(v >> 16));
  }
  Bytes& u8(std::uint8_t v) {
    b.push_back(v);
    return *this;
  }
};

// The values are cut when the operands are resolved, not when the variables are set: 300 - 256 =
// 44 for the byte, 70000 - 65536 = 4464 for the short.
TEST(Operands, VariableSelectorsAreCutToTheOperandWidth) {
  EngineHarness h;
  // SetPosition takes a byte and two shorts: 300 -> 44, 70000 -> 4464, and a
  // variable holding -1 stays -1 as a short.
  h.Load(R"(
    .vars 3
    SetVar $1, 300
    SetVar $2, 70000
    SetVar $3, -1
    SetPosition $1, $2, $3
  )");
  // Just the three SetVar steps, which leaves the counter on SetPosition to be decoded without
  // being run.
  h.RunMain(3);
  script::RawInstruction ins;
  ASSERT_TRUE(script::DecodeRaw(h.engine.Image(), h.engine.mainPC.Get(), ins));
  ASSERT_NE(ins.info, nullptr);
  EXPECT_EQ(ins.info->name, "SetPosition");
  Operands ops;
  script::ResolveOperands(h.engine, ins, ops);
  EXPECT_EQ(ops.value[0], 44);
  EXPECT_EQ(ops.value[1], 4464);
  EXPECT_EQ(ops.value[2], -1);
}

TEST(Operands, ASelectedVariableStillOccupiesItsImmediate) {
  EngineHarness h;
  // SetVar $1, <selector 2, immediate 0x7777>; SetVar $3, 9. The second
  // instruction starts after the ignored immediate.
  Bytes s;
  // In order: the count 3, opcode 0 (SetVar), variable 1, selector 2, the immediate; then opcode
  // 0, variable 3, selector 0 and the immediate 9.
  s.u16(3).u16(0).u16(1).u16(2).u32(0x7777).u16(0).u16(3).u16(0).u32(9);
  h.LoadBytes(s.b);
  // Set after the load, since the image brings the number of variables.
  h.engine.SetVariable(2, 55);
  h.RunMain(2);
  EXPECT_EQ(h.Var(1), 55);
  EXPECT_EQ(h.Var(3), 9);
}

// Variables are numbered from 1 to the count, so with two of them both 0 and 3 lie outside. AddVar
// makes the zero read from $3 visible: $2 ends as 0 + 1.
TEST(Variables, OutOfRangeNumbersReadZeroAndAreNotWritten) {
  EngineHarness h;
  h.Load(R"(
    .vars 2
    SetVar $0, 7
    SetVar $3, 7
    SetVar $2, $3
    AddVar $2, 1
  )");
  h.RunMain(4);
  EXPECT_EQ(h.Var(0), 0);
  EXPECT_EQ(h.Var(3), 0);
  EXPECT_EQ(h.Var(1), 0);
  EXPECT_EQ(h.Var(2), 1);
}

// The second range runs downwards and writes nothing, so $1 and $2 stay 0. The third is cut at the
// last variable; its end is the largest 16-bit number, which an inclusive loop with a 16-bit
// counter would never get past.
TEST(Variables, FillVarsFillsAnInclusiveAscendingRangeOnly) {
  EngineHarness h;
  h.Load(R"(
    .vars 6
    FillVars $3, $5, 8
    FillVars $2, $1, 9
    FillVars $6, $65535, 4
  )");
  h.RunMain(3);
  const std::int32_t expected[] = {0, 0, 8, 8, 8, 4};
  for (int n = 1; n <= 6; ++n) EXPECT_EQ(h.Var(n), expected[n - 1]) << "variable " << n;
}

// d is the value of the destination before the operation and v the operand; the result replaces d.
struct ArithCase {
  const char* op;
  std::int32_t d, v, expected;
};

// Results wrap at 32 bits: 65536 * 65536 is 2^32 and leaves 0. Quotients are cut toward zero and a
// remainder has the sign of the dividend. Division by 0 leaves the destination alone. INT_MIN / -1
// has no defined result in C++, so the interpreter must handle it apart, giving INT_MIN and a
// remainder of 0.
TEST(Arithmetic, WrapsAndHandlesTheDivisionEdges) {
  const ArithCase cases[] = {
      {"AddVar", INT_MAX, 1, INT_MIN},
      {"SubVar", INT_MIN, 1, INT_MAX},
      {"MulVar", 65536, 65536, 0},
      {"MulVar", -3, 7, -21},
      {"DivVar", 7, -2, -3},
      {"DivVar", -7, 2, -3},
      {"DivVar", 5, 0, 5},
      {"DivVar", INT_MIN, -1, INT_MIN},
      {"ModVar", -7, 2, -1},
      {"ModVar", 7, -2, 1},
      {"ModVar", 5, 0, 5},
      {"ModVar", INT_MIN, -1, 0},
  };
  for (const auto& c : cases) {
    EngineHarness h;
    h.Load(".vars 2\nSetVar $2, " + std::to_string(c.v) + "\nSetVar $1, " + std::to_string(c.d) + "\n" +
           c.op + " $1, $2\n");
    h.RunMain(3);
    EXPECT_EQ(h.Var(1), c.expected) << c.op << " " << c.d << ", " << c.v;
  }
}

struct JumpCase {
  const char* op;
  std::int32_t a, b;
  bool jumps;
};

// The pairs with -1 and 1 tell signed from unsigned: as an unsigned number -1 would be the largest
// of all, and JumpIfLt and JumpIfGt would go the other way.
TEST(Comparisons, ConditionalJumpsCompareSigned) {
  const JumpCase cases[] = {
      {"JumpIfEq", 4, 4, true},   {"JumpIfEq", 4, 5, false}, {"JumpIfNe", 4, 5, true},
      {"JumpIfNe", 4, 4, false},  {"JumpIfLt", -1, 1, true}, {"JumpIfLt", 1, -1, false},
      {"JumpIfLe", 3, 3, true},   {"JumpIfLe", 4, 3, false}, {"JumpIfGt", 1, -1, true},
      {"JumpIfGt", -1, 1, false}, {"JumpIfGe", 3, 3, true},  {"JumpIfGe", INT_MIN, INT_MAX, false},
  };
  for (const auto& c : cases) {
    EngineHarness h;
    // The first EndScript keeps the path without a jump from running on into "taken", so 1 means
    // not taken, 2 means taken, and 0 would mean that neither was reached.
    h.Load(std::string(".vars 1\n") + c.op + " " + std::to_string(c.a) + ", " + std::to_string(c.b) +
           ", taken\nSetVar $1, 1\nEndScript\ntaken:\nSetVar $1, 2\nEndScript\n");
    h.RunMain();
    EXPECT_EQ(h.Var(1), c.jumps ? 2 : 1) << c.op << " " << c.a << ", " << c.b;
  }
}

// Each operator gets an equal pair and then a smaller-larger one. The AddVar behind each must run
// whichever way the comparison comes out, so the count has to be 2.
TEST(Comparisons, FlagFormsAlwaysContinueWithTheNextInstruction) {
  for (const auto* op : {"FlagAndEq", "FlagAndNe", "FlagAndLt", "FlagAndLe", "FlagAndGt", "FlagAndGe",
                         "FlagOrEq", "FlagOrNe", "FlagOrLt", "FlagOrLe", "FlagOrGt", "FlagOrGe"}) {
    EngineHarness h;
    h.Load(std::string(".vars 1\n") + op + " 1, 5, 5\nAddVar $1, 1\n" + op + " 0, 5, 6\nAddVar $1, 1\n");
    // Exactly the four instructions, so the counter then stands right behind the last one, at 2 +
    // 52 = 54.
    h.RunMain(4);
    EXPECT_EQ(h.Var(1), 2) << op;
    // 2 + 2 + 6 + 6 bytes each, then 2 + 2 + 6 for AddVar.
    EXPECT_EQ(h.engine.mainPC.Get(), 2u + 2 * (16 + 10)) << op;
  }
}

// If the first Return ended the script, $1 would stay 0. The result 120 also depends on the order
// of the returns: the one in inner must lead back into outer, and only the next one to MulVar.
TEST(ControlFlow, CallsReturnInReverseOrderAndAnEmptyReturnFallsThrough) {
  EngineHarness h;
  h.Load(R"(
    .vars 1
    Return              ; empty stack: nothing
    Call outer
    MulVar $1, 10       ; 1 -> 12 -> 120
    EndScript
  outer:
    AddVar $1, 1
    Call inner
    AddVar $1, 10       ; after inner: 2 -> 12
    Return
  inner:
    MulVar $1, 2        ; 1 -> 2
    Return
  )");
  h.RunMain();
  EXPECT_EQ(h.Var(1), 120);
}

// The step returns 0, yet the counter has moved on and the next step runs SetVar. RunMain would
// stop at that 0, so the steps are made by hand.
TEST(ControlFlow, StopThreadOnTheMainThreadGoesOn) {
  EngineHarness h;
  h.Load(".vars 1\nStopThread\nSetVar $1, 3\n");
  script::ScriptContext context(0, h.services.clock);
  EXPECT_EQ(h.engine.StepScript(nullptr, context), 0);
  EXPECT_EQ(h.engine.StepScript(nullptr, context), 1);
  EXPECT_EQ(h.Var(1), 3);
  EXPECT_EQ(h.window.sentCloses.load(), 0);
}

TEST(ControlFlow, UnknownOpcodesAreTwoByteNoOps) {
  EngineHarness h;
  Bytes s;
  // The unknown numbers carry no operands. Skipping more or less than two bytes for either would
  // make the third step miss the SetVar.
  s.u16(1).u16(512).u16(9999).u16(0).u16(1).u16(0).u32(6);  // 512, 9999, SetVar $1, 6
  h.LoadBytes(s.b);
  h.RunMain(3);
  EXPECT_EQ(h.Var(1), 6);
}

// Scripts that end in the middle of something: each ends in an orderly
// close (one close request), never a read outside the image.
TEST(Bounds, TruncatedOrEscapingScriptsEndTheScript) {
  struct Case {
    const char* what;
    std::vector<std::uint8_t> bytes;
  };
  // The jump to 6 lands on the last two of 8 bytes, the upper half of its own address. They are 00
  // 00, a whole SetVar opcode with no operands left.
  const Case cases[] = {
      {"empty file", {}},
      {"one byte", {5}},
      {"count only", Bytes().u16(1).b},
      {"half an opcode", Bytes().u16(1).u8(0).b},
      {"truncated operand", Bytes().u16(1).u16(0).u16(1).u16(0).u16(5).b},
      {"jump outside", Bytes().u16(0).u16(5).u32(0x10000000).b},
      {"jump to the last byte", Bytes().u16(0).u16(5).u32(6).b},
      {"unterminated string", Bytes().u16(0).u16(101).u16(0).u8(1).u8('a').u8('b').b},
  };
  for (const auto& c : cases) {
    EngineHarness h;
    h.LoadBytes(c.bytes);
    const int steps = h.RunMain(100);
    EXPECT_LT(steps, 100) << c.what;
    EXPECT_EQ(h.window.sentCloses.load(), 1) << c.what;
  }
}

TEST(Bounds, AddressZeroIsTheVariableCountNotCode) {
  EngineHarness h;
  // Address 0 holds N = 5, which reads as Jump; its address operand is the
  // opcode and operand of "Jump 0" itself (05 00 00 00), so it jumps to 5,
  // where too few bytes are left: the script ends.
  h.Load(".vars 5\nJump 0\n");
  // The four steps are Jump 0, the jump to 5, the instruction cut off there, and the first step
  // that returns 0.
  EXPECT_EQ(h.RunMain(50), 4);
  EXPECT_EQ(h.window.sentCloses.load(), 1);
}

// The step that runs EndScript still returns 1, and only the following ones return 0. The close is
// sent once, however often the script is stepped afterwards.
TEST(EndOfProgram, EndScriptSendsOneCloseAndEveryLaterStepReturnsZero) {
  EngineHarness h;
  h.Load(".vars 1\nEndScript\nSetVar $1, 1\n");
  script::ScriptContext context(0, h.services.clock);
  EXPECT_EQ(h.engine.StepScript(nullptr, context), 1);
  EXPECT_EQ(h.engine.StepScript(nullptr, context), 0);
  EXPECT_EQ(h.engine.StepScript(nullptr, context), 0);
  EXPECT_EQ(h.window.sentCloses.load(), 1);
  EXPECT_EQ(h.Var(1), 0);
}

TEST(EndOfProgram, AFatalErrorStopsStepsWithoutAClose) {
  EngineHarness h;
  h.Load(".vars 1\nSetVar $1, 1\n");
  // With AppRunning at 0 a step returns before it runs anything, so SetVar has no effect and no
  // close is asked for.
  h.app.AppRunning.store(0);
  script::ScriptContext context(0, h.services.clock);
  EXPECT_EQ(h.engine.StepScript(nullptr, context), 0);
  EXPECT_EQ(h.window.sentCloses.load(), 0);
  EXPECT_EQ(h.Var(1), 0);
}

// Halt puts the counter back on itself, so without the redirect the next step would run Halt
// again. The sum below is 2 + 2 + 10 = 14, the address of "clicked".
TEST(Redirect, ARedirectWinsOverTheOwnersRewind) {
  EngineHarness h;
  h.Load(".vars 1\nwait_here:\nHalt\nSetVar $1, 1\nclicked:\nSetVar $1, 2\nEndScript\n");
  script::ScriptContext context(0, h.services.clock);
  h.engine.StepScript(nullptr, context);  // Halt rewinds
  const std::uint32_t halt = h.engine.mainPC.Get();
  // The click address lies after the 2-byte Halt and the 10-byte SetVar.
  h.engine.mainPC.Redirect(halt + 2 + 10);
  h.engine.StepScript(nullptr, context);
  EXPECT_EQ(h.Var(1), 2);
}

}  // namespace
}  // namespace ostrel::test
