/*
 * Matches host names without regard to case, either by scanning a folder or through FolderIndex,
 * which remembers folded names per folder. A cached folder is trusted only while its stamp
 * (device, inode, modification time) equals a fresh stat; otherwise Find reads it again, while
 * FindCached reports a miss. Both look-ups choose the first match in byte order, so the result
 * does not depend on the order readdir gives.
 */
#include "platform/linux/case_folding.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>

#include "core/ascii.h"
#include "core/text.h"
#include "core/utf8.h"

namespace ostrel::platform {

std::u32string FoldName(std::string_view s) {
  std::u32string out;
  out.reserve(s.size());
  while (!s.empty()) {
    char32_t cp = 0;
    const std::size_t length = DecodeUtf8(s, cp);
    if (length == 0) {
      // Byte 0xFF becomes 0x1100FF, for example, so two malformed names match only where their bad
      // bytes are the same.
      out.push_back(0x110000 + static_cast<unsigned char>(s[0]));  // outside Unicode: never equals a letter
      s.remove_prefix(1);
      continue;
    }
    s.remove_prefix(length);
    // These ranges lie 0x20 above their capitals: U+00E9 becomes U+00C9. U+03C2, the final sigma,
    // has no capital at that distance, and U+00F7 is the division sign, which would turn into the
    // multiplication sign.
    if ((cp >= U'a' && cp <= U'z') || (cp >= 0x3B1 && cp <= 0x3C9 && cp != 0x3C2) ||
        (cp >= 0x430 && cp <= 0x44F) || (cp >= 0xFF41 && cp <= 0xFF5A) ||
        (cp >= 0xE0 && cp <= 0xFE && cp != 0xF7)) {
      cp -= 0x20;
    } else if (cp >= 0x450 && cp <= 0x45F) {
      cp -= 0x50;
    } else if (cp >= 0x2170 && cp <= 0x217F) {
      cp -= 0x10;
    }
    out.push_back(cp);
  }
  return out;
}

std::string ListingKey(std::string_view cp932) {
  std::string key(cp932);
  for (std::size_t i = 0; i < key.size(); ++i) {
    if (IsCp932Lead(static_cast<unsigned char>(key[i]))) {
      // The second byte of a pair may have the value of an ASCII letter, such as 0x61; raising it
      // would make a different character.
      ++i;
    } else {
      key[i] = AsciiUpper(key[i]);
    }
  }
  return key;
}

std::optional<std::string> FindEntryIgnoringCase(const std::string& folder, std::string_view name) {
  DIR* dir = opendir(folder.c_str());
  if (!dir) return std::nullopt;
  const std::u32string wanted = FoldName(name);
  std::optional<std::string> best;
  while (const dirent* e = readdir(dir)) {
    const std::string_view entry(e->d_name);
    if (entry == "." || entry == "..") continue;
    if (FoldName(entry) != wanted) continue;
    if (!best || entry < *best) best = std::string(entry);
  }
  closedir(dir);
  return best;
}

FolderIndex::Stamp FolderIndex::StampOf(const struct stat& st) {
  return Stamp{st.st_dev, st.st_ino, static_cast<std::int64_t>(st.st_mtim.tv_sec), st.st_mtim.tv_nsec};
}

std::optional<FolderIndex::Stamp> FolderIndex::StampOf(const std::string& folder) {
  struct stat st {};
  if (stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return std::nullopt;
  return StampOf(st);
}

bool FolderIndex::Read(const std::string& folder, Names& names) {
  names.entries.clear();
  DIR* dir = opendir(folder.c_str());
  if (!dir) return false;
  while (const dirent* e = readdir(dir)) {
    const std::string_view entry(e->d_name);
    if (entry == "." || entry == "..") continue;
    names.entries[FoldName(entry)].emplace_back(entry);
  }
  closedir(dir);
  for (auto& [folded, list] : names.entries) std::sort(list.begin(), list.end());
  return true;
}

// Looks a folder up and moves it to the front of the list. Find and Changed rely on that when they
// drop the entry with pop_front, and the list's tail is thereby the least recently used. The
// caller holds mutex_; splice moves the node without copying, so the names stay in place.
FolderIndex::Names* FolderIndex::Cached(const std::string& folder) {
  for (auto it = folders_.begin(); it != folders_.end(); ++it) {
    if (it->first != folder) continue;
    folders_.splice(folders_.begin(), folders_, it);
    return &folders_.front().second;
  }
  return nullptr;
}

std::optional<std::string> FolderIndex::Find(const std::string& folder, std::string_view name,
                                             const struct stat* folderStat) {
  // The stamp is taken before the folder is read: a change while it is read
  // gives a newer stamp, and the next look reads it again.
  const std::optional<Stamp> stamp =
      folderStat != nullptr ? std::optional<Stamp>(StampOf(*folderStat)) : StampOf(folder);
  if (!stamp) return std::nullopt;
  std::lock_guard<std::mutex> lock(mutex_);
  Names* names = Cached(folder);
  if (names == nullptr || !(names->stamp == *stamp)) {
    if (names == nullptr) {
      if (folders_.size() >= kFolders) folders_.pop_back();
      folders_.emplace_front(folder, Names{});
      names = &folders_.front().second;
    }
    if (!Read(folder, *names)) {
      // A failed read has already cleared the names, so the entry goes too instead of standing for
      // an empty folder.
      folders_.pop_front();
      return std::nullopt;
    }
    names->stamp = *stamp;
  }
  return Match(*names, name);
}

bool FolderIndex::FindCached(const std::string& folder, std::string_view name,
                             std::optional<std::string>& match) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // This first look spares a stat for folders that are not cached. The second look below is
    // needed because another thread may drop or refresh the entry while the lock is free.
    if (Cached(folder) == nullptr) return false;
  }
  // Looked at without the lock, as Find does.
  const std::optional<Stamp> stamp = StampOf(folder);
  if (!stamp) return false;
  std::lock_guard<std::mutex> lock(mutex_);
  const Names* names = Cached(folder);
  if (names == nullptr || !(names->stamp == *stamp)) return false;
  match = Match(*names, name);
  return true;
}

std::optional<std::string> FolderIndex::Match(const Names& names, std::string_view name) {
  const auto it = names.entries.find(FoldName(name));
  // A list can be empty: Changed erases the last name but leaves its folded key behind.
  if (it == names.entries.end() || it->second.empty()) return std::nullopt;
  return it->second.front();
}

void FolderIndex::Changed(const std::string& folder, std::string_view name, bool added) {
  std::lock_guard<std::mutex> lock(mutex_);
  Names* names = Cached(folder);
  if (names == nullptr) return;
  const std::optional<Stamp> stamp = StampOf(folder);
  if (!stamp) {
    folders_.pop_front();
    return;
  }
  std::vector<std::string>& list = names->entries[FoldName(name)];
  // Inserting at the lower bound keeps the list in byte order, which Match needs to take the
  // front.
  const auto at = std::lower_bound(list.begin(), list.end(), name);
  const bool present = at != list.end() && *at == name;
  if (added && !present) list.insert(at, std::string(name));
  if (!added && present) list.erase(at);
  // The owner's change has moved the folder's modification time; with the old stamp the next Find
  // would read the whole folder again.
  names->stamp = *stamp;
}

}  // namespace ostrel::platform
