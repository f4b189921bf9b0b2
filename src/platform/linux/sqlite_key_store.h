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
// the file; a writer waits up to ten seconds for the other's lock. When the
// other process keeps the store locked longer than that, the operation fails
// (a read gives its default, a write is not kept) and the store stops
// waiting, so a menu is not held up ten seconds a call, until an operation
// gets through again. One instance is safe to use from several threads.
//
// A file the user may not write is opened for reading: what it holds is
// read, every write fails. Whatever happens to the file, a call fails
// rather than crashes; what the user should know (the file is read-only,
// locked, free again) goes to the notice sink as one line.
//
// Handles are numbers private to this instance. A handle whose key has been
// deleted (here or by another process) stays valid to close but every other
// use fails, as a Windows handle of a deleted key does; a key made again
// under the same name is a new key.
//
// Names holding a line break are refused, so that the whole store can always
// be written out as text by ExportText.
//
// The store keeps a last good copy beside itself and checks itself at its
// opening (last_good_copy.h): a damaged or emptied store is put aside and
// the last good copy takes its place; the repair is noted beside the store
// until TakeRecovery gives it to the process that tells the user. The copy is saved when the last
// open key is closed after a change (a sequence of a RegKey's Open to its
// Close), or after a change made while no key is open: an install of
// thousands of files makes a few such sequences per title, never one per
// file.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/linux/registry_text.h"
#include "platform/platform.h"

struct sqlite3;

namespace ostrel::platform {

// A CP932 name as the store keeps it (UTF-8); none when it cannot be
// converted or holds a line break.
std::optional<std::string> StoredKeyName(const char* cp932);
// The names of a CP932 sub-path as the store walks it. The split is done on
// the UTF-8 form, where a backslash byte is always a backslash (in CP932 it
// can be the second byte of a character). Empty names, from doubled or outer
// separators, are left out.
std::optional<std::vector<std::string>> SplitKeyPath(const char* cp932);

class SqliteKeyStore final : public KeyStore {
 public:
  // Checked, the store is checked at its opening and repaired from its last
  // good copy as above, and keeps that copy; AsItIs opens the file as it is
  // and keeps no copy (for looking at a store without changing anything).
  enum class Opening { Checked, AsItIs };
  // Opens or creates the store in file (its folder is created when missing),
  // or a private in-memory store for ":memory:". Null with a message in
  // error when the file cannot be opened or is not a key store (a file that
  // is no database at all, opened Checked, is a damaged store).
  static std::unique_ptr<SqliteKeyStore> Open(const std::string& file, std::string& error,
                                              Opening opening = Opening::Checked);
  // Where the store's notices go (nowhere until one is given). Set before
  // the store is shared between threads.
  using NoticeSink = std::function<void(const std::string&)>;
  void SetNoticeSink(NoticeSink sink) { notices_ = std::move(sink); }
  // Whether the file could only be opened for reading.
  bool ReadOnly() const { return readOnly_; }
  Recovery TakeRecovery() override;
  // What the check at the opening found and did, as one line for the log;
  // empty when the store was sound.
  const std::string& RecoveryNote() const { return recoveryNote_; }
  // Called while a last good copy is written and not yet in its place.
  void SetCopyPause(std::function<void()> pause) { copyPause_ = std::move(pause); }
  ~SqliteKeyStore() override;
  SqliteKeyStore(const SqliteKeyStore&) = delete;
  SqliteKeyStore& operator=(const SqliteKeyStore&) = delete;

  Handle CreateKey(Handle parent, const char* subPath) override;
  void CloseKey(Handle key) override;
  bool SetValue(Handle key, const char* name, ValueType type, const void* data, std::size_t size) override;
  bool QueryValue(Handle key, const char* name, ValueType& type, void* data, std::size_t capacity,
                  std::size_t& size) override;
  bool DeleteKey(Handle parent, const char* subPath) override;
  bool EnumSubKey(Handle key, std::uint32_t index, char* name, std::size_t size) override;

  // Every key with its values from one consistent snapshot: keys sorted by
  // path (name by name, ASCII case ignored), values by name. The root is
  // included only when it holds values.
  bool ReadAll(std::vector<RegistryKey>& out, std::string& error);
  // Creates the keys and sets the values, keeping everything else: all or
  // nothing, in one transaction. KeepExisting sets only the values the store
  // lacks.
  enum class Merge { Replace, KeepExisting };
  bool MergeAll(const std::vector<RegistryKey>& keys, std::string& error, Merge merge = Merge::Replace);

  // The text of `ostrel reg export` (FormatRegistryText in registry_text.h).
  bool ExportText(std::string& out, std::string& error);
  // Parses text of that form and merges it in one transaction; on a
  // malformed line error is "FILE:LINE: message" and nothing is written.
  bool ImportText(std::string_view text, const std::string& fileName, std::string& error);

  // SQLite's own check of the database file.
  bool CheckIntegrity();

 private:
  explicit SqliteKeyStore(std::string file) : file_(std::move(file)) {}
  // Opens the file as it is. damaged is set when it is no database or its
  // first page is damaged; locked when another process kept it locked, so
  // that it could not be read.
  static std::unique_ptr<SqliteKeyStore> OpenAsItIs(const std::string& file, std::string& error,
                                                    bool& damaged, bool& locked);
  // Puts a damaged store aside and opens the last good copy, or a new store,
  // in its place; finding says what was wrong.
  static std::unique_ptr<SqliteKeyStore> Recover(const std::string& file, std::string finding, bool missing,
                                                 std::string& error);
  // Opens name (the file, or a URI of it) with flags, in place of what was
  // open; false with a message in error.
  bool Attach(const std::string& name, int flags, std::string& error);
  // Saves the last good copy after a sequence of changes, when this store
  // keeps one.
  void SaveCopy();

  bool KeyId(Handle handle, std::int64_t& id) const;
  Handle NewHandle(std::int64_t id);
  // SQLite's busy handler: waits for the other process's lock as above.
  static int OnBusy(void* self, int count);
  // After a write went through: the store waits for locks again.
  void WriteWentThrough();
  void Notice(const std::string& line);

  sqlite3* db_ = nullptr;
  std::string file_;
  bool readOnly_ = false;
  NoticeSink notices_;
  std::string recoveryNote_;
  std::function<void()> copyPause_;
  // Under mutex_: whether the store keeps a last good copy, whether a change
  // went through since the last one was saved, and whether the last save
  // failed (said once until one works again).
  bool keepsCopy_ = false;
  bool changed_ = false;
  bool copyFailed_ = false;
  // Under mutex_ (SQLite calls the busy handler on the thread that holds it).
  bool gaveUp_ = false;
  std::chrono::steady_clock::time_point busySince_{};
  std::mutex mutex_;
  std::map<Handle, std::int64_t> handles_;
  Handle nextHandle_ = kCurrentUser + 1;
};

}  // namespace ostrel::platform
