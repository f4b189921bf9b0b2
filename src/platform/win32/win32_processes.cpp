/*
 * Starts programs, claims named mutexes and carries one held mutex across a start. The parent's
 * Start makes an inheritable duplicate and describes it in an environment variable; in the child
 * the constructor reads that variable, and AcquireMutex takes the handle over once it is asked for
 * the same name. The process environment is shared state, so Start changes it under StartMutex,
 * while mutex_ guards the adoption. Two functions at the end cut the program's own arguments out
 * of its command line.
 */
#include "platform/win32/win32_processes.h"

#include <windows.h>

#include <charconv>
#include <string>
#include <string_view>
#include <vector>

#include "core/cp932.h"
#include "platform/shared/host_io.h"
#include "platform/win32/codepage/wide_text.h"

namespace ostrel::platform {
namespace {

constexpr wchar_t kInheritedVariable[] = L"OSTREL_INHERITED_MUTEX";

// Owns one mutex handle and closes it when destroyed. It does not call ReleaseMutex: AcquireMutex
// and MutexExists look at whether the named object exists, and Windows keeps it as long as a
// handle to it is open in some process.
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
  static std::mutex m;
  return m;
}

}  // namespace

Win32Processes::Win32Processes() {
  const std::optional<std::string> value = EnvironmentValue("OSTREL_INHERITED_MUTEX");
  if (!value || value->empty()) return;
  // "HANDLE NAME": the handle's value in decimal, a blank, the mutex name
  // (CP932 here, UTF-8 in the environment).
  std::string cp932;
  if (!Utf8ToCp932(*value, cp932)) return;
  const std::string_view text = cp932;
  const std::size_t blank = text.find(' ');
  std::uintptr_t number = 0;
  // Without a blank, find gives npos; the min keeps the end pointer inside the text until the next
  // test rejects the value.
  const auto [end, ec] = std::from_chars(text.data(), text.data() + std::min(blank, text.size()), number);
  // The digits must reach exactly to the blank: "424 Game" gives handle 424 and the name "Game",
  // while "42x Game" stops at the x and is ignored.
  if (blank != std::string_view::npos && ec == std::errc() && end == text.data() + blank && number != 0) {
    inherited_ = reinterpret_cast<HANDLE>(number);
    inheritedName_ = std::string(text.substr(blank + 1));
  }
  SetEnvironmentVariableW(kInheritedVariable, nullptr);
}

Win32Processes::~Win32Processes() {
  // Still set only when AcquireMutex never adopted it; left open, it would keep the mutex in
  // existence.
  if (inherited_ != nullptr) CloseHandle(inherited_);
}

bool Win32Processes::Start(const char* commandLine, const char* workingFolder, const NamedMutex* handOver) {
  if (commandLine == nullptr || *commandLine == '\0') return false;
  // CreateProcessW may write into the command line.
  std::optional<std::wstring> line = wide::Cp932ToWide(commandLine);
  if (!line) return false;
  std::optional<std::wstring> folder;
  if (workingFolder != nullptr && *workingFolder != '\0') {
    folder = wide::Cp932ToWide(workingFolder);
    if (!folder) return false;
  }
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  GetStartupInfoW(&startup);
  PROCESS_INFORMATION info{};

  std::lock_guard<std::mutex> lock(StartMutex());
  HANDLE shared = nullptr;
  // Null for no mutex and for a NamedMutex of another class; the program then starts without a
  // hand-over.
  const auto* held = dynamic_cast<const Win32Mutex*>(handOver);
  if (held != nullptr) {
    // TRUE makes the duplicate inheritable while the original stays private. An inherited handle
    // has the same value in the child, so the number written below is valid there.
    if (!DuplicateHandle(GetCurrentProcess(), held->handle(), GetCurrentProcess(), &shared, 0, TRUE,
                         DUPLICATE_SAME_ACCESS)) {
      return false;
    }
    const std::optional<std::wstring> name = wide::Cp932ToWide(held->name);
    const std::wstring value =
        std::to_wstring(reinterpret_cast<std::uintptr_t>(shared)) + L" " + name.value_or(std::wstring());
    SetEnvironmentVariableW(kInheritedVariable, value.c_str());
  }
  // Only the duplicate is inheritable: every other handle of the program is
  // made without inheritance.
  const BOOL started =
      CreateProcessW(nullptr, line->data(), nullptr, nullptr, shared != nullptr ? TRUE : FALSE,
                     CREATE_NEW_CONSOLE, nullptr, folder ? folder->c_str() : nullptr, &startup, &info);
  // Also done after a failed start, so that a later child does not read about a handle it never
  // got.
  if (shared != nullptr) {
    SetEnvironmentVariableW(kInheritedVariable, nullptr);
    CloseHandle(shared);  // the child has its own copy now
  }
  if (!started) return false;
  CloseHandle(info.hThread);
  CloseHandle(info.hProcess);
  return true;
}

