// Files on host paths for a backend's own files (the automation script, the
// transcript, `shot` pictures), which live outside the drive-form paths the
// core uses, the environment, and the end of the process. Each system
// defines these in its backend folder. A host path is UTF-8 on every system
// (Windows gets it as UTF-16), as the environment hands it over.
#pragma once

#include <cstddef>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>

namespace ostrel::platform {

// These two are defined with the system's code-page library, which every
// program links last (shared code below the backends reads the environment).
// The value of an environment variable as UTF-8 (Windows reads it as
// UTF-16); none when it is unset or not well-formed.
std::optional<std::string> EnvironmentValue(const char* name);
// A host file opened for appending with the C library ("a"); null when it
// cannot be.
std::FILE* OpenHostFileToAppend(const std::string& path);

// The whole file; false when it cannot be opened or read.
bool ReadHostFile(const std::string& path, std::string& out);
// The whole file, or empty when it cannot be opened or read.
inline std::string HostFileText(const std::string& path) {
  std::string text;
  if (!ReadHostFile(path, text)) text.clear();
  return text;
}

// Creates or truncates the file and writes all bytes; false when any step
// fails.
bool WriteHostFile(const std::string& path, const void* data, std::size_t size);

// A file every write of which lands whole at its end, even while other
// processes append to it too.
class AppendFile {
 public:
  // Opens path for appending, created when missing; none with the system's
  // reason in error.
  static std::unique_ptr<AppendFile> Open(const std::string& path, std::string& error);
  // The process's standard error.
  static std::unique_ptr<AppendFile> StandardError();
  virtual ~AppendFile() = default;
  // One write of all bytes; false when the system refuses.
  virtual bool Append(const void* data, std::size_t size) = 0;
};

// Ends the process at once with exitCode: no destructors, no handlers, as a
// run that has failed must not wait for threads that may be stuck.
[[noreturn]] void EndProcessNow(int exitCode);

}  // namespace ostrel::platform
