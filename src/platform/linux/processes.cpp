#include "platform/linux/processes.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <thread>

#include "core/cp932.h"
#include "platform/linux/wine_prefix.h"

extern char** environ;

namespace ostrel::platform {
namespace {

constexpr std::string_view kInheritedVariable = "OSTREL_INHERITED_MUTEX";

bool IsLead(char c) { return IsCp932Lead(static_cast<unsigned char>(c)); }

std::string Getenv(const char* name) {
  const char* value = std::getenv(name);
  return value ? std::string(value) : std::string();
}

// The bytes that stand for themselves in a lock file's name.
bool IsPlainNameByte(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
         c == '.';
}

std::uint64_t Fnv1a(std::string_view text) {
  std::uint64_t hash = 14695981039346656037ull;
  for (unsigned char c : text) {
    hash ^= c;
    hash *= 1099511628211ull;
  }
  return hash;
}

// Tries an exclusive lock a few times: a MutexExists of another process
// holds the lock for a moment while it looks, and must not make a creation
// fail.
bool TryLock(int fd) {
  for (int attempt = 0; attempt < 3; ++attempt) {
    if (attempt > 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) return true;
    if (errno != EWOULDBLOCK && errno != EINTR) return false;
  }
  return false;
}

bool IsPrivateFolder(const std::string& path, uid_t uid) {
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0) return false;
  return S_ISDIR(st.st_mode) && st.st_uid == uid && (st.st_mode & 077) == 0;
}

bool IsExecutableFile(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

// A Windows program starts with the "MZ" of its DOS header.
bool IsWindowsProgram(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char magic[2] = {};
  const ssize_t n = read(fd, magic, sizeof magic);
  close(fd);
  return n == 2 && magic[0] == 'M' && magic[1] == 'Z';
}

void WriteErrno(int pipeFd) {
  const int error = errno;
  // Nothing can be done about a failed report: the parent then sees success.
  [[maybe_unused]] const ssize_t ignored = write(pipeFd, &error, sizeof error);
}

}  // namespace

ProcessSettings ProcessSettingsFromEnvironment() {
  ProcessSettings settings;
  settings.runtimeDir = Getenv("XDG_RUNTIME_DIR");
  settings.tempDir = Getenv("TMPDIR");
  settings.searchPath = Getenv("PATH");
  settings.inherited = Getenv(std::string(kInheritedVariable).c_str());
  return settings;
}

// ------------------------------------------------------- command lines ---

std::string QuoteCommandLineArgument(std::string_view argument) {
  std::string out = "\"";
  std::size_t backslashes = 0;
  for (std::size_t i = 0; i < argument.size(); ++i) {
    const char c = argument[i];
    if (IsLead(c) && i + 1 < argument.size()) {
      out.push_back(c);
      out.push_back(argument[++i]);
      backslashes = 0;
    } else if (c == '\\') {
      out.push_back(c);
      ++backslashes;
    } else if (c == '"') {
      // The backslashes before it and the quote itself are escaped.
      out.append(backslashes + 1, '\\');
      out.push_back('"');
      backslashes = 0;
    } else {
      out.push_back(c);
      backslashes = 0;
    }
  }
  out.append(backslashes, '\\');  // so the closing quote stays a quote
  out.push_back('"');
  return out;
}

std::string MutexFileName(std::string_view name, unsigned uid) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  static constexpr std::size_t kMaxEscaped = 160;  // well below NAME_MAX
  std::string escaped;
  for (unsigned char c : name) {
    if (escaped.size() >= kMaxEscaped) break;
    if (IsPlainNameByte(c)) {
      escaped.push_back(static_cast<char>(c));
    } else {
      escaped.push_back('%');
      escaped.push_back(kHex[c >> 4]);
      escaped.push_back(kHex[c & 15]);
    }
  }
  std::string file = "ostrel-mutex-" + std::to_string(uid) + "-" + escaped;
  if (escaped.size() >= kMaxEscaped) {
    // Cut names stay distinct by a hash of the whole name.
    const std::uint64_t hash = Fnv1a(name);
    file.push_back('~');
    for (int shift = 60; shift >= 0; shift -= 4) file.push_back(kHex[(hash >> shift) & 15]);
  }
  return file + ".lock";
}

