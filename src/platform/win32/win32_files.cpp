#include "platform/win32/win32_files.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>

#include "core/cp932.h"
#include "platform/win32/codepage/wide_text.h"
#include "platform/win32/win32_error.h"

namespace ostrel::platform {
namespace {

// Sole owner of its handle. Open creates one only for a valid handle, so the destructor closes it
// without a test.
class Win32File final : public File {
 public:
  explicit Win32File(HANDLE handle) : handle_(handle) {}
  ~Win32File() override { CloseHandle(handle_); }
  Win32File(const Win32File&) = delete;
  Win32File& operator=(const Win32File&) = delete;

  // Asks for at most 1 GiB, since ReadFile counts in a DWORD. The result may be less than the size
  // asked for: 0 at the end of the file, -1 on failure.
  std::int64_t Read(void* buffer, std::size_t size) override {
    DWORD n = 0;
    const DWORD ask = size > 0x40000000 ? 0x40000000 : static_cast<DWORD>(size);
    if (!ReadFile(handle_, buffer, ask, &n, nullptr)) return -1;
    return n;
  }
  // Has the same 1 GiB limit, so a caller with more to write must carry on from the returned
  // count.
  std::int64_t Write(const void* buffer, std::size_t size) override {
    DWORD n = 0;
    const DWORD ask = size > 0x40000000 ? 0x40000000 : static_cast<DWORD>(size);
    if (!WriteFile(handle_, buffer, ask, &n, nullptr)) return -1;
    return n;
  }
  bool Seek(std::int64_t offset, SeekOrigin origin) override {
    LARGE_INTEGER distance{};
    distance.QuadPart = offset;
    return SetFilePointerEx(handle_, distance, nullptr,
                            origin == SeekOrigin::Start ? FILE_BEGIN : FILE_END) != 0;
  }
  std::int64_t Size() override {
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(handle_, &size)) return -1;
    return size.QuadPart;
  }
  // Moves one bufferful. 0 from the source means its end and -1 a failed read; otherwise the
  // result is that of the write.
  std::int64_t CopyFrom(File& source, void* buffer, std::size_t size) override {
    const std::int64_t got = source.Read(buffer, size);
    if (got <= 0) return got;
    return Write(buffer, static_cast<std::size_t>(got));
  }
  // Windows keeps no permission bits on a file.
  std::uint32_t Permissions() override { return 0; }
  bool SetPermissions(std::uint32_t) override { return true; }

 private:
  const HANDLE handle_;
};

char AsciiUpper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// Folds just a to z, so the order does not depend on the system's locale.
bool LessIgnoringAsciiCase(const FolderEntry& a, const FolderEntry& b) {
  const std::string_view x = a.name.view();
  const std::string_view y = b.name.view();
  return std::lexicographical_compare(x.begin(), x.end(), y.begin(), y.end(),
                                      [](char p, char q) { return AsciiUpper(p) < AsciiUpper(q); });
}

// "X:" or "X:\" as "X:\", the form GetDriveTypeW takes; empty otherwise.
std::wstring RootOf(const char* root) {
  const std::string_view r = root != nullptr ? root : "";
  const bool letter =
      r.size() >= 2 && ((r[0] >= 'A' && r[0] <= 'Z') || (r[0] >= 'a' && r[0] <= 'z')) && r[1] == ':';
  if (!letter || r.size() > 3 || (r.size() == 3 && r[2] != '\\')) return std::wstring();
  return std::wstring{static_cast<wchar_t>(r[0]), L':', L'\\'};
}

// A drive-form CP932 path as the system takes it; empty (no file of that
// name) when the bytes have no characters.
std::wstring Wide(const char* path) {
  return path != nullptr ? wide::Cp932ToWide(path).value_or(std::wstring()) : std::wstring();
}

// A folder the system names, as a path buffer without its trailing
// backslash; none when it has no CP932 form or does not fit.
std::optional<Text> FolderOfSystem(const wchar_t* path, DWORD length) {
  std::wstring_view view(path, length);
  // "C:\" keeps its backslash: without it, it would name the current folder
  // of the drive.
  if (view.size() > 3 && view.back() == L'\\') view.remove_suffix(1);
  const std::optional<std::string> cp932 = wide::SystemPathToCp932(std::wstring(view));
  Text out;
  if (!cp932 || !out.Assign(*cp932)) return std::nullopt;
  return out;
}

std::optional<std::wstring> FullPath(const std::wstring& path) {
  wchar_t full[MAX_PATH];
  const DWORD n = GetFullPathNameW(path.c_str(), MAX_PATH, full, nullptr);
  if (n == 0 || n >= MAX_PATH) return std::nullopt;
  return std::wstring(full, n);
}

// A name for the log: what has a CP932 form as it is, every other
// character as U+XXXX.
std::string NameForLog(std::wstring_view name) {
  std::string out;
  for (const wchar_t c : name) {
    if (const std::optional<std::string> cp932 = wide::WideToCp932(std::wstring_view(&c, 1))) {
      out += *cp932;
    } else {
      char code[12];
      std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(c));
      out += code;
    }
  }
  return out;
}

}  // namespace

