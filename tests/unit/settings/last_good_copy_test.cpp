// The key store's last good copy: a store damaged in the ways a disk or a
// crash damages files is put aside at the next opening and the copy takes
// its place; without a copy the user learns the record is lost; a save of
// the copy killed half way leaves the copy before.
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "platform/linux/last_good_copy.h"
#include "platform/linux/registry_location.h"
#include "platform/linux/sqlite_key_store.h"
#include "settings/reg_key.h"
#include "unit/platform/scratch_folder.h"

namespace ostrel::platform {
namespace {

namespace fs = std::filesystem;
using testing::ReadHostFile;
using testing::ScratchFolder;
using Recovery = KeyStore::Recovery;

constexpr std::uintmax_t kPage = 4096;

std::string Export(SqliteKeyStore& store) {
  std::string text;
  std::string error;
  EXPECT_TRUE(store.ExportText(text, error)) << error;
  return text;
}

// The record of an install of many titles, made as the program makes it:
// one sequence (open, marks, close) per title. Enough keys for the store to
// span many pages.
void Install(KeyStore& store, int titles) {
  settings::RegKey reg(store);
  for (int t = 1; t <= titles; ++t) {
    reg.Open(KeyStore::kCurrentUser, "StudioOstrel");
    const std::string title = "Product\\Title " + std::to_string(t);
    reg.SetDword("Product\\Menu", ("Install GAME" + std::to_string(t)).c_str(), 1);
    reg.SetDword(title.c_str(), "Install KOE", 1);
    reg.SetString(title.c_str(), "CDPath", "D:");
    reg.Close();
  }
}

// A store in file holding the record of an install of titles, closed again
// (everything is then in the main file); the record as text.
std::string MakeStore(const std::string& file, int titles) {
  std::string error;
  auto store = SqliteKeyStore::Open(file, error);
  EXPECT_TRUE(store) << error;
  if (!store) return {};
  Install(*store, titles);
  return Export(*store);
}

// Every file of folder with its bytes.
std::map<std::string, std::string> Files(const std::string& folder) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::directory_iterator(folder)) {
    files[entry.path().filename().string()] =
        entry.is_directory() ? "(folder)" : ReadHostFile(entry.path().string());
  }
  return files;
}

std::string AsideOf(const std::map<std::string, std::string>& files) {
  for (const auto& [name, bytes] : files) {
    if (name.starts_with("registry.sqlite3.damaged-") && !name.ends_with("-wal")) return name;
  }
  return {};
}

// Whether the database in file opens and passes SQLite's check.
bool Sound(const std::string& file) {
  sqlite3* db = nullptr;
  const std::string uri = SqliteFileUri(file) + "?immutable=1";
  const bool ok =
      sqlite3_open_v2(uri.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr) == SQLITE_OK &&
      QuickCheckPasses(db);
  sqlite3_close(db);
  return ok;
}

