/*
 * Finds a Wine prefix and the wine program, works out the prefix's drives, and carries registry
 * text in and out of it by running Wine's own tools. FindWinePrefix gives the prefix; PrefixDrives
 * turns its dosdevices links, system.reg and the mount table into a drive list, which the temp
 * folder look-up and the import and export then need for drive C:. Import and export share one
 * path: a temporary file on C:, named to Wine by its Windows path, and a run through RunWine.
 * WinePrefixRegistry ties them together with a stamp file: Import renews it, and KeysBelow
 * compares user.reg with it to choose between reading that file and asking Wine.
 */
#include "platform/linux/wine_prefix.h"

#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>

#include "core/ascii.h"
#include "platform/linux/processes.h"
#include "platform/linux/wine_registry.h"
#include "platform/shared/host_io.h"

// POSIX leaves the declaration of environ to the program; RunWine copies it as the base of the
// child's environment.
extern char** environ;

namespace ostrel::platform {
namespace {

// stat follows symbolic links, so a drive_c that is a link to a folder counts. A path that cannot
// be looked up counts as no folder.
bool IsFolder(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Both ranges are given with their ends, so a path of another length never matches: neither
// Software\Wine nor a key below Software\Wine\Drives passes for the latter.
bool SamePath(const std::vector<std::string>& path, std::initializer_list<std::string_view> names) {
  return std::equal(path.begin(), path.end(), names.begin(), names.end(),
                    [](const std::string& a, std::string_view b) { return EqualsIgnoringAsciiCase(a, b); });
}

// The types system.reg gives drive letters ('A'..'Z' -> type).
std::array<std::optional<DriveType>, 26> RegisteredTypes(std::string_view systemReg) {
  // Indexed by letter - 'A', so D: is entry 3. An entry stays empty when the registry names no
  // type for the letter or one WineDriveType does not know; PrefixDrives then decides by the
  // mounts.
  std::array<std::optional<DriveType>, 26> types{};
  const auto keys = ParseWineRegistry(systemReg, [](const std::vector<std::string>& path) {
    return SamePath(path, {"Software", "Wine", "Drives"});
  });
  for (const RegistryKey& key : keys) {
    for (const RegistryValue& v : key.values) {
      if (v.name.size() != 2 || v.name[1] != ':') continue;
      const char letter = AsciiUpper(v.name[0]);
      if (letter < 'A' || letter > 'Z') continue;
      if (const auto name = StringValue(key, v.name)) types[letter - 'A'] = WineDriveType(*name);
    }
  }
  return types;
}

// Only the mount point itself counts, not a folder inside the disc. The root is compared both as
// given and with its links resolved, since the mount table may hold either spelling; when it
// cannot be resolved, the given form alone is compared.
bool IsOpticalMount(const std::string& root, const std::vector<std::string>& mounts) {
  std::string real = root;
  // With a null buffer realpath allocates the result, which must be released with free.
  if (char* resolved = realpath(root.c_str(), nullptr)) {
    real = resolved;
    std::free(resolved);
  }
  return std::any_of(mounts.begin(), mounts.end(),
                     [&](const std::string& m) { return m == root || m == real; });
}

// Compares exactly, so letter must be upper case as PrefixDrives stores it. The result points into
// drives and is valid only while that list is unchanged.
const DriveEntry* FindDrive(const std::vector<DriveEntry>& drives, char letter) {
  for (const DriveEntry& d : drives) {
    if (d.letter == letter) return &d;
  }
  return nullptr;
}

// The root folder already ends in a slash: "/" and "tmp" give "/tmp", not "//tmp", while "/mnt/cd"
// and "tmp" give "/mnt/cd/tmp".
std::string JoinHost(const std::string& root, std::string_view rest) {
  return root == "/" ? "/" + std::string(rest) : root + "/" + std::string(rest);
}

}  // namespace

// The checks run in the order wine, absolute path, drive_c, and the first that fails sets error;
// on success error is left untouched.
std::optional<WinePrefix> FindWinePrefix(std::string_view folder, std::string_view searchPath,
                                         std::string& error) {
  const std::string setting = "OSTREL_WINEPREFIX=" + std::string(folder);
  auto wine = FindOnSearchPath(searchPath, "wine");
  if (!wine) {
    error = setting +
            " asks for a Wine prefix, but Wine is not installed (no `wine` on PATH): install it "
            "(apt-get install wine) or unset OSTREL_WINEPREFIX";
    return std::nullopt;
  }
  const auto normalised = NormalizeHostPath(folder);
  if (!normalised) {
    error = setting + ": the prefix must be given as an absolute folder";
    return std::nullopt;
  }
  if (!IsFolder(*normalised + "/drive_c")) {
    error = setting + " holds no Wine prefix (no drive_c folder); make one with: WINEPREFIX=" + *normalised +
            " wineboot --init";
    return std::nullopt;
  }
  return WinePrefix{*normalised, std::move(*wine)};
}

std::optional<DriveType> WineDriveType(std::string_view name) {
  struct Name {
    std::string_view wine;
    DriveType type;
  };
  static constexpr Name kNames[] = {{"cdrom", DriveType::CdRom},
                                    {"hd", DriveType::Fixed},
                                    {"network", DriveType::Remote},
                                    {"floppy", DriveType::Removable},
                                    {"ramdisk", DriveType::RamDisk}};
  for (const Name& n : kNames) {
    if (EqualsIgnoringAsciiCase(n.wine, name)) return n.type;
  }
  return std::nullopt;
}

std::vector<DriveEntry> PrefixDrives(const std::string& folder, std::string_view systemReg,
                                     std::string_view mountInfo) {
  const auto types = RegisteredTypes(systemReg);
  const std::vector<std::string> mounts = ParseOpticalMounts(mountInfo);
  std::vector<DriveEntry> drives;
  auto add = [&](char letter, const std::string& root, std::string link) {
    // letter must be 'A' to 'Z' here, as it indexes the array. A type from the registry wins over
    // the mount table, so a plain folder registered as "cdrom" is a CD-ROM drive.
    const auto registered = types[letter - 'A'];
    drives.push_back({letter, root,
                      registered                     ? *registered
                      : IsOpticalMount(root, mounts) ? DriveType::CdRom
                                                     : DriveType::Fixed,
                      std::move(link)});
  };

  const std::string links = folder + "/dosdevices";
  if (DIR* dir = opendir(links.c_str())) {
    while (const dirent* entry = readdir(dir)) {
      const std::string_view name = entry->d_name;
      // "d::" names the device of a drive, not its folder.
      if (name.size() != 2 || name[1] != ':') continue;
      const char letter = AsciiUpper(name[0]);
      if (letter < 'A' || letter > 'Z') continue;
      // The link is read again at each look-up: pointing it at another
      // folder is changing the disc.
      const std::string link = links + "/" + std::string(name);
      // A link for which LinkedFolder gives no folder adds no drive.
      if (const auto root = LinkedFolder(link)) add(letter, *root, link);
    }
    closedir(dir);
  }
  // C: is thus in the list even when dosdevices is missing or cannot be opened; this entry has an
  // empty link.
  if (!FindDrive(drives, 'C')) add('C', folder + "/drive_c", {});
  // readdir gives the entries in no fixed order.
  std::sort(drives.begin(), drives.end(),
            [](const DriveEntry& a, const DriveEntry& b) { return a.letter < b.letter; });
  return drives;
}

std::string PrefixTempFolder(const std::vector<DriveEntry>& drives, std::string_view userReg,
                             const std::string& user) {
  const auto keys = ParseWineRegistry(
      userReg, [](const std::vector<std::string>& path) { return SamePath(path, {"Environment"}); });
  for (const RegistryKey& key : keys) {
    const auto temp = StringValue(key, "TEMP");
    // A value that names other variables ("%USERPROFILE%\Temp") is left to
    // the rule below.
    if (!temp || temp->size() < 3 || (*temp)[1] != ':' || (*temp)[2] != '\\' ||
        temp->find('%') != std::string::npos) {
      continue;
    }
    const DriveEntry* drive = FindDrive(drives, AsciiUpper((*temp)[0]));
    if (!drive) continue;
    std::string rest = temp->substr(3);
    std::replace(rest.begin(), rest.end(), '\\', '/');
    if (auto host = NormalizeHostPath(JoinHost(drive->root, rest))) return *host;
  }
  const DriveEntry* c = FindDrive(drives, 'C');
  return c ? JoinHost(c->root, "users/" + user + "/Temp") : std::string();
}

// Entries of extra win over the two set here, and both win over env. RunWine relies on this: its
// LC_ALL=C.UTF-8 displaces the Japanese locale. Each entry of extra must have the form NAME=value,
// because the part up to '=' is what finds the entries to replace.
std::vector<std::string> PrefixEnvironment(std::vector<std::string> env, const std::string& folder,
                                           const std::vector<std::string>& extra) {
  auto without = [](std::vector<std::string>& entries, const std::vector<std::string>& names) {
    std::erase_if(entries, [&](const std::string& entry) {
      return std::any_of(names.begin(), names.end(), [&](const std::string& n) {
        const std::size_t eq = n.find('=');
        // The '=' is part of the comparison: for "LC_ALL=C.UTF-8" the first 7 characters are
        // compared, so an entry "LC_ALL_X=1" stays.
        return entry.compare(0, eq + 1, n, 0, eq + 1) == 0;
      });
    });
  };
  std::vector<std::string> added = {"WINEPREFIX=" + folder, "LC_ALL=ja_JP.UTF-8"};
  // This must come before extra is appended, or the new entries would remove themselves.
  without(added, extra);
  added.insert(added.end(), extra.begin(), extra.end());
  without(env, added);
  env.insert(env.end(), added.begin(), added.end());
  return env;
}

namespace {

// A file of ours in the prefix's C:\windows\temp (the drive root when that
// folder is missing), open for writing: its host path and its name there,
// which holds only ASCII.
struct PrefixFile {
  std::string host;
  std::string windows;
  // Nothing closes this or deletes the file by itself; whoever calls MakePrefixFile must do both.
  int fd = -1;
};

std::optional<PrefixFile> MakePrefixFile(const std::vector<DriveEntry>& drives, std::string& error) {
  const DriveEntry* c = FindDrive(drives, 'C');
  if (!c) {
    error = "the prefix has no drive C:";
    return std::nullopt;
  }
  const std::string temp = JoinHost(c->root, "windows/temp");
  const bool inTemp = IsFolder(temp);
  const std::string folder = inTemp ? temp : c->root;
  PrefixFile file{folder + "/ostrel-XXXXXX.reg", {}, -1};
  // The 4 is the length of ".reg". The X's are replaced in place, so host then holds the real
  // name, from which the Windows name is built below.
  file.fd = mkostemps(file.host.data(), 4, O_CLOEXEC);
  if (file.fd < 0) {
    error = "cannot make a file in " + folder;
    return std::nullopt;
  }
  // Skips the folder and its slash: /p/drive_c/windows/temp/ostrel-Ab12Cd.reg becomes
  // C:\windows\temp\ostrel-Ab12Cd.reg.
  file.windows = std::string(inTemp ? "C:\\windows\\temp\\" : "C:\\") + file.host.substr(folder.size() + 1);
  return file;
}

// Runs wine with args in the prefix and waits for it: the exit status (-1
// when it could not start or did not end by itself), and in said what it
// wrote (the start of it). The output goes to a file: the wine server that
// the run may start would hold a pipe open long after. Wine's own tools
// speak English here, which is what the callers look for in said.
int RunWine(const WinePrefix& prefix, std::vector<std::string> args, std::string& said) {
  said.clear();
  std::string outName = "/tmp/ostrel-wine-XXXXXX";
  const int out = mkostemp(outName.data(), O_CLOEXEC);
  if (out < 0) return -1;
  // The file has no name from here on and vanishes once the last descriptor to it is closed, so no
  // return path has to delete it.
  unlink(outName.c_str());
  args.insert(args.begin(), prefix.wine);
  std::vector<std::string> env;
  for (char** e = environ; e != nullptr && *e != nullptr; ++e) env.emplace_back(*e);
  env = PrefixEnvironment(std::move(env), prefix.folder,
                          {"LC_ALL=C.UTF-8", "WINEDEBUG=-all", "WINEDLLOVERRIDES=mscoree,mshtml="});
  std::vector<char*> argv = PointerArray(args);
  std::vector<char*> envp = PointerArray(env);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out, 1);
  // Both outputs share one open file and its position, so messages stay in the order they were
  // written and do not overwrite each other.
  posix_spawn_file_actions_adddup2(&actions, out, 2);
  pid_t child = 0;
  const int spawned = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  if (spawned == 0) {
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
  }
  char chunk[1024];
  // The child's writes moved the position this descriptor shares, so reading must first go back to
  // the start.
  lseek(out, 0, SEEK_SET);
  for (ssize_t n; (n = read(out, chunk, sizeof chunk)) > 0 && said.size() < 4096;) {
    said.append(chunk, static_cast<std::size_t>(n));
  }
  close(out);
  // Windows line ends would otherwise leave a carriage return at the end of FirstLine's result.
  std::erase(said, '\r');
  // spawned must be tested too: after a failed start status is still 0, which would read as a
  // normal exit with 0.
  if (spawned != 0 || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

std::string FirstLine(const std::string& text) { return text.substr(0, text.find('\n')); }

}  // namespace

int RunInPrefix(const WinePrefix& prefix, std::vector<std::string> args, std::string& said) {
  return RunWine(prefix, std::move(args), said);
}

bool ImportIntoPrefix(const WinePrefix& prefix, const std::vector<DriveEntry>& drives,
                      std::string_view importFile, std::string& error) {
  auto file = MakePrefixFile(drives, error);
  if (!file) return false;
  bool written = true;
  for (std::size_t done = 0; written && done < importFile.size();) {
    const ssize_t n = write(file->fd, importFile.data() + done, importFile.size() - done);
    if (n < 0 && errno == EINTR) continue;
    // A write that takes nothing counts as a failure, so the loop cannot spin.
    written = n > 0;
    if (written) done += static_cast<std::size_t>(n);
  }
  // close comes first in the condition so that it runs even after a failed write; its own failure
  // also counts, and Wine gets a file that is already closed.
  written = close(file->fd) == 0 && written;
  std::string said;
  // An incompletely written file is never given to regedit; it is only deleted, and the error is
  // reported below.
  const int status = written ? RunWine(prefix, {"regedit", "/S", file->windows}, said) : 0;
  unlink(file->host.c_str());
  if (!written) {
    error = "cannot write " + file->host;
    return false;
  }
  // regedit ends with 0 whatever happened; what went wrong it says.
  const std::size_t complaint = said.find("regedit:");
  if (status != 0 || complaint != std::string::npos) {
    error = "wine regedit failed: " + (complaint != std::string::npos ? FirstLine(said.substr(complaint))
                                       : said.empty() ? "exit status " + std::to_string(status)
                                                      : FirstLine(said));
    return false;
  }
  return true;
}

// An empty text and none mean different things: empty says the prefix has no such key, none that
// it could not be asked. MirroredKeyStore::TakeIn goes on with the first and stops at the second.
std::optional<std::string> ExportFromPrefix(const WinePrefix& prefix, const std::vector<DriveEntry>& drives,
                                            const std::vector<std::string>& path) {
  std::string error;
  auto file = MakePrefixFile(drives, error);
  if (!file) return std::nullopt;
  close(file->fd);
  std::string key = "HKEY_CURRENT_USER";
  for (const std::string& name : path) key += "\\" + name;
  std::string said;
  // The file exists already, since MakePrefixFile created it to reserve the name; /y lets reg
  // overwrite it without a question, which nobody could answer with input from /dev/null.
  const int status = RunWine(prefix, {"reg", "export", key, file->windows, "/y"}, said);
  std::optional<std::string> text;
  if (status == 0) {
    text = Utf16FileText(HostFileText(file->host));
  } else if (said.find("Unable to find the specified registry key") != std::string::npos) {
    text = std::string();  // the prefix has nothing there
  }
  unlink(file->host.c_str());
  return text;
}

namespace {

// Its modification time marks the last import. It lies in the prefix, so it also holds for later
// runs of the program.
constexpr const char* kImportStamp = "/.ostrel-import";

std::optional<timespec> ModificationTime(const std::string& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return std::nullopt;
  return st.st_mtim;
}

}  // namespace

std::optional<std::string> WinePrefixRegistry::KeysBelow(const std::vector<std::string>& root) {
  const auto saved = ModificationTime(prefix_.folder + "/user.reg");
  const auto imported = ModificationTime(prefix_.folder + kImportStamp);
  // user.reg must be strictly newer: with equal times it may have been saved before the import
  // ended, so Wine is asked. Without a stamp any user.reg will do; without a user.reg the keys are
  // exported.
  const bool current =
      saved && (!imported || (saved->tv_sec != imported->tv_sec ? saved->tv_sec > imported->tv_sec
                                                                : saved->tv_nsec > imported->tv_nsec));
  if (current) return HostFileText(prefix_.folder + "/user.reg");
  // The server has not saved since the last import (it does within 30 s, or
  // when it ends): only it knows the keys as they are.
  return ExportFromPrefix(prefix_, drives_, root);
}

bool WinePrefixRegistry::Import(const std::string& importFile, std::string& error) {
  const bool imported = ImportIntoPrefix(prefix_, drives_, importFile, error);
  // Stamped after the import even when regedit complained: what it did make
  // is in the server's memory now, and a user.reg saved before is older.
  const int fd = open((prefix_.folder + kImportStamp).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  if (fd >= 0) {
    // Opening an existing file for writing does not change its modification time, and nothing is
    // written to it, so the time is set to now explicitly.
    futimens(fd, nullptr);
    close(fd);
  }
  return imported;
}

}  // namespace ostrel::platform