std::unique_ptr<File> Win32Files::Open(const char* path, OpenMode mode) {
  DWORD access = GENERIC_READ;
  DWORD share = FILE_SHARE_READ;
  DWORD disposition = OPEN_EXISTING;
  switch (mode) {
    case OpenMode::Read:
      break;
    case OpenMode::CreateAlways:
      access = GENERIC_WRITE;
      share = 0;
      disposition = CREATE_ALWAYS;
      break;
    case OpenMode::Append:
      access = FILE_APPEND_DATA;
      share = 0;
      disposition = OPEN_ALWAYS;
      break;
    case OpenMode::ReadWrite:
      access = GENERIC_READ | GENERIC_WRITE;
      share = 0;
      disposition = OPEN_ALWAYS;
      break;
    case OpenMode::Replace:
      ClearReadOnly(path);
      access = GENERIC_WRITE;
      share = 0;
      disposition = CREATE_ALWAYS;
      break;
  }
  const HANDLE handle =
      CreateFileW(Wide(path).c_str(), access, share, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return nullptr;
  return std::make_unique<Win32File>(handle);
}

// Takes the size once and reads exactly that much, looping because a read may return less. An
// empty file succeeds with an empty vector, a file over 2 GiB minus 1 byte is refused, and a
// failed read leaves the vector partly filled.
bool Win32Files::ReadAll(const char* path, std::vector<std::uint8_t>& out) {
  const std::unique_ptr<File> file = Open(path, OpenMode::Read);
  if (!file) return false;
  const std::int64_t size = file->Size();
  if (size < 0 || static_cast<std::uint64_t>(size) > 0x7FFFFFFFu) return false;
  out.assign(static_cast<std::size_t>(size), 0);
  std::size_t done = 0;
  while (done < out.size()) {
    const std::int64_t n = file->Read(out.data() + done, out.size() - done);
    if (n <= 0) return false;  // the file shrank or cannot be read
    done += static_cast<std::size_t>(n);
  }
  return true;
}

std::optional<FileAttributes> Win32Files::Attributes(const char* path) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  const std::wstring wide = Wide(path);
  if (wide.empty() || !GetFileAttributesExW(wide.c_str(), GetFileExInfoStandard, &data)) return std::nullopt;
  FileAttributes attributes;
  attributes.folder = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  attributes.readOnly = (data.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0;
  attributes.size = attributes.folder ? 0 : (std::uint64_t{data.nFileSizeHigh} << 32) | data.nFileSizeLow;
  return attributes;
}

bool Win32Files::List(const char* folder, std::vector<FolderEntry>& out) {
  out.clear();
  Text pattern;
  if (!pattern.Join(folder, "*")) return false;
  WIN32_FIND_DATAW found{};
  const std::wstring widePattern = Wide(pattern.c_str());
  const HANDLE find =
      widePattern.empty() ? INVALID_HANDLE_VALUE : FindFirstFileW(widePattern.c_str(), &found);
  if (find == INVALID_HANDLE_VALUE) {
    // An empty folder lists nothing; a missing one is a failure.
    const std::optional<FileAttributes> attributes = Attributes(folder);
    return attributes && attributes->folder;
  }
  do {
    const std::wstring_view name = found.cFileName;
    if (name == L"." || name == L"..") continue;
    // A name without a CP932 form (made on a system of another script)
    // cannot be named by the core: it is left out, as a file that is not
    // there, and the log says so.
    const std::optional<std::string> cp932 = wide::WideToCp932(name);
    if (!cp932) {
      if (log_ != nullptr && log_->Enabled()) {
        log_->Write(("skipped \"" + NameForLog(name) + "\" in \"" + std::string(folder) +
                     "\": the name has no CP932 form")
                        .c_str());
      }
      continue;
    }
    FolderEntry entry;
    entry.name = Text::Cut(*cp932);
    entry.folder = (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    entry.size = entry.folder ? 0 : (std::uint64_t{found.nFileSizeHigh} << 32) | found.nFileSizeLow;
    out.push_back(entry);
  } while (FindNextFileW(find, &found));
  FindClose(find);
  std::sort(out.begin(), out.end(), LessIgnoringAsciiCase);
  return true;
}

bool Win32Files::CreateFolder(const char* path) { return CreateDirectoryW(Wide(path).c_str(), nullptr) != 0; }

bool Win32Files::RemoveFile(const char* path) { return DeleteFileW(Wide(path).c_str()) != 0; }

bool Win32Files::RemoveFolder(const char* path) { return RemoveDirectoryW(Wide(path).c_str()) != 0; }

bool Win32Files::Copy(const char* from, const char* to, bool failIfExists) {
  return CopyFileW(Wide(from).c_str(), Wide(to).c_str(), failIfExists ? TRUE : FALSE) != 0;
}

bool Win32Files::ClearReadOnly(const char* path) {
  return SetFileAttributesW(Wide(path).c_str(), FILE_ATTRIBUTE_NORMAL) != 0;
}

bool Win32Files::Rename(const char* from, const char* to) {
  return MoveFileExW(Wide(from).c_str(), Wide(to).c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
}

DriveType Win32Files::DriveTypeOf(const char* root) {
  const std::wstring r = RootOf(root);
  if (r.empty()) return DriveType::NoRootDir;
  switch (GetDriveTypeW(r.c_str())) {
    case DRIVE_NO_ROOT_DIR:
      return DriveType::NoRootDir;
    case DRIVE_REMOVABLE:
      return DriveType::Removable;
    case DRIVE_FIXED:
      return DriveType::Fixed;
    case DRIVE_REMOTE:
      return DriveType::Remote;
    case DRIVE_CDROM:
      return DriveType::CdRom;
    case DRIVE_RAMDISK:
      return DriveType::RamDisk;
    default:
      return DriveType::Unknown;
  }
}

std::string Win32Files::LastFailure() {
  switch (GetLastError()) {
    case ERROR_SUCCESS:
      return {};
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return "disk full";
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
      return "access denied";
    case ERROR_CRC:
    case ERROR_READ_FAULT:
    case ERROR_NOT_READY:
    case ERROR_GEN_FAILURE:
    case ERROR_SECTOR_NOT_FOUND:
      return "read error";
    default:
      return LastErrorText();
  }
}

std::optional<std::uint64_t> Win32Files::FreeBytes(const char* path) {
  // The deepest folder of the path that exists: an install folder is asked
  // about before it is made.
  std::string folder = path != nullptr ? path : "";
  for (;;) {
    const std::optional<FileAttributes> attributes = Attributes(folder.c_str());
    if (attributes && attributes->folder) break;
    const std::size_t cut = folder.find_last_of('\\');
    if (cut == std::string::npos || folder.size() <= 3) return std::nullopt;
    folder.resize(cut == 2 ? 3 : cut);  // "D:\a" goes up to "D:\"
  }
  if (folder.back() != '\\') folder.push_back('\\');
  // What this user may write: the volume's free bytes also count those a
  // quota or the blocks kept for the system keep from the user.
  ULARGE_INTEGER available{}, total{}, free{};
  if (!GetDiskFreeSpaceExW(Wide(folder.c_str()).c_str(), &available, &total, &free)) return std::nullopt;
  return available.QuadPart;
}

Text Win32Files::TempFolder() {
  wchar_t path[MAX_PATH + 1];
  const DWORD n = GetTempPathW(MAX_PATH + 1, path);
  if (n == 0 || n > MAX_PATH) return WindowsFolder();
  return FolderOfSystem(path, n).value_or(WindowsFolder());
}

Text Win32Files::WindowsFolder() {
  wchar_t path[MAX_PATH];
  const UINT n = GetWindowsDirectoryW(path, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return Text::Cut("C:\\WINDOWS");
  return FolderOfSystem(path, n).value_or(Text::Cut("C:\\WINDOWS"));
}

std::optional<std::string> Win32Files::HostPath(const char* path) {
  const std::wstring wide = Wide(path);
  const std::optional<std::wstring> full = wide.empty() ? std::nullopt : FullPath(wide);
  if (!full) return std::nullopt;
  return wide::WideToUtf8(*full);
}

std::optional<Text> Win32Files::DrivePath(const std::string& hostPath) {
  const std::optional<std::wstring> wide = wide::Utf8ToWide(hostPath);
  const std::optional<std::wstring> full = wide && !wide->empty() ? FullPath(*wide) : std::nullopt;
  const std::optional<std::string> cp932 = full ? wide::WideToCp932(*full) : std::nullopt;
  Text out;
  if (!cp932 || !out.Assign(*cp932)) return std::nullopt;
  return out;
}

}  // namespace ostrel::platform
