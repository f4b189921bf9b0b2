// Whole files and the lines of a transcript, for the end-to-end runs of both
// builds.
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

}  // namespace ostrel::test
