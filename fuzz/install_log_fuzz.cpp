// install.log as a title's folder may hold it after a crash, an old version
// or a hand edit: any bytes are read as the uninstall reads them, then an
// install goes on writing the same log, and a voice removal rewrites it. The
// entries read must be what was there plus what was appended, each read back
// whole; every entry the uninstall would delete lies below the log's folder.
#include <fuzzer/FuzzedDataProvider.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/text.h"
#include "engine/install_log.h"
#include "engine/uninstall.h"
#include "fuzz_check.h"
#include "platform/linux/drive_map.h"
#include "platform/linux/posix_files.h"

namespace {

using namespace ostrel;

// One folder for the whole run, mapped as C:; the log is written afresh for
// each input.
struct Folder {
  Folder() {
    std::string pattern =
        (std::filesystem::exists("/dev/shm") ? std::string("/dev/shm") : std::string("/tmp")) +
        "/ostrel-fuzz-log-XXXXXX";
    host = mkdtemp(pattern.data()) != nullptr ? pattern : std::string("/tmp");
    files = std::make_unique<platform::PosixFiles>(
        std::make_unique<platform::DriveMap>(
            std::vector<platform::DriveEntry>{{'C', host, platform::DriveType::Fixed}}),
        "/tmp");
  }
  ~Folder() {
    std::error_code ignored;
    std::filesystem::remove_all(host, ignored);
  }
  std::string host;
  std::unique_ptr<platform::PosixFiles> files;
};

// The path as Windows reads it, character by character: separators, a
// drive or stream colon, and names that climb out once the dots and blanks
// they end with are dropped. A lead byte pairs only with a byte that can be
// its second.
bool StaysBelow(std::string_view path) {
  if (path.empty() || path[0] == '\\' || path[0] == '/') return false;
  std::string name;
  auto climbs = [&] {
    std::string trimmed = name;
    while (!trimmed.empty() && (trimmed.back() == '.' || trimmed.back() == ' ')) trimmed.pop_back();
    return name.size() >= 2 && trimmed.empty() && name.find("..") != std::string::npos;
  };
  for (std::size_t i = 0; i < path.size(); ++i) {
    const auto c = static_cast<unsigned char>(path[i]);
    if (IsCp932Lead(c) && i + 1 < path.size() && IsCp932Trail(static_cast<unsigned char>(path[i + 1]))) {
      name += path.substr(i, 2);
      ++i;
      continue;
    }
    if (c == ':') return false;
    if (c == '\\' || c == '/') {
      if (climbs()) return false;
      name.clear();
      continue;
    }
    name += static_cast<char>(c);
  }
  return !climbs();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Folder folder;
  platform::Files& files = *folder.files;
  FuzzedDataProvider in(data, size);
  std::vector<std::string> appended;
  const int more = in.ConsumeIntegralInRange<int>(0, 3);
  for (int i = 0; i < more; ++i) {
    std::string entry = in.ConsumeRandomLengthString(40);
    std::erase(entry, '\0');
    appended.push_back(entry);
  }
  const std::vector<std::uint8_t> stored = in.ConsumeRemainingBytes<std::uint8_t>();
  std::ofstream(folder.host + "/install.log", std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(stored.data()), static_cast<std::streamsize>(stored.size()));
  const char* log = "C:\\install.log";

  std::vector<std::string> before;
  FUZZ_REQUIRE(installer::ReadLogEntries(files, log, before));
  for (const std::string& entry : before) {
    FUZZ_REQUIRE(entry.find('\0') == std::string::npos);
    if (installer::IsEntryBelowFolder(entry)) FUZZ_REQUIRE(StaysBelow(entry));
  }
  const std::optional<std::uint32_t> count = installer::ReadLogCount(files, log);
  FUZZ_REQUIRE(count.has_value() == (stored.size() >= installer::kLogCountSize));

  // An install into the same folder goes on with the log.
  installer::InstallLogWriter writer;
  FUZZ_REQUIRE(writer.Open(files, log));
  for (const std::string& entry : appended) writer.Append(entry);
  writer.Finish();
  std::vector<std::string> after;
  FUZZ_REQUIRE(installer::ReadLogEntries(files, log, after));
  std::vector<std::string> expected =
      stored.size() >= installer::kLogCountSize ? before : std::vector<std::string>{};
  expected.insert(expected.end(), appended.begin(), appended.end());
  FUZZ_REQUIRE(after == expected);
  FUZZ_REQUIRE(installer::ReadLogCount(files, log) ==
               count.value_or(0) + static_cast<std::uint32_t>(appended.size()));

  // A removal of some entries rewrites the log with the rest.
  std::vector<std::string> kept;
  for (std::size_t i = 0; i < after.size(); i += 2) kept.push_back(after[i]);
  FUZZ_REQUIRE(installer::RewriteLog(files, log, kept));
  std::vector<std::string> rewritten;
  FUZZ_REQUIRE(installer::ReadLogEntries(files, log, rewritten) && rewritten == kept);
  FUZZ_REQUIRE(installer::ReadLogCount(files, log) == kept.size());
  return 0;
}
