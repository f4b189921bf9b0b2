#include "tools/iso_volume.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <set>

#include "core/byte_order.h"
#include "core/utf8.h"
#include "platform/linux/wine_registry.h"

namespace ostrel::tools {
namespace {

constexpr std::uint64_t kSector = 2048;
constexpr std::array<SectorLayout, 3> kLayouts = {
    {{16 * 2048, 2048}, {16 * 2352 + 16, 2352}, {16 * 2352 + 24, 2352}}};

// What a tree may hold: more than any disc, few enough that a crafted image
// cannot make the reader take all memory. A folder's records are read in
// one piece of at most kFolderBytes.
constexpr std::size_t kMostEntries = 1 << 20;
constexpr std::uint64_t kFolderBytes = 16u << 20;
// Rock Ridge continuation areas followed for one record.
constexpr int kMostContinuations = 8;

// Directory record flags.
constexpr unsigned char kFolderFlag = 0x02;
constexpr unsigned char kAssociatedFlag = 0x04;
constexpr unsigned char kMoreExtentsFlag = 0x80;

// Days from 1970-01-01 to the given day of the proleptic Gregorian calendar.
std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d) {
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

// A record's date: years since 1900, month, day, hour, minute, second, and
// the offset from UTC in quarters of an hour. 0 where it is no date.
std::int64_t RecordTime(const unsigned char* t) {
  if (t[1] < 1 || t[1] > 12 || t[2] < 1 || t[2] > 31 || t[3] > 23 || t[4] > 59 || t[5] > 59) return 0;
  const std::int64_t days = DaysFromCivil(1900 + t[0], t[1], t[2]);
  const int offset = static_cast<signed char>(t[6]);
  return days * 86400 + t[3] * 3600 + t[4] * 60 + t[5] - offset * 15 * 60;
}

// What a name may not be: empty, ".", "..", or holding '/' or NUL.
bool UsableName(std::string_view name) {
  return !name.empty() && name != "." && name != ".." &&
         name.find_first_of(std::string_view("/\0", 2)) == std::string_view::npos;
}

// A plain ISO 9660 name without its version (";1") and without the dot of
// a name with no extension ("README.").
std::string IsoName(std::string_view raw) {
  raw = raw.substr(0, raw.find(';'));
  if (!raw.empty() && raw.back() == '.') raw.remove_suffix(1);
  return std::string(raw);
}

// A Joliet name (UTF-16 big-endian) as UTF-8, without its version; empty
// when it is not well formed.
std::string JolietName(std::string_view raw) {
  std::u16string units;
  for (std::size_t i = 0; i + 1 < raw.size(); i += 2) {
    units.push_back(static_cast<char16_t>(static_cast<unsigned char>(raw[i]) << 8 |
                                          static_cast<unsigned char>(raw[i + 1])));
  }
  units = units.substr(0, units.find(u';'));
  std::string utf8;
  if (!platform::Utf16ToUtf8(units, utf8)) return {};
  return utf8;
}

enum class NameSource { RockRidge, Joliet, Iso };

// What Rock Ridge says of one record.
struct RockRidge {
  std::string name;
  bool named = false;
  bool nameGoesOn = false;
  std::uint32_t mode = 0;
  std::optional<std::uint32_t> childLink;  // CL: a folder moved away, at this block
  bool relocated = false;                  // RE: the moved folder itself, listed where it was
  bool compressed = false;                 // ZF: data we do not unpack
};

}  // namespace

std::optional<SectorLayout> LayoutOf(int fd) {
  for (const SectorLayout& layout : kLayouts) {
    char magic[5] = {};
    if (pread(fd, magic, sizeof magic, layout.descriptor + 1) == static_cast<ssize_t>(sizeof magic) &&
        std::memcmp(magic, "CD001", sizeof magic) == 0) {
      return layout;
    }
  }
  return std::nullopt;
}

// Reads the folders of one tree into the volume's entries.
class IsoVolume::Reader {
 public:
  Reader(IsoVolume& volume, NameSource names, std::uint32_t blockBytes, std::uint32_t suspSkip)
      : volume_(volume), names_(names), blockBytes_(blockBytes), suspSkip_(suspSkip) {}

  // The tree below the root record; false when the root cannot be read.
  bool ReadTree(const unsigned char* rootRecord) {
    IsoEntry root;
    root.folder = true;
    root.extents.push_back(
        {static_cast<std::uint64_t>(ReadLe32(rootRecord + 2)) * blockBytes_, ReadLe32(rootRecord + 10)});
    root.size = ReadLe32(rootRecord + 10);
    root.modified = RecordTime(rootRecord + 18);
    std::vector<IsoEntry>& entries = volume_.entries_;
    entries.clear();
    entries.push_back(std::move(root));
    std::vector<std::uint32_t> folders = {0};
    bool rootRead = false;
    while (!folders.empty()) {
      const std::uint32_t folder = folders.back();
      folders.pop_back();
      const bool read = ReadFolder(folder, folders);
      if (folder == 0) rootRead = read;
    }
    return rootRead;
  }

