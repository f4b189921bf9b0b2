// `ostrel reg import`: any text is parsed and merged into an empty store in
// memory. What was imported must come out of `export` as text that imports
// again to the same store: export, import into a second store, export, and
// the two texts agree. Every name imported is one the program can reach.
#include <string>

#include "core/cp932.h"
#include "fuzz_check.h"
#include "platform/linux/sqlite_key_store.h"

namespace {

bool Nameable(const std::string& utf8) {
  std::string cp932;
  std::string back;
  return ostrel::Utf8ToCp932(utf8, cp932) && ostrel::Cp932ToUtf8(cp932, back) && back == utf8;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using ostrel::platform::SqliteKeyStore;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::string error;
  auto store = SqliteKeyStore::Open(":memory:", error);
  FUZZ_REQUIRE(store != nullptr);
  if (!store->ImportText(text, "fuzz.reg", error)) {
    FUZZ_REQUIRE(error.rfind("fuzz.reg:", 0) == 0);
    std::string empty;
    FUZZ_REQUIRE(store->ExportText(empty, error) && empty.empty());  // nothing half-written
    return 0;
  }
  // Every name that came in is one the program can name: its CP932 form,
  // which is what the program passes, leads back to it.
  std::vector<ostrel::platform::RegistryKey> keys;
  FUZZ_REQUIRE(store->ReadAll(keys, error));
  for (const auto& key : keys) {
    for (const std::string& name : key.path) FUZZ_REQUIRE(Nameable(name));
    for (const auto& value : key.values) FUZZ_REQUIRE(Nameable(value.name));
  }

  std::string exported;
  FUZZ_REQUIRE(store->ExportText(exported, error));
  auto again = SqliteKeyStore::Open(":memory:", error);
  FUZZ_REQUIRE(again != nullptr && again->ImportText(exported, "export", error));
  std::string reexported;
  FUZZ_REQUIRE(again->ExportText(reexported, error));
  FUZZ_REQUIRE(reexported == exported);
  return 0;
}
