#include "tools/play_prefix.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "core/ascii.h"
#include "platform/shared/host_io.h"

namespace ostrel::tools {
namespace {

// The text of the section of HKLM\Software\Wine\Drives in system.reg.
std::string_view DrivesSection(std::string_view systemReg) {
  constexpr std::string_view kHeader = "[Software\\\\Wine\\\\Drives]";
  const std::size_t at = systemReg.find(kHeader);
  if (at == std::string_view::npos) return {};
  const std::size_t end = systemReg.find("\n[", at);
  return systemReg.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at);
}

std::string DriveTypeImport(char letter, const char* value) {
  return std::string("REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\Software\\Wine\\Drives]\r\n\"") +
         static_cast<char>(letter - 'A' + 'a') + ":\"=" + value + "\r\n";
}

}  // namespace

std::optional<PrefixDisc> PrefixDisc::Find(const std::string& folder, std::string& error) {
  const char* path = std::getenv("PATH");
  auto prefix = platform::FindWinePrefix(folder, path != nullptr ? path : "", error);
  if (!prefix) return std::nullopt;
  std::string systemReg = platform::HostFileText(prefix->folder + "/system.reg");
  auto drives = platform::PrefixDrives(prefix->folder, systemReg, platform::ReadProcMountInfo());
  return PrefixDisc(std::move(*prefix), std::move(drives), std::move(systemReg));
}

std::string PrefixDisc::Link(char letter) const {
  return prefix_.folder + "/dosdevices/" + static_cast<char>(letter - 'A' + 'a') + ":";
}

char PrefixDisc::FreeLetter() const {
  const std::string_view section = DrivesSection(systemReg_);
  for (char letter = 'D'; letter <= 'Z'; ++letter) {
    const bool used = std::any_of(drives_.begin(), drives_.end(),
                                  [&](const platform::DriveEntry& e) { return e.letter == letter; });
    const std::string value = std::string("\"") + static_cast<char>(letter - 'A' + 'a') + ":\"=";
    const std::string link = Link(letter);
    if (!used && section.find(value) == std::string_view::npos && access(link.c_str(), F_OK) != 0 &&
        errno == ENOENT) {
      return letter;
    }
  }
  return 0;
}

bool PrefixDisc::Insert(char letter, const std::string& root, std::string& error) {
  const std::string link = Link(letter);
  if (symlink(root.c_str(), link.c_str()) != 0) {
    error = "cannot link " + link + ": " + std::strerror(errno);
    return false;
  }
  inserted_ = letter;
  if (platform::ImportIntoPrefix(prefix_, drives_, DriveTypeImport(letter, "\"cdrom\""), error)) return true;
  std::string ignored;
  Eject(ignored);
  return false;
}

bool PrefixDisc::Eject(std::string& error) {
  if (inserted_ == 0) return true;
  const char letter = inserted_;
  inserted_ = 0;
  unlink(Link(letter).c_str());
  return platform::ImportIntoPrefix(prefix_, drives_, DriveTypeImport(letter, "-"), error);
}

}  // namespace ostrel::tools