// -------------------------------------------------------------- mutexes ---

FlockMutex::~FlockMutex() {
  if (fd_ >= 0) close(fd_);
}

LinuxProcesses::LinuxProcesses(Files& files, ProcessSettings settings)
    : files_(files), settings_(std::move(settings)) {
  std::string_view rest = settings_.inherited;
  while (!rest.empty()) {
    const std::size_t comma = rest.find(',');
    const std::string_view item = rest.substr(0, comma);
    rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
    int fd = -1;
    const auto [end, ec] = std::from_chars(item.data(), item.data() + item.size(), fd);
    if (ec != std::errc() || end != item.data() + item.size() || fd < 3) continue;
    const int flags = fcntl(fd, F_GETFD);
    if (flags < 0) continue;
    // Kept from every further child: it is handed on only on request.
    fcntl(fd, F_SETFD, flags | FD_CLOEXEC);
    inherited_.push_back(fd);
  }
}

LinuxProcesses::~LinuxProcesses() {
  for (int fd : inherited_) close(fd);
}

std::optional<std::string> LinuxProcesses::LockFolder() {
  const uid_t uid = getuid();
  const std::string& runtime = settings_.runtimeDir;
  if (!runtime.empty() && runtime[0] == '/') {
    struct stat st {};
    if (stat(runtime.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == uid &&
        access(runtime.c_str(), W_OK | X_OK) == 0) {
      return runtime;
    }
  }
  // The temporary folder is shared by every user: the locks go into a
  // folder of our own there, which nobody else can fill with traps.
  std::string base =
      settings_.tempDir.empty() || settings_.tempDir[0] != '/' ? std::string("/tmp") : settings_.tempDir;
  const std::string folder = base + "/ostrel-" + std::to_string(uid);
  if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return std::nullopt;
  if (!IsPrivateFolder(folder, uid)) return std::nullopt;
  return folder;
}

std::optional<std::string> LinuxProcesses::MutexPath(std::string_view name) {
  auto folder = LockFolder();
  if (!folder) return std::nullopt;
  return *folder + "/" + MutexFileName(name, getuid());
}

std::unique_ptr<NamedMutex> LinuxProcesses::AcquireMutex(const char* name) {
  // An unnamed mutex, or one that cannot be made (as a failed creation on
  // Windows), never refuses anybody.
  auto unguarded = [] { return std::make_unique<FlockMutex>(-1); };
  if (name == nullptr || name[0] == '\0') return unguarded();
  const auto path = MutexPath(name);
  if (!path) return unguarded();

  struct stat file {};
  if (stat(path->c_str(), &file) == 0) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto it = inherited_.begin(); it != inherited_.end(); ++it) {
      struct stat held {};
      if (fstat(*it, &held) != 0 || held.st_dev != file.st_dev || held.st_ino != file.st_ino) {
        continue;
      }
      // The descriptor the parent handed over: taking the lock again on it
      // confirms that it still holds the lock.
      if (flock(*it, LOCK_EX | LOCK_NB) != 0) continue;
      const int fd = *it;
      inherited_.erase(it);
      return std::make_unique<FlockMutex>(fd);
    }
  }

  const int fd = open(path->c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return unguarded();
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != getuid()) {
    close(fd);
    return unguarded();
  }
  if (!TryLock(fd)) {
    close(fd);
    return nullptr;
  }
  return std::make_unique<FlockMutex>(fd);
}

