// Paths between drive form (CP932, "D:\セーブ\a.dat") and host form (UTF-8)
// over the entries of a drive map.
//
// A drive-form path is read component by component: backslashes and slashes
// both separate (a backslash inside a double-byte character does not), each
// component is converted from CP932, and "." and ".." are taken lexically
// and never climb above the drive's root. The way back names a host path by
// the drive whose root is the longest prefix of it; a host name that CP932
// cannot carry faithfully has no drive form.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/text.h"
#include "platform/linux/drive_map.h"

namespace ostrel::platform {

// A drive-form path as its letter (upper case) and host names.
struct DriveForm {
  char letter = 0;
  std::vector<std::string> names;
};

// None for a path that is not "X:...", that climbs above the root, or that
// holds a component CP932 cannot convert.
std::optional<DriveForm> SplitDriveForm(const char* path);

// One host name as a drive-form component. Refused when CP932 cannot hold it
// faithfully: an unconvertible character, one that converts but comes back as
// another (U+00A5 becomes 0x5C, which reads back as a backslash), or a
// backslash, which drive form reads as a separator.
bool HostNameToCp932(std::string_view utf8, std::string& out);

// Where an absolute, normalised host path lies: the drive whose root is its
// longest prefix at a component boundary (the lower letter on a tie) and the
// rest below that root ("a/b", empty for the root itself).
struct DriveMatch {
  char letter = 0;
  std::string rest;
};

// With canonicalRoots each root is compared with its symbolic links
// resolved (a root that does not exist is passed over).
std::optional<DriveMatch> DriveHolding(const std::string& host, const std::vector<DriveEntry>& drives,
                                       bool canonicalRoots);

// The drive-form path of a match ("X:\" for a root); none when a name on the
// way has no drive form or the path does not fit a path buffer.
std::optional<Text> DriveFormOf(const DriveMatch& match);

}  // namespace ostrel::platform