  // Whether any record had a Rock Ridge name.
  bool SawRockRidgeNames() const { return sawNames_; }
  // Whether every Rock Ridge name was well-formed UTF-8.
  bool RockRidgeNamesAreUtf8() const { return namesUtf8_; }

 private:
  bool ReadFolder(std::uint32_t index, std::vector<std::uint32_t>& folders) {
    const IsoEntry::Extent where = volume_.entries_[index].extents.front();
    // A folder two records name (a loop, or a crafted image) is read once.
    if (!seen_.insert(where.start).second) return false;
    const std::uint64_t bytes = std::min(where.bytes, kFolderBytes);
    std::vector<unsigned char> data(bytes);
    if (!volume_.ReadVolume(where.start, data.size(), reinterpret_cast<char*>(data.data()))) return false;
    std::vector<std::uint32_t> children;
    std::uint32_t continued = 0;  // a file whose next extent follows (0: none, the root)
    for (std::uint64_t at = 0; at < bytes;) {
      const unsigned length = data[at];
      const std::uint64_t sectorEnd = (at / kSector + 1) * kSector;
      // A record never crosses a sector: 0 pads to the next one.
      if (length == 0) {
        at = sectorEnd;
        continue;
      }
      if (length < 34 || at + length > std::min(sectorEnd, bytes)) {
        at = sectorEnd;
        continue;
      }
      const unsigned char* record = data.data() + at;
      at += length;
      const unsigned nameLength = record[32];
      if (33u + nameLength > length) continue;
      const std::string_view rawName(reinterpret_cast<const char*>(record + 33), nameLength);
      if (nameLength == 1 && (rawName[0] == 0 || rawName[0] == 1)) continue;  // "." and ".."
      const unsigned char flags = record[25];
      if (flags & kAssociatedFlag) continue;
      const std::size_t suspStart = 33 + nameLength + (nameLength % 2 == 0 ? 1 : 0);
      RockRidge rr;
      if (names_ == NameSource::RockRidge && suspStart + suspSkip_ < length) {
        ReadSusp(record + suspStart + suspSkip_, length - suspStart - suspSkip_, rr, 0);
      }
      if (rr.relocated) continue;
      std::string name = names_ == NameSource::Joliet ? JolietName(rawName)
                         : rr.named                   ? rr.name
                                                      : IsoName(rawName);
      if (!UsableName(name)) continue;
      if (rr.named && !IsUtf8(rr.name)) namesUtf8_ = false;
      const std::uint64_t start = (static_cast<std::uint64_t>(ReadLe32(record + 2)) + record[1]) *
                                  static_cast<std::uint64_t>(blockBytes_);
      const std::uint64_t size = ReadLe32(record + 10);
      // The next extent of a file larger than one extent holds.
      if (continued != 0 && volume_.entries_[continued].name == name) {
        IsoEntry& file = volume_.entries_[continued];
        file.extents.push_back({start, size});
        file.size += size;
        if (!(flags & kMoreExtentsFlag)) continued = 0;
        continue;
      }
      continued = 0;
      if (volume_.entries_.size() >= kMostEntries) break;
      IsoEntry entry;
      entry.name = std::move(name);
      entry.folder = (flags & kFolderFlag) != 0 || rr.childLink.has_value();
      entry.mode = rr.mode;
      entry.modified = RecordTime(record + 18);
      entry.parent = index;
      entry.readable = record[26] == 0 && record[27] == 0 && !rr.compressed;
      if (rr.childLink) {
        // The moved folder's own "." record gives its size.
        entry.extents.push_back(
            {static_cast<std::uint64_t>(*rr.childLink) * blockBytes_, ChildLinkSize(*rr.childLink)});
      } else {
        entry.extents.push_back({start, size});
      }
      entry.size = entry.extents.front().bytes;
      const auto child = static_cast<std::uint32_t>(volume_.entries_.size());
      if (entry.folder) {
        folders.push_back(child);
      } else if (flags & kMoreExtentsFlag) {
        continued = child;
      }
      volume_.entries_.push_back(std::move(entry));
      children.push_back(child);
    }
    // Sorted by name for look-ups; of two entries with one name the first
    // counts.
    const std::vector<IsoEntry>& entries = volume_.entries_;
    const auto byName = [&](std::uint32_t a, std::uint32_t b) { return entries[a].name < entries[b].name; };
    std::stable_sort(children.begin(), children.end(), byName);
    children.erase(
        std::unique(children.begin(), children.end(),
                    [&](std::uint32_t a, std::uint32_t b) { return entries[a].name == entries[b].name; }),
        children.end());
    volume_.entries_[index].children = std::move(children);
    return true;
  }

