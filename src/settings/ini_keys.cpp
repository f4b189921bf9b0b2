#include "settings/ini_keys.h"

#include <cstdio>

namespace ostrel::settings {
namespace {

Text NumberedName(const char* prefix, int width, int n) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%s%0*d", prefix, width, n);
  return Text::Cut(buf);
}

}  // namespace

Text InstNoKeyName(int n) { return NumberedName("InstNo_", 1, n); }
Text DiskNameKeyName(int n) { return NumberedName("DISK_NAME", 1, n); }
Text FileNameKeyName(int n) { return NumberedName("FILE_NAME", 2, n); }
Text FolderNameKeyName(int n) { return NumberedName("FOLDER_NAME", 2, n); }

}  // namespace ostrel::settings
