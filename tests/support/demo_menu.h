// Where the demo's buttons are: the tests that press them read the regions
// from the demo's own menu source, so that they follow it when the menu
// changes. A region is named by the label a press on it sends the menu to
// ("install_click").
#pragma once

#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>

namespace ostrel::test {

struct MenuRegion {
  int x = 0, y = 0, w = 0, h = 0;
  int cx() const { return x + w / 2; }
  int cy() const { return y + h / 2; }
};

// The region of the first "AddRegion X, Y, W, H, ENTER, LEAVE, CLICK" line
// of the source whose CLICK is `click`.
inline std::optional<MenuRegion> FindMenuRegion(const std::string& source, std::string_view click) {
  std::istringstream lines(source);
  for (std::string line; std::getline(lines, line);) {
    const std::size_t at = line.find("AddRegion ");
    if (at == std::string::npos) continue;
    std::string operands = line.substr(at + 10);
    operands = operands.substr(0, operands.find(';'));
    for (char& c : operands) c = c == ',' ? ' ' : c;
    std::istringstream fields(operands);
    MenuRegion r;
    std::string enter, leave, target;
    if (fields >> r.x >> r.y >> r.w >> r.h >> enter >> leave >> target && target == click) return r;
  }
  return std::nullopt;
}

inline std::string ReadMenuSource(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace ostrel::test
