// Arithmetic on variables: 32-bit two's complement, wrapping.
#include <cstdint>
#include <limits>

#include "script/engine.h"
#include "script/ops.h"

namespace ostrel::script {
namespace {

template <typename F>
int Update(Step& step, const Operands& ops, F f) {
  const auto d = static_cast<std::uint32_t>(ops.value[0]);
  step.engine.SetVariable(d, f(step.engine.Variable(d), ops.value[1]));
  return 1;
}

std::int32_t Wrap(std::uint32_t v) { return static_cast<std::int32_t>(v); }

constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();

}  // namespace

int OpAddVar(Step& step, const Operands& ops) {
  return Update(step, ops, [](std::int32_t d, std::int32_t v) {
    return Wrap(static_cast<std::uint32_t>(d) + static_cast<std::uint32_t>(v));
  });
}

int OpSubVar(Step& step, const Operands& ops) {
  return Update(step, ops, [](std::int32_t d, std::int32_t v) {
    return Wrap(static_cast<std::uint32_t>(d) - static_cast<std::uint32_t>(v));
  });
}

int OpMulVar(Step& step, const Operands& ops) {
  return Update(step, ops, [](std::int32_t d, std::int32_t v) {
    return Wrap(static_cast<std::uint32_t>(d) * static_cast<std::uint32_t>(v));
  });
}

// A divisor of 0 leaves the variable as it is; the one quotient that does
// not fit (-2147483648 / -1) wraps to itself with remainder 0.
int OpDivVar(Step& step, const Operands& ops) {
  return Update(step, ops, [](std::int32_t d, std::int32_t v) {
    if (v == 0) return d;
    if (d == kMin && v == -1) return kMin;
    return d / v;
  });
}

int OpModVar(Step& step, const Operands& ops) {
  return Update(step, ops, [](std::int32_t d, std::int32_t v) {
    if (v == 0) return d;
    if (v == -1) return 0;
    return d % v;
  });
}

}  // namespace ostrel::script
