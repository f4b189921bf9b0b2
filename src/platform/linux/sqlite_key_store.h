// The registry of the Linux build: a KeyStore kept in an SQLite database.
//
// Keys form a tree below HKEY_CURRENT_USER (handle kCurrentUser, row 1);
// each key holds named values that keep their type number and raw bytes, a
// string with its terminating zero. Names cross the KeyStore interface as
// CP932 and are stored as UTF-8, so the ASCII-only case folding of the
// comparisons never touches the second byte of a double-byte character; two
// names that differ only in ASCII case are the same key or value, as on
// Windows, and the first spelling is kept.
//
// Every write is one transaction in a write-ahead log with synchronous=FULL:
// a crash at any moment leaves a store that opens and holds every completed
// write. Two processes (the disc instance and its temporary copy) can share
// the file; a writer waits up to ten seconds for the other's lock. One
// instance is safe to use from several threads.
//
// Handles are numbers private to this instance. A handle whose key has been
// deleted (here or by another process) stays valid to close but every other
// use fails, as a Windows handle of a deleted key does; a key made again
// under the same name is a new key.
//
// Names holding a line break are refused, so that the whole store can always
// be written out as text by ExportText.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"

struct sqlite3;

namespace ostrel::platform {

// The stored form of one key, as the reg tool reads and writes it.
struct RegistryValue {
  std::string name;  // UTF-8
  std::uint32_t type = 0;
  std::vector<std::uint8_t> data;
};
struct RegistryKey {
  std::vector<std::string> path;  // UTF-8 names below HKEY_CURRENT_USER; empty: the root
  std::vector<RegistryValue> values;
};

class SqliteKeyStore final : public KeyStore {
 public:
  // Opens or creates the store in file (its folder is created when missing),
  // or a private in-memory store for ":memory:". Null with a message in
  // error when the file cannot be opened or is not a key store.
  static std::unique_ptr<SqliteKeyStore> Open(const std::string& file, std::string& error);
  ~SqliteKeyStore() override;
  SqliteKeyStore(const SqliteKeyStore&) = delete;
  SqliteKeyStore& operator=(const SqliteKeyStore&) = delete;

  Handle CreateKey(Handle parent, const char* subPath) override;
  void CloseKey(Handle key) override;
  bool SetValue(Handle key, const char* name, ValueType type, const void* data,
                std::size_t size) override;
  bool QueryValue(Handle key, const char* name, ValueType& type, void* data,
                  std::size_t capacity, std::size_t& size) override;
  bool DeleteKey(Handle parent, const char* subPath) override;
  bool EnumSubKey(Handle key, std::uint32_t index, char* name, std::size_t size) override;

  // Every key with its values from one consistent snapshot: keys sorted by
  // path (name by name, ASCII case ignored), values by name. The root is
  // included only when it holds values.
  bool ReadAll(std::vector<RegistryKey>& out, std::string& error);
  // Creates the keys and sets the values, keeping everything else: all or
  // nothing, in one transaction.
  bool MergeAll(const std::vector<RegistryKey>& keys, std::string& error);

  // The text of `ostrel reg export` (see FormatRegistryText).
  bool ExportText(std::string& out, std::string& error);
  // Parses text of that form and merges it in one transaction; on a
  // malformed line error is "FILE:LINE: message" and nothing is written.
  bool ImportText(std::string_view text, const std::string& fileName, std::string& error);

  // SQLite's own check of the database file.
  bool CheckIntegrity();

 private:
  explicit SqliteKeyStore(sqlite3* db) : db_(db) {}

  bool KeyId(Handle handle, std::int64_t& id) const;
  Handle NewHandle(std::int64_t id);

  sqlite3* db_;
  std::mutex mutex_;
  std::map<Handle, std::int64_t> handles_;
  Handle nextHandle_ = kCurrentUser + 1;
};

// The text form of a store, UTF-8: one block per key, a blank line between
// blocks, each block a header line and one line per value:
//
//   [HKEY_CURRENT_USER\Software\StudioOstrel\Product]
//   "CDPath"="D:"
//   "Install GAME1"=dword:00000001
//   "Blob"=hex:01,02,ff
//   "Odd"=hex(7):41,00
//
// Names and strings are in double quotes with `\` written `\\` and `"`
// written `\"`. A string (type 1) is shown as text when it is CP932 text with
// exactly one terminating zero, no line break, and its bytes come back the
// same from the text; otherwise, like any other type, it is shown as bytes:
// "hex:" for binary (type 3), "hex(N):" with N the type in hexadecimal for
// any other, comma-separated two-digit hexadecimal bytes. A 4-byte dword
// (type 4) is "dword:" with 8 hexadecimal digits. A key without values has
// its header line alone.
std::string FormatRegistryText(const std::vector<RegistryKey>& keys);
// Reads that form (a leading byte-order mark, CRLF endings, blanks at the end
// of a line, blank lines and lines starting with ';' are accepted). False
// with "FILE:LINE: message" in error on the first malformed line.
bool ParseRegistryText(std::string_view text, const std::string& fileName,
                       std::vector<RegistryKey>& out, std::string& error);

}  // namespace ostrel::platform
