/*
 * Runs the lint command: it parses the arguments into a LintInput, has LintProduct check the
 * discs, then prints the messages and a summary. LintProduct maps each disc folder to a drive
 * letter, so the checks open files by paths such as D:\install.ini while messages name them by
 * host path. One Product carries the discs, settings and script from check to check, so their
 * order matters: install.ini and install.dat are read and checked before CheckDiscs compares them
 * with the discs.
 */
#include "tools/lint.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string_view>

#include "core/cp932.h"
#include "platform/linux/drive_map.h"
#include "platform/linux/posix_files.h"
#include "tools/assembler.h"
#include "tools/commands.h"
#include "tools/lint_product.h"

namespace ostrel::tools {
namespace {

// The drives the discs are mapped as: the first disc is D:, as a product's
// disc usually is, and each further disc takes the next letter.
constexpr char kFirstDrive = 'D';
// With D as the first letter this gives 23 discs, D: to Z:.
constexpr std::size_t kMostDiscs = 'Z' - kFirstDrive + 1;

// The size test keeps a path of "/" alone from becoming empty.
std::string WithoutTrailingSlash(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

}  // namespace

// An empty relative path gives the bare drive, "D:", without a backslash.
std::string Product::DrivePath(const Disc& disc, std::string_view relative) const {
  std::string path{disc.drive, ':'};
  if (!relative.empty()) path += "\\" + std::string(relative);
  return path;
}

std::string Product::HostName(const Disc& disc, std::string_view relative) const {
  std::string name = disc.host;
  if (!relative.empty()) name += "/" + Quote(relative);
  // The change starts after the host folder, so a backslash in that folder's own name stays. It
  // also comes after Quote, because the second byte of a CP932 character can be a backslash, which
  // must not become a slash.
  for (std::size_t i = disc.host.size(); i < name.size(); ++i) {
    if (name[i] == '\\') name[i] = '/';
  }
  return name;
}

std::string Product::DiscName(const Disc& disc) const {
  return "disc " + std::to_string(disc.number) + " (" + disc.host + ")";
}

std::string Product::Quote(std::string_view cp932) { return Cp932ToUtf8Lossy(cp932); }

// The source lines of install.dat, when the source given assembles to it.
void ReadSource(const std::string& source, ScriptCode& script, LintReport& report) {
  std::ifstream in(source, std::ios::binary);
  if (!in) {
    report.Error(source, 0, "cannot be read");
    return;
  }
  std::ostringstream text;
  text << in.rdbuf();
  std::vector<std::uint8_t> image;
  std::vector<SourceLine> lines;
  std::string errors;
  // The lines are handed to the script only when the assembled bytes equal install.dat; from any
  // other source they would point messages at the wrong places. Both failures are warnings, and
  // the script is still checked by address.
  if (!Assemble(text.str(), source, image, errors, lines)) {
    report.Warning(source, 0, "does not assemble, so messages name addresses of install.dat:\n" + errors);
  } else if (image != script.image) {
    report.Warning(source, 0,
                   "does not assemble to " + script.file + ", so messages name addresses of install.dat");
  } else {
    script.lines = std::move(lines);
  }
}

void LintProduct(const LintInput& input, LintReport& report) {
  const std::vector<std::string>& discs = input.discs;
  if (discs.empty()) return;
  if (discs.size() > kMostDiscs) {
    // Index 23 is the first disc that has no letter left, so that is the one the message names.
    report.Error(discs[kMostDiscs], 0, "more discs than drive letters from D: to Z:");
    return;
  }
  std::vector<platform::DriveEntry> drives;
  std::vector<Disc> mapped;
  for (std::size_t i = 0; i < discs.size(); ++i) {
    const std::string host = WithoutTrailingSlash(discs[i]);
    std::error_code ec;
    if (!std::filesystem::is_directory(host, ec)) {
      report.Error(host, 0, "no such folder");
      continue;
    }
    const auto root = platform::NormalizeHostPath(std::filesystem::absolute(host, ec).string());
    if (!root) {
      report.Error(host, 0, "the folder cannot be mapped as a drive");
      continue;
    }
    // The letter follows the position in the argument list, so the second disc is E: whatever
    // happened to the first.
    const char letter = static_cast<char>(kFirstDrive + i);
    drives.push_back({letter, *root, platform::DriveType::CdRom});
    mapped.push_back({static_cast<int>(i) + 1, host, letter, std::nullopt});
  }
  // One unusable folder stops the run here, after each bad folder has had its message; otherwise
  // files on it would be reported as missing from the product.
  if (mapped.size() != discs.size()) return;

  platform::PosixFiles files(std::make_unique<platform::DriveMap>(drives), "/tmp");
  Product product{files, report, mapped, {}, {}, {}};
  const Disc& first = product.discs.front();

  std::vector<std::uint8_t> iniBytes;
  product.ini.file = product.HostName(first, "install.ini");
  product.ini.present = files.ReadAll(product.DrivePath(first, "install.ini").c_str(), iniBytes);
  if (product.ini.present) {
    CheckIniFile(product, std::string_view(reinterpret_cast<const char*>(iniBytes.data()), iniBytes.size()));
  } else {
    report.Error(product.ini.file, 0, "missing: the program shows that it cannot read its settings and ends");
  }

  product.script.file = product.HostName(first, "install.dat");
  if (files.ReadAll(product.DrivePath(first, "install.dat").c_str(), product.script.image)) {
    // The source comes first, so that the script's messages can already name its lines.
    if (!input.source.empty()) ReadSource(input.source, product.script, report);
    CheckScriptCode(product.script, report);
  } else {
    report.Error(product.script.file, 0, "missing: the program shows that it has no menu script and ends");
  }
  CheckPictures(product);
  // A start from a hard disk (the disc copied there) reads the developer
  // switches of InstallDebug.ini; a pressed disc should not carry them.
  if (files.Attributes(product.DrivePath(first, "InstallDebug.ini").c_str())) {
    report.Warning(product.HostName(first, "InstallDebug.ini"), 0,
                   "developer switches on the disc: a start from a copy on a hard disk reads them");
  }
  if (product.ini.present) CheckDiscs(product);
  CheckAutorun(product);
}

// Returns 2 for bad usage, 1 when an error was reported and 0 otherwise; warnings alone leave it
// at 0.
int LintCommand(int argc, char** argv) {
  constexpr const char* kUsage = "usage: ostrel lint DISC [--disc DISC2 ...] [--source MENU.asm]\n";
  LintInput input;
  for (int i = 0; i < argc; ++i) {
    const std::string_view arg = argv[i];
    const bool hasValue = i + 1 < argc;
    // A --disc before the first disc is refused, since the first in the list is taken as the one
    // with install.ini. A second bare path is refused too: further discs need --disc.
    if (arg == "--disc" && hasValue && !input.discs.empty()) {
      input.discs.emplace_back(argv[++i]);
    } else if (arg == "--source" && hasValue) {
      input.source = argv[++i];
    } else if (input.discs.empty() && !arg.empty() && arg[0] != '-') {
      input.discs.emplace_back(arg);
    } else {
      std::fprintf(stderr, "ostrel lint: unexpected argument '%s'\n%s", argv[i], kUsage);
      return 2;
    }
  }
  if (input.discs.empty()) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  LintReport report;
  LintProduct(input, report);
  for (const LintMessage& message : report.Messages())
    std::printf("%s\n", FormatLintMessage(message).c_str());
  std::printf("ostrel lint: %s\n", LintSummary(report).c_str());
  return report.Count(Severity::Error) > 0 ? 1 : 0;
}

}  // namespace ostrel::tools