bool LinuxProcesses::MutexExists(const char* name) {
  if (name == nullptr || name[0] == '\0') return false;
  const auto path = MutexPath(name);
  if (!path) return false;
  const int fd = open(path->c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return false;
  const bool held = flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
  close(fd);  // releases the probe's own lock
  return held;
}

// -------------------------------------------------------------- starting ---

std::vector<char*> PointerArray(std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  for (std::string& s : strings) pointers.push_back(s.data());
  pointers.push_back(nullptr);
  return pointers;
}

std::optional<std::string> FindOnSearchPath(std::string_view searchPath, std::string_view name) {
  std::string_view rest = searchPath;
  while (!rest.empty()) {
    const std::size_t colon = rest.find(':');
    const std::string_view dir = rest.substr(0, colon);
    rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
    // Only absolute folders: an empty or relative entry would search the
    // current folder, which anyone may have filled.
    if (dir.empty() || dir[0] != '/') continue;
    std::string candidate = std::string(dir) + "/" + std::string(name);
    if (IsExecutableFile(candidate)) return candidate;
  }
  return std::nullopt;
}

std::optional<std::string> LinuxProcesses::WinePath() const {
  return FindOnSearchPath(settings_.searchPath, "wine");
}

bool LinuxProcesses::Start(const char* commandLine, const char* workingFolder, const NamedMutex* handOver) {
  const std::vector<std::string> args = SplitCommandLine(commandLine ? commandLine : "");
  if (args.empty() || args[0].empty()) return false;
  const auto program = files_.HostPath(args[0].c_str());
  if (!program) return false;

  std::vector<std::string> argv;
  const bool windows = IsWindowsProgram(*program);
  if (windows) {
    const auto wine = WinePath();
    if (!wine) return false;
    argv = {*wine, *program};
  } else {
    if (!IsExecutableFile(*program)) return false;
    argv = {*program};
  }
  for (std::size_t i = 1; i < args.size(); ++i) {
    std::string utf8;
    if (!Cp932ToUtf8(args[i], utf8)) return false;
    argv.push_back(std::move(utf8));
  }

  std::string folder;
  if (workingFolder != nullptr && workingFolder[0] != '\0') {
    const auto host = files_.HostPath(workingFolder);
    struct stat st {};
    if (!host || stat(host->c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
    folder = *host;
  }
  const bool inPrefix = windows && !settings_.winePrefix.empty();
  if (inPrefix && folder.empty()) folder = program->substr(0, std::max<std::size_t>(program->rfind('/'), 1));

  // A mutex is handed only to a program of ours: wine's own helper
  // processes would keep it long after the program has ended.
  int handFd = -1;
  if (const auto* flockMutex = dynamic_cast<const FlockMutex*>(handOver)) {
    if (!windows) handFd = flockMutex->fd();
  }

  std::vector<std::string> env;
  const std::string prefix = std::string(kInheritedVariable) + "=";
  for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
    if (std::string_view(*e).starts_with(prefix)) continue;
    env.emplace_back(*e);
  }
  if (handFd >= 0) env.push_back(prefix + std::to_string(handFd));
  if (inPrefix) env = PrefixEnvironment(std::move(env), settings_.winePrefix);

  // Everything the child needs is made before fork: between fork and exec
  // only async-signal-safe calls are allowed.
  std::vector<char*> argvPtrs = PointerArray(argv);
  std::vector<char*> envPtrs = PointerArray(env);
  const char* chdirTo = folder.empty() ? nullptr : folder.c_str();

  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) return false;
  const pid_t child = fork();
  if (child < 0) {
    close(report[0]);
    close(report[1]);
    return false;
  }
  if (child == 0) {
    // The middle process ends at once, so the program is adopted by init
    // and never becomes our zombie.
    const pid_t grandchild = fork();
    if (grandchild < 0) {
      WriteErrno(report[1]);
      _exit(1);
    }
    if (grandchild > 0) _exit(0);
    if (chdirTo != nullptr && chdir(chdirTo) != 0) {
      WriteErrno(report[1]);
      _exit(127);
    }
    if (handFd >= 0) fcntl(handFd, F_SETFD, 0);
    execve(argvPtrs[0], argvPtrs.data(), envPtrs.data());
    WriteErrno(report[1]);
    _exit(127);
  }
  close(report[1]);
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  // The pipe closes without a word when exec succeeds.
  int childError = 0;
  ssize_t got = 0;
  do {
    got = read(report[0], &childError, sizeof childError);
  } while (got < 0 && errno == EINTR);
  close(report[0]);
  return got == 0;
}

std::optional<Text> LinuxProcesses::ExecutablePath() {
  std::string buffer(4096, '\0');
  const ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size());
  if (n <= 0 || static_cast<std::size_t>(n) >= buffer.size()) return std::nullopt;
  buffer.resize(static_cast<std::size_t>(n));
  return files_.DrivePath(buffer);
}

std::unique_ptr<LinuxProcesses> MakeLinuxProcesses(Files& files) {
  return std::make_unique<LinuxProcesses>(files, ProcessSettingsFromEnvironment());
}

}  // namespace ostrel::platform
