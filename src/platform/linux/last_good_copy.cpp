#include "platform/linux/last_good_copy.h"

#include <fcntl.h>
#include <signal.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <system_error>

namespace ostrel::platform {
namespace {

namespace fs = std::filesystem;

// The temporary names of a save and of a restore: each process has its own,
// so two processes saving at once never write into one file.
constexpr const char* kSaving = ".saving-";
constexpr const char* kRestoring = ".restoring-";

std::string OwnTemporary(const std::string& file, const char* kind) {
  return file + kind + std::to_string(getpid());
}

std::string SystemError(const std::string& what, int code) { return what + ": " + std::strerror(code); }

bool SyncFile(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = fsync(fd) == 0;
  close(fd);
  return ok;
}

// A rename is on the disk once its folder is.
void SyncFolderOf(const std::string& path) {
  const std::string folder = fs::path(path).parent_path().string();
  const int fd = open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  fsync(fd);
  close(fd);
}

// Copies the main database of from into the new file to, checks it and
// flushes it to the disk. The copy needs no journal: until it is renamed
// into place nobody reads it.
bool BackUpInto(sqlite3* from, const std::string& to, std::string& error) {
  std::error_code ec;
  fs::remove(to, ec);
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(to.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
    error = "cannot make " + to + ": " + (db != nullptr ? sqlite3_errmsg(db) : "out of memory");
    sqlite3_close(db);
    return false;
  }
  sqlite3_exec(db, "PRAGMA journal_mode = OFF; PRAGMA synchronous = OFF", nullptr, nullptr, nullptr);
  sqlite3_backup* backup = sqlite3_backup_init(db, "main", from, "main");
  int rc = backup != nullptr ? sqlite3_backup_step(backup, -1) : SQLITE_ERROR;
  if (backup != nullptr) sqlite3_backup_finish(backup);
  bool ok = rc == SQLITE_DONE;
  if (!ok) {
    error = "cannot copy the key store into " + to + ": " + sqlite3_errstr(sqlite3_errcode(db));
  } else if (!QuickCheckPasses(db)) {
    ok = false;
    error = "the copy of the key store in " + to + " does not pass its check";
  }
  rc = sqlite3_close(db);
  if (ok && (rc != SQLITE_OK || !SyncFile(to))) {
    ok = false;
    error = SystemError("cannot write " + to, errno);
  }
  if (!ok) fs::remove(to, ec);
  return ok;
}

std::string AsideName(const std::string& file) {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
  const std::string base = file + ".damaged-" + stamp;
  std::string name = base;
  std::error_code ec;
  for (int n = 2; fs::exists(name, ec) || fs::exists(name + "-wal", ec); ++n) {
    name = base + "-" + std::to_string(n);
  }
  return name;
}

}  // namespace

std::string LastGoodCopyOf(const std::string& file) { return file + ".last-good"; }

std::string SqliteFileUri(const std::string& path) {
  std::string uri = "file:";
  for (const char c : path) {
    if (c == '%' || c == '?' || c == '#') {
      static constexpr char kHex[] = "0123456789ABCDEF";
      uri += '%';
      uri += kHex[static_cast<unsigned char>(c) >> 4];
      uri += kHex[c & 0xF];
    } else {
      uri += c;
    }
  }
  return uri;
}

bool QuickCheckPasses(sqlite3* db) {
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(db, "PRAGMA quick_check", -1, &stmt, nullptr) != SQLITE_OK) return false;
  // A sound database gives one row, "ok"; a damaged one its findings.
  bool ok = sqlite3_step(stmt) == SQLITE_ROW;
  if (ok) {
    const auto* text = sqlite3_column_text(stmt, 0);
    ok = text != nullptr && std::strcmp(reinterpret_cast<const char*>(text), "ok") == 0 &&
         sqlite3_step(stmt) == SQLITE_DONE;
  }
  sqlite3_finalize(stmt);
  return ok;
}

bool SaveLastGoodCopy(sqlite3* db, const std::string& file, const std::function<void()>& pause,
                      std::string& error) {
  const std::string copy = LastGoodCopyOf(file);
  const std::string temporary = OwnTemporary(copy, kSaving);
  if (!BackUpInto(db, temporary, error)) return false;
  if (pause) pause();
  if (std::rename(temporary.c_str(), copy.c_str()) != 0) {
    error = SystemError("cannot put the copy of the key store in " + copy, errno);
    std::error_code ec;
    fs::remove(temporary, ec);
    return false;
  }
  // The folder is not flushed: a rename the disk loses leaves the copy
  // before, which is as good, and a sequence does not wait for it.
  return true;
}

