// Helpers of the Windows tests: waiting for a state, scratch folders and
// keys, and the second process the mutex tests start.
#pragma once

#include <windows.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>

namespace ostrel::test {

// Runs the helper argv[1] names; its exit code.
int RunHelper(int argc, char** argv);

// Ends a test program with its result, without the libraries' detach code,
// in which Wine's display driver now and then faults after a program that
// drew or made windows, while other programs of the prefix run; and not
// while a thread of it is still starting (end_program.cpp).
int EndTestProgram(int result);

// Waits until ready() holds, looking every few milliseconds; false after a
// generous limit (a loaded machine, not a goal).
inline bool WaitUntil(const std::function<bool()>& ready,
                      std::chrono::seconds limit = std::chrono::seconds(60)) {
  const auto until = std::chrono::steady_clock::now() + limit;
  while (!ready()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

inline bool FileExists(const std::string& path) {
  return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

inline std::string ThisProgram() {
  char path[MAX_PATH] = {};
  GetModuleFileNameA(nullptr, path, sizeof path);
  return path;
}

// A name of this process's own ("<prefix>-<pid>-<n>-<ticks>"), for folders,
// keys and mutexes that no other test run shares (Wine gives process ids
// out again soon, so the time is part of it).
inline std::string UniqueName(const char* prefix) {
  static int counter = 0;
  return std::string(prefix) + "-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++counter) +
         "-" + std::to_string(GetTickCount64());
}

}  // namespace ostrel::test
