/*
 * Turns the text of an automation script into a list of commands, checking everything that can be
 * checked without a running program. ParseAutomationScript cuts the text into lines, Tokenize cuts
 * a line into words and quoted strings, and ParseCommand matches the first word to a command and
 * checks its arguments. Each step reports a bad line by returning false with a message, to which
 * the outermost adds the line number. Whether a control, box or dialog exists is left to whoever
 * plays the commands.
 */
#include "platform/headless/automation_script.h"

#include <charconv>
#include <limits>
#include <optional>

#include "core/ascii.h"
#include "core/utf8.h"

namespace ostrel::platform::headless {
namespace {

struct Token {
  // Kept because quoting changes the meaning: `click close` means the close box, while `click
  // "close"` is refused as a bad id.
  bool quoted = false;
  std::string text;
};

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Splits a line into words and strings; false with a message on a bad string.
bool Tokenize(std::string_view line, std::vector<Token>& out, std::string& error) {
  std::size_t i = 0;
  while (i < line.size()) {
    if (IsBlank(line[i])) {
      ++i;
      continue;
    }
    Token token;
    if (line[i] == '"') {
      token.quoted = true;
      ++i;
      bool closed = false;
      while (i < line.size()) {
        const char c = line[i];
        if (c == '"') {
          closed = true;
          ++i;
          break;
        }
        // Both characters are consumed together, so an escaped quote is not taken for the closing
        // one. A string that should end in a backslash must double it: "C:\\" gives C:\, while
        // "C:\" is unterminated.
        if (c == '\\' && i + 1 < line.size() && (line[i + 1] == '"' || line[i + 1] == '\\')) {
          token.text.push_back(line[i + 1]);
          i += 2;
          continue;
        }
        token.text.push_back(c);
        ++i;
      }
      if (!closed) {
        error = "unterminated string";
        return false;
      }
      // Rejects strings run together, such as "a""b", which would otherwise pass as two arguments.
      if (i < line.size() && !IsBlank(line[i])) {
        error = "a blank must follow a string";
        return false;
      }
    } else {
      while (i < line.size() && !IsBlank(line[i])) {
        if (line[i] == '"') {
          error = "a quote inside a word";
          return false;
        }
        token.text.push_back(line[i++]);
      }
    }
    // An empty string "" still gives a token, so it counts as an argument.
    out.push_back(std::move(token));
  }
  return true;
}

// Returns the value only when the whole token is a decimal number within low and high, both
// included. from_chars takes a minus but no plus sign, and stops at the first other character, so
// "10s" leaves ptr short of end and is refused, as is a number too large for 64 bits.
std::optional<std::int64_t> Integer(const Token& token, std::int64_t low, std::int64_t high) {
  if (token.quoted) return std::nullopt;
  std::int64_t value = 0;
  const char* begin = token.text.data();
  const char* end = begin + token.text.size();
  const auto [ptr, ec] = std::from_chars(begin, end, value);
  if (ec != std::errc() || ptr != end || value < low || value > high) return std::nullopt;
  return value;
}

std::optional<BoxAnswer> Answer(const Token& token) {
  if (token.quoted) return std::nullopt;
  if (token.text == "ok") return BoxAnswer::Ok;
  if (token.text == "yes") return BoxAnswer::Yes;
  if (token.text == "no") return BoxAnswer::No;
  if (token.text == "cancel") return BoxAnswer::Cancel;
  return std::nullopt;
}

bool IsName(const Token& token) {
  if (token.quoted || token.text.empty()) return false;
  for (char c : token.text) {
    // Spelled out as ASCII ranges, so the result does not depend on the locale.
    const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
    if (!ok) return false;
  }
  return true;
}

// Bounds for arguments that are later cast to int, so that the cast cannot change the value.
constexpr std::int64_t kIntMax = std::numeric_limits<int>::max();
constexpr std::int64_t kIntMin = std::numeric_limits<int>::min();

// Parses the tokens of one command; false with a message.
bool ParseCommand(const std::vector<Token>& t, Command& c, std::string& error) {
  // Needs at least one token; the caller skips blank lines, so there is one.
  const std::string& verb = t[0].text;
  const std::size_t args = t.size() - 1;
  // Checks the number of arguments. It must come before t[1] or t[2] is read, since nothing else
  // guards those indexes.
  auto want = [&](std::size_t n, const char* usage) {
    if (args == n) return true;
    error = std::string("usage: ") + usage;
    return false;
  };
  auto bad = [&](const std::string& message) {
    error = message;
    return false;
  };
  // Checks argument i and stores it in c.text. It is called after want, mostly through the short
  // circuit of && and ||, so that t[i] exists.
  auto string = [&](std::size_t i, const char* what) {
    if (!t[i].quoted) return bad(std::string(what) + " must be a string in double quotes");
    if (!IsUtf8(t[i].text)) return bad(std::string(what) + " is not UTF-8 text");
    c.text = t[i].text;
    return true;
  };
  if (t[0].quoted) return bad("a command must start with a word");

  if (verb == "wait") {
    c.kind = CommandKind::Wait;
    if (!want(1, "wait MS")) return false;
    const auto ms = Integer(t[1], 0, 24ll * 3600 * 1000);
    if (!ms) return bad("wait needs milliseconds from 0 to 86400000");
    c.number = *ms;
    return true;
  }
  if (verb == "timeout") {
    c.kind = CommandKind::Timeout;
    if (!want(1, "timeout SECONDS")) return false;
    // Kept in seconds, whereas `wait` keeps milliseconds. With 0, what a command waits for must
    // already hold when it is reached.
    const auto s = Integer(t[1], 0, 24 * 3600);
    if (!s) return bad("timeout needs seconds from 0 to 86400");
    c.number = *s;
    return true;
  }
  if (verb == "move") {
    c.kind = CommandKind::Move;
    if (!want(2, "move X Y")) return false;
    const auto x = Integer(t[1], kIntMin, kIntMax);
    const auto y = Integer(t[2], kIntMin, kIntMax);
    if (!x || !y) return bad("move needs two whole numbers");
    c.x = static_cast<int>(*x);
    c.y = static_cast<int>(*y);
    return true;
  }
  if (verb == "press" || verb == "close" || verb == "end" || verb == "release") {
    c.kind = verb == "press"   ? CommandKind::Press
             : verb == "close" ? CommandKind::Close
             : verb == "end"   ? CommandKind::End
                               : CommandKind::Release;
    // Without arguments the verb itself is the usage text.
    return want(0, verb.c_str());
  }
  if (verb == "box") {
    c.kind = CommandKind::Box;
    if (!want(2, "box \"TEXT\" ok|yes|no|cancel") || !string(1, "the text")) return false;
    const auto answer = Answer(t[2]);
    if (!answer) return bad("the answer must be ok, yes, no or cancel");
    c.answer = *answer;
    return true;
  }
  if (verb == "dialog") {
    c.kind = CommandKind::Dialog;
    if (!want(1, "dialog NAME")) return false;
    if (!IsName(t[1])) return bad("a dialog name is a word of letters, digits and _");
    c.text = t[1].text;
    return true;
  }
  if (verb == "set") {
    c.kind = CommandKind::Set;
    if (!want(2, "set ID \"TEXT\"")) return false;
    const auto id = Integer(t[1], 0, 65535);
    if (!id) return bad("a control id is a number from 0 to 65535");
    c.number = *id;
    return string(2, "the text");
  }
  if (verb == "click") {
    c.kind = CommandKind::Click;
    if (!want(1, "click ID|close")) return false;
    if (!t[1].quoted && t[1].text == "close") {
      c.closeBox = true;
      return true;
    }
    const auto id = Integer(t[1], 0, 65535);
    if (!id) return bad("a control id is a number from 0 to 65535, or close");
    c.number = *id;
    return true;
  }
  if (verb == "hover") {
    c.kind = CommandKind::Hover;
    if (!want(1, "hover ID|none")) return false;
    if (!t[1].quoted && t[1].text == "none") {
      // Lies outside the ids a script can write, 0 to 65535, so it cannot be mistaken for a
      // control.
      c.number = -1;
      return true;
    }
    const auto id = Integer(t[1], 0, 65535);
    if (!id) return bad("a control id is a number from 0 to 65535, or none");
    c.number = *id;
    return true;
  }
  if (verb == "row") {
    c.kind = CommandKind::Row;
    if (!want(1, "row N")) return false;
    // Capped at the largest int because the runner passes the row on as an int.
    const auto row = Integer(t[1], 0, kIntMax);
    if (!row) return bad("a row is a number from 0");
    c.number = *row;
    return true;
  }
  if (verb == "pick") {
    c.kind = CommandKind::Pick;
    return want(1, "pick \"TEXT\"") && string(1, "the entry");
  }
  if (verb == "browse") {
    c.kind = CommandKind::Browse;
    if (!want(1, "browse \"PATH\"|cancel")) return false;
    if (!t[1].quoted && t[1].text == "cancel") {
      c.cancel = true;
      return true;
    }
    return string(1, "the path");
  }
  if (verb == "disc") {
    c.kind = CommandKind::Disc;
    if (!want(2, "disc X: \"HOSTPATH\"")) return false;
    const std::string& d = t[1].text;
    const bool letter =
        !t[1].quoted && d.size() == 2 && d[1] == ':' && AsciiUpper(d[0]) >= 'A' && AsciiUpper(d[0]) <= 'Z';
    if (!letter) return bad("a drive is a letter and a colon, such as D:");
    c.drive = AsciiUpper(d[0]);
    if (!string(2, "the host path")) return false;
    if (c.text.empty()) return bad("the host path is empty");
    return true;
  }
  if (verb == "hold") {
    c.kind = CommandKind::Hold;
    if (!want(1, "hold \"PATH\"") || !string(1, "the path")) return false;
    if (c.text.empty()) return bad("the path is empty");
    return true;
  }
  if (verb == "shot") {
    c.kind = CommandKind::Shot;
    if (!want(1, "shot \"FILE\"") || !string(1, "the file")) return false;
    if (c.text.empty()) return bad("the file name is empty");
    return true;
  }
  if (verb == "expect") {
    c.kind = CommandKind::Expect;
    // Unlike the paths above, the text may be empty here.
    return want(1, "expect \"TEXT\"") && string(1, "the text");
  }
  // Verbs are compared exactly, so `Wait` ends here too.
  return bad("unknown command \"" + verb + "\"");
}

}  // namespace

bool ParseAutomationScript(std::string_view text, std::vector<Command>& out, std::string& error) {
  out.clear();
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  int number = 0;
  while (!text.empty()) {
    // Blank and comment lines are counted as well, so the number matches the one a text editor
    // shows.
    ++number;
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    // The last line may lack a newline. Then end is npos, and npos + 1 would wrap to 0 and give
    // the same text again without end, so the rest is set to empty instead.
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    std::size_t first = 0;
    while (first < line.size() && IsBlank(line[first])) ++first;
    // A '#' further along is an ordinary word: `wait 5 # pause` has three arguments and fails with
    // the usage message.
    if (first == line.size() || line[first] == '#') continue;

    std::vector<Token> tokens;
    std::string message;
    Command command;
    command.line = number;
    // Tokenize and ParseCommand share message; the || keeps the second from running on a line the
    // first has refused.
    if (!Tokenize(line, tokens, message) || !ParseCommand(tokens, command, message)) {
      error = "line " + std::to_string(number) + ": " + message;
      return false;
    }
    out.push_back(std::move(command));
  }
  return true;
}

}  // namespace ostrel::platform::headless
