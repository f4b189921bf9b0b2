// The linter's check of the first disc's autorun.inf: when the disc goes
// into a Windows drive, the system starts the program its `open=` names and
// shows the icon its `icon=` names, both relative to the disc's root. A
// disc without the file starts nothing by itself, which is no fault.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/ascii.h"
#include "tools/lint_product.h"

namespace ostrel::tools {
namespace {

constexpr const char* kAutorun = "autorun.inf";
// The program the disc carries under its Linux name stands for the Windows
// build, which takes its place on a disc pressed for Windows.
constexpr std::string_view kWindowsProgram = "install.exe";
constexpr const char* kLinuxProgram = "install";

struct Entry {
  std::string value;
  int line = 0;
};

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

// The first value of key in section [autorun], as Windows reads the file:
// names without regard to case, `;` beginning a comment line.
struct AutorunFile {
  bool hasSection = false;
  std::optional<Entry> open, icon;
};

AutorunFile Parse(std::string_view text) {
  AutorunFile file;
  bool inSection = false;
  int number = 0;
  for (std::size_t at = 0; at <= text.size();) {
    const std::size_t end = std::min(text.find('\n', at), text.size());
    const std::string_view line = Trim(text.substr(at, end - at));
    at = end + 1;
    ++number;
    if (line.empty() || line.front() == ';') continue;
    if (line.front() == '[') {
      const std::size_t close = line.find(']');
      inSection =
          close != std::string_view::npos && EqualsIgnoringAsciiCase(line.substr(1, close - 1), "autorun");
      file.hasSection = file.hasSection || inSection;
      continue;
    }
    const std::size_t equals = line.find('=');
    if (!inSection || equals == std::string_view::npos) continue;
    const std::string_view key = Trim(line.substr(0, equals));
    const Entry entry{std::string(Trim(line.substr(equals + 1))), number};
    if (EqualsIgnoringAsciiCase(key, "open") && !file.open) file.open = entry;
    if (EqualsIgnoringAsciiCase(key, "icon") && !file.icon) file.icon = entry;
  }
  return file;
}

// The program of an `open=` command line: quoted, or up to the first blank.
std::string ProgramOf(std::string_view command) {
  if (!command.empty() && command.front() == '"') {
    command.remove_prefix(1);
    return std::string(command.substr(0, command.find('"')));
  }
  return std::string(command.substr(0, command.find_first_of(" \t")));
}

// The file of an `icon=` value: a name, then perhaps ",N", the icon's index.
std::string IconOf(std::string_view value) {
  const std::size_t comma = value.rfind(',');
  if (comma != std::string_view::npos && comma + 1 < value.size() &&
      value.find_first_not_of("-0123456789", comma + 1) == std::string_view::npos) {
    value = Trim(value.substr(0, comma));
  }
  return std::string(value);
}

}  // namespace

void CheckAutorun(Product& p) {
  const Disc& disc = p.discs.front();
  std::vector<std::uint8_t> bytes;
  if (!p.files.ReadAll(p.DrivePath(disc, kAutorun).c_str(), bytes)) return;
  const std::string name = p.HostName(disc, kAutorun);
  const AutorunFile file = Parse(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  if (!file.hasSection) {
    p.report.Error(name, 0, "has no [autorun] section: Windows starts nothing from the disc");
    return;
  }
  auto onDisc = [&](const std::string& relative) {
    const auto found = p.files.Attributes(p.DrivePath(disc, relative).c_str());
    return found && !found->folder;
  };
  const std::string program = file.open ? ProgramOf(file.open->value) : std::string();
  if (program.empty()) {
    p.report.Error(name, file.open ? file.open->line : 0,
                   "names no program (open=): Windows starts nothing when the disc goes in");
  } else if (!onDisc(program) &&
             !(EqualsIgnoringAsciiCase(program, kWindowsProgram) && onDisc(kLinuxProgram))) {
    p.report.Error(name, file.open->line,
                   "open=" + Product::Quote(program) +
                       " is not on the disc: Windows says it cannot find it when the disc goes in");
  }
  const std::string icon = file.icon ? IconOf(file.icon->value) : std::string();
  if (icon.empty()) {
    p.report.Warning(name, file.icon ? file.icon->line : 0,
                     "names no icon (icon=): the drive shows the system's own");
  } else if (!onDisc(icon) && !(EqualsIgnoringAsciiCase(icon, kWindowsProgram) && onDisc(kLinuxProgram))) {
    p.report.Warning(
        name, file.icon->line,
        "icon=" + Product::Quote(icon) + " is not on the disc: the drive shows the system's own");
  }
}

}  // namespace ostrel::tools
