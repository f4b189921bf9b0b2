// `ostrel lint`: checks a product's discs before they are pressed.
//
// The program reads install.ini, install.dat and setup_res only as it runs,
// so a studio finds a mistake in them when a user's install fails. The
// linter reads the same files with the program's own readers (the
// instruction decoder, the key table, the BMP loader, the drive map) and
// reports what would go wrong: code that cannot run as written, pictures
// that are missing or of the wrong size, keys and counts that disagree,
// files that no disc holds, sizes that are off and names too long to
// install.
#pragma once

#include <string>
#include <vector>

#include "tools/lint_report.h"

namespace ostrel::tools {

struct LintInput {
  // The product's first disc (the folder holding install.ini, install.dat
  // and setup_res), then its other discs, each the folder that stands where
  // the installer's folder stands on the first. Messages name files by these
  // host paths.
  std::vector<std::string> discs;
  // The menu's source, when given: messages about the script then name its
  // lines, provided it assembles to the disc's install.dat.
  std::string source;
};

void LintProduct(const LintInput& input, LintReport& report);

}  // namespace ostrel::tools
