// The environment and host files of Linux: the bytes are UTF-8 already.
#include <cstdlib>

#include "platform/shared/host_io.h"

namespace ostrel::platform {

std::optional<std::string> EnvironmentValue(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

std::FILE* OpenHostFileToAppend(const std::string& path) { return std::fopen(path.c_str(), "a"); }

}  // namespace ostrel::platform
