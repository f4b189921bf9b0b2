// Whole files, the lines of a transcript and the scratch folders, for the
// end-to-end runs of both builds.
#pragma once

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace ostrel::test {

inline std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// How many lines of a text hold part.
inline int CountLines(const std::string& text, const std::string& part) {
  int n = 0;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    if (line.find(part) != std::string::npos) ++n;
  }
  return n;
}

// Removes a run's scratch folder whole. A process of the run that is still
// ending (a cleaner taking its temporary copy away) may remove a file while
// the walk is at it, which ends that pass early: a few passes take the rest.
inline void RemoveTree(const std::filesystem::path& root) {
  std::error_code ignored;
  for (int pass = 0; pass < 10 && std::filesystem::exists(root, ignored); ++pass)
    std::filesystem::remove_all(root, ignored);
}

}  // namespace ostrel::test
