// The key store's last good copy, and the putting aside of a damaged store.
//
// After each sequence of changes that went through, the store is saved
// beside itself as FILE.last-good: SQLite's backup API writes it into a file
// of this process's own, which is checked, flushed to the disk and renamed
// over the copy before. A crash at any moment leaves the copy before or the
// new one, never a part of one; what a killed save left behind goes at a
// later opening.
//
// A damaged store is put aside as FILE.damaged-YYYYMMDD-HHMMSS (local time),
// its write-ahead log with it, so nothing of it is lost; the last good copy,
// when it is sound, then takes its place in one rename. The repair is noted
// beside the store until the user is told: the disc instance of a start may
// repair, the menu it starts tells.
#pragma once

#include <functional>
#include <string>

#include "platform/platform.h"

struct sqlite3;

namespace ostrel::platform {

std::string LastGoodCopyOf(const std::string& file);

// A file: URI of a path, for opening it with parameters.
std::string SqliteFileUri(const std::string& path);

// Whether SQLite's quick check finds the main database of db sound.
bool QuickCheckPasses(sqlite3* db);

// Saves the main database of db as the last good copy of file. pause, when
// given, is called once the new copy is written and checked but not yet in
// its place (tests end the process there). False with a message in error;
// the copy before is then kept.
bool SaveLastGoodCopy(sqlite3* db, const std::string& file, const std::function<void()>& pause,
                      std::string& error);

// Puts file and its log aside and removes its shared-memory index. The file
// stays in its place as well (a second name of it, or a copy) until a good
// copy is renamed over it or it is removed. The name it got aside; empty
// with a message in error when it cannot be put aside.
std::string PutAside(const std::string& file, std::string& error);

// Puts a copy of the last good copy of file in file's place, when that copy
// is sound; false with a message in error.
bool RestoreLastGoodCopy(const std::string& file, std::string& error);

// Notes a repair of file beside it (FILE.repaired) until the user is told;
// false with a message in error when it cannot be noted.
bool NoteRecovery(const std::string& file, KeyStore::Recovery recovery, std::string& error);
// The repair noted beside file, taken away; None when there is none.
KeyStore::Recovery TakeNotedRecovery(const std::string& file);

// Removes the half-made copies that saves of processes which have ended
// left beside file.
void RemoveLeftoverCopies(const std::string& file);

}  // namespace ostrel::platform
