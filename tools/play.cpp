// `ostrel play [--wine-prefix DIR] [DISC...]`: the menu of a product disc
// the user owns, run by our program in place of the disc's own.
//
// Each DISC is a folder holding a disc's files or a disc image, which is
// mounted read-only for the run (disc_image.h). Every disc is seen through
// a view: a folder of links to the disc's entries with our `install` where
// the disc's own program would be. The views are the discs of a changer
// (disc_changer.h) whose drive is a CD-ROM drive of the run's drive map, so
// the run goes as a start from that disc: the disc instance starts the
// temporary copy, the menu, then the cleaner; and when the menu looks for
// a disc by its mark file, the changer puts in the DISC that carries it.
//
// This process adopts every process of the run and waits for the last;
// then it unmounts the images and removes its folder. A bad DISC is
// refused, before anything is made, with a line and exit code 2.
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/ascii.h"
#include "platform/linux/case_folding.h"
#include "platform/linux/disc_changer.h"
#include "platform/linux/drive_map.h"
#include "tools/commands.h"
#include "tools/disc_image.h"
#include "tools/play_prefix.h"
#include "tools/reaper.h"

extern char** environ;

namespace ostrel::tools {
namespace {

namespace fs = std::filesystem;
using platform::DriveEntry;
using platform::DriveType;

struct Disc {
  std::string path;  // absolute: the folder, or the image file
  bool image = false;
};

int Bad(const std::string& line) {
  std::fprintf(stderr, "ostrel play: %s\n", line.c_str());
  return 2;
}

int Fail(const std::string& line) {
  std::fprintf(stderr, "ostrel play: %s\n", line.c_str());
  return 1;
}

std::string Env(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? std::string(value) : std::string();
}

bool HoldsProduct(const std::string& folder) {
  const auto ini = platform::FindEntryIgnoringCase(folder, "install.ini");
  std::error_code ec;
  return ini && fs::is_regular_file(fs::path(folder) / *ini, ec);
}

// Our program: OSTREL_INSTALL_PROGRAM, else `install` beside this tool,
// else the one this tool was built with.
fs::path InstallProgram() {
  if (std::string set = Env("OSTREL_INSTALL_PROGRAM"); !set.empty()) return set;
  std::error_code ec;
  const fs::path beside = fs::read_symlink("/proc/self/exe", ec).parent_path() / "install";
  if (!ec && fs::is_regular_file(beside, ec)) return beside;
  return OSTREL_INSTALL_PROGRAM;
}

// A DISC argument checked: a folder (with install.ini when it is the
// product's first disc), or a disc image (a CUE sheet stands for its data
// file). None, with the line to say, else.
std::optional<Disc> CheckDisc(const std::string& given, bool first, std::string& line) {
  std::error_code ec;
  std::string path = fs::absolute(given, ec).lexically_normal().string();
  if (const auto data = CueDataFile(path)) path = *data;
  switch (KindOfDisc(path)) {
    case DiscKind::Missing:
      line = given + ": no such file or folder";
      return std::nullopt;
    case DiscKind::NoImage:
      line = given +
             ": not a disc image (an ISO 9660 image, a BIN of raw sectors or its CUE sheet) nor a folder";
      return std::nullopt;
    case DiscKind::Folder:
      if (path.size() > 1 && path.back() == '/') path.pop_back();
      if (first && !HoldsProduct(path)) {
        line = given + ": not a product disc (no install.ini at its root)";
        return std::nullopt;
      }
      return Disc{path, false};
    case DiscKind::Image:
      if (const std::string damage = ImageDamage(path); !damage.empty()) {
        line = given + ": a damaged disc image: " + damage;
        return std::nullopt;
      }
      return Disc{path, true};
  }
  return std::nullopt;
}

// The mounted optical media that hold a product, in mount order.
std::vector<std::string> MountedProducts() {
  std::vector<std::string> found;
  for (std::string& mount : platform::ParseOpticalMounts(platform::ReadProcMountInfo())) {
    if (HoldsProduct(mount)) found.push_back(std::move(mount));
  }
  return found;
}

// The folder of one run: mounts m1, m2, ... and the changer with the
// discs' views. Removed without ever descending into a mount.
class RunFolder {
 public:
  RunFolder() {
    std::string base = Env("XDG_RUNTIME_DIR");
    if (base.empty() || !fs::is_directory(base)) base = Env("TMPDIR");
    if (base.empty() || !fs::is_directory(base)) base = "/tmp";
    std::string pattern = base + "/ostrel-play-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) return;
    // Without links on the way: the program finds its folder resolved, and
    // the drive's root must be that folder as written.
    std::error_code ec;
    root_ = fs::canonical(pattern, ec).string();
    if (ec) root_ = pattern;
  }
  ~RunFolder() {
    if (root_.empty()) return;
    std::error_code ec;
    for (const fs::directory_entry& e : fs::directory_iterator(root_, ec)) {
      if (IsMountPoint(e.path().string())) continue;
      fs::remove_all(e.path(), ec);
    }
    fs::remove(root_, ec);
  }
  RunFolder(const RunFolder&) = delete;
  RunFolder& operator=(const RunFolder&) = delete;

