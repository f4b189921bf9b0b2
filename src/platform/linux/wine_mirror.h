// The key store of the Wine prefix mode: the program's own SQLite store,
// whose changes also reach HKEY_CURRENT_USER of the prefix, where the
// installed titles look for "Path", "CDPath" and the marks.
//
// The store stays the program's record. This decorator notes every change
// that succeeds in it (a value set, a key deleted) and hands the changes to
// the prefix in one import when a sequence of uses ends, that is when the
// last open handle is closed: every open-use-close sequence of RegKey ends
// so, and an install that writes a dozen values costs a few wine runs
// rather than one per value. A sequence that only reads, or that deletes
// only keys the prefix never had (the empty keys a read makes and the scan
// removes again), costs none.
//
// The first time a key is opened, what the prefix holds below it is taken
// in where the store lacks it, so a product installed by its own Windows
// installer in the prefix is seen as installed; values the store holds and
// the prefix lacks, or holds otherwise, go over with the next import (the
// store wins). The prefix's keys come from its user.reg when the wine server
// saved that after this program's last import (it saves at most 30 s after
// a change, or when it ends), else from the running prefix: an older file
// could bring back keys an uninstall has just removed.
//
// An import that fails is reported and kept, and goes first into the next
// one, so the prefix sees the changes in their order; what is still left
// when the store is destroyed is tried once more.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/linux/sqlite_key_store.h"
#include "platform/linux/wine_registry.h"
#include "platform/platform.h"

namespace ostrel::platform {

// The registry of a prefix as the mirror reaches it; tests give their own.
class PrefixRegistry {
 public:
  virtual ~PrefixRegistry() = default;
  // The prefix's keys at and below root (and maybe others), as a text
  // ParseWineRegistry reads, holding every import made so far; none when
  // they cannot be had.
  virtual std::optional<std::string> KeysBelow(const std::vector<std::string>& root) = 0;
  // Makes the changes of a regedit file (FormatRegeditImport) in the prefix;
  // false with a message.
  virtual bool Import(const std::string& importFile, std::string& error) = 0;
};

class MirroredKeyStore final : public KeyStore {
 public:
  using Reporter = std::function<void(const std::string& message)>;

  MirroredKeyStore(std::unique_ptr<SqliteKeyStore> store, std::unique_ptr<PrefixRegistry> prefix,
                   Reporter report);
  ~MirroredKeyStore() override;
  MirroredKeyStore(const MirroredKeyStore&) = delete;
  MirroredKeyStore& operator=(const MirroredKeyStore&) = delete;

  Recovery TakeRecovery() override { return store_->TakeRecovery(); }
  Handle CreateKey(Handle parent, const char* subPath) override;
  void CloseKey(Handle key) override;
  bool SetValue(Handle key, const char* name, ValueType type, const void* data, std::size_t size) override;
  bool QueryValue(Handle key, const char* name, ValueType& type, void* data, std::size_t capacity,
                  std::size_t& size) override;
  bool DeleteKey(Handle parent, const char* subPath) override;
  bool EnumSubKey(Handle key, std::uint32_t index, char* name, std::size_t size) override;

  // Hands what is pending to the prefix now.
  void Flush();

 private:
  using KeyPath = std::vector<std::string>;

  std::optional<KeyPath> PathOf(Handle key, const char* subPath) const;
  void TakeIn(const KeyPath& root);
  void NoteInPrefix(const KeyPath& path);
  bool ForgetInPrefix(const KeyPath& path);

  const std::unique_ptr<SqliteKeyStore> store_;
  const std::unique_ptr<PrefixRegistry> prefix_;
  const Reporter report_;

  std::mutex flushMutex_;  // one import at a time, in order; taken before mutex_
  std::mutex mutex_;
  std::map<Handle, KeyPath> open_;       // the open handles and their keys
  std::vector<KeyPath> takenIn_;         // the keys whose prefix part was looked for
  std::vector<KeyPath> trusted_;         // those found in a current user.reg
  std::vector<KeyPath> inPrefix_;        // keys known to exist in the prefix
  std::vector<RegistryChange> pending_;  // changes not yet imported
};

}  // namespace ostrel::platform
