// The file tree of an ISO 9660 disc image, read in place: its Rock Ridge
// names where the image has them, else its Joliet names (as Windows writes
// them), else its plain ISO 9660 names; and the bytes of a file where the
// image holds them.
//
// The tree is read whole when the image is opened: a product disc holds a
// few thousand entries, and every look-up after that is in memory. Images
// are outside input: every record is checked against its sector, every
// extent against the image, and a directory is read once however often the
// tree names it.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ostrel::tools {

// Where a file's 2048-byte sectors lie in the image file: the first
// volume descriptor (sector 16) is at descriptor; a sector takes
// sectorBytes, its data starting dataStart bytes into it. An .iso has
// sectors of 2048 bytes; a BIN has raw 2352-byte sectors, their data 16
// bytes in (mode 1) or 24 (mode 2 form 1).
struct SectorLayout {
  off_t descriptor;
  off_t sectorBytes;
  off_t DataStart() const { return descriptor - 16 * sectorBytes; }
};

// The layout of an image file: where its descriptor says "CD001".
std::optional<SectorLayout> LayoutOf(int fd);

struct IsoEntry {
  std::string name;  // UTF-8; empty for the root
  bool folder = false;
  std::uint32_t mode = 0;  // permission bits from Rock Ridge, 0 where it gives none
  std::uint64_t size = 0;
  std::int64_t modified = 0;  // seconds since 1970, UTC
  // The file's data: byte ranges of the volume, one after the other.
  struct Extent {
    std::uint64_t start;
    std::uint64_t bytes;
  };
  std::vector<Extent> extents;
  bool readable = true;  // false for an interleaved file, which is not read
  std::uint32_t parent = 0;
  // A folder's entries (indices into Entries()), sorted by name.
  std::vector<std::uint32_t> children;
};

class IsoVolume {
 public:
  // Reads the tree of the image open at fd (which the volume keeps, and
  // closes). None, with what is wrong in error, when it is no ISO 9660
  // image or its root cannot be read.
  static std::optional<IsoVolume> Open(int fd, std::string& error);

  IsoVolume(IsoVolume&& other) noexcept;
  IsoVolume& operator=(IsoVolume&&) = delete;
  IsoVolume(const IsoVolume&) = delete;
  ~IsoVolume();

  // The root is entry 0.
  const std::vector<IsoEntry>& Entries() const { return entries_; }
  // The entry named name in folder, or none.
  std::optional<std::uint32_t> Find(std::uint32_t folder, std::string_view name) const;
  // The volume's size in bytes, as its descriptor gives it.
  std::uint64_t Bytes() const { return volumeBytes_; }
  // Which names the tree has: "Rock Ridge", "Joliet" or "ISO 9660".
  const char* Names() const { return names_; }

  // Reads up to size bytes of entry from offset into out: the bytes read
  // (fewer only at the end of the file), or -errno. -EIO where the image
  // file does not hold bytes the file has (a damaged or cut image).
  ssize_t Read(const IsoEntry& entry, std::uint64_t offset, std::size_t size, char* out) const;

 private:
  explicit IsoVolume(int fd) : fd_(fd) {}
  class Reader;
  // Reads bytes of the volume (2048-byte sectors, laid out as layout_).
  bool ReadVolume(std::uint64_t at, std::size_t size, char* out) const;

  int fd_ = -1;
  SectorLayout layout_{};
  std::uint64_t volumeBytes_ = 0;
  std::uint64_t fileBytes_ = 0;
  const char* names_ = "ISO 9660";
  std::vector<IsoEntry> entries_;
};

}  // namespace ostrel::tools