void Overwrite(const std::string& file, std::uintmax_t at, const std::string& bytes) {
  std::fstream f(file, std::ios::in | std::ios::out | std::ios::binary);
  f.seekp(static_cast<std::streamoff>(at));
  f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string RandomBytes(std::mt19937& random, std::size_t n) {
  std::string bytes(n, '\0');
  for (char& c : bytes) c = static_cast<char>(random());
  return bytes;
}

struct Damage {
  const char* what;
  std::function<void(const std::string&)> apply;
  // Without a last good copy: an empty file is taken for a new store.
  Recovery withoutCopy;
};

const Damage kDamages[] = {
    {"0 bytes", [](const std::string& f) { fs::resize_file(f, 0); }, Recovery::None},
    {"cut in half", [](const std::string& f) { fs::resize_file(f, fs::file_size(f) / 2); }, Recovery::Lost},
    {"random pages after the header",
     [](const std::string& f) {
       std::mt19937 random(27);
       const std::uintmax_t pages = fs::file_size(f) / kPage;
       for (int i = 0; i < 3; ++i) {
         const std::uintmax_t page = 1 + random() % (pages - 1);  // never the first
         Overwrite(f, page * kPage, RandomBytes(random, kPage));
       }
     },
     Recovery::Lost},
    {"garbage header",
     [](const std::string& f) {
       std::mt19937 random(9);
       Overwrite(f, 0, RandomBytes(random, 100));
     },
     Recovery::Lost},
};

TEST(LastGoodCopy, ADamagedStoreIsPutAsideAndTheLastGoodCopyTakesItsPlace) {
  for (const Damage& damage : kDamages) {
    for (const bool withCopy : {true, false}) {
      SCOPED_TRACE(std::string(damage.what) + (withCopy ? ", with a last good copy" : ", without a copy"));
      ScratchFolder dir;
      const std::string file = dir / "registry.sqlite3";
      const std::string copy = LastGoodCopyOf(file);
      const std::string record = MakeStore(file, 40);
      ASSERT_TRUE(Sound(copy));
      ASSERT_GT(fs::file_size(file), 4 * kPage);
      if (!withCopy) fs::remove(copy);
      fs::create_directories(dir / "other");
      std::ofstream(dir / "other.txt") << "not the store's";
      damage.apply(file);
      const auto before = Files(dir.path());

      std::vector<std::string> notices;
      auto store = OpenKeyStoreFile(file, [&](const std::string& line) { notices.push_back(line); });
      ASSERT_TRUE(store);
      const Recovery expected = withCopy ? Recovery::Restored : damage.withoutCopy;
      EXPECT_EQ(store->TakeRecovery(), expected);
      EXPECT_EQ(store->TakeRecovery(), Recovery::None) << "told once";
      EXPECT_EQ(Export(*store), expected == Recovery::Restored ? record : std::string());
      const auto after = Files(dir.path());
      store.reset();

      if (expected == Recovery::None) {
        EXPECT_TRUE(notices.empty());
        EXPECT_EQ(AsideOf(after), "");
        continue;
      }
      ASSERT_EQ(notices.size(), 1u);
      EXPECT_NE(
          notices[0].find(withCopy ? "the last good copy took its place" : "there is no last good copy"),
          std::string::npos)
          << notices[0];
      // The damaged store is kept as it was, under a name with the time.
      const std::string aside = AsideOf(after);
      ASSERT_NE(aside, "");
      EXPECT_NE(notices[0].find("put aside as " + dir / aside), std::string::npos) << notices[0];
      EXPECT_EQ(after.at(aside), before.at("registry.sqlite3"));
      // Nothing else changed: the copy stays what it was (or is the new
      // store's first), the other files are untouched.
      for (const auto& [name, bytes] : before) {
        if (name == "registry.sqlite3" || (name == "registry.sqlite3.last-good" && !withCopy)) continue;
        EXPECT_EQ(after.count(name) == 1 ? after.at(name) : "(gone)", bytes) << name;
      }
      std::set<std::string> added;
      for (const auto& [name, bytes] : after) {
        if (before.count(name) == 0) added.insert(name);
      }
      std::set<std::string> allowed = {aside, "registry.sqlite3-wal", "registry.sqlite3-shm"};
      if (!withCopy) allowed.insert("registry.sqlite3.last-good");
      for (const std::string& name : added) EXPECT_EQ(allowed.count(name), 1u) << name << " was added";
      EXPECT_TRUE(Sound(copy));
    }
  }
}

TEST(LastGoodCopy, AStoreThatIsGoneComesBackFromItsCopyAndADamagedCopyIsNotUsed) {
  ScratchFolder dir;
  const std::string file = dir / "registry.sqlite3";
  const std::string record = MakeStore(file, 3);
  fs::remove(file);
  std::string error;
  auto store = SqliteKeyStore::Open(file, error);
  ASSERT_TRUE(store) << error;
  EXPECT_EQ(store->TakeRecovery(), Recovery::Restored);
  EXPECT_EQ(Export(*store), record);
  store.reset();

  // Both damaged: the copy is put aside too, and the new store's first copy
  // does not take its name.
  Overwrite(file, 0, std::string(100, 'x'));
  Overwrite(LastGoodCopyOf(file), 0, std::string(100, 'y'));
  store = SqliteKeyStore::Open(file, error);
  ASSERT_TRUE(store) << error;
  EXPECT_EQ(store->TakeRecovery(), Recovery::Lost);
  EXPECT_NE(store->RecoveryNote().find("is damaged too"), std::string::npos) << store->RecoveryNote();
  EXPECT_EQ(Export(*store), "");
  int asideCopies = 0;
  for (const auto& [name, bytes] : Files(dir.path())) {
    if (name.starts_with("registry.sqlite3.last-good.damaged-")) {
      ++asideCopies;
      EXPECT_EQ(bytes.substr(0, 100), std::string(100, 'y'));
    }
  }
  EXPECT_EQ(asideCopies, 1);
}

// The copy follows the sequences: a sequence still open has not been copied,
// a closed one has.
TEST(LastGoodCopy, TheCopyIsSavedWhenASequenceEnds) {
  ScratchFolder dir;
  const std::string file = dir / "registry.sqlite3";
  std::string error;
  auto store = SqliteKeyStore::Open(file, error);
  ASSERT_TRUE(store) << error;
  settings::RegKey reg(*store);
  reg.Open(KeyStore::kCurrentUser, "StudioOstrel");
  reg.SetDword("", "Install GAME1", 2);
  const std::string during = ReadHostFile(LastGoodCopyOf(file));
  reg.SetDword("", "Install GAME1", 1);
  EXPECT_EQ(ReadHostFile(LastGoodCopyOf(file)), during);
  reg.Close();
  EXPECT_NE(ReadHostFile(LastGoodCopyOf(file)), during);

  auto copy = SqliteKeyStore::Open(LastGoodCopyOf(file), error, SqliteKeyStore::Opening::AsItIs);
  ASSERT_TRUE(copy) << error;
  EXPECT_EQ(Export(*copy), Export(*store));
}

// A child saves its copy and is killed when the new copy is written but not
// yet in its place: the copy before stays whole, and the next opening takes
// away what the save left.
TEST(LastGoodCopy, AKillDuringTheSaveLeavesTheCopyBefore) {
  ScratchFolder dir;
  const std::string file = dir / "registry.sqlite3";
  const std::string record = MakeStore(file, 5);
  const std::string copyBefore = ReadHostFile(LastGoodCopyOf(file));

  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    close(fds[0]);
    std::string error;
    auto store = SqliteKeyStore::Open(file, error);
    if (!store) _exit(2);
    store->SetCopyPause([&] {
      const char ready = 1;
      if (write(fds[1], &ready, 1) != 1) _exit(3);
      for (;;) pause();
    });
    Install(*store, 6);
    _exit(4);
  }
  close(fds[1]);
  char ready = 0;
  ASSERT_EQ(read(fds[0], &ready, 1), 1) << "the child never reached its save";
  close(fds[0]);
  ASSERT_EQ(kill(pid, SIGKILL), 0);
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFSIGNALED(status));

  const auto files = Files(dir.path());
  EXPECT_EQ(files.at("registry.sqlite3.last-good"), copyBefore);
  EXPECT_EQ(files.count("registry.sqlite3.last-good.saving-" + std::to_string(pid)), 1u);
  EXPECT_TRUE(Sound(LastGoodCopyOf(file)));

  // The copy before is good: it brings back the record before the child's
  // sequence when the store goes.
  fs::remove(file);
  std::string error;
  auto store = SqliteKeyStore::Open(file, error);
  ASSERT_TRUE(store) << error;
  EXPECT_EQ(store->TakeRecovery(), Recovery::Restored);
  EXPECT_EQ(Export(*store), record);
  EXPECT_EQ(Files(dir.path()).count("registry.sqlite3.last-good.saving-" + std::to_string(pid)), 0u);
}

}  // namespace
}  // namespace ostrel::platform
