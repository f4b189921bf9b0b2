/*
 * Turns drive letters into host folders, from a written list of drives or from defaults plus the
 * optical media mounted at the moment. Building the map runs from the environment settings through
 * the spec parser, or through the making of the folder for C:, into a sorted list of entries. Each
 * look-up then works on that list: linked roots are read afresh first, and mounted media get the
 * letters left over. The entry list is the only state that changes, and one shared mutex covers
 * it: look-ups take it shared, a remap takes it alone.
 */
#include "platform/linux/drive_map.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "core/ascii.h"
#include "platform/shared/host_io.h"

namespace ostrel::platform {
namespace {

constexpr std::string_view kBlanks = " \t\r\n";

// The result is a view into s, so s must outlive it. Text of blanks alone gives an empty view,
// which the callers treat as nothing written.
std::string_view Trim(std::string_view s) {
  const auto first = s.find_first_not_of(kBlanks);
  if (first == std::string_view::npos) return {};
  const auto last = s.find_last_not_of(kBlanks);
  return s.substr(first, last - first + 1);
}

// The pieces of s between separators (empty ones included).
std::vector<std::string_view> Split(std::string_view s, char separator) {
  // One more piece than there are separators: "a;;b" gives "a", "" and "b", and empty text gives
  // one empty piece. The pieces are views into s, which must outlive them.
  std::vector<std::string_view> parts;
  std::size_t pos = 0;
  for (;;) {
    const auto found = s.find(separator, pos);
    if (found == std::string_view::npos) break;
    parts.push_back(s.substr(pos, found - pos));
    pos = found + 1;
  }
  parts.push_back(s.substr(pos));
  return parts;
}

// The entry as it stands now: the root of a linked drive read afresh. A
// link that is gone leaves a drive without its medium, whose root (the
// link's own path) holds nothing.
DriveEntry Current(DriveEntry entry) {
  if (entry.link.empty()) return entry;
  auto folder = LinkedFolder(entry.link);
  entry.root = folder ? std::move(*folder) : entry.link;
  return entry;
}

bool IsDriveLetter(char c) {
  const char u = AsciiUpper(c);
  return u >= 'A' && u <= 'Z';
}

struct TypeName {
  std::string_view name;
  DriveType type;
};
// The error messages of ParseDriveEntry spell these names out again, so a new type has to be added
// there as well.
constexpr std::array<TypeName, 5> kTypeNames{{
    {"fixed", DriveType::Fixed},
    {"cdrom", DriveType::CdRom},
    {"removable", DriveType::Removable},
    {"remote", DriveType::Remote},
    {"ramdisk", DriveType::RamDisk},
}};

// Parses one "X:=HOSTPATH:TYPE" entry.
bool ParseDriveEntry(std::string_view text, DriveEntry& entry, std::string& error) {
  const std::string quoted = "drive map entry \"" + std::string(text) + "\": ";
  // The size is tested first, so the three characters looked at after it exist.
  if (text.size() < 3 || !IsDriveLetter(text[0]) || text[1] != ':' || text[2] != '=') {
    error = quoted + "expected X:=HOSTPATH:TYPE with a drive letter A to Z";
    return false;
  }
  const std::string_view rest = text.substr(3);
  // "D:=/a:b:cdrom" leaves "/a:b:cdrom" here, which splits into the path "/a:b" and the type
  // "cdrom". A path with a colon but no type fails further on, its last piece being read as an
  // unknown type.
  const auto colon = rest.rfind(':');
  if (colon == std::string_view::npos) {
    error = quoted + "the type is missing (one of fixed cdrom removable remote ramdisk)";
    return false;
  }
  const std::string_view typeName = rest.substr(colon + 1);
  const auto type = DriveTypeFromName(typeName);
  if (!type) {
    error = quoted + "unknown type \"" + std::string(typeName) +
            "\" (one of fixed cdrom removable remote ramdisk)";
    return false;
  }
  const auto root = NormalizeHostPath(rest.substr(0, colon));
  if (!root) {
    error = quoted + "the host path must be absolute";
    return false;
  }
  // Written only once every part has passed; the letter is stored in upper case, which the
  // comparisons of letters elsewhere rely on.
  entry = DriveEntry{AsciiUpper(text[0]), *root, *type};
  return true;
}

void SortByLetter(std::vector<DriveEntry>& drives) {
  std::sort(drives.begin(), drives.end(),
            [](const DriveEntry& a, const DriveEntry& b) { return a.letter < b.letter; });
}

// Undoes the octal escapes (\040, \011, \012, \134) the kernel writes into
// the path fields of mountinfo.
std::string UnescapeMountField(std::string_view field) {
  std::string out;
  out.reserve(field.size());
  for (std::size_t i = 0; i < field.size(); ++i) {
    // A backslash counts as an escape only with three octal digits behind it, the first at most 3,
    // so that the value fits a byte (\377 is 255). Anything else is copied as it stands.
    const bool escape = field[i] == '\\' && i + 3 < field.size() && field[i + 1] >= '0' &&
                        field[i + 1] <= '3' && field[i + 2] >= '0' && field[i + 2] <= '7' &&
                        field[i + 3] >= '0' && field[i + 3] <= '7';
    if (!escape) {
      out.push_back(field[i]);
      continue;
    }
    // For \040 this is 0 * 64 + 4 * 8 + 0 = 32, a blank.
    out.push_back(
        static_cast<char>((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0')));
    i += 3;
  }
  return out;
}

// The names are compared exactly. A medium mounted with any other file system type gets no letter
// by itself.
bool IsOpticalFileSystem(std::string_view type) {
  return type == "iso9660" || type == "udf" || type == "fuse.ostrel-iso" || type == "fuse.fuseiso";
}

// mkdir -p: every missing folder of an absolute path.
bool MakeFolders(const std::string& path) {
  // Makes each prefix that ends before a '/' or at the end of the path: "/a/b" gives "/a", then
  // "/a/b". Starting at 1 passes over the root itself.
  for (std::size_t pos = 1; pos <= path.size(); ++pos) {
    if (pos != path.size() && path[pos] != '/') continue;
    const std::string part = path.substr(0, pos);
    if (mkdir(part.c_str(), 0777) != 0 && errno != EEXIST) return false;
  }
  // EEXIST is also what mkdir reports for a plain file of that name, so the end result is checked
  // to be a folder.
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string EnvOrEmpty(const char* name) {
  const char* value = std::getenv(name);
  return value ? std::string(value) : std::string();
}

// pw_dir points into the local buffer, so the folder is returned as a copy. A user without an
// account entry gives success with a null found, hence the separate test.
std::string AccountHome() {
  std::array<char, 4096> buffer{};
  passwd entry{};
  passwd* found = nullptr;
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found || !found->pw_dir) {
    return {};
  }
  return found->pw_dir;
}

}  // namespace

std::optional<DriveType> DriveTypeFromName(std::string_view name) {
  for (const TypeName& t : kTypeNames) {
    if (EqualsIgnoringAsciiCase(t.name, name)) return t.type;
  }
  return std::nullopt;
}

// "/a//./b/../c/" becomes "/a/c". The ".." is taken back by name alone, without asking whether the
// folder before it is a symbolic link.
std::optional<std::string> NormalizeHostPath(std::string_view path) {
  if (path.empty() || path[0] != '/') return std::nullopt;
  std::vector<std::string_view> parts;
  for (const std::string_view part : Split(path, '/')) {
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
  }
  if (parts.empty()) return std::string("/");
  std::string out;
  for (const std::string_view part : parts) {
    out.push_back('/');
    out.append(part);
  }
  return out;
}

bool ParseDriveSpec(std::string_view spec, std::vector<DriveEntry>& out, std::string& error) {
  // Entries gather here and reach out only at the end, so a malformed spec leaves out as it was.
  std::vector<DriveEntry> entries;
  for (const std::string_view part : Split(spec, ';')) {
    const std::string_view text = Trim(part);
    if (text.empty()) continue;
    DriveEntry entry;
    if (!ParseDriveEntry(text, entry, error)) return false;
    const bool repeated = std::any_of(entries.begin(), entries.end(),
                                      [&](const DriveEntry& e) { return e.letter == entry.letter; });
    if (repeated) {
      error = std::string("drive map: drive ") + entry.letter + ": is mapped twice";
      return false;
    }
    entries.push_back(std::move(entry));
  }
  out = std::move(entries);
  return true;
}

std::vector<std::string> ParseOpticalMounts(std::string_view mountInfo) {
  std::vector<std::string> mounts;
  for (const std::string_view line : Split(mountInfo, '\n')) {
    // "ID PARENT MAJ:MIN ROOT MOUNTPOINT OPTIONS [OPTIONAL...] - FSTYPE SOURCE SUPER"
    std::vector<std::string_view> fields = Split(line, ' ');
    // Splitting at blanks works because the kernel writes a blank inside a path as \040; the
    // escapes must therefore be undone after the split, not before.
    std::erase(fields, std::string_view());
    if (fields.size() < 8) continue;
    // The number of optional fields varies, so the "-" is searched for from the seventh field on.
    // The size test above keeps begin() + 6 within the line.
    const auto separator = std::find(fields.begin() + 6, fields.end(), std::string_view("-"));
    if (separator == fields.end() || separator + 1 == fields.end()) continue;
    if (!IsOpticalFileSystem(*(separator + 1))) continue;
    const auto mountPoint = NormalizeHostPath(UnescapeMountField(fields[4]));
    if (mountPoint) mounts.push_back(*mountPoint);
  }
  return mounts;
}

std::optional<std::string> LinkedFolder(const std::string& link) {
  std::string target(4096, '\0');
  const ssize_t n = readlink(link.c_str(), target.data(), target.size());
  // readlink cuts a long target without saying so; a buffer filled to the end may hold a cut one
  // and is refused.
  if (n <= 0 || static_cast<std::size_t>(n) >= target.size()) return std::nullopt;
  target.resize(static_cast<std::size_t>(n));
  if (target.front() == '/') return NormalizeHostPath(target);
  const std::size_t slash = link.rfind('/');
  // A link "/p/dosdevices/d:" with target "../disc" gives "/p/dosdevices/../disc", thus "/p/disc".
  // Only one link is followed; a target that is a link itself stays unresolved.
  return NormalizeHostPath((slash == std::string::npos ? std::string() : link.substr(0, slash + 1)) + target);
}

DriveMap::DriveMap(std::vector<DriveEntry> entries, MountInfoReader opticalMedia)
    : entries_(std::move(entries)), opticalMedia_(std::move(opticalMedia)) {
  SortByLetter(entries_);
}

// Expects entries whose linked roots are already current, since media are recognised by their
// root. With C: and Z: taken, two media get D: and E:. Letters are dealt anew at each call, so
// when the first medium goes, the second moves to D:.
std::vector<DriveEntry> DriveMap::OpticalDrives(const std::vector<DriveEntry>& entries) const {
  std::vector<DriveEntry> drives;
  if (!opticalMedia_) return drives;
  char letter = 'D';
  for (std::string& mount : ParseOpticalMounts(opticalMedia_())) {
    // A medium an entry shows already (a drive of a Wine prefix) needs no
    // letter of its own.
    if (std::any_of(entries.begin(), entries.end(), [&](const DriveEntry& e) { return e.root == mount; }))
      continue;
    while (letter <= 'Z' && std::any_of(entries.begin(), entries.end(),
                                        [&](const DriveEntry& e) { return e.letter == letter; })) {
      ++letter;
    }
    // Media left over once Z: is passed get no letter.
    if (letter > 'Z') break;
    drives.push_back(DriveEntry{letter, std::move(mount), DriveType::CdRom});
    ++letter;
  }
  return drives;
}

std::optional<DriveEntry> DriveMap::Find(char letter) const {
  if (!IsDriveLetter(letter)) return std::nullopt;
  letter = AsciiUpper(letter);
  std::vector<DriveEntry> entries;
  {
    std::shared_lock lock(mutex_);
    for (const DriveEntry& e : entries_) {
      if (e.letter == letter) return Current(e);
    }
    // Optical media only take letters no entry holds; reading mountinfo
    // needs a copy of the entries, not the lock.
    if (!opticalMedia_ || letter < 'D') return std::nullopt;
    entries = entries_;
  }
  // Works on the copy, outside the lock: a remap in the meantime shows only in the next look-up.
  for (DriveEntry& e : entries) e = Current(std::move(e));
  for (DriveEntry& e : OpticalDrives(entries)) {
    if (e.letter == letter) return std::move(e);
  }
  return std::nullopt;
}

std::vector<DriveEntry> DriveMap::Drives() const {
  std::vector<DriveEntry> drives;
  {
    std::shared_lock lock(mutex_);
    drives = entries_;
  }
  for (DriveEntry& e : drives) e = Current(std::move(e));
  std::vector<DriveEntry> optical = OpticalDrives(drives);
  drives.insert(drives.end(), std::make_move_iterator(optical.begin()),
                std::make_move_iterator(optical.end()));
  // Optical letters were appended behind the entries: C, Z and then D must become C, D, Z.
  SortByLetter(drives);
  return drives;
}

bool DriveMap::Remap(char letter, std::string_view hostRoot, std::string& error) {
  if (!IsDriveLetter(letter)) {
    error = "drive map: \"" + std::string(1, letter) + "\" is not a drive letter A to Z";
    return false;
  }
  const auto root = NormalizeHostPath(hostRoot);
  if (!root) {
    error = "drive map: the host path \"" + std::string(hostRoot) + "\" must be absolute";
    return false;
  }
  letter = AsciiUpper(letter);
  // Both arguments are checked before the lock is taken, so a refused call changes nothing and
  // holds up no reader.
  std::unique_lock lock(mutex_);
  for (DriveEntry& e : entries_) {
    if (e.letter == letter) {
      e.root = *root;
      // With the link kept, the next look-up would read the root from it again and lose the new
      // folder.
      e.link.clear();
      return true;
    }
  }
  // The new entry holds its letter from now on, so a mounted medium that was shown under it moves
  // to the next free one, unless it is the very folder mapped here.
  entries_.push_back(DriveEntry{letter, *root, DriveType::CdRom});
  SortByLetter(entries_);
  return true;
}

std::unique_ptr<DriveMap> MakeDriveMap(const DriveSettings& settings,
                                       DriveMap::MountInfoReader mountInfoReader, std::string& error) {
  if (!Trim(settings.drives).empty()) {
    std::vector<DriveEntry> entries;
    if (!ParseDriveSpec(settings.drives, entries, error)) return nullptr;
    // No reader is handed on, so mounted media never add drives to a written map.
    return std::make_unique<DriveMap>(std::move(entries));
  }
  // As the XDG rules say, a relative XDG_DATA_HOME is ignored like an unset one.
  auto dataHome = NormalizeHostPath(settings.xdgDataHome);
  if (!dataHome) {
    const auto home = NormalizeHostPath(settings.home);
    if (!home) {
      error = "drive map: neither XDG_DATA_HOME nor HOME names a folder for drive C:";
      return nullptr;
    }
    dataHome = *home + "/.local/share";
  }
  const std::string driveC = *dataHome + "/ostrel/drive_c";
  if (!MakeFolders(driveC)) {
    error = "drive map: cannot create the folder of drive C: (" + driveC + "): " + std::strerror(errno);
    return nullptr;
  }
  std::vector<DriveEntry> entries{{'C', driveC, DriveType::Fixed}, {'Z', "/", DriveType::Fixed}};
  return std::make_unique<DriveMap>(std::move(entries), std::move(mountInfoReader));
}

std::string ReadProcMountInfo() { return HostFileText("/proc/self/mountinfo"); }

std::unique_ptr<DriveMap> DriveMapFromEnvironment(std::string& error) {
  DriveSettings settings;
  settings.drives = EnvOrEmpty("OSTREL_DRIVES");
  settings.xdgDataHome = EnvOrEmpty("XDG_DATA_HOME");
  settings.home = EnvOrEmpty("HOME");
  // The account is asked only when HOME is unset or empty. A relative HOME is not replaced, and
  // fails in MakeDriveMap if XDG_DATA_HOME is of no use either.
  if (settings.home.empty()) settings.home = AccountHome();
  return MakeDriveMap(settings, ReadProcMountInfo, error);
}

}  // namespace ostrel::platform
