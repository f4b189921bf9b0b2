// A disc changer: several discs for one CD-ROM drive, put into it as the
// menu looks for them, so that a product of several discs installs with no
// disc changed by hand.
//
// The changer is a folder (OSTREL_DISC_CHANGER) that holds the folder
// `drive`, the root of the drive in the drive map, and a slot for each
// disc, disc1, disc2, ...: a disc's folder while it is out of the drive, an
// empty folder while it is in. Real folders, not links, since the program
// finds its own folder through the system, which resolves every link.
// Putting a disc in exchanges folders in place (renameat2), the disc in the
// drive going back to its slot first, as a disc is taken out before another
// goes in. `ostrel play` lays the folder out; the program only reads the
// discs and exchanges the folders.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace ostrel::platform {

class DiscChanger {
 public:
  // folder: absolute and normalised.
  explicit DiscChanger(std::string folder) : folder_(std::move(folder)) {}

  // The host root of the drive the changer serves.
  std::string DriveRoot() const { return folder_ + "/drive"; }

  // Puts in the first disc (by number) whose file at names (the components
  // below the drive's root, matched without regard to case) begins with
  // discName, or that has the file at all for an empty discName. True when
  // the drive holds such a disc now.
  bool Insert(const std::vector<std::string>& names, std::string_view discName) const;

  // The slots, by number: folder/disc1, folder/disc2, ... while they exist.
  std::vector<std::string> Slots() const;

 private:
  std::string folder_;
};

// Puts the first disc into the drive of a changer in folder whose discs
// are the folders disc1, disc2, ... there already (at least one). False with
// a message when it cannot.
bool MakeDiscChanger(const std::string& folder, std::string& error);

// The changer of OSTREL_DISC_CHANGER, or none when it is unset or not an
// absolute path.
std::unique_ptr<DiscChanger> DiscChangerFromEnvironment();

}  // namespace ostrel::platform
