/*
 * Starts programs and claims names with kernel mutexes, and lets a child take over a mutex its
 * parent holds. A name counts as taken while its mutex object exists, that is, while some process
 * has a handle to it open; which thread owns the mutex plays no part. In a hand-over, Start puts
 * the value of an inheritable duplicate in the environment, the child's constructor reads it, and
 * AcquireMutex adopts it when the name turns out to exist already.
 */
#include "platform/win32/win32_processes.h"

#include <windows.h>

#include <charconv>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace ostrel::platform {
namespace {

constexpr const char* kInheritedVariable = "OSTREL_INHERITED_MUTEX";

class Win32Mutex final : public NamedMutex {
 public:
  Win32Mutex(HANDLE handle, std::string mutexName) : name(std::move(mutexName)), handle_(handle) {}
  ~Win32Mutex() override { CloseHandle(handle_); }
  Win32Mutex(const Win32Mutex&) = delete;
  Win32Mutex& operator=(const Win32Mutex&) = delete;
  HANDLE handle() const { return handle_; }

  const std::string name;  // empty: unnamed

 private:
  const HANDLE handle_;
};

// Environment changes and the starts that pass them on happen one at a
// time in this process.
std::mutex& StartMutex() {
  // One lock for all Win32Processes objects, as the environment belongs to the whole process.
  static std::mutex m;
  return m;
}

}  // namespace

Win32Processes::Win32Processes() {
  const char* value = std::getenv(kInheritedVariable);
  if (value == nullptr || *value == '\0') return;
  // "HANDLE NAME": the handle's value in decimal, a blank, the mutex name.
  const std::string_view text = value;
  const std::size_t blank = text.find(' ');
  std::uintptr_t number = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + std::min(blank, text.size()), number);
  // For "412 Name" blank is 3 and the digits must end exactly there, which gives handle 412 and
  // the name Name. The npos test comes first because text.data() + blank is no valid pointer
  // without a blank.
  if (blank != std::string_view::npos && ec == std::errc() && end == text.data() + blank && number != 0) {
    inherited_ = reinterpret_cast<HANDLE>(number);
    inheritedName_ = std::string(text.substr(blank + 1));
  }
  // getenv reads the C runtime's copy and CreateProcessA passes on the system's block, so the
  // variable is cleared in both.
  SetEnvironmentVariableA(kInheritedVariable, nullptr);
  _putenv((std::string(kInheritedVariable) + "=").c_str());
}

Win32Processes::~Win32Processes() {
  if (inherited_ != nullptr) CloseHandle(inherited_);
}

bool Win32Processes::Start(const char* commandLine, const char* workingFolder, const NamedMutex* handOver) {
  if (commandLine == nullptr || *commandLine == '\0') return false;
  // CreateProcessA may write into the command line.
  std::vector<char> line(commandLine, commandLine + std::strlen(commandLine) + 1);
  const char* folder = workingFolder != nullptr && *workingFolder != '\0' ? workingFolder : nullptr;
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  GetStartupInfoA(&startup);
  PROCESS_INFORMATION info{};

  std::lock_guard<std::mutex> lock(StartMutex());
  HANDLE shared = nullptr;
  // Null when there is nothing to hand over; the child then inherits no handles.
  const auto* held = dynamic_cast<const Win32Mutex*>(handOver);
  if (held != nullptr) {
    if (!DuplicateHandle(GetCurrentProcess(), held->handle(), GetCurrentProcess(), &shared, 0, TRUE,
                         DUPLICATE_SAME_ACCESS)) {
      return false;
    }
    const std::string value = std::to_string(reinterpret_cast<std::uintptr_t>(shared)) + " " + held->name;
    SetEnvironmentVariableA(kInheritedVariable, value.c_str());
  }
  // Only the duplicate is inheritable: every other handle of the program is
  // made without inheritance.
  const BOOL started =
      CreateProcessA(nullptr, line.data(), nullptr, nullptr, shared != nullptr ? TRUE : FALSE,
                     CREATE_NEW_CONSOLE, nullptr, folder, &startup, &info);
  if (shared != nullptr) {
    SetEnvironmentVariableA(kInheritedVariable, nullptr);
    CloseHandle(shared);  // the child has its own copy now
  }
  if (!started) return false;
  CloseHandle(info.hThread);
  CloseHandle(info.hProcess);
  return true;
}

std::unique_ptr<NamedMutex> Win32Processes::AcquireMutex(const char* name) {
  const bool named = name != nullptr && *name != '\0';
  // Creating and looking up are one call, so two processes cannot both find the name free.
  const HANDLE handle = CreateMutexA(nullptr, TRUE, named ? name : nullptr);
  if (handle == nullptr) return nullptr;
  if (named && GetLastError() == ERROR_ALREADY_EXISTS) {
    CloseHandle(handle);
    std::lock_guard<std::mutex> lock(mutex_);
    if (inherited_ == nullptr || inheritedName_ != name) return nullptr;
    // The mutex was handed over with the start: its handle is ours.
    auto adopted = std::make_unique<Win32Mutex>(static_cast<HANDLE>(inherited_), inheritedName_);
    // From here the adopted object closes the handle, not our destructor, and a second call for
    // the name gets null as for any taken name.
    inherited_ = nullptr;
    return adopted;
  }
  return std::make_unique<Win32Mutex>(handle, named ? name : "");
}

bool Win32Processes::MutexExists(const char* name) {
  if (name == nullptr || *name == '\0') return false;
  // OpenMutexA does not create a mutex, so asking for a free name leaves it free.
  const HANDLE handle = OpenMutexA(SYNCHRONIZE, FALSE, name);
  if (handle == nullptr) return false;
  CloseHandle(handle);
  return true;
}

std::optional<Text> Win32Processes::ExecutablePath() {
  char path[MAX_PATH];
  const DWORD n = GetModuleFileNameA(nullptr, path, sizeof path);
  // A path cut to fit reports the full buffer size, so n equal to MAX_PATH means it is incomplete.
  if (n == 0 || n >= sizeof path) return std::nullopt;
  return Text::Cut(std::string_view(path, n));
}

}  // namespace ostrel::platform
