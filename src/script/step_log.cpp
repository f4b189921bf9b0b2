/*
 * Turns interpreter steps into log lines: Executed traces each instruction when tracing is on,
 * then, with the log enabled, asks FirstTime whether an unknown opcode still needs its report,
 * while CutOff reports an instruction that overruns the script.
 */
#include "script/step_log.h"

#include <cstdio>

namespace ostrel::script {

// active_ is computed from enabled_ and tracing_, so both must stay declared ahead of it.
StepLog::StepLog(platform::Log& log)
    : log_(log), enabled_(log.Enabled()), tracing_(log.Tracing()), active_(enabled_ || tracing_) {}

bool StepLog::FirstTime(std::uint16_t opcode) {
  // Opcode 130 is bit 2 of word 2. fetch_or returns the old word, so of two threads racing on one
  // opcode just one sees the bit clear.
  const std::uint64_t bit = std::uint64_t{1} << (opcode % 64);
  return (reported_[opcode / 64].fetch_or(bit, std::memory_order_relaxed) & bit) == 0;
}

void StepLog::Executed(const RawInstruction& ins, std::int32_t slot) {
  char line[160];
  const OpcodeInfo* op = ins.info;
  if (tracing_) {
    if (op != nullptr) {
      std::snprintf(line, sizeof line, "script: slot %d at 0x%06x %.*s", static_cast<int>(slot),
                    static_cast<unsigned>(ins.start), static_cast<int>(op->name.size()), op->name.data());
    } else {
      std::snprintf(line, sizeof line, "script: slot %d at 0x%06x unknown opcode %u", static_cast<int>(slot),
                    static_cast<unsigned>(ins.start), static_cast<unsigned>(ins.opcode));
    }
    log_.Write(line);
  }
  // With both switches on, the first run of an unknown opcode gives two lines.
  if (!enabled_) return;
  if (op == nullptr) {
    if (!FirstTime(ins.opcode)) return;
    std::snprintf(line, sizeof line,
                  "script: unknown opcode %u at 0x%06x (slot %d) is skipped; reported once per number",
                  static_cast<unsigned>(ins.opcode), static_cast<unsigned>(ins.start),
                  static_cast<int>(slot));
    log_.Write(line);
  }
}

void StepLog::CutOff(std::uint32_t at, std::uint32_t size, std::int32_t slot) {
  if (!enabled_) return;
  char line[160];
  std::snprintf(line, sizeof line,
                "script: the instruction at 0x%06x (slot %d) runs past the end of the %u-byte script; "
                "the script ends",
                static_cast<unsigned>(at), static_cast<int>(slot), static_cast<unsigned>(size));
  log_.Write(line);
}

}  // namespace ostrel::script
