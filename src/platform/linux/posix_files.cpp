#include "platform/linux/posix_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "platform/linux/case_folding.h"
#include "platform/linux/drive_paths.h"
#include "platform/linux/fd_io.h"

namespace ostrel::platform {
namespace {

// ------------------------------------------------------------ paths ---

std::string JoinHost(const std::string& folder, std::string_view name) {
  std::string out = folder;
  if (out.empty() || out.back() != '/') out.push_back('/');
  out.append(name);
  return out;
}

// The host path of a drive-form path's names as written, below the drive's
// root.
std::string ExactHost(const std::string& root, const std::vector<std::string>& names) {
  std::string out = root;
  for (const std::string& name : names) {
    if (out.empty() || out.back() != '/') out.push_back('/');
    out.append(name);
  }
  return out;
}

bool Exists(const std::string& host) {
  struct stat st {};
  return lstat(host.c_str(), &st) == 0;
}

bool IsFolder(const std::string& host) {
  struct stat st {};
  return stat(host.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::optional<std::string> AbsoluteHostPath(const std::string& hostPath) {
  if (!hostPath.empty() && hostPath[0] == '/') return NormalizeHostPath(hostPath);
  char* cwd = getcwd(nullptr, 0);
  if (!cwd) return std::nullopt;
  std::string joined = JoinHost(cwd, hostPath);
  std::free(cwd);
  return NormalizeHostPath(joined);
}

// ------------------------------------------------------------ files ---

class PosixFile final : public File {
 public:
  explicit PosixFile(int fd) : fd_(fd) {}
  // A file opened for reading, with what the opener learnt of it: its mode,
  // and its size, which only the file's writer (not this reader) changes.
  PosixFile(int fd, const struct stat& st) : fd_(fd), seen_(st) {}
  ~PosixFile() override { close(fd_); }
  PosixFile(const PosixFile&) = delete;
  PosixFile& operator=(const PosixFile&) = delete;

  std::int64_t Read(void* buffer, std::size_t size) override {
    std::size_t done = 0;
    if (!ReadFully(fd_, buffer, size, done)) return -1;
    return static_cast<std::int64_t>(done);
  }
  std::int64_t Write(const void* buffer, std::size_t size) override {
    seen_.reset();
    if (!WriteFully(fd_, buffer, size)) return -1;
    return static_cast<std::int64_t>(size);
  }
  std::int64_t Size() override {
    const struct stat* st = Look();
    return st != nullptr ? static_cast<std::int64_t>(st->st_size) : -1;
  }
  bool Seek(std::int64_t offset, SeekOrigin origin) override {
    const int whence = origin == SeekOrigin::Start ? SEEK_SET : SEEK_END;
    return lseek(fd_, static_cast<off_t>(offset), whence) >= 0;
  }
  // In the kernel where it can (no copy through the buffer), else through
  // the buffer.
  std::int64_t CopyFrom(File& source, void* buffer, std::size_t size) override {
    if (auto* posix = dynamic_cast<PosixFile*>(&source); posix != nullptr && inKernel_) {
      seen_.reset();
      for (;;) {
        const ssize_t n = copy_file_range(posix->fd_, nullptr, fd_, nullptr, size, 0);
        if (n >= 0) return n;
        if (errno == EINTR) continue;
        if (errno != EXDEV && errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP && errno != EBADF)
          return -1;
        inKernel_ = false;  // not between these files: the buffer from now on
        break;
      }
    }
    const std::int64_t n = source.Read(buffer, size);
    if (n <= 0) return n;
    return Write(buffer, static_cast<std::size_t>(n));
  }
  std::uint32_t Permissions() override {
    const struct stat* st = Look();
    return st != nullptr ? static_cast<std::uint32_t>(st->st_mode & 07777) : 0;
  }
  // A file that has them already is left as it is: a new file most often
  // has them from the mask of new files, and the look that tells also gives
  // the size a copy's check asks for next.
  bool SetPermissions(std::uint32_t permissions) override {
    const auto wanted = static_cast<mode_t>((permissions & 0777) | S_IWUSR);
    const struct stat* st = Look();
    if (st != nullptr && (st->st_mode & 07777) == wanted) return true;
    if (fchmod(fd_, wanted) != 0) return false;
    if (seen_) seen_->st_mode = (seen_->st_mode & ~static_cast<mode_t>(07777)) | wanted;
    return true;
  }

 private:
  // What the file is, looked at once and kept until this object writes to
  // it; null when the system cannot tell.
  const struct stat* Look() {
    if (!seen_) {
      struct stat st {};
      if (fstat(fd_, &st) != 0) return nullptr;
      seen_ = st;
    }
    return &*seen_;
  }

  const int fd_;
  std::optional<struct stat> seen_;
  bool inKernel_ = true;
};

// Opens an existing regular file for reading; a folder is refused as the
// Windows call refuses it.
int OpenRegularForRead(const std::string& host, struct stat& st) {
  const int fd = open(host.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return -1;
  }
  return fd;
}

bool CopyBytes(int from, int to) {
  std::vector<std::uint8_t> buffer(1 << 16);
  for (;;) {
    std::size_t n = 0;
    if (!ReadFully(from, buffer.data(), buffer.size(), n)) return false;
    if (n == 0) return true;
    if (!WriteFully(to, buffer.data(), n)) return false;
  }
}

}  // namespace

PosixFiles::PosixFiles(std::unique_ptr<DriveMap> drives, std::string hostTemp, std::string windowsFolder,
                       std::unique_ptr<DiscChanger> changer)
    : drives_(std::move(drives)),
      hostTemp_(std::move(hostTemp)),
      windowsFolder_(std::move(windowsFolder)),
      changer_(std::move(changer)) {}

bool PosixFiles::InsertDisc(const char* markPath, std::string_view discName) {
  if (!changer_) return false;
  const auto form = SplitDriveForm(markPath);
  if (!form || form->names.empty()) return false;
  const auto drive = drives_->Find(form->letter);
  return drive && drive->root == changer_->DriveRoot() && changer_->Insert(form->names, discName);
}

std::optional<PosixFiles::Target> PosixFiles::Resolve(const char* path, bool creating) const {
  const auto form = SplitDriveForm(path);
  if (!form) return std::nullopt;
  const auto drive = drives_->Find(form->letter);
  if (!drive) return std::nullopt;

  Target target{drive->root, drive->root, form->names.empty(), std::nullopt, false};
  std::string exact = ExactHost(drive->root, form->names);
  if (form->names.empty()) {
    target.host = std::move(exact);
    return target;
  }
  // The folder of the last name, where that is no drive's root.
  const bool inFolder = form->names.size() > 1;
  auto parentOf = [&exact] { return exact.substr(0, exact.rfind('/')); };
  // A file about to be created is most often missing from its folder: the
  // folder's cached names, while it is unchanged, say so without a look-up
  // of the name that would fail.
  if (creating && inFolder) {
    const std::string parent = parentOf();
    std::optional<std::string> match;
    if (index_.FindCached(parent, form->names.back(), match)) {
      target.missing = !match;
      target.host = match ? JoinHost(parent, *match) : std::move(exact);
      return target;
    }
  }
  struct stat st {};
  if (lstat(exact.c_str(), &st) == 0) {
    target.found = st;
    target.host = std::move(exact);
    return target;
  }
  // Most often only the last name is missing (a file about to be created in
  // a folder that exists): then only that name is looked up in other case.
  if (inFolder) {
    const std::string parent = parentOf();
    struct stat folder {};
    if (stat(parent.c_str(), &folder) == 0 && S_ISDIR(folder.st_mode)) {
      const auto match = index_.Find(parent, form->names.back(), &folder);
      target.missing = !match;
      target.host = match ? JoinHost(parent, *match) : std::move(exact);
      return target;
    }
  }
  // Walk down, taking a name that differs only in case where the exact one
  // is missing. Below a missing folder nothing exists: the rest is used as
  // written (the names of files and folders about to be created).
  bool found = true;
  for (const std::string& name : form->names) {
    std::string next = JoinHost(target.host, name);
    if (found && !Exists(next)) {
      const auto match = index_.Find(target.host, name);
      if (match) {
        next = JoinHost(target.host, *match);
      } else {
        found = false;
      }
    }
    target.host = std::move(next);
  }
  target.missing = !found;
  return target;
}

std::unique_ptr<File> PosixFiles::Open(const char* path, OpenMode mode) {
  if (mode == OpenMode::Read) {
    // A file found by its name as written needs no look-up in other case.
    const auto form = SplitDriveForm(path);
    const auto drive = form ? drives_->Find(form->letter) : std::nullopt;
    if (drive && !form->names.empty()) {
      struct stat st {};
      const int fd = OpenRegularForRead(ExactHost(drive->root, form->names), st);
      if (fd >= 0) return std::make_unique<PosixFile>(fd, st);
    }
  }
  const auto target = Resolve(path, mode == OpenMode::Replace || mode == OpenMode::CreateAlways);
  if (!target) return nullptr;
  int fd = -1;
  switch (mode) {
    case OpenMode::Read: {
      if (target->missing) return nullptr;
      struct stat st {};
      fd = OpenRegularForRead(target->host, st);
      if (fd >= 0) return std::make_unique<PosixFile>(fd, st);
      break;
    }
    case OpenMode::Replace: {
      // What the look-up saw tells whether there is a read-only file to
      // make writable (a name found in a folder's names is looked at again).
      struct stat st {};
      const bool seen = target->found ? (st = *target->found, true)
                                      : (!target->missing && lstat(target->host.c_str(), &st) == 0);
      if (seen && S_ISREG(st.st_mode) && (st.st_mode & S_IWUSR) == 0) {
        chmod(target->host.c_str(), (st.st_mode & 07777) | S_IWUSR);
      }
      fd = open(target->host.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
      break;
    }
    case OpenMode::CreateAlways:
      fd = open(target->host.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
      break;
    case OpenMode::Append:
      fd = open(target->host.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
      break;
    case OpenMode::ReadWrite: {
      fd = open(target->host.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
      struct stat st {};
      if (fd >= 0 && (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))) {
        close(fd);
        fd = -1;
      }
      break;
    }
  }
  if (fd < 0) return nullptr;
  if (mode != OpenMode::Read) Noted(target->host, true);
  return std::make_unique<PosixFile>(fd);
}

void PosixFiles::Noted(const std::string& host, bool added) const {
  const std::size_t slash = host.rfind('/');
  if (slash == std::string::npos) return;
  const std::string folder = slash == 0 ? std::string("/") : host.substr(0, slash);
  const std::string_view name = std::string_view(host).substr(slash + 1);
  if (added) {
    index_.Added(folder, name);
  } else {
    index_.Removed(folder, name);
  }
}

bool PosixFiles::ReadAll(const char* path, std::vector<std::uint8_t>& out) {
  out.clear();
  const auto target = Resolve(path);
  if (!target) return false;
  struct stat st {};
  const int fd = OpenRegularForRead(target->host, st);
  if (fd < 0) return false;
  // The size is a hint; a file that grows or shrinks meanwhile is read to
  // its end all the same.
  out.resize(static_cast<std::size_t>(st.st_size) + 1);
  std::size_t total = 0;
  bool ok = true;
  for (;;) {
    std::size_t n = 0;
    ok = ReadFully(fd, out.data() + total, out.size() - total, n);
    total += n;
    if (!ok || total < out.size()) break;
    out.resize(out.size() * 2);
  }
  close(fd);
  out.resize(ok ? total : 0);
  return ok;
}

std::optional<FileAttributes> PosixFiles::Attributes(const char* path) {
  const auto target = Resolve(path);
  if (!target || target->missing) return std::nullopt;
  struct stat st {};
  // The look-up's lstat serves unless it saw a link, which stat follows.
  if (target->found && !S_ISLNK(target->found->st_mode)) {
    st = *target->found;
  } else if (stat(target->host.c_str(), &st) != 0) {
    return std::nullopt;
  }
  FileAttributes a;
  a.folder = S_ISDIR(st.st_mode);
  a.readOnly = (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
  a.size = a.folder ? 0 : static_cast<std::uint64_t>(st.st_size);
  return a;
}

bool PosixFiles::List(const char* folder, std::vector<FolderEntry>& out) {
  out.clear();
  const auto target = Resolve(folder);
  if (!target) return false;
  DIR* dir = opendir(target->host.c_str());
  if (!dir) return false;
  std::vector<FolderEntry> entries;
  std::vector<std::pair<std::string, std::size_t>> order;  // an entry's sort key and its place in entries
  std::string cp932;
  while (const dirent* e = readdir(dir)) {
    const std::string_view name(e->d_name);
    if (name == "." || name == "..") continue;
    // A name drive form cannot carry could not be opened again: leave it out.
    if (!HostNameToCp932(name, cp932)) continue;
    FolderEntry entry;
    if (!entry.name.Assign(cp932)) continue;
    struct stat st {};
    if (fstatat(dirfd(dir), e->d_name, &st, 0) == 0) {
      entry.folder = S_ISDIR(st.st_mode);
      entry.size = entry.folder ? 0 : static_cast<std::uint64_t>(st.st_size);
    } else if (fstatat(dirfd(dir), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
      continue;  // gone meanwhile
    }
    order.emplace_back(ListingKey(cp932), entries.size());
    entries.push_back(entry);
  }
  closedir(dir);
  // The keys are sorted, and each entry is moved once, to its place.
  std::sort(order.begin(), order.end(), [&entries](const auto& a, const auto& b) {
    return a.first != b.first ? a.first < b.first
                              : entries[a.second].name.view() < entries[b.second].name.view();
  });
  out.reserve(order.size());
  for (const auto& [key, at] : order) out.push_back(entries[at]);
  return true;
}

bool PosixFiles::CreateFolder(const char* path) {
  const auto target = Resolve(path);
  if (!target || target->root || mkdir(target->host.c_str(), 0777) != 0) return false;
  Noted(target->host, true);
  return true;
}

bool PosixFiles::RemoveFile(const char* path) {
  const auto target = Resolve(path);
  if (!target || target->root) return false;
  struct stat st {};
  if (lstat(target->host.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return false;
  if (unlink(target->host.c_str()) != 0) return false;
  Noted(target->host, false);
  return true;
}

bool PosixFiles::RemoveFolder(const char* path) {
  const auto target = Resolve(path);
  if (!target || target->root || rmdir(target->host.c_str()) != 0) return false;
  Noted(target->host, false);
  return true;
}

bool PosixFiles::Copy(const char* from, const char* to, bool failIfExists) {
  const auto source = Resolve(from);
  const auto dest = Resolve(to);
  if (!source || !dest || dest->root) return false;
  struct stat st {};
  const int in = OpenRegularForRead(source->host, st);
  if (in < 0) return false;
  // Truncating the target would destroy the source when both are one file.
  struct stat existing {};
  if (stat(dest->host.c_str(), &existing) == 0 && existing.st_dev == st.st_dev &&
      existing.st_ino == st.st_ino) {
    close(in);
    return false;
  }
  const mode_t mode = (st.st_mode & 0777) | S_IWUSR;
  const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (failIfExists ? O_EXCL : O_TRUNC);
  const int out = open(dest->host.c_str(), flags, mode);
  if (out < 0) {
    close(in);
    return false;
  }
  bool ok = CopyBytes(in, out);
  if (ok) {
    fchmod(out, mode);  // an overwritten target keeps its old mode otherwise
    const timespec times[2] = {st.st_atim, st.st_mtim};
    futimens(out, times);
  }
  ok = close(out) == 0 && ok;
  close(in);
  if (!ok) unlink(dest->host.c_str());
  Noted(dest->host, ok);
  return ok;
}

bool PosixFiles::ClearReadOnly(const char* path) {
  const auto target = Resolve(path);
  if (!target || target->root || target->missing) return false;
  struct stat st {};
  if (stat(target->host.c_str(), &st) != 0) return false;
  return (st.st_mode & S_IWUSR) != 0 || chmod(target->host.c_str(), (st.st_mode & 07777) | S_IWUSR) == 0;
}

bool PosixFiles::Rename(const char* from, const char* to) {
  const auto source = Resolve(from);
  const auto dest = Resolve(to);
  if (!source || !dest || source->root || dest->root) return false;
  struct stat st {};
  // Windows renames files this way, never folders over files.
  if (lstat(source->host.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return false;
  if (stat(dest->host.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return false;
  if (rename(source->host.c_str(), dest->host.c_str()) != 0) return false;
  Noted(source->host, false);
  Noted(dest->host, true);
  return true;
}

DriveType PosixFiles::DriveTypeOf(const char* root) {
  if (!root) return DriveType::NoRootDir;
  const std::string_view r(root);
  const bool rootForm = (r.size() == 2 || (r.size() == 3 && (r[2] == '\\' || r[2] == '/'))) && r[1] == ':';
  if (!rootForm) return DriveType::NoRootDir;
  const auto drive = drives_->Find(r[0]);
  return drive ? drive->type : DriveType::NoRootDir;
}

std::string PosixFiles::LastFailure() {
  const int error = errno;
  switch (error) {
    case 0:
      return {};
    case ENOSPC:
    case EDQUOT:
      return "disk full";
    case EACCES:
    case EPERM:
    case EROFS:
      return "access denied";
    case EIO:
      return "read error";
    default:
      return std::strerror(error);
  }
}

std::optional<std::uint64_t> PosixFiles::FreeBytes(const char* path) {
  const auto target = Resolve(path);
  if (!target) return std::nullopt;
  std::string folder = target->host;
  while (!IsFolder(folder)) {
    if (folder.size() <= target->driveRoot.size()) return std::nullopt;  // not even the root
    const auto slash = folder.rfind('/');
    folder = slash == 0 ? std::string("/") : folder.substr(0, slash);
  }
  struct statvfs vfs {};
  if (statvfs(folder.c_str(), &vfs) != 0) return std::nullopt;
  // The blocks this user may write: f_bfree also counts those kept for root.
  const std::uint64_t blocks = vfs.f_bavail;
  const std::uint64_t blockSize = vfs.f_frsize ? vfs.f_frsize : vfs.f_bsize;
  if (blockSize != 0 && blocks > std::numeric_limits<std::uint64_t>::max() / blockSize) {
    return std::numeric_limits<std::uint64_t>::max();
  }
  return blocks * blockSize;
}

Text PosixFiles::TempFolder() {
  if (const auto temp = DrivePath(hostTemp_)) {
    Text t = *temp;
    if (t.size() > 0 && t.view().back() == '\\') t.data()[t.size() - 1] = '\0';
    return t;
  }
  // No drive shows the host's temporary folder: use the one Windows kept
  // below its own folder, made when missing so that copies into it work.
  const std::string fallback = windowsFolder_ + "\\TEMP";
  CreateFolder(windowsFolder_.c_str());
  CreateFolder(fallback.c_str());
  return Text::Cut(fallback);
}

Text PosixFiles::WindowsFolder() { return Text::Cut(windowsFolder_); }

std::optional<std::string> PosixFiles::HostPath(const char* path) {
  auto target = Resolve(path);
  if (!target) return std::nullopt;
  return std::move(target->host);
}

std::optional<Text> PosixFiles::DrivePath(const std::string& hostPath) {
  const auto host = AbsoluteHostPath(hostPath);
  if (!host) return std::nullopt;
  const std::vector<DriveEntry> drives = drives_->Drives();
  auto match = DriveHolding(*host, drives, false);
  if (!match) {
    char* real = realpath(host->c_str(), nullptr);
    if (real) {
      match = DriveHolding(real, drives, true);
      std::free(real);
    }
  }
  if (!match) return std::nullopt;
  return DriveFormOf(*match);
}

std::unique_ptr<PosixFiles> MakeLinuxFiles(std::string& error) {
  auto drives = DriveMapFromEnvironment(error);
  if (!drives) return nullptr;
  const char* tmpdir = std::getenv("TMPDIR");
  const auto temp = NormalizeHostPath(tmpdir ? tmpdir : "");
  return std::make_unique<PosixFiles>(std::move(drives), temp ? *temp : std::string("/tmp"), "C:\\WINDOWS",
                                      DiscChangerFromEnvironment());
}

}  // namespace ostrel::platform