std::string PutAside(const std::string& file, std::string& error) {
  const std::string aside = AsideName(file);
  std::error_code ec;
  // The log holds the latest changes of the damaged store; with the good
  // copy in place it would be played into that.
  if (fs::exists(file + "-wal", ec) && std::rename((file + "-wal").c_str(), (aside + "-wal").c_str()) != 0) {
    error = SystemError("cannot put " + file + "-wal aside", errno);
    return {};
  }
  fs::remove(file + "-shm", ec);
  if (!fs::exists(file, ec)) return aside;
  // A second name keeps a store in place until the good copy replaces it
  // in one rename; where the file system has none, a copy does.
  if (link(file.c_str(), aside.c_str()) != 0 &&
      !fs::copy_file(file, aside, fs::copy_options::overwrite_existing, ec)) {
    error = "cannot put " + file + " aside as " + aside + ": " + ec.message();
    return {};
  }
  SyncFolderOf(aside);
  return aside;
}

bool RestoreLastGoodCopy(const std::string& file, std::string& error) {
  const std::string copy = LastGoodCopyOf(file);
  // Nobody changes the copy: it is read as it lies, without a log.
  sqlite3* good = nullptr;
  const std::string uri = SqliteFileUri(copy) + "?immutable=1";
  bool ok =
      sqlite3_open_v2(uri.c_str(), &good, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr) == SQLITE_OK &&
      QuickCheckPasses(good);
  const std::string temporary = OwnTemporary(file, kRestoring);
  if (!ok) {
    error = "the last good copy " + copy + " is damaged too";
  } else {
    ok = BackUpInto(good, temporary, error);
  }
  sqlite3_close(good);
  if (!ok) return false;
  if (std::rename(temporary.c_str(), file.c_str()) != 0) {
    error = SystemError("cannot put the last good copy in place of " + file, errno);
    std::error_code ec;
    fs::remove(temporary, ec);
    return false;
  }
  SyncFolderOf(file);
  return true;
}

namespace {

constexpr const char* kRestored = "restored\n";
constexpr const char* kLost = "lost\n";

std::string RecoveryNoteOf(const std::string& file) { return file + ".repaired"; }

}  // namespace

bool NoteRecovery(const std::string& file, KeyStore::Recovery recovery, std::string& error) {
  const std::string note = RecoveryNoteOf(file);
  const std::string temporary = OwnTemporary(note, kSaving);
  const char* text = recovery == KeyStore::Recovery::Restored ? kRestored : kLost;
  const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  bool ok = fd >= 0;
  if (ok) {
    ok = write(fd, text, std::strlen(text)) == static_cast<ssize_t>(std::strlen(text)) && fsync(fd) == 0;
    ok = close(fd) == 0 && ok;
  }
  if (!ok || std::rename(temporary.c_str(), note.c_str()) != 0) {
    error = SystemError("cannot note the repair in " + note + ", the user is not told of it", errno);
    std::error_code ec;
    fs::remove(temporary, ec);
    return false;
  }
  SyncFolderOf(note);
  return true;
}

KeyStore::Recovery TakeNotedRecovery(const std::string& file) {
  const std::string note = RecoveryNoteOf(file);
  char text[16] = {};
  const int fd = open(note.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return KeyStore::Recovery::None;
  const ssize_t n = read(fd, text, sizeof text - 1);
  close(fd);
  // Only the process that removes the note tells.
  if (unlink(note.c_str()) != 0) return KeyStore::Recovery::None;
  return n > 0 && std::strcmp(text, kRestored) == 0 ? KeyStore::Recovery::Restored : KeyStore::Recovery::Lost;
}

void RemoveLeftoverCopies(const std::string& file) {
  const fs::path path(file);
  const std::string saving = fs::path(LastGoodCopyOf(file)).filename().string() + kSaving;
  const std::string noting = fs::path(RecoveryNoteOf(file)).filename().string() + kSaving;
  const std::string restoring = path.filename().string() + kRestoring;
  std::error_code ec;
  for (fs::directory_iterator it(path.parent_path().empty() ? "." : path.parent_path(), ec), end;
       !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    std::string pid;
    if (name.starts_with(saving)) pid = name.substr(saving.size());
    if (name.starts_with(restoring)) pid = name.substr(restoring.size());
    if (name.starts_with(noting)) pid = name.substr(noting.size());
    if (pid.empty() || pid.find_first_not_of("0123456789") != std::string::npos) continue;
    // Another process that still runs may be in the middle of its save.
    const long id = std::strtol(pid.c_str(), nullptr, 10);
    if (kill(static_cast<pid_t>(id), 0) == 0 || errno != ESRCH) continue;
    std::error_code removeError;
    fs::remove(it->path(), removeError);
  }
}

}  // namespace ostrel::platform
