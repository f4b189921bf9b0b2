/*
 * Translates paths in both directions and keeps no state between calls. SplitDriveForm cuts a
 * drive path into host names by text alone. For the way back, DriveHolding picks the drive a host
 * path lies on, and DriveFormOf turns that match into text. DriveHolding asks the disk only when
 * canonicalRoots is set.
 */
#include "platform/linux/drive_paths.h"

#include <algorithm>
#include <cstdlib>

#include "core/ascii.h"
#include "core/cp932.h"

namespace ostrel::platform {
namespace {

bool IsAscii(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// One drive-form component as a host name. ASCII is the same in both, which
// spares the conversion for most names.
bool ComponentToHost(std::string_view cp932, std::string& out) {
  if (IsAscii(cp932)) {
    out.assign(cp932);
    return true;
  }
  return Cp932ToUtf8(cp932, out);
}

// True when cp932 holds a single-byte backslash (not a trail byte).
bool HasSeparatorByte(std::string_view cp932) {
  for (std::size_t i = 0; i < cp932.size(); ++i) {
    const auto c = static_cast<unsigned char>(cp932[i]);
    // Skips the trail byte unseen, as it may have the value of a backslash.
    if (IsCp932Lead(c)) {
      ++i;
    } else if (c == '\\') {
      return true;
    }
  }
  return false;
}

// The rest of host below root, or none when root is not a prefix of host at
// a component boundary.
std::optional<std::string_view> BelowRoot(std::string_view host, std::string_view root) {
  // "/" already ends in the separator, so the boundary test below would look one character too
  // far. host must not be empty here, or substr throws.
  if (root == "/") return host.substr(1);
  if (host.size() < root.size() || host.substr(0, root.size()) != root) return std::nullopt;
  if (host.size() == root.size()) return std::string_view();
  // Keeps "/mnt/cd" from claiming "/mnt/cdrom/a", where the character after the prefix is 'r'.
  if (host[root.size()] != '/') return std::nullopt;
  return host.substr(root.size() + 1);
}

}  // namespace

std::optional<DriveForm> SplitDriveForm(const char* path) {
  if (!path) return std::nullopt;
  const std::string_view p(path);
  if (p.size() < 2 || p[1] != ':') return std::nullopt;
  const char letter = AsciiUpper(p[0]);
  if (letter < 'A' || letter > 'Z') return std::nullopt;

  DriveForm form{letter, {}};
  std::size_t start = 2;
  // Closes the component that runs from start up to end and moves start past the separator; false
  // refuses the whole path. "D:\a\..\b" pushes "a", pops it at "..", then pushes "b".
  auto take = [&](std::size_t end) {
    const std::string_view part = p.substr(start, end - start);
    start = end + 1;
    if (part.empty() || part == ".") return true;
    if (part == "..") {
      if (form.names.empty()) return false;
      form.names.pop_back();
      return true;
    }
    std::string host;
    if (!ComponentToHost(part, host)) return false;
    form.names.push_back(std::move(host));
    return true;
  };
  for (std::size_t i = 2; i < p.size(); ++i) {
    const auto c = static_cast<unsigned char>(p[i]);
    if (IsCp932Lead(c)) {
      ++i;  // the trail byte may be 0x5C: it is part of the character
    } else if ((c == '\\' || c == '/') && !take(i)) {
      return std::nullopt;
    }
  }
  // The last component has no separator behind it, so it is taken here. For "D:" or a trailing
  // separator it is empty and adds nothing.
  if (start <= p.size() && !take(p.size())) return std::nullopt;
  return form;
}

bool HostNameToCp932(std::string_view utf8, std::string& out) {
  if (IsAscii(utf8)) {
    out.assign(utf8);
    return !HasSeparatorByte(out);
  }
  std::string back;
  return Utf8ToCp932(utf8, out) && Cp932ToUtf8(out, back) && back == utf8 && !HasSeparatorByte(out);
}

std::optional<DriveMatch> DriveHolding(const std::string& host, const std::vector<DriveEntry>& drives,
                                       bool canonicalRoots) {
  std::optional<DriveMatch> best;
  std::size_t bestLength = 0;
  for (const DriveEntry& d : drives) {
    std::string root = d.root;
    if (canonicalRoots) {
      // realpath allocates the result, hence the free below. Since the roots are resolved, host
      // must be resolved too, or a root reached through a link will not match.
      char* real = realpath(d.root.c_str(), nullptr);
      if (!real) continue;
      root = real;
      std::free(real);
    }
    const auto rest = BelowRoot(host, root);
    // Only a strictly longer root replaces the best, so on a tie the earlier entry wins and the
    // order of drives matters. With roots "/" and "/mnt/cd", "/mnt/cd/a" goes to the second with
    // rest "a".
    if (!rest || (best && root.size() <= bestLength)) continue;
    best = DriveMatch{d.letter, std::string(*rest)};
    bestLength = root.size();
  }
  return best;
}

std::optional<Text> DriveFormOf(const DriveMatch& match) {
  std::string drivePath{match.letter, ':'};
  std::string cp932;
  std::size_t pos = 0;
  while (pos < match.rest.size()) {
    const auto slash = match.rest.find('/', pos);
    const auto end = slash == std::string::npos ? match.rest.size() : slash;
    if (!HostNameToCp932(std::string_view(match.rest).substr(pos, end - pos), cp932)) return std::nullopt;
    drivePath += '\\';
    drivePath += cp932;
    pos = end + 1;
  }
  // The loop writes a backslash before each name, so only a bare root still lacks one.
  if (match.rest.empty()) drivePath += '\\';
  Text t;
  if (!t.Assign(drivePath)) return std::nullopt;
  return t;
}

}  // namespace ostrel::platform