  std::uint64_t ChildLinkSize(std::uint32_t block) {
    unsigned char dot[34] = {};
    if (!volume_.ReadVolume(static_cast<std::uint64_t>(block) * blockBytes_, sizeof dot,
                            reinterpret_cast<char*>(dot)))
      return 0;
    return dot[0] >= 34 ? ReadLe32(dot + 10) : 0;
  }

  // The System Use entries of a record (or of a continuation area).
  void ReadSusp(const unsigned char* p, std::size_t size, RockRidge& rr, int depth) {
    while (size >= 4) {
      const unsigned length = p[2];
      if (length < 4 || length > size) return;
      const std::string_view signature(reinterpret_cast<const char*>(p), 2);
      if (signature == "ST") return;
      if (signature == "NM" && length >= 5) {
        const unsigned char flags = p[4];
        // CURRENT and PARENT name "." and "..": not a name of its own.
        if (!(flags & 0x06)) {
          if (!rr.nameGoesOn) rr.name.clear();
          rr.name.append(reinterpret_cast<const char*>(p + 5), length - 5);
          rr.named = true;
          rr.nameGoesOn = (flags & 0x01) != 0;
          sawNames_ = true;
        }
      } else if (signature == "PX" && length >= 12) {
        rr.mode = ReadLe32(p + 4) & 07777;
      } else if (signature == "CL" && length >= 12) {
        rr.childLink = ReadLe32(p + 4);
      } else if (signature == "RE") {
        rr.relocated = true;
      } else if (signature == "ZF") {
        rr.compressed = true;
      } else if (signature == "CE" && length >= 28 && depth < kMostContinuations) {
        const std::uint64_t at = static_cast<std::uint64_t>(ReadLe32(p + 4)) * blockBytes_ + ReadLe32(p + 12);
        const std::uint32_t bytes = std::min<std::uint32_t>(ReadLe32(p + 20), kSector);
        std::vector<unsigned char> more(bytes);
        if (volume_.ReadVolume(at, more.size(), reinterpret_cast<char*>(more.data())))
          ReadSusp(more.data(), more.size(), rr, depth + 1);
      }
      p += length;
      size -= length;
    }
  }