  bool Made() const { return !root_.empty(); }
  std::string operator/(const std::string& name) const { return root_ + "/" + name; }

 private:
  std::string root_;
};

// The disc as the run sees it: a link to each entry, our program in place
// of the disc's own.
bool MakeView(const std::string& disc, const std::string& view, const fs::path& program, std::string& error) {
  std::error_code ec;
  fs::create_directory(view, ec);
  for (const fs::directory_entry& entry : fs::directory_iterator(disc, ec)) {
    const std::string name = entry.path().filename().string();
    if (EqualsIgnoringAsciiCase(name, "install")) continue;
    fs::create_symlink(entry.path(), fs::path(view) / name, ec);
    if (ec) break;
  }
  if (ec) {
    error = "cannot read " + disc + ": " + ec.message();
    return false;
  }
  fs::copy_file(program, fs::path(view) / "install", ec);
  if (ec) error = "cannot copy the program " + program.string() + ": " + ec.message();
  return !ec;
}

std::string TypeName(DriveType type) {
  switch (type) {
    case DriveType::CdRom:
      return "cdrom";
    case DriveType::Removable:
      return "removable";
    case DriveType::Remote:
      return "remote";
    case DriveType::RamDisk:
      return "ramdisk";
    default:
      return "fixed";
  }
}

// The run's drive map: the given one with the changer's drive in place of
// its first CD-ROM drive, or added as letter (from D: on when none is
// given) where there is none.
std::optional<std::string> DriveSpec(std::vector<DriveEntry> drives, const std::string& changerDrive,
                                     char letter, std::string& error) {
  auto cdrom = std::find_if(drives.begin(), drives.end(),
                            [](const DriveEntry& e) { return e.type == DriveType::CdRom; });
  if (letter == 0 && cdrom != drives.end()) {
    cdrom->root = changerDrive;
  } else {
    for (letter = letter != 0 ? letter : 'D'; letter <= 'Z'; ++letter) {
      if (std::none_of(drives.begin(), drives.end(), [&](const DriveEntry& e) { return e.letter == letter; }))
        break;
    }
    if (letter > 'Z') {
      error = "every drive letter is taken; the disc needs one";
      return std::nullopt;
    }
    drives.push_back(DriveEntry{letter, changerDrive, DriveType::CdRom});
  }
  std::string spec;
  for (const DriveEntry& e : drives) {
    if (e.root.find(';') != std::string::npos) {
      error =
          "the folder of drive " + std::string(1, e.letter) + ": holds a ';', which a drive map cannot name";
      return std::nullopt;
    }
    spec += std::string(1, e.letter) + ":=" + e.root + ":" + TypeName(e.type) + ";";
  }
  return spec;
}

// Whether a process of the run is still this process's child (the mounts'
// servers apart).
bool RunGoesOn(const std::set<pid_t>& mounts) {
  const std::vector<pid_t> children = ChildProcesses();
  return std::any_of(children.begin(), children.end(), [&](pid_t child) { return mounts.count(child) == 0; });
}

// A signal to this process (Ctrl+C reaches the menu too) does not end it
// before the run is over: the images stay mounted until then.
void Noted(int) {}

int StartAndWait(const std::string& program, std::vector<std::string> env, const std::set<pid_t>& mounts) {
  AdoptOrphans();
  struct sigaction action {};
  action.sa_handler = Noted;
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) sigaction(signal, &action, nullptr);
  std::vector<char*> envp;
  for (std::string& entry : env) envp.push_back(entry.data());
  envp.push_back(nullptr);
  std::vector<char*> argv = {const_cast<char*>(program.c_str()), nullptr};
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), envp.data());
  if (spawned != 0) return Fail("cannot start " + program + ": " + std::strerror(spawned));
  int code = 0;
  while (RunGoesOn(mounts)) {
    int status = 0;
    const pid_t ended = waitpid(-1, &status, 0);
    if (ended == pid) code = WIFEXITED(status) ? WEXITSTATUS(status) : 1;
  }
  return code;
}

