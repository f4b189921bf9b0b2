// StepScript: fetch, decode and execute one instruction.
//
// The interpreter never reads outside the image: an instruction or a string
// that would run past its end, or a fetch at an address outside it, ends the
// script as EndScript does, so a truncated or corrupt install.dat closes the
// menu in order instead of crashing or hanging it.
#include "script/engine.h"
#include "script/instruction.h"

namespace ostrel::script {
namespace {

// What a short operand takes from a variable: its low 16 bits, signed.
std::int16_t LowShort(std::int32_t v) { return static_cast<std::int16_t>(static_cast<std::uint16_t>(v)); }

}  // namespace

void ResolveOperands(const ScriptEngine& engine, const RawInstruction& ins, Operands& ops) {
  ops = Operands{};
  ops.start = ins.start;
  ops.next = ins.next;
  for (std::size_t i = 0; i < ins.operandCount; ++i) {
    const RawOperand& op = ins.operands[i];
    switch (op.kind) {
      case OperandKind::Byte:
        ops.value[i] = op.selector == 0 ? op.immediate : (engine.Variable(op.selector) & 0xFF);
        break;
      case OperandKind::Short:
        ops.value[i] = op.selector == 0 ? op.immediate : LowShort(engine.Variable(op.selector));
        break;
      case OperandKind::Long:
        ops.value[i] = op.selector == 0 ? op.immediate : engine.Variable(op.selector);
        break;
      case OperandKind::Var:
      case OperandKind::Word:
      case OperandKind::Addr:
        ops.value[i] = static_cast<std::int32_t>(op.value);
        break;
      case OperandKind::Str:
        // The string's 0 byte follows its text in the image.
        ops.text[i] = op.text.data();
        ops.value[i] = static_cast<std::int32_t>(op.value);
        break;
    }
  }
}

int ScriptEngine::StepScript(ProgramCounter* given, ScriptContext& context) {
  if (size_ == 0 || ended.load() != 0 || app.AppRunning.load() != 1) {
    if (app.AppRunning.load() == 1 && closeSent.exchange(1) == 0) services.window.SendClose();
    return 0;
  }
  ProgramCounter& pc = given != nullptr ? *given : mainPC;
  pc.ApplyRedirect();

  RawInstruction ins;
  if (!DecodeRaw(Image(), pc.Get(), ins)) {
    // Past the end of the image: the script is over.
    if (stepLog_.Active()) stepLog_.CutOff(pc.Get(), size_, context.slot);
    ended.store(1);
    return 1;
  }
  pc.Set(ins.next);
  if (stepLog_.Active()) [[unlikely]]
    stepLog_.Executed(ins, context.slot);
  if (ins.info == nullptr) return 1;  // a number no table lists: two bytes that do nothing
  Operands ops;
  ResolveOperands(*this, ins, ops);
  Step step{*this, pc, context, given == nullptr};
  return ins.info->handler(step, ops);
}

}  // namespace ostrel::script
