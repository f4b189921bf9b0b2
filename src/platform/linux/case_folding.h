// Host names compared without regard to case, as Windows compares file
// names: a drive-form component whose exact name is missing on the host
// takes the entry of its folder that matches it this way, and a listing is
// sorted so that every run sees one order.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <list>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace ostrel::platform {

// The code points of a UTF-8 name with the letters CP932 has in both cases
// (Latin, full-width Latin, Greek, Cyrillic, Roman numerals) folded to upper
// case. Bytes that are not well-formed UTF-8 stay distinct from every letter.
std::u32string FoldName(std::string_view utf8);

// The sort key of a listing (CP932 names): single-byte letters without
// regard to case, then the bytes themselves; a double-byte character is
// taken whole, even when its second byte is a letter.
std::string ListingKey(std::string_view cp932);

// The entry of host folder whose name folds as name does; the first in byte
// order when several do; none when none does or the folder cannot be read.
std::optional<std::string> FindEntryIgnoringCase(const std::string& folder, std::string_view name);

// The case-insensitive look-ups of a drive map, kept per folder so that a
// large folder is read once, not once per file: each folder's folded names
// are cached with the folder's identity and modification time, and read
// again when either has changed. The changes made through this index's
// owner (a file created, renamed or removed) are applied to the cached names
// at once, so a copy into a large folder keeps its index instead of reading
// the folder after every file. A few folders are kept, the least recently
// used going first. Safe to use from any thread.
class FolderIndex {
 public:
  // As FindEntryIgnoringCase. folderStat, when given, is a stat of folder
  // the caller has just taken.
  std::optional<std::string> Find(const std::string& folder, std::string_view name,
                                  const struct stat* folderStat = nullptr);
  // As Find where the folder's names are cached and the folder is as it was
  // when they were read (or last changed through the owner): true, with the
  // match (or none) in match. False, without reading the folder, otherwise.
  bool FindCached(const std::string& folder, std::string_view name, std::optional<std::string>& match);
  // The owner has just created (or removed) entry `name` of `folder`.
  void Added(const std::string& folder, std::string_view name) { Changed(folder, name, true); }
  void Removed(const std::string& folder, std::string_view name) { Changed(folder, name, false); }

 private:
  struct Stamp {
    dev_t device = 0;
    ino_t inode = 0;
    std::int64_t seconds = 0;
    long nanoseconds = 0;
    bool operator==(const Stamp&) const = default;
  };
  struct Names {
    Stamp stamp;
    // Folded name -> the entries that fold so, the first in byte order
    // first; a rare clash of names keeps them all.
    std::unordered_map<std::u32string, std::vector<std::string>> entries;
  };
  static std::optional<Stamp> StampOf(const std::string& folder);
  static Stamp StampOf(const struct stat& st);
  static bool Read(const std::string& folder, Names& names);
  void Changed(const std::string& folder, std::string_view name, bool added);
  Names* Cached(const std::string& folder);
  static std::optional<std::string> Match(const Names& names, std::string_view name);

  static constexpr std::size_t kFolders = 16;
  std::mutex mutex_;
  std::list<std::pair<std::string, Names>> folders_;  // guarded by mutex_; most recent first
};

}  // namespace ostrel::platform
