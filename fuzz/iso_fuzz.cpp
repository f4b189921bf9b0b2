// Disc images as `ostrel play` reads them: any bytes from the first volume
// descriptor on (the 32 KiB before it, which nothing reads, are put in by
// the target). A tree it reads must hold together: every entry's folder
// lists it under its name, and no read gives more than was asked for or
// than the file holds.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_check.h"
#include "tools/iso_volume.h"

using namespace ostrel::tools;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const int fd = memfd_create("image", MFD_CLOEXEC);
  FUZZ_REQUIRE(fd >= 0);
  const std::vector<char> systemArea(16 * 2048, 0);
  FUZZ_REQUIRE(write(fd, systemArea.data(), systemArea.size()) == static_cast<ssize_t>(systemArea.size()));
  FUZZ_REQUIRE(size == 0 || write(fd, data, size) == static_cast<ssize_t>(size));
  std::string error;
  const auto volume = IsoVolume::Open(fd, error);  // closes fd
  FUZZ_REQUIRE(volume.has_value() != !error.empty());
  if (!volume) return 0;
  const std::vector<IsoEntry>& entries = volume->Entries();
  FUZZ_REQUIRE(!entries.empty() && entries[0].folder);
  std::vector<char> buffer(4096);
  std::uint64_t readBytes = 0;
  for (std::uint32_t i = 0; i < entries.size(); ++i) {
    const IsoEntry& entry = entries[i];
    for (const std::uint32_t child : entry.children) {
      FUZZ_REQUIRE(child > 0 && child < entries.size() && entries[child].parent == i);
      const auto found = volume->Find(i, entries[child].name);
      FUZZ_REQUIRE(found && *found == child);
    }
    if (i > 0) FUZZ_REQUIRE(!entry.name.empty() && entry.name.find('/') == std::string::npos);
    if (entry.folder) continue;
    // The first piece and the last of every file; the image is small, the
    // sizes its records claim need not be.
    for (const std::uint64_t offset : {std::uint64_t{0}, entry.size > 100 ? entry.size - 100 : 0}) {
      const ssize_t n = volume->Read(entry, offset, buffer.size(), buffer.data());
      FUZZ_REQUIRE(n < 0 || (static_cast<std::size_t>(n) <= buffer.size() && offset + n <= entry.size));
      if (n > 0) readBytes += static_cast<std::uint64_t>(n);
    }
  }
  FUZZ_REQUIRE(readBytes <= 2 * 4096 * entries.size());
  return 0;
}
