// The Processes service of the Windows build: CreateProcessW with the
// command line as the core built it, and named mutexes with CreateMutexW
// (the CP932 texts converted with code page 932).
//
// A start may hand a held mutex over to the new process: an inheritable
// duplicate of the handle is the one handle the child inherits, and its
// value and the mutex name travel in OSTREL_INHERITED_MUTEX, so the child's
// AcquireMutex of that name adopts the handle instead of finding the mutex
// taken.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/platform.h"

namespace ostrel::platform {

class Win32Processes final : public Processes {
 public:
  // Reads (and clears, so that no later child sees it) the handed-over
  // mutex of OSTREL_INHERITED_MUTEX.
  Win32Processes();
  ~Win32Processes() override;
  Win32Processes(const Win32Processes&) = delete;
  Win32Processes& operator=(const Win32Processes&) = delete;

  bool Start(const char* commandLine, const char* workingFolder, const NamedMutex* handOver) override;
  std::unique_ptr<NamedMutex> AcquireMutex(const char* name) override;
  bool MutexExists(const char* name) override;
  std::optional<Text> ExecutablePath() override;

 private:
  std::mutex mutex_;
  void* inherited_ = nullptr;  // a HANDLE, until AcquireMutex adopts it (guarded by mutex_)
  std::string inheritedName_;
};

// The text after the program name of a command line, as WinMain's command
// line has it: the name ends at its closing quote when it starts with one,
// else at the first blank or tab, and the blanks and tabs after it go too.
std::wstring_view AfterProgramName(std::wstring_view line);

// The program's own command line (GetCommandLineW) after the program name,
// in CP932; none when it has a character without a CP932 form.
std::optional<std::string> OwnCommandLine();

}  // namespace ostrel::platform
