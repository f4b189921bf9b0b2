// What the interpreter tells the diagnostics log.
//
// With tracing on, every executed instruction gives a line with the thread's
// slot, its address and the opcode's table name. With the log on, an opcode
// number no table lists is reported the first time it runs, so a script looping over one does not flood the
// log; so is an instruction cut off by the end of the image. The log's
// switches are read once, when the engine is made: they hold for the run,
// and a step with both off costs one predictable branch.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>

#include "platform/platform.h"
#include "script/instruction.h"

namespace ostrel::script {

class StepLog {
 public:
  explicit StepLog(platform::Log& log);
  StepLog(const StepLog&) = delete;
  StepLog& operator=(const StepLog&) = delete;

  // Whether a step has anything to say at all.
  bool Active() const { return active_; }
  // An instruction about to execute (info null for an unknown number).
  void Executed(const RawInstruction& ins, std::int32_t slot);
  // The instruction at `at` runs past the end of an image of `size` bytes.
  void CutOff(std::uint32_t at, std::uint32_t size, std::int32_t slot);

 private:
  // True only for the first call with this opcode number.
  bool FirstTime(std::uint16_t opcode);

  platform::Log& log_;
  const bool enabled_;
  const bool tracing_;
  const bool active_;
  // One bit per opcode number, set when it has been reported.
  std::array<std::atomic<std::uint64_t>, 65536 / 64> reported_{};
};

}  // namespace ostrel::script
