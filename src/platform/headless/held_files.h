// The files of a headless run, with one file the script can hold: after
// `hold "PATH"`, the first read of PATH (a drive-form path, compared without
// regard to ASCII case) waits, with "held \"PATH\"" in the transcript, until
// `release` or the end of the run. So a script can act while a copy is
// surely at a file, however fast the copy is. Everything else is passed on
// to the system's files unchanged.
#pragma once

#include <memory>

#include "platform/forwarding_files.h"
#include "platform/headless/stage.h"

namespace ostrel::platform::headless {

class HeldFiles final : public ForwardingFiles {
 public:
  HeldFiles(Files& inner, Stage& stage) : ForwardingFiles(inner), stage_(stage) {}

  std::unique_ptr<File> Open(const char* path, OpenMode mode) override;

 private:
  Stage& stage_;
};

}  // namespace ostrel::platform::headless
