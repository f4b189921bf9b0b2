// The Processes service of the Linux backends: starting programs named by a
// Windows command line, and named mutexes made of file locks.
//
// The core builds command lines as Windows does, in drive form and CP932. A
// start splits the line by the Windows rules (SplitCommandLine), maps the
// program and the working folder to host paths through the Files service and
// passes the arguments on in UTF-8. A Windows program (an "MZ" file) is run
// through `wine` when wine is on PATH; any other program, our own executable
// among them, is run directly. Every new process is detached at once (it is
// never waited for and leaves no zombie behind).
//
// A named mutex is an exclusive flock on a file named from the mutex name in
// $XDG_RUNTIME_DIR, or, when that is unset or unusable, in a private folder
// of the user below the temporary folder. The lock lives as long as the open
// file description, so it falls free when the last process holding it
// ends, as a Windows mutex does when its last handle is closed. A start may
// hand a held mutex over to the new process: the descriptor is inherited
// (the only one that is), its number travels in OSTREL_INHERITED_MUTEX, and
// the new process's AcquireMutex of that name adopts it.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/arguments.h"
#include "platform/platform.h"

namespace ostrel::platform {

// The settings the service is built from, as read from the environment (an
// unset variable is empty).
struct ProcessSettings {
  std::string runtimeDir;  // XDG_RUNTIME_DIR
  std::string tempDir;     // TMPDIR; empty: /tmp
  std::string searchPath;  // PATH, where `wine` is looked for
  std::string inherited;   // OSTREL_INHERITED_MUTEX: descriptors handed over by the parent
  // The Wine prefix Windows programs start in (the prefix mode), or empty.
  // There they get WINEPREFIX and LC_ALL=ja_JP.UTF-8, and a start without a
  // working folder runs in the program's own folder, as a title expects.
  std::string winePrefix;
};

ProcessSettings ProcessSettingsFromEnvironment();

// The strings as the null-ended array of pointers execve and posix_spawn
// take (argv, envp); valid while the strings are.
std::vector<char*> PointerArray(std::vector<std::string>& strings);

// The first executable `name` in the absolute folders of a PATH value
// (empty and relative entries are passed over: they would search the
// current folder).
std::optional<std::string> FindOnSearchPath(std::string_view searchPath, std::string_view name);

// The splitter of command lines is the core's (core/arguments.h).
using ostrel::SplitCommandLine;

// The argument in double quotes, escaped so that SplitCommandLine gives it
// back unchanged (a trailing backslash, as in "C:\", is doubled). Every path
// the program puts into a command line goes through this, so folders with
// blanks work.
std::string QuoteCommandLineArgument(std::string_view argument);

// The file name of the lock of a named mutex: "ostrel-mutex-UID-NAME.lock"
// with every byte of NAME outside [A-Za-z0-9_.-] written as %XX, so that no
// name can reach another folder and distinct names give distinct files. A
// long name is cut and completed with a hash of the whole name.
std::string MutexFileName(std::string_view name, unsigned uid);

// A held mutex: an open, locked lock file (no descriptor for an unnamed one).
class FlockMutex final : public NamedMutex {
 public:
  explicit FlockMutex(int fd) : fd_(fd) {}
  ~FlockMutex() override;
  FlockMutex(const FlockMutex&) = delete;
  FlockMutex& operator=(const FlockMutex&) = delete;
  int fd() const { return fd_; }

 private:
  const int fd_;
};

class LinuxProcesses final : public Processes {
 public:
  // files maps drive-form paths to host paths; it must outlive this object.
  // Descriptors named in settings.inherited are kept (closed on exec, so no
  // other child gets them) until AcquireMutex adopts them.
  LinuxProcesses(Files& files, ProcessSettings settings);
  ~LinuxProcesses() override;
  LinuxProcesses(const LinuxProcesses&) = delete;
  LinuxProcesses& operator=(const LinuxProcesses&) = delete;

  bool Start(const char* commandLine, const char* workingFolder, const NamedMutex* handOver) override;
  std::unique_ptr<NamedMutex> AcquireMutex(const char* name) override;
  bool MutexExists(const char* name) override;
  std::optional<Text> ExecutablePath() override;

  // The host path of the lock file of a mutex (its folder is made when
  // missing); none when no private folder can be had.
  std::optional<std::string> MutexPath(std::string_view name);

 private:
  std::optional<std::string> LockFolder();
  std::optional<std::string> WinePath() const;

  Files& files_;
  const ProcessSettings settings_;
  std::mutex mutex_;
  std::vector<int> inherited_;  // guarded by mutex_
};

// The service of this process, from the environment.
std::unique_ptr<LinuxProcesses> MakeLinuxProcesses(Files& files);

}  // namespace ostrel::platform
