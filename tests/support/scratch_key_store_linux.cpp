/*
 * Opens SQLite's in-memory database, so each call gets an empty store of its own.
 */
#include "platform/linux/sqlite_key_store.h"
#include "support/scratch_key_store.h"

namespace ostrel::test {

std::unique_ptr<platform::KeyStore> ScratchKeyStore(std::string& error) {
  return platform::SqliteKeyStore::Open(":memory:", error);
}

}  // namespace ostrel::test
