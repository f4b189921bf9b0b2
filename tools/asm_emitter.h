// The assembler's emitter: checked operands into the bytes of the image.
//
// It keeps the image, the labels and variable names, and the references to
// them that are filled in once the whole source is read (names may be used
// before they are defined). Operand kinds and ranges come from the opcode
// table; every error goes to the Diagnostics, and the bytes are still
// written so that later addresses stay where they would be.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "script/opcodes.h"
#include "tools/asm_syntax.h"
#include "tools/assembler.h"

namespace ostrel::tools {

class Emitter {
 public:
  explicit Emitter(Diagnostics& diagnostics) : diagnostics_(diagnostics) {}

  // A label for the address of what comes next.
  void Label(const std::string& name, const Location& at);
  // An instruction whose operand count matches its row, written at `at`.
  void Instruction(const script::OpcodeInfo& info, const std::vector<Operand>& ops, const Location& at);
  // `.vars` with its one operand, `.var` with one or two.
  void Vars(const Operand& op, const Location& nameAt);
  void Var(const std::vector<Operand>& ops);
  // `.u16`, `.u32` or `.bytes` with one or more values.
  void Data(Directive which, const std::vector<Operand>& ops, const Location& at);

  // Where each instruction and raw directive was written, by address.
  const std::vector<SourceLine>& Lines() const { return lines_; }

  // Fills in the references and the variable count. True with the image in
  // `out` when nothing was wrong in the whole run; `out` is empty otherwise.
  bool Finish(std::vector<std::uint8_t>& out);

 private:
  enum class Header { Pending, Present, Absent };
  struct Fixup {
    enum class Target { Label, Var };
    Target target = Target::Label;
    std::size_t at = 0;
    std::string name;
    std::int64_t addend = 0;
    Location where;
  };

  bool CheckRange(std::int64_t value, script::OperandRange range, const std::string& what,
                  const Location& where);
  void EmitValue(script::OperandKind kind, const Operand& op);
  void EmitVar(const Operand& op);
  void EmitAddress(const Operand& op);
  void EmitString(const Operand& op);
  void EmitWord(const Operand& op);

  void EnsureHeader();
  void Put(std::uint64_t value, std::size_t size);
  void PutLabelRef(const Operand& op);
  void PutVarRef(const Operand& op);

  Diagnostics& diagnostics_;
  std::vector<std::uint8_t> image_;
  Header header_ = Header::Pending;
  std::map<std::string, std::uint32_t, std::less<>> labels_;
  std::map<std::string, Location, std::less<>> labelDefs_;
  std::map<std::string, std::uint16_t, std::less<>> vars_;
  std::map<std::string, Location, std::less<>> varDefs_;
  std::uint32_t highestVar_ = 0;
  std::optional<std::uint16_t> varCount_;
  bool varsGiven_ = false;
  std::vector<Fixup> fixups_;
  std::vector<SourceLine> lines_;
};

}  // namespace ostrel::tools
