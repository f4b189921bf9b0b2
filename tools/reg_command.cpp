// ostrel reg export | import FILE: the key store as text.
//
// Both work on the store the environment names (OSTREL_REGISTRY, else the
// user's data folder), the same one the installer uses. Export prints every
// key and value on standard output; import merges a file of that form into
// the store in one transaction, so a malformed line leaves it untouched.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "commands.h"
#include "platform/linux/registry_location.h"
#include "platform/linux/sqlite_key_store.h"

namespace ostrel::tools {
namespace {

int Fail(const std::string& message) {
  std::fprintf(stderr, "ostrel reg: %s\n", message.c_str());
  return 1;
}

int Export(const std::string& location) {
  // A store that was never written is an empty one; do not create it.
  std::error_code ec;
  if (location != ":memory:" && !std::filesystem::exists(location, ec)) return 0;
  // Looking at a store changes nothing: a damaged one is shown as far as
  // it can be read, and repaired by the next start of the menu.
  std::string error;
  auto store = platform::SqliteKeyStore::Open(location, error, platform::SqliteKeyStore::Opening::AsItIs);
  if (!store) return Fail(error);
  std::string text;
  if (!store->ExportText(text, error)) return Fail(error);
  if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() || std::fflush(stdout) != 0) {
    return Fail("cannot write the standard output");
  }
  return 0;
}

int Import(const std::string& location, const char* file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return Fail(std::string("cannot open ") + file);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return Fail(std::string("cannot read ") + file);
  std::string error;
  auto store = platform::SqliteKeyStore::Open(location, error);
  if (!store) return Fail(error);
  if (!store->ImportText(text, file, error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  return 0;
}

int Usage() {
  std::fputs("usage: ostrel reg export\n       ostrel reg import FILE\n", stderr);
  return 2;
}

}  // namespace

int RegCommand(int argc, char** argv) {
  if (argc < 1) return Usage();
  const bool isExport = std::strcmp(argv[0], "export") == 0 && argc == 1;
  const bool isImport = std::strcmp(argv[0], "import") == 0 && argc == 2;
  if (!isExport && !isImport) return Usage();
  const auto location = platform::RegistryLocationFromEnvironment();
  if (!location) return Fail("no key store: set OSTREL_REGISTRY or HOME");
  return isExport ? Export(*location) : Import(*location, argv[1]);
}

}  // namespace ostrel::tools
