// Comparisons: the flag forms set nothing; the jumps compare signed values.
#include "script/engine.h"
#include "script/ops.h"

namespace ostrel::script {
namespace {

template <typename Cond>
int JumpIf(Step& step, const Operands& ops, Cond cond) {
  if (cond(ops.value[0], ops.value[1])) step.pc.Set(static_cast<std::uint32_t>(ops.value[2]));
  return 1;
}

}  // namespace

// No opcode reads the flag word, so the comparison has no effect at all.
int OpFlagCompare(Step&, const Operands&) { return 1; }

int OpJumpIfEq(Step& s, const Operands& o) {
  return JumpIf(s, o, [](int a, int b) { return a == b; });
}
int OpJumpIfNe(Step& s, const Operands& o) {
  return JumpIf(s, o, [](int a, int b) { return a != b; });
}
int OpJumpIfLt(Step& s, const Operands& o) {
  return JumpIf(s, o, [](int a, int b) { return a < b; });
}
int OpJumpIfLe(Step& s, const Operands& o) {
  return JumpIf(s, o, [](int a, int b) { return a <= b; });
}
int OpJumpIfGt(Step& s, const Operands& o) {
  return JumpIf(s, o, [](int a, int b) { return a > b; });
}
int OpJumpIfGe(Step& s, const Operands& o) {
  return JumpIf(s, o, [](int a, int b) { return a >= b; });
}

}  // namespace ostrel::script
