#include "platform/linux/wine_mirror.h"

#include <algorithm>

#include "core/ascii.h"

namespace ostrel::platform {
namespace {

bool SameName(const std::string& a, const std::string& b) { return EqualsIgnoringAsciiCase(a, b); }

// Whether path is root or lies below it.
bool Within(const std::vector<std::string>& path, const std::vector<std::string>& root) {
  return path.size() >= root.size() && std::equal(root.begin(), root.end(), path.begin(), SameName);
}

bool SamePath(const std::vector<std::string>& a, const std::vector<std::string>& b) {
  return a.size() == b.size() && Within(a, b);
}

const RegistryValue* FindValue(const std::vector<RegistryKey>& keys, const RegistryKey& key,
                               const RegistryValue& value) {
  for (const RegistryKey& k : keys) {
    if (!SamePath(k.path, key.path)) continue;
    for (const RegistryValue& v : k.values) {
      if (SameName(v.name, value.name)) return &v;
    }
  }
  return nullptr;
}

}  // namespace

MirroredKeyStore::MirroredKeyStore(std::unique_ptr<SqliteKeyStore> store,
                                   std::unique_ptr<PrefixRegistry> prefix, Reporter report)
    : store_(std::move(store)), prefix_(std::move(prefix)), report_(std::move(report)) {}

MirroredKeyStore::~MirroredKeyStore() { Flush(); }

std::optional<MirroredKeyStore::KeyPath> MirroredKeyStore::PathOf(Handle key, const char* subPath) const {
  KeyPath path;
  if (key != kCurrentUser) {
    const auto it = open_.find(key);
    if (it == open_.end()) return std::nullopt;
    path = it->second;
  }
  const auto names = SplitKeyPath(subPath);
  if (!names) return std::nullopt;
  path.insert(path.end(), names->begin(), names->end());
  return path;
}

KeyStore::Handle MirroredKeyStore::CreateKey(Handle parent, const char* subPath) {
  std::lock_guard<std::mutex> lock(mutex_);
  const auto path = PathOf(parent, subPath);
  if (path) TakeIn(*path);
  const Handle key = store_->CreateKey(parent, subPath);
  if (key != kNone && path) open_[key] = *path;
  return key;
}

void MirroredKeyStore::CloseKey(Handle key) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    store_->CloseKey(key);
    if (open_.erase(key) == 0 || !open_.empty() || pending_.empty()) return;
  }
  // The sequence is over: its changes go to the prefix before the caller
  // goes on (a title started next finds them there).
  Flush();
}

bool MirroredKeyStore::SetValue(Handle key, const char* name, ValueType type, const void* data,
                                std::size_t size) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!store_->SetValue(key, name, type, data, size)) return false;
  const auto path = PathOf(key, "");
  const auto stored = StoredKeyName(name);
  if (path && stored) {
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    RegistryChange change{
        RegistryChange::Kind::Set,
        *path,
        {*stored, static_cast<std::uint32_t>(type), std::vector<std::uint8_t>(bytes, bytes + size)}};
    pending_.push_back(std::move(change));
    NoteInPrefix(*path);
  }
  return true;
}

bool MirroredKeyStore::QueryValue(Handle key, const char* name, ValueType& type, void* data,
                                  std::size_t capacity, std::size_t& size) {
  return store_->QueryValue(key, name, type, data, capacity, size);
}

bool MirroredKeyStore::DeleteKey(Handle parent, const char* subPath) {
  std::lock_guard<std::mutex> lock(mutex_);
  const auto path = PathOf(parent, subPath);
  if (!store_->DeleteKey(parent, subPath)) return false;
  // A key the prefix never had (made by a read, removed by the scan) needs
  // no wine run.
  if (path && ForgetInPrefix(*path)) pending_.push_back({RegistryChange::Kind::Delete, *path, {}});
  return true;
}

bool MirroredKeyStore::EnumSubKey(Handle key, std::uint32_t index, char* name, std::size_t size) {
  return store_->EnumSubKey(key, index, name, size);
}

void MirroredKeyStore::Flush() {
  std::lock_guard<std::mutex> flushing(flushMutex_);
  std::vector<RegistryChange> batch;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    batch.swap(pending_);
  }
  if (batch.empty()) return;
  std::string error;
  if (prefix_->Import(FormatRegeditImport(batch), error)) return;
  report_("the registry of the Wine prefix is not up to date: " + error);
  std::lock_guard<std::mutex> lock(mutex_);
  pending_.insert(pending_.begin(), std::make_move_iterator(batch.begin()),
                  std::make_move_iterator(batch.end()));
}

void MirroredKeyStore::NoteInPrefix(const KeyPath& path) {
  auto note = [&](const KeyPath& key) {
    const bool known =
        std::any_of(inPrefix_.begin(), inPrefix_.end(), [&](const KeyPath& p) { return SamePath(p, key); });
    if (!known) inPrefix_.push_back(key);
  };
  note(path);
  // A key brings the keys above it into being. Below a key whose prefix part
  // was taken in, the store knows everything else they hold, so they may be
  // deleted there as they are here (the company key once its last product is
  // gone); elsewhere the prefix may hold what the store never saw, and a
  // deletion, which takes every sub-key along, would lose it.
  for (const KeyPath& root : trusted_) {
    if (!Within(path, root)) continue;
    for (std::size_t n = root.size(); n < path.size(); ++n)
      note(KeyPath(path.begin(), path.begin() + static_cast<std::ptrdiff_t>(n)));
  }
}

bool MirroredKeyStore::ForgetInPrefix(const KeyPath& path) {
  return std::erase_if(inPrefix_, [&](const KeyPath& p) { return Within(p, path); }) != 0;
}

void MirroredKeyStore::TakeIn(const KeyPath& root) {
  // Below a key taken in already, the store knows the prefix's part (and
  // may have changed it since).
  if (root.empty() || std::any_of(takenIn_.begin(), takenIn_.end(),
                                  [&](const KeyPath& done) { return Within(root, done); })) {
    return;
  }
  const std::vector<KeyPath> earlier = takenIn_;
  takenIn_.push_back(root);
  const auto text = prefix_->KeysBelow(root);
  if (!text) return;
  trusted_.push_back(root);
  auto fresh = [&](const KeyPath& path) {
    return Within(path, root) && std::none_of(earlier.begin(), earlier.end(),
                                              [&](const KeyPath& done) { return Within(path, done); });
  };
  const std::vector<RegistryKey> prefixKeys = ParseWineRegistry(*text, fresh);
  for (const RegistryKey& key : prefixKeys) NoteInPrefix(key.path);

  std::string error;
  if (!prefixKeys.empty() && !store_->MergeAll(prefixKeys, error, SqliteKeyStore::Merge::KeepExisting)) {
    report_("the keys of the Wine prefix could not be taken in: " + error);
  }
  std::vector<RegistryKey> storeKeys;
  if (!store_->ReadAll(storeKeys, error)) {
    report_("the key store could not be compared with the Wine prefix: " + error);
    return;
  }
  for (const RegistryKey& key : storeKeys) {
    if (!fresh(key.path)) continue;
    for (const RegistryValue& value : key.values) {
      const RegistryValue* there = FindValue(prefixKeys, key, value);
      if (there != nullptr && there->type == value.type && there->data == value.data) continue;
      pending_.push_back({RegistryChange::Kind::Set, key.path, value});
      NoteInPrefix(key.path);
    }
  }
}

}  // namespace ostrel::platform
