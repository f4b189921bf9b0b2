// Running the real program in end-to-end tests: a clean environment, the
// start of the program with an environment of the test's own, and waiting
// on what its processes write to the shared transcript.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "../support/text_files.h"

extern char** environ;

namespace ostrel::e2e {

// The readers both builds' runs share.
using ostrel::test::CountLines;
using ostrel::test::ReadFile;

// This process's environment without the program's own settings and the
// folders it would take from it, so that a test sets them all.
inline std::vector<std::string> CleanEnvironment() {
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    if (entry.rfind("OSTREL_", 0) == 0 || entry.rfind("TMPDIR=", 0) == 0 || entry.rfind("XDG_", 0) == 0)
      continue;
    env.push_back(entry);
  }
  return env;
}

// Starts program with env and arguments (its standard error into errors,
// its standard output appended to output, when named: the processes it
// starts write there too); the process id, or -1.
inline pid_t SpawnProgram(const std::string& program, std::vector<std::string> env,
                          const std::filesystem::path& errors = {}, std::vector<std::string> args = {},
                          const std::filesystem::path& output = {}) {
  std::vector<char*> envp;
  for (std::string& entry : env) envp.push_back(entry.data());
  envp.push_back(nullptr);
  std::vector<char*> argv = {const_cast<char*>(program.c_str())};
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (!errors.empty()) {
    posix_spawn_file_actions_addopen(&actions, 2, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  }
  if (!output.empty()) {
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  }
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  return spawned == 0 ? pid : -1;
}

// The exit code of a started process, or -1 when it did not exit by itself.
inline int WaitExit(pid_t pid) {
  int status = 0;
  if (pid <= 0 || waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Waits until the transcript holds `count` lines that contain text.
inline bool WaitForLines(const std::filesystem::path& transcript, const std::string& text, int count,
                         std::chrono::seconds limit = std::chrono::seconds(60)) {
  const auto until = std::chrono::steady_clock::now() + limit;
  for (;;) {
    if (CountLines(ReadFile(transcript), text) >= count) return true;
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

}  // namespace ostrel::e2e