std::vector<std::string> RunEnvironment(const std::string& drives, const std::string& changer,
                                        const std::string& winePrefix) {
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    if (entry.rfind("OSTREL_DRIVES=", 0) == 0 || entry.rfind("OSTREL_DISC_CHANGER=", 0) == 0 ||
        entry.rfind("OSTREL_WINEPREFIX=", 0) == 0) {
      continue;
    }
    env.push_back(entry);
  }
  env.push_back("OSTREL_DRIVES=" + drives);
  env.push_back("OSTREL_DISC_CHANGER=" + changer);
  if (!winePrefix.empty()) env.push_back("OSTREL_WINEPREFIX=" + winePrefix);
  return env;
}

int Usage() {
  std::fputs("usage: ostrel play [--wine-prefix DIR] [DISC...]\n", stderr);
  return 2;
}

}  // namespace

int PlayCommand(int argc, char** argv) {
  std::vector<std::string> given;
  std::string winePrefix = Env("OSTREL_WINEPREFIX");
  for (int i = 0; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--wine-prefix" && i + 1 < argc) {
      winePrefix = argv[++i];
    } else if (!arg.empty() && arg[0] == '-') {
      return Usage();
    } else {
      given.push_back(arg);
    }
  }
  std::vector<Disc> discs;
  for (const std::string& g : given) {
    std::string line;
    const auto disc = CheckDisc(g, discs.empty(), line);
    if (!disc) return Bad(line);
    discs.push_back(*disc);
  }
  if (given.empty()) {
    for (std::string& mount : MountedProducts()) discs.push_back(Disc{std::move(mount), false});
    if (discs.empty()) {
      return Bad(
          "no mounted disc holds a product (install.ini at its root); name a disc image or folder: "
          "ostrel play DISC...");
    }
    discs.resize(1);
  }
  const fs::path program = InstallProgram();
  std::error_code ec;
  if (!fs::is_regular_file(program, ec)) {
    return Fail("our program " + program.string() +
                " is missing (build it, or name it with OSTREL_INSTALL_PROGRAM)");
  }

  // The drives the run would have had, read before any image is mounted
  // (a mount of ours is optical media too).
  std::string error;
  std::vector<DriveEntry> drives;
  std::optional<PrefixDisc> prefix;
  if (!winePrefix.empty()) {
    prefix = PrefixDisc::Find(winePrefix, error);
    if (!prefix) return Bad(error);
  }
  if (const std::string spec = Env("OSTREL_DRIVES"); spec.find_first_not_of(" \t;") != std::string::npos) {
    if (!platform::ParseDriveSpec(spec, drives, error)) return Bad(error);
  } else if (prefix) {
    drives = prefix->Drives();
  } else {
    auto map = platform::DriveMapFromEnvironment(error);
    if (!map) return Bad(error);
    drives = map->Drives();
  }

  RunFolder run;
  if (!run.Made()) return Fail("cannot make a folder for the run");
  std::vector<MountedImage> mounts;
  std::set<pid_t> mountPids;
  const std::string changer = run / "changer";
  fs::create_directory(changer, ec);
  for (std::size_t i = 0; i < discs.size(); ++i) {
    std::string root = discs[i].path;
    if (discs[i].image) {
      const std::string folder = run / ("m" + std::to_string(i + 1));
      fs::create_directory(folder, ec);
      auto mounted = MountedImage::Mount(root, folder, error);
      if (!mounted) return Bad(given[i] + ": cannot be read as a disc image: " + error);
      mountPids.insert(mounted->Pid());
      mounts.push_back(std::move(*mounted));
      if (i == 0 && !HoldsProduct(folder))
        return Bad(given[i] + ": not a product disc (no install.ini at its root)");
      root = folder;
    }
    if (!MakeView(root, changer + "/disc" + std::to_string(i + 1), program, error)) return Fail(error);
  }
  if (!platform::MakeDiscChanger(changer, error)) return Fail(error);
  const platform::DiscChanger discChanger(changer);

  char letter = 0;
  if (prefix) {
    letter = prefix->FreeLetter();
    if (letter == 0) return Fail("the Wine prefix has no drive letter free for the disc");
  }
  const auto spec = DriveSpec(drives, discChanger.DriveRoot(), letter, error);
  if (!spec) return Bad(error);
  if (prefix && !prefix->Insert(letter, discChanger.DriveRoot(), error)) return Fail(error);
  const int code = StartAndWait(discChanger.DriveRoot() + "/install",
                                RunEnvironment(*spec, changer, winePrefix), mountPids);
  if (prefix && !prefix->Eject(error)) std::fprintf(stderr, "ostrel play: %s\n", error.c_str());
  bool unmounted = true;
  for (MountedImage& m : mounts) unmounted = m.Unmount() && unmounted;
  if (!unmounted) return Fail("an image could not be unmounted");
  return code;
}

}  // namespace ostrel::tools
