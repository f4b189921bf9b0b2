// Host files of the Windows build: UTF-8 paths opened as UTF-16, and appends that land whole
// at the end of the file even while other processes append too: each goes
// to the end under an exclusive lock of a byte far beyond any content, which
// every appender takes (an append-only handle alone is not enough: Wine
// finds the end and writes in two steps, and two processes' lines can land
// on the same offset).
//
// The lock is asked for without waiting, again every millisecond: a lock
// the system never grants (another process stuck holding it, a wake-up
// that does not come) must not keep the writer, and whatever its caller
// holds, waiting for good, and a refused lock must not lose the line.
// After a few seconds the line goes out without the lock: a line that may
// land beside another is better than a run that stops.
#include "platform/shared/host_io.h"

#include <windows.h>

#include "platform/win32/codepage/wide_text.h"
#include "platform/win32/win32_error.h"

namespace ostrel::platform {
namespace {

// A host path for CreateFileW; empty (no such file) when it is not UTF-8.
std::wstring Wide(const std::string& path) { return wide::Utf8ToWide(path).value_or(std::wstring()); }

bool WriteAll(HANDLE file, const void* data, std::size_t size) {
  const auto* bytes = static_cast<const char*>(data);
  while (size > 0) {
    const DWORD chunk = size > 0x40000000 ? 0x40000000 : static_cast<DWORD>(size);
    DWORD written = 0;
    if (!WriteFile(file, bytes, chunk, &written, nullptr) || written == 0) return false;
    bytes += written;
    size -= written;
  }
  return true;
}

// The byte the appenders lock: the last of the 63-bit offsets.
constexpr DWORD kLockLow = 0xFFFFFFFE;
constexpr DWORD kLockHigh = 0x7FFFFFFF;
// How often the lock is asked for, a millisecond apart, before a line goes
// out without it.
constexpr int kLockTries = 5000;

bool LockForAppend(HANDLE file, OVERLAPPED& at) {
  for (int i = 0; i < kLockTries; ++i) {
    if (LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) return true;
    // Only another appender's lock is waited for: a handle that takes no
    // lock at all (not a disk file) is written without one at once.
    if (GetLastError() != ERROR_LOCK_VIOLATION) return false;
    Sleep(1);
  }
  return false;
}

class Win32AppendFile final : public AppendFile {
 public:
  // owned: a file of ours, appended to under the lock; otherwise a handle of
  // the process (standard error), written as it is.
  Win32AppendFile(HANDLE file, bool owned) : file_(file), owned_(owned) {}
  ~Win32AppendFile() override {
    if (owned_) CloseHandle(file_);
  }
  Win32AppendFile(const Win32AppendFile&) = delete;
  Win32AppendFile& operator=(const Win32AppendFile&) = delete;
  bool Append(const void* data, std::size_t size) override {
    if (file_ == INVALID_HANDLE_VALUE || file_ == nullptr) return false;
    if (!owned_) return WriteAll(file_, data, size);
    OVERLAPPED at{};
    at.Offset = kLockLow;
    at.OffsetHigh = kLockHigh;
    const bool locked = LockForAppend(file_, at);
    LARGE_INTEGER none{};
    const bool ok = SetFilePointerEx(file_, none, nullptr, FILE_END) && WriteAll(file_, data, size);
    if (locked) UnlockFileEx(file_, 0, 1, 0, &at);
    return ok;
  }

 private:
  const HANDLE file_;
  const bool owned_;
};

}  // namespace

bool ReadHostFile(const std::string& path, std::string& out) {
  const HANDLE file = CreateFileW(Wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  out.clear();
  char chunk[8192];
  bool ok = true;
  for (;;) {
    DWORD n = 0;
    if (!ReadFile(file, chunk, sizeof chunk, &n, nullptr)) ok = false;
    if (!ok || n == 0) break;
    out.append(chunk, n);
  }
  CloseHandle(file);
  return ok;
}

bool WriteHostFile(const std::string& path, const void* data, std::size_t size) {
  const HANDLE file = CreateFileW(Wide(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  const bool written = WriteAll(file, data, size);
  return CloseHandle(file) && written;
}

std::unique_ptr<AppendFile> AppendFile::Open(const std::string& path, std::string& error) {
  const HANDLE file = CreateFileW(Wide(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                  nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    error = LastErrorText();
    return nullptr;
  }
  return std::make_unique<Win32AppendFile>(file, true);
}

std::unique_ptr<AppendFile> AppendFile::StandardError() {
  return std::make_unique<Win32AppendFile>(GetStdHandle(STD_ERROR_HANDLE), false);
}

void EndProcessNow(int exitCode) {
  TerminateProcess(GetCurrentProcess(), static_cast<UINT>(exitCode));
  ExitProcess(static_cast<UINT>(exitCode));  // not reached
}

}  // namespace ostrel::platform