std::unique_ptr<NamedMutex> Win32Processes::AcquireMutex(const char* name) {
  const bool named = name != nullptr && *name != '\0';
  std::optional<std::wstring> wide;
  if (named) {
    wide = wide::Cp932ToWide(name);
    if (!wide) return nullptr;
  }
  const HANDLE handle = CreateMutexW(nullptr, TRUE, named ? wide->c_str() : nullptr);
  if (handle == nullptr) return nullptr;
  // CreateMutexW succeeds for an existing mutex too, and only the last error tells the cases
  // apart, so it is read before another call can change it.
  if (named && GetLastError() == ERROR_ALREADY_EXISTS) {
    CloseHandle(handle);
    std::lock_guard<std::mutex> lock(mutex_);
    if (inherited_ == nullptr || inheritedName_ != name) return nullptr;
    // The mutex was handed over with the start: its handle is ours.
    auto adopted = std::make_unique<Win32Mutex>(static_cast<HANDLE>(inherited_), inheritedName_);
    // The adopted object owns the handle now. Clearing the field keeps the destructor from closing
    // it a second time and lets the hand-over be used once.
    inherited_ = nullptr;
    return adopted;
  }
  return std::make_unique<Win32Mutex>(handle, named ? name : "");
}

bool Win32Processes::MutexExists(const char* name) {
  if (name == nullptr || *name == '\0') return false;
  const std::optional<std::wstring> wide = wide::Cp932ToWide(name);
  // Opening, unlike CreateMutexW, does not create a missing mutex, so asking leaves nothing
  // behind.
  const HANDLE handle = wide ? OpenMutexW(SYNCHRONIZE, FALSE, wide->c_str()) : nullptr;
  if (handle == nullptr) return false;
  CloseHandle(handle);
  return true;
}

std::optional<Text> Win32Processes::ExecutablePath() {
  wchar_t path[MAX_PATH];
  const DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
  // A path that does not fit is cut and reported with the full buffer size, so a length of
  // MAX_PATH means a truncated path.
  if (n == 0 || n >= MAX_PATH) return std::nullopt;
  const std::optional<std::string> cp932 = wide::SystemPathToCp932(std::wstring(path, n));
  Text out;
  if (!cp932 || !out.Assign(*cp932)) return std::nullopt;
  return out;
}

// For "C:\My Apps\a.exe" in quotes followed by two blanks and /s, the result is /s. A quote that
// is never closed takes the whole line as the name and leaves an empty result.
std::wstring_view AfterProgramName(std::wstring_view line) {
  std::size_t at = 0;
  if (!line.empty() && line[0] == L'"') {
    const std::size_t close = line.find(L'"', 1);
    at = close == std::wstring_view::npos ? line.size() : close + 1;
  } else {
    while (at < line.size() && line[at] != L' ' && line[at] != L'\t') ++at;
  }
  while (at < line.size() && (line[at] == L' ' || line[at] == L'\t')) ++at;
  return line.substr(at);
}

std::optional<std::string> OwnCommandLine() {
  const wchar_t* line = GetCommandLineW();
  return wide::WideToCp932(AfterProgramName(line != nullptr ? line : L""));
}

}  // namespace ostrel::platform
