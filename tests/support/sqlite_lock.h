// Another process that takes the write lock of an SQLite file (the key
// store) and keeps it until told to let go, for the tests of the store
// under trouble.
#pragma once

#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

namespace ostrel::test {

// The child takes the lock (and writes a key named Holder in it) before the
// constructor returns; Release commits and waits for the child to end.
class LockHolder {
 public:
  explicit LockHolder(const std::string& file) {
    if (pipe(toChild_) != 0 || pipe(fromChild_) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      sqlite3* db = nullptr;
      char go = 0;
      if (sqlite3_open(file.c_str(), &db) != SQLITE_OK ||
          sqlite3_exec(db, "BEGIN EXCLUSIVE; INSERT INTO keys(parent, name) VALUES(1, 'Holder')", nullptr,
                       nullptr, nullptr) != SQLITE_OK) {
        _exit(2);
      }
      if (write(fromChild_[1], "l", 1) != 1 || read(toChild_[0], &go, 1) != 1) _exit(3);
      _exit(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK ? 0 : 4);
    }
    char locked = 0;
    locked_ = read(fromChild_[0], &locked, 1) == 1;
  }
  ~LockHolder() { Release(); }
  bool Locked() const { return locked_; }
  // Lets go of the lock (committing) and waits for the process to end.
  bool Release() {
    if (pid_ <= 0) return false;
    const bool told = write(toChild_[1], "g", 1) == 1;
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = 0;
    for (int fd : {toChild_[0], toChild_[1], fromChild_[0], fromChild_[1]}) close(fd);
    return told && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }

 private:
  int toChild_[2] = {-1, -1};
  int fromChild_[2] = {-1, -1};
  pid_t pid_ = 0;
  bool locked_ = false;
};

}  // namespace ostrel::test
