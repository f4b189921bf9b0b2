// The disc of `ostrel play` as a CD-ROM drive of a Wine prefix while the
// menu runs, so that a title started in the prefix finds its disc: a
// dosdevices link of a letter the prefix does not use, with the type
// "cdrom" in the prefix's registry (which a wine server reads when it
// starts). Eject takes both away again.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/linux/drive_map.h"
#include "platform/linux/wine_prefix.h"

namespace ostrel::tools {

class PrefixDisc {
 public:
  // The prefix of folder; none with a message when there is none (or no
  // wine to run in it).
  static std::optional<PrefixDisc> Find(const std::string& folder, std::string& error);

  // The prefix's drives, as the program's Wine prefix mode sees them.
  const std::vector<platform::DriveEntry>& Drives() const { return drives_; }

  // The first letter from D: on that the prefix neither links nor gives a
  // type; 0 when every one is taken.
  char FreeLetter() const;

  // Links letter to root and makes it a CD-ROM drive of the prefix.
  bool Insert(char letter, const std::string& root, std::string& error);
  // Undoes Insert; true when there was nothing to undo.
  bool Eject(std::string& error);

 private:
  PrefixDisc(platform::WinePrefix prefix, std::vector<platform::DriveEntry> drives, std::string systemReg)
      : prefix_(std::move(prefix)), drives_(std::move(drives)), systemReg_(std::move(systemReg)) {}
  std::string Link(char letter) const;

  platform::WinePrefix prefix_;
  std::vector<platform::DriveEntry> drives_;
  std::string systemReg_;
  char inserted_ = 0;
  bool serverRan_ = false;  // a wine server of the prefix ran before Insert
};

}  // namespace ostrel::tools
