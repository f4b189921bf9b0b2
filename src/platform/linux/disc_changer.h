// A disc changer: several discs for one CD-ROM drive, put into it as the
// menu looks for them, so that a product of several discs installs with no
// disc changed by hand.
//
// The changer is a folder (OSTREL_DISC_CHANGER) that holds the discs as the
// folders disc1, disc2, ... and the link `drive`, the root of the drive in
// the drive map, naming the disc in the drive. Putting a disc in replaces
// the link in one step, so every process that reads the drive (the menu, a
// title it starts) sees one disc or the other, never none. `ostrel play`
// lays the folder out; the program only reads the discs and turns the link.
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

  // The discs, by number: folder/disc1, folder/disc2, ... while they exist.
  std::vector<std::string> Discs() const;

 private:
  std::string folder_;
};

// Lays out a changer in folder (which must exist and be empty) for the
// given disc roots, the first one in the drive. False with a message when a
// link cannot be made.
bool MakeDiscChanger(const std::string& folder, const std::vector<std::string>& discRoots,
                     std::string& error);

// The changer of OSTREL_DISC_CHANGER, or none when it is unset or not an
// absolute path.
std::unique_ptr<DiscChanger> DiscChangerFromEnvironment();

}  // namespace ostrel::platform
