// An empty key store of a test's own: an SQLite store in memory in the
// Linux build, a key of its own below HKEY_CURRENT_USER\Software\OstrelTest
// in the Windows build (removed with everything below it when the store
// goes). The tests that run on it run over both builds' registries alike.
#pragma once

#include <memory>
#include <string>

#include "platform/platform.h"

namespace ostrel::test {

// None with a message when no store can be had.
std::unique_ptr<platform::KeyStore> ScratchKeyStore(std::string& error);

}  // namespace ostrel::test
