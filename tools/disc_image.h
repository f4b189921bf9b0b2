// Disc images read in place: what kind of file a DISC argument is, and an
// image mounted read-only as a FUSE file system of ours (no root, no loop
// device) for as long as its owner holds it.
//
// The mount's server is a child of this process that dies with it: when
// the process ends without unmounting (killed), the server gets SIGTERM
// and unmounts on its way out. Mount forks without a new program: call it
// before this process starts threads.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>

namespace ostrel::tools {

enum class DiscKind { Missing, Folder, Image, NoImage };

// A folder; a file with an ISO 9660 volume descriptor where one belongs
// (an .iso of 2048-byte sectors, or a BIN of raw 2352-byte sectors); any
// other file; or nothing at path.
DiscKind KindOfDisc(const std::string& path);

// What is wrong with a disc image that KindOfDisc takes for one: it ends
// before the last sector its volume descriptor counts (a download or copy
// cut short). Empty when it is whole.
std::string ImageDamage(const std::string& path);

// The data file a CUE sheet names (its first FILE line, taken from the
// sheet's folder), or none when path is no CUE sheet or names none.
std::optional<std::string> CueDataFile(const std::string& path);

class MountedImage {
 public:
  // Mounts image at folder (which must exist, empty) and returns once the
  // file system is there. None, with the server's last word in error, when it
  // cannot be mounted.
  static std::optional<MountedImage> Mount(const std::string& image, const std::string& folder,
                                           std::string& error);

  MountedImage(MountedImage&& other) noexcept;
  MountedImage& operator=(MountedImage&&) = delete;
  MountedImage(const MountedImage&) = delete;
  ~MountedImage() { Unmount(); }

  const std::string& Folder() const { return folder_; }
  pid_t Pid() const { return pid_; }
  // Ends the server, which unmounts (lazily, should a file still be open), and
  // waits for it. False when the folder is still a mount point afterwards.
  bool Unmount();

 private:
  MountedImage(std::string folder, pid_t pid) : folder_(std::move(folder)), pid_(pid) {}
  std::string folder_;
  pid_t pid_ = -1;
};

// Whether folder is a mount point now (its device differs from its parent's).
bool IsMountPoint(const std::string& folder);

}  // namespace ostrel::tools
