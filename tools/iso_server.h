// A disc image served as a read-only FUSE file system: what `ostrel play`
// puts into a drive for an image. Every look-up and read comes from the
// image's tree in memory; no open or close of a file costs a trip here,
// and the kernel keeps what was read once (the image does not change while
// it is served).
#pragma once

#include <string>

#include "tools/iso_volume.h"

namespace ostrel::tools {

// Mounts volume at folder (which must exist) and serves it until SIGTERM,
// SIGINT or SIGHUP, then unmounts. 0 once unmounted; 1 with a line on
// stderr when it cannot be mounted. source names the image in the mount
// table.
int ServeVolume(const IsoVolume& volume, const std::string& folder, const std::string& source);

}  // namespace ostrel::tools