  IsoVolume& volume_;
  const NameSource names_;
  const std::uint32_t blockBytes_;
  const std::uint32_t suspSkip_;
  std::set<std::uint64_t> seen_;
  bool sawNames_ = false;
  bool namesUtf8_ = true;
};

std::optional<IsoVolume> IsoVolume::Open(int fd, std::string& error) {
  IsoVolume volume(fd);
  struct stat st {};
  const auto layout = LayoutOf(fd);
  if (!layout || fstat(fd, &st) != 0) {
    error = "no ISO 9660 volume descriptor";
    return std::nullopt;
  }
  volume.layout_ = *layout;
  volume.fileBytes_ = static_cast<std::uint64_t>(st.st_size);
  // The descriptors from sector 16 up to the terminator: the primary one,
  // and a Joliet one where there is one (a supplementary descriptor whose
  // escape sequence is %/@, %/C or %/E).
  std::optional<std::array<unsigned char, kSector>> primary, joliet;
  for (std::uint64_t sector = 16; sector < 16 + 64; ++sector) {
    std::array<unsigned char, kSector> d{};
    if (!volume.ReadVolume(sector * kSector, d.size(), reinterpret_cast<char*>(d.data())) ||
        std::memcmp(d.data() + 1, "CD001", 5) != 0 || d[0] == 255)
      break;
    if (d[0] == 1 && !primary) primary = d;
    if (d[0] == 2 && !joliet && d[88] == '%' && d[89] == '/' &&
        (d[90] == '@' || d[90] == 'C' || d[90] == 'E'))
      joliet = d;
  }
  if (!primary) {
    error = "no primary volume descriptor";
    return std::nullopt;
  }
  const std::uint32_t blockBytes = ReadLe16(primary->data() + 128);
  if (blockBytes == 0 || kSector % blockBytes != 0) {
    error = "no valid block size";
    return std::nullopt;
  }
  volume.volumeBytes_ = static_cast<std::uint64_t>(ReadLe32(primary->data() + 80)) * blockBytes;
  // Rock Ridge: the root's "." record starts its System Use area with SP
  // (and says how many bytes each later record's area skips).
  const unsigned char* root = primary->data() + 156;
  std::optional<std::uint32_t> suspSkip;
  {
    unsigned char dot[256] = {};
    const std::uint64_t at = static_cast<std::uint64_t>(ReadLe32(root + 2)) * blockBytes;
    if (volume.ReadVolume(at, sizeof dot, reinterpret_cast<char*>(dot)) && dot[0] >= 34 + 7 && dot[32] == 1) {
      const unsigned char* sp = dot + 34;
      if (sp[0] == 'S' && sp[1] == 'P' && sp[2] >= 7 && sp[4] == 0xBE && sp[5] == 0xEF) suspSkip = sp[6];
    }
  }
  if (suspSkip) {
    Reader reader(volume, NameSource::RockRidge, blockBytes, *suspSkip);
    // Rock Ridge names that are not UTF-8 (a disc made under another
    // character set) give way to Joliet's, where it has them.
    if (reader.ReadTree(root) && reader.SawRockRidgeNames() && (reader.RockRidgeNamesAreUtf8() || !joliet)) {
      volume.names_ = "Rock Ridge";
      return volume;
    }
  }
  if (joliet) {
    Reader reader(volume, NameSource::Joliet, blockBytes, 0);
    if (reader.ReadTree(joliet->data() + 156)) {
      volume.names_ = "Joliet";
      return volume;
    }
  }
  Reader reader(volume, NameSource::Iso, blockBytes, 0);
  if (!reader.ReadTree(root)) {
    error = "its root folder cannot be read";
    return std::nullopt;
  }
  return volume;
}

IsoVolume::IsoVolume(IsoVolume&& other) noexcept
    : fd_(other.fd_),
      layout_(other.layout_),
      volumeBytes_(other.volumeBytes_),
      fileBytes_(other.fileBytes_),
      names_(other.names_),
      entries_(std::move(other.entries_)) {
  other.fd_ = -1;
}

IsoVolume::~IsoVolume() {
  if (fd_ >= 0) close(fd_);
}

std::optional<std::uint32_t> IsoVolume::Find(std::uint32_t folder, std::string_view name) const {
  if (folder >= entries_.size()) return std::nullopt;
  const std::vector<std::uint32_t>& children = entries_[folder].children;
  const auto at =
      std::lower_bound(children.begin(), children.end(), name,
                       [&](std::uint32_t child, std::string_view n) { return entries_[child].name < n; });
  if (at == children.end() || entries_[*at].name != name) return std::nullopt;
  return *at;
}

bool IsoVolume::ReadVolume(std::uint64_t at, std::size_t size, char* out) const {
  while (size > 0) {
    // One piece: the rest, in an image of 2048-byte sectors; the rest of
    // this sector's data in one of raw sectors.
    const std::uint64_t sector = at / kSector;
    const std::uint64_t within = at % kSector;
    const std::size_t piece = layout_.sectorBytes == static_cast<off_t>(kSector)
                                  ? size
                                  : std::min<std::size_t>(size, kSector - within);
    const std::uint64_t position = sector * static_cast<std::uint64_t>(layout_.sectorBytes) +
                                   static_cast<std::uint64_t>(layout_.DataStart()) + within;
    if (position > fileBytes_ || piece > fileBytes_ - position) {
      errno = EIO;
      return false;
    }
    std::size_t done = 0;
    while (done < piece) {
      const ssize_t n = pread(fd_, out + done, piece - done, static_cast<off_t>(position + done));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        if (n == 0) errno = EIO;
        return false;
      }
      done += static_cast<std::size_t>(n);
    }
    at += piece;
    out += piece;
    size -= piece;
  }
  return true;
}

ssize_t IsoVolume::Read(const IsoEntry& entry, std::uint64_t offset, std::size_t size, char* out) const {
  if (entry.folder) return -EISDIR;
  if (!entry.readable) return -EIO;
  if (offset >= entry.size) return 0;
  size = static_cast<std::size_t>(std::min<std::uint64_t>(size, entry.size - offset));
  std::size_t done = 0;
  for (const IsoEntry::Extent& extent : entry.extents) {
    if (done == size) break;
    if (offset >= extent.bytes) {
      offset -= extent.bytes;
      continue;
    }
    const std::size_t piece =
        static_cast<std::size_t>(std::min<std::uint64_t>(size - done, extent.bytes - offset));
    if (!ReadVolume(extent.start + offset, piece, out + done)) return -(errno != 0 ? errno : EIO);
    done += piece;
    offset = 0;
  }
  return static_cast<ssize_t>(done);
}

}  // namespace ostrel::tools
