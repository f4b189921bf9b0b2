// A fresh host folder for one test, removed with everything in it afterwards,
// and the other host helpers of the platform tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "core/cp932.h"

namespace ostrel::platform::testing {

class ScratchFolder {
 public:
  // A new folder of a random name below the temporary folder (made only by
  // this call, so no other test or run shares it).
  ScratchFolder() {
    std::random_device random;
    const std::filesystem::path temp = std::filesystem::temp_directory_path();
    for (int attempt = 0; attempt < 100 && path_.empty(); ++attempt) {
      char name[32];
      std::snprintf(name, sizeof name, "ostrel-test-%08x%08x", random(), random());
      std::error_code ec;
      if (std::filesystem::create_directory(temp / name, ec)) path_ = (temp / name).string();
    }
    EXPECT_FALSE(path_.empty());
  }
  ~ScratchFolder() {
    std::error_code ignored;
    // Read-only files and folders made by a test must not stop the clean-up.
    for (auto it = std::filesystem::recursive_directory_iterator(path_, ignored);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
      std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                   std::filesystem::perm_options::add, ignored);
    }
    std::filesystem::remove_all(path_, ignored);
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  const std::string& path() const { return path_; }
  std::string operator/(const std::string& rest) const { return path_ + "/" + rest; }

 private:
  std::string path_;
};

inline void WriteHostFile(const std::string& path, const std::string& content) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << content;
}

inline std::string ReadHostFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A drive-form path written in UTF-8 in the test, as the CP932 bytes the core
// would hand over.
inline std::string Cp(const std::string& utf8) {
  std::string cp932;
  EXPECT_TRUE(Utf8ToCp932(utf8, cp932)) << utf8;
  return cp932;
}

}  // namespace ostrel::platform::testing
