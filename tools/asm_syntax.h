// The vocabulary the assembler's lexer, parser and emitter share: where a
// piece of source stands, the error list, one operand as written and the
// directives.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ostrel::tools {

struct Location {
  std::string file;
  int line = 0;
  int col = 0;  // characters from 1
};

// The errors of one run, "file:line:col: message" a line. After
// kMaxErrors it says it stops, and the parser does.
class Diagnostics {
 public:
  static constexpr int kMaxErrors = 100;

  void Error(const Location& where, const std::string& message);
  bool Full() const { return count_ >= kMaxErrors; }
  bool Any() const { return count_ > 0; }
  const std::string& Text() const { return text_; }

 private:
  std::string text_;
  int count_ = 0;
};

// One operand as written, before it is checked against the kind its opcode
// or directive wants.
struct Operand {
  enum class Type { Number, Var, String, Name };
  Type type = Type::Number;
  std::int64_t number = 0;  // Number; Var: the variable number when named by number
  std::string name;         // Var: the name when named by name; Name: label or keyword
  bool varByName = false;
  std::optional<std::int64_t> immediate;  // Var: the ignored immediate after ':'
  std::int64_t addend = 0;                // Name: label+N / label-N
  std::string_view text;                  // String: the literal, quotes included, a view into its line
  Location at;                            // where the operand begins
};

enum class Directive { Vars, Var, Include, U16, U32, Bytes };

inline constexpr Directive kDirectives[] = {Directive::Vars, Directive::Var, Directive::Include,
                                            Directive::U16,  Directive::U32, Directive::Bytes};

// The name as written after the dot.
constexpr std::string_view DirectiveName(Directive directive) {
  switch (directive) {
    case Directive::Vars:
      return "vars";
    case Directive::Var:
      return "var";
    case Directive::Include:
      return "include";
    case Directive::U16:
      return "u16";
    case Directive::U32:
      return "u32";
    case Directive::Bytes:
      return "bytes";
  }
  return "";
}

}  // namespace ostrel::tools
