#include "platform/linux/sqlite_key_store.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <optional>
#include <system_error>

#include "core/ascii.h"
#include "core/cp932.h"
#include "platform/linux/last_good_copy.h"

namespace ostrel::platform {
namespace {

constexpr std::int64_t kRootId = 1;
constexpr int kSchemaVersion = 1;
// How long a call waits for another process's lock.
constexpr int kBusyTimeoutMs = 10000;

constexpr const char* kSchema =
    "CREATE TABLE IF NOT EXISTS keys("
    "  id INTEGER PRIMARY KEY AUTOINCREMENT,"
    "  parent INTEGER NOT NULL,"
    "  name TEXT NOT NULL COLLATE NOCASE,"
    "  UNIQUE(parent, name));"
    "CREATE TABLE IF NOT EXISTS key_values("
    "  key INTEGER NOT NULL,"
    "  name TEXT NOT NULL COLLATE NOCASE,"
    "  type INTEGER NOT NULL,"
    "  data BLOB NOT NULL,"
    "  PRIMARY KEY(key, name)) WITHOUT ROWID;"
    "INSERT OR IGNORE INTO keys(id, parent, name) VALUES(1, 0, 'HKEY_CURRENT_USER');"
    "PRAGMA user_version = 1;";

// One prepared statement; finalised when it goes out of scope.
class Statement {
 public:
  Statement(sqlite3* db, const char* sql) {
    if (sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr) != SQLITE_OK) stmt_ = nullptr;
  }
  ~Statement() { sqlite3_finalize(stmt_); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  bool ok() const { return stmt_ != nullptr; }
  Statement& Bind(int index, std::int64_t value) {
    sqlite3_bind_int64(stmt_, index, value);
    return *this;
  }
  Statement& Bind(int index, std::string_view text) {
    sqlite3_bind_text64(stmt_, index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
    return *this;
  }
  Statement& BindBlob(int index, const void* data, std::size_t size) {
    // A null pointer would bind NULL instead of an empty blob.
    static constexpr std::uint8_t kEmpty = 0;
    sqlite3_bind_blob64(stmt_, index, data != nullptr ? data : &kEmpty, size, SQLITE_TRANSIENT);
    return *this;
  }
  // SQLITE_ROW, SQLITE_DONE or an error code.
  int Step() { return stmt_ != nullptr ? sqlite3_step(stmt_) : SQLITE_ERROR; }
  bool Run() { return Step() == SQLITE_DONE; }
  void Reset() {
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
  }

  std::int64_t Int(int col) { return sqlite3_column_int64(stmt_, col); }
  std::string Str(int col) {
    const auto* p = sqlite3_column_text(stmt_, col);
    return p != nullptr ? std::string(reinterpret_cast<const char*>(p),
                                      static_cast<std::size_t>(sqlite3_column_bytes(stmt_, col)))
                        : std::string();
  }
  std::vector<std::uint8_t> Blob(int col) {
    const auto* p = static_cast<const std::uint8_t*>(sqlite3_column_blob(stmt_, col));
    const auto n = static_cast<std::size_t>(sqlite3_column_bytes(stmt_, col));
    return p != nullptr ? std::vector<std::uint8_t>(p, p + n) : std::vector<std::uint8_t>();
  }

 private:
  sqlite3_stmt* stmt_ = nullptr;
};

// A transaction that rolls back unless committed. BEGIN IMMEDIATE takes the
// write lock at once, so a writer waits for the other process (busy timeout)
// instead of failing when it upgrades a read lock.
class Transaction {
 public:
  Transaction(sqlite3* db, bool write) : db_(db) {
    active_ = sqlite3_exec(db_, write ? "BEGIN IMMEDIATE" : "BEGIN", nullptr, nullptr, nullptr) == SQLITE_OK;
  }
  ~Transaction() {
    if (active_) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
  }
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;

  bool ok() const { return active_; }
  bool Commit() {
    if (!active_) return false;
    if (sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) return false;
    active_ = false;
    return true;
  }

 private:
  sqlite3* db_;
  bool active_ = false;
};

bool KeyExists(sqlite3* db, std::int64_t id) {
  Statement q(db, "SELECT 1 FROM keys WHERE id = ?1");
  return q.Bind(1, id).Step() == SQLITE_ROW;
}

// The child named name of parent, or none.
std::optional<std::int64_t> FindChild(sqlite3* db, std::int64_t parent, std::string_view name) {
  Statement q(db, "SELECT id FROM keys WHERE parent = ?1 AND name = ?2");
  if (q.Bind(1, parent).Bind(2, name).Step() != SQLITE_ROW) return std::nullopt;
  return q.Int(0);
}

// Walks names below from, creating missing keys when create is set; none
// when a key is missing (and not created) or a write fails.
std::optional<std::int64_t> Walk(sqlite3* db, std::int64_t from, const std::vector<std::string>& names,
                                 bool create) {
  std::int64_t id = from;
  for (const std::string& name : names) {
    if (const auto child = FindChild(db, id, name)) {
      id = *child;
      continue;
    }
    if (!create) return std::nullopt;
    Statement ins(db, "INSERT INTO keys(parent, name) VALUES(?1, ?2)");
    if (!ins.Bind(1, id).Bind(2, name).Run()) return std::nullopt;
    id = sqlite3_last_insert_rowid(db);
  }
  return id;
}

bool Upsert(sqlite3* db, std::int64_t key, std::string_view name, std::uint32_t type, const void* data,
            std::size_t size, bool replace = true) {
  Statement q(db, replace ? "INSERT INTO key_values(key, name, type, data) VALUES(?1, ?2, ?3, ?4) "
                            "ON CONFLICT(key, name) DO UPDATE SET type = excluded.type, data = excluded.data"
                          : "INSERT OR IGNORE INTO key_values(key, name, type, data) VALUES(?1, ?2, ?3, ?4)");
  return q.Bind(1, key).Bind(2, name).Bind(3, static_cast<std::int64_t>(type)).BindBlob(4, data, size).Run();
}

bool PathLess(const RegistryKey& a, const RegistryKey& b) {
  const std::size_t n = std::min(a.path.size(), b.path.size());
  for (std::size_t i = 0; i < n; ++i) {
    const int c = CompareIgnoringAsciiCase(a.path[i], b.path[i]);
    if (c != 0) return c < 0;
  }
  return a.path.size() < b.path.size();
}

std::string DbError(sqlite3* db, const char* what) { return std::string(what) + ": " + sqlite3_errmsg(db); }

}  // namespace

std::optional<std::string> StoredKeyName(const char* cp932) {
  if (cp932 == nullptr) return std::nullopt;
  std::string utf8;
  if (!Cp932ToUtf8(cp932, utf8) || HasLineBreak(utf8)) return std::nullopt;
  return utf8;
}

std::optional<std::vector<std::string>> SplitKeyPath(const char* cp932) {
  auto utf8 = StoredKeyName(cp932 != nullptr ? cp932 : "");
  if (!utf8) return std::nullopt;
  std::vector<std::string> names;
  std::string_view rest = *utf8;
  while (!rest.empty()) {
    const std::size_t sep = rest.find('\\');
    const std::string_view name = rest.substr(0, sep);
    if (!name.empty()) names.emplace_back(name);
    rest.remove_prefix(sep == std::string_view::npos ? rest.size() : sep + 1);
  }
  return names;
}

// ------------------------------------------------------------ opening ---

namespace {

// PRAGMA user_version: SQLITE_ROW with the version, or the failing code.
int ReadVersion(sqlite3* db, std::int64_t& version) {
  Statement q(db, "PRAGMA user_version");
  const int rc = q.Step();
  if (rc == SQLITE_ROW) version = q.Int(0);
  return rc;
}

}  // namespace

bool SqliteKeyStore::Attach(const std::string& name, int flags, std::string& error) {
  if (db_ != nullptr) sqlite3_close(db_);
  db_ = nullptr;
  const int rc = sqlite3_open_v2(name.c_str(), &db_, flags | SQLITE_OPEN_FULLMUTEX, nullptr);
  if (rc != SQLITE_OK) {
    error = "cannot open the key store " + file_ + ": " +
            (db_ != nullptr ? sqlite3_errmsg(db_) : sqlite3_errstr(rc));
    return false;
  }
  readOnly_ = sqlite3_db_readonly(db_, "main") == 1;
  sqlite3_busy_handler(db_, &SqliteKeyStore::OnBusy, this);
  sqlite3_extended_result_codes(db_, 1);
  return true;
}

std::unique_ptr<SqliteKeyStore> SqliteKeyStore::Open(const std::string& file, std::string& error,
                                                     Opening opening) {
  if (file.empty()) {
    error = "no key store file given";
    return nullptr;
  }
  bool damaged = false;
  bool locked = false;
  if (file == ":memory:" || opening == Opening::AsItIs) return OpenAsItIs(file, error, damaged, locked);

  namespace fs = std::filesystem;
  std::error_code ec;
  RemoveLeftoverCopies(file);
  const bool haveCopy = fs::exists(LastGoodCopyOf(file), ec);
  const bool missing = !fs::exists(file, ec);
  // SQLite takes an empty file for a new database; with a last good copy
  // beside it, it is a store that lost what it held.
  if (haveCopy && (missing || (fs::is_regular_file(file, ec) && fs::file_size(file, ec) == 0))) {
    return Recover(file, file + (missing ? " is missing" : " is empty"), missing, error);
  }
  auto store = OpenAsItIs(file, error, damaged, locked);
  if (!store) return damaged ? Recover(file, error, false, error) : nullptr;
  // A store another process keeps locked cannot be looked at now, and one
  // the user may not write can be neither put aside nor copied.
  if (locked || store->readOnly_) return store;
  if (!QuickCheckPasses(store->db_)) {
    store.reset();
    return Recover(file, file + " is damaged (SQLite's check of it fails)", false, error);
  }
  store->keepsCopy_ = true;
  if (!haveCopy) store->SaveCopy();
  return store;
}

std::unique_ptr<SqliteKeyStore> SqliteKeyStore::Recover(const std::string& file, std::string finding,
                                                        bool missing, std::string& error) {
  std::string note = std::move(finding);
  // A log left without its store goes aside too: it would be played into
  // the copy that takes the store's place.
  const std::string aside = PutAside(file, error);
  if (aside.empty()) {
    error = note + "; " + error;
    return nullptr;
  }
  if (!missing) note += ": put aside as " + aside;
  std::string why;
  const bool restored = RestoreLastGoodCopy(file, why);
  std::error_code ec;
  if (restored) {
    note += "; the last good copy took its place";
  } else {
    // A copy that is there but damaged goes aside as well, so that the
    // first copy of the new store does not replace it.
    if (std::filesystem::exists(LastGoodCopyOf(file), ec)) {
      std::string ignored;
      if (!PutAside(LastGoodCopyOf(file), ignored).empty()) std::filesystem::remove(LastGoodCopyOf(file), ec);
      note += "; " + why;
    } else {
      note += "; there is no last good copy";
    }
    note += ": a new store took its place, which holds nothing";
    std::filesystem::remove(file, ec);
  }
  bool damaged = false;
  bool locked = false;
  auto store = OpenAsItIs(file, error, damaged, locked);
  if (!store) return nullptr;
  std::string untold;
  if (!NoteRecovery(file, restored ? Recovery::Restored : Recovery::Lost, untold)) note += "; " + untold;
  store->recoveryNote_ = note;
  store->keepsCopy_ = !store->readOnly_;
  if (!restored) store->SaveCopy();
  return store;
}

std::unique_ptr<SqliteKeyStore> SqliteKeyStore::OpenAsItIs(const std::string& file, std::string& error,
                                                           bool& damaged, bool& locked) {
  if (file != ":memory:") {
    const std::filesystem::path folder = std::filesystem::path(file).parent_path();
    std::error_code ec;
    if (!folder.empty()) std::filesystem::create_directories(folder, ec);
  }
  std::unique_ptr<SqliteKeyStore> store(new SqliteKeyStore(file));
  // A file the user may not write opens for reading only (SQLite's rule for
  // READWRITE).
  if (!store->Attach(file, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, error)) return nullptr;
  sqlite3* db = store->db_;
  // WAL keeps readers and the writer of the two processes out of each
  // other's way; FULL makes each commit durable before it returns. Where WAL
  // is not possible (some network file systems, a file we may only read)
  // SQLite keeps its rollback journal, which is just as safe.
  if (!store->readOnly_) sqlite3_exec(db, "PRAGMA journal_mode = WAL", nullptr, nullptr, nullptr);
  sqlite3_exec(db, "PRAGMA synchronous = FULL", nullptr, nullptr, nullptr);

  std::int64_t version = 0;
  int step = ReadVersion(db, version);
  if (step != SQLITE_ROW && store->readOnly_ && file != ":memory:") {
    // A store in WAL mode is read through a shared-memory file, which a
    // folder we may not write cannot take: it is then read as an unchanging
    // file (nobody who runs us can change it either).
    if (!store->Attach(SqliteFileUri(file) + "?immutable=1", SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, error)) {
      return nullptr;
    }
    db = store->db_;
    store->readOnly_ = true;
    step = ReadVersion(db, version);
  }
  if (step == SQLITE_BUSY) {
    // Another process holds the file locked past the wait: it is a store in
    // use, and the calls wait for it again once it is free.
    locked = true;
    return store;
  }
  if (step != SQLITE_ROW) {
    const int code = sqlite3_extended_errcode(db) & 0xFF;
    damaged = code == SQLITE_NOTADB || code == SQLITE_CORRUPT;
    error = file + " is not a key store: " + sqlite3_errmsg(db);
    return nullptr;
  }
  if (version > kSchemaVersion) {
    error = file + " was written by a newer version of this program";
    return nullptr;
  }
  // A store of this version needs nothing written to be used, so one that
  // is read-only or locked still opens.
  if (version == kSchemaVersion) return store;
  if (store->readOnly_) {
    error = file + " is read-only and holds no key store";
    return nullptr;
  }
  Transaction txn(db, true);
  if (!txn.ok() || sqlite3_exec(db, kSchema, nullptr, nullptr, nullptr) != SQLITE_OK || !txn.Commit()) {
    const bool busy = (sqlite3_extended_errcode(db) & 0xFF) == SQLITE_BUSY;
    error = busy ? "the key store " + file + " stayed locked by another process before it was made"
                 : file + " is not a key store: " + sqlite3_errmsg(db);
    return nullptr;
  }
  return store;
}

int SqliteKeyStore::OnBusy(void* self, int count) {
  auto& store = *static_cast<SqliteKeyStore*>(self);
  if (store.gaveUp_) return 0;
  const auto now = std::chrono::steady_clock::now();
  if (count == 0) store.busySince_ = now;
  if (now - store.busySince_ >= std::chrono::milliseconds(kBusyTimeoutMs)) {
    store.gaveUp_ = true;
    store.Notice("the key store " + store.file_ + " stayed locked by another process for " +
                 std::to_string(kBusyTimeoutMs / 1000) +
                 " s: until it is free, reads give their defaults and writes are not kept");
    return 0;
  }
  // Short waits first: the other process usually holds the lock for one
  // transaction of a few milliseconds.
  sqlite3_sleep(count < 20 ? 1 : 10);
  return 1;
}

void SqliteKeyStore::WriteWentThrough() {
  changed_ = true;
  if (!gaveUp_) return;
  gaveUp_ = false;
  Notice("the key store " + file_ + " is free again");
}

void SqliteKeyStore::Notice(const std::string& line) {
  if (notices_) notices_(line);
}

KeyStore::Recovery SqliteKeyStore::TakeRecovery() {
  std::lock_guard<std::mutex> lock(mutex_);
  return file_ != ":memory:" ? TakeNotedRecovery(file_) : Recovery::None;
}

void SqliteKeyStore::SaveCopy() {
  if (!keepsCopy_) return;
  changed_ = false;
  std::string error;
  if (SaveLastGoodCopy(db_, file_, copyPause_, error)) {
    if (copyFailed_) Notice("the last good copy of the key store " + file_ + " is saved again");
    copyFailed_ = false;
    return;
  }
  if (!copyFailed_) Notice(error + ": the last good copy before is kept");
  copyFailed_ = true;
}

SqliteKeyStore::~SqliteKeyStore() { sqlite3_close(db_); }

// ------------------------------------------------------------- handles ---

bool SqliteKeyStore::KeyId(Handle handle, std::int64_t& id) const {
  if (handle == kCurrentUser) {
    id = kRootId;
    return true;
  }
  const auto it = handles_.find(handle);
  if (it == handles_.end()) return false;
  id = it->second;
  return true;
}

KeyStore::Handle SqliteKeyStore::NewHandle(std::int64_t id) {
  for (;;) {
    const Handle h = nextHandle_++;
    if (nextHandle_ <= kCurrentUser) nextHandle_ = kCurrentUser + 1;  // wrapped
    if (h <= kCurrentUser || handles_.count(h) != 0) continue;
    handles_[h] = id;
    return h;
  }
}

// ------------------------------------------------------------ KeyStore ---

KeyStore::Handle SqliteKeyStore::CreateKey(Handle parent, const char* subPath) {
  std::lock_guard<std::mutex> lock(mutex_);
  std::int64_t from = 0;
  if (!KeyId(parent, from)) return kNone;
  const auto names = SplitKeyPath(subPath);
  if (!names) return kNone;
  // Most calls open keys that exist: look first without taking the write
  // lock, and write only when something is missing.
  if (KeyExists(db_, from)) {
    if (const auto id = Walk(db_, from, *names, false)) return NewHandle(*id);
  }
  Transaction txn(db_, true);
  if (!txn.ok() || !KeyExists(db_, from)) return kNone;
  const auto id = Walk(db_, from, *names, true);
  if (!id || !txn.Commit()) return kNone;
  WriteWentThrough();
  return NewHandle(*id);
}

void SqliteKeyStore::CloseKey(Handle key) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (handles_.erase(key) != 0 && handles_.empty() && changed_) SaveCopy();
}

bool SqliteKeyStore::SetValue(Handle key, const char* name, ValueType type, const void* data,
                              std::size_t size) {
  std::lock_guard<std::mutex> lock(mutex_);
  std::int64_t id = 0;
  const auto stored = StoredKeyName(name);
  if (!KeyId(key, id) || !stored || (data == nullptr && size != 0)) return false;
  Transaction txn(db_, true);
  if (!txn.ok() || !KeyExists(db_, id) ||
      !Upsert(db_, id, *stored, static_cast<std::uint32_t>(type), data, size) || !txn.Commit()) {
    return false;
  }
  WriteWentThrough();
  if (handles_.empty()) SaveCopy();
  return true;
}

bool SqliteKeyStore::QueryValue(Handle key, const char* name, ValueType& type, void* data,
                                std::size_t capacity, std::size_t& size) {
  std::lock_guard<std::mutex> lock(mutex_);
  std::int64_t id = 0;
  const auto stored = StoredKeyName(name);
  if (!KeyId(key, id) || !stored) return false;
  Statement q(db_, "SELECT type, data FROM key_values WHERE key = ?1 AND name = ?2");
  if (q.Bind(1, id).Bind(2, *stored).Step() != SQLITE_ROW) return false;
  const std::vector<std::uint8_t> bytes = q.Blob(1);
  type = static_cast<ValueType>(static_cast<std::uint32_t>(q.Int(0)));
  size = bytes.size();
  if (data == nullptr) return true;  // only the size was asked for
  if (bytes.size() > capacity) return false;
  if (!bytes.empty()) std::memcpy(data, bytes.data(), bytes.size());
  return true;
}

bool SqliteKeyStore::DeleteKey(Handle parent, const char* subPath) {
  std::lock_guard<std::mutex> lock(mutex_);
  std::int64_t from = 0;
  const auto names = SplitKeyPath(subPath);
  if (!KeyId(parent, from) || !names) return false;
  Transaction txn(db_, true);
  if (!txn.ok()) return false;
  const auto id = Walk(db_, from, *names, false);
  if (!id || *id == kRootId || !KeyExists(db_, *id)) return false;
  Statement children(db_, "SELECT 1 FROM keys WHERE parent = ?1 LIMIT 1");
  if (children.Bind(1, *id).Step() != SQLITE_DONE) return false;  // has sub-keys, or an error
  Statement values(db_, "DELETE FROM key_values WHERE key = ?1");
  Statement row(db_, "DELETE FROM keys WHERE id = ?1");
  if (!values.Bind(1, *id).Run() || !row.Bind(1, *id).Run() || !txn.Commit()) return false;
  WriteWentThrough();
  if (handles_.empty()) SaveCopy();
  return true;
}

bool SqliteKeyStore::EnumSubKey(Handle key, std::uint32_t index, char* name, std::size_t size) {
  std::lock_guard<std::mutex> lock(mutex_);
  std::int64_t id = 0;
  if (!KeyId(key, id) || name == nullptr || size == 0) return false;
  Statement q(db_, "SELECT name FROM keys WHERE parent = ?1 ORDER BY name LIMIT 1 OFFSET ?2");
  if (q.Bind(1, id).Bind(2, static_cast<std::int64_t>(index)).Step() != SQLITE_ROW) return false;
  std::string cp932;
  if (!Utf8ToCp932(q.Str(0), cp932)) return false;
  return CopyText(name, size, cp932);
}

// ---------------------------------------------------------- whole store ---

bool SqliteKeyStore::ReadAll(std::vector<RegistryKey>& out, std::string& error) {
  std::lock_guard<std::mutex> lock(mutex_);
  out.clear();
  Transaction txn(db_, false);  // one snapshot for keys and values
  if (!txn.ok()) {
    error = DbError(db_, "cannot read the key store");
    return false;
  }
  std::map<std::int64_t, std::vector<std::pair<std::int64_t, std::string>>> children;
  Statement keys(db_, "SELECT id, parent, name FROM keys WHERE id <> 1");
  int rc;
  while ((rc = keys.Step()) == SQLITE_ROW) children[keys.Int(1)].emplace_back(keys.Int(0), keys.Str(2));
  std::map<std::int64_t, std::vector<RegistryValue>> values;
  Statement vals(db_, "SELECT key, name, type, data FROM key_values");
  int rcv;
  while ((rcv = vals.Step()) == SQLITE_ROW) {
    values[vals.Int(0)].push_back({vals.Str(1), static_cast<std::uint32_t>(vals.Int(2)), vals.Blob(3)});
  }
  if (rc != SQLITE_DONE || rcv != SQLITE_DONE) {
    error = DbError(db_, "cannot read the key store");
    return false;
  }

  // Walk the tree from the root, so every key gets its full path.
  std::vector<std::pair<std::int64_t, std::vector<std::string>>> pending{{kRootId, {}}};
  while (!pending.empty()) {
    auto [id, path] = std::move(pending.back());
    pending.pop_back();
    auto& own = values[id];
    if (id != kRootId || !own.empty()) {
      std::sort(own.begin(), own.end(), [](const RegistryValue& a, const RegistryValue& b) {
        return CompareIgnoringAsciiCase(a.name, b.name) < 0;
      });
      out.push_back({path, std::move(own)});
    }
    for (const auto& [childId, name] : children[id]) {
      auto childPath = path;
      childPath.push_back(name);
      pending.emplace_back(childId, std::move(childPath));
    }
  }
  std::sort(out.begin(), out.end(), PathLess);
  return true;
}

bool SqliteKeyStore::MergeAll(const std::vector<RegistryKey>& keys, std::string& error, Merge merge) {
  std::lock_guard<std::mutex> lock(mutex_);
  Transaction txn(db_, true);
  bool ok = txn.ok();
  for (const RegistryKey& key : keys) {
    if (!ok) break;
    const auto id = Walk(db_, kRootId, key.path, true);
    ok = id.has_value();
    for (const RegistryValue& v : key.values) {
      if (!ok) break;
      ok = Upsert(db_, *id, v.name, v.type, v.data.data(), v.data.size(), merge == Merge::Replace);
    }
  }
  if (!ok || !txn.Commit()) {
    error = DbError(db_, "cannot write the key store");
    return false;
  }
  WriteWentThrough();
  if (handles_.empty()) SaveCopy();
  return true;
}

bool SqliteKeyStore::ExportText(std::string& out, std::string& error) {
  std::vector<RegistryKey> keys;
  if (!ReadAll(keys, error)) return false;
  out = FormatRegistryText(keys);
  return true;
}

bool SqliteKeyStore::ImportText(std::string_view text, const std::string& fileName, std::string& error) {
  std::vector<RegistryKey> keys;
  if (!ParseRegistryText(text, fileName, keys, error)) return false;
  if (MergeAll(keys, error)) return true;
  error = fileName + ": " + error;
  return false;
}

bool SqliteKeyStore::CheckIntegrity() {
  std::lock_guard<std::mutex> lock(mutex_);
  Statement q(db_, "PRAGMA integrity_check");
  return q.Step() == SQLITE_ROW && q.Str(0) == "ok";
}

}  // namespace ostrel::platform
