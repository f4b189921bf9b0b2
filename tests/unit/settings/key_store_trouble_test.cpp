// The key store under trouble: a file the user may not write, a file another
// process keeps locked, a file that is damaged or no store at all. Each call
// fails rather than crashes, reads give their defaults, the user is told
// once what it means, and the store works again when the trouble is over.
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "core/byte_order.h"
#include "platform/linux/registry_location.h"
#include "platform/linux/sqlite_key_store.h"
#include "settings/reg_key.h"
#include "support/sqlite_lock.h"
#include "unit/platform/scoped_env.h"
#include "unit/platform/scratch_folder.h"

namespace ostrel::platform {
namespace {

namespace fs = std::filesystem;
using testing::ScopedEnv;
using testing::ScratchFolder;

bool SetMark(KeyStore& store, const std::string& path, const std::string& name, std::uint32_t v) {
  const KeyStore::Handle h = store.CreateKey(KeyStore::kCurrentUser, path.c_str());
  std::uint8_t bytes[4];
  WriteLe32(bytes, v);
  const bool ok =
      h != KeyStore::kNone && store.SetValue(h, name.c_str(), KeyStore::ValueType::Dword, bytes, 4);
  store.CloseKey(h);
  return ok;
}

std::optional<std::uint32_t> Mark(KeyStore& store, const std::string& path, const std::string& name) {
  const KeyStore::Handle h = store.CreateKey(KeyStore::kCurrentUser, path.c_str());
  std::uint8_t b[4] = {};
  KeyStore::ValueType type{};
  std::size_t size = 0;
  const bool ok = h != KeyStore::kNone && store.QueryValue(h, name.c_str(), type, b, sizeof b, size);
  store.CloseKey(h);
  if (!ok || size != 4) return std::nullopt;
  return ReadLe32(b);
}

// A store file holding one game mark, closed again.
void MakeStore(const std::string& file) {
  std::string error;
  auto store = SqliteKeyStore::Open(file, error);
  ASSERT_TRUE(store) << error;
  ASSERT_TRUE(SetMark(*store, "Software\\StudioOstrel", "Install GAME1", 1));
}

// Runs body as a user who may not write what root may: the tests run as
// root in CI, for whom permissions do not count. The body's result comes
// back through the exit code.
bool AsOrdinaryUser(const std::function<bool()>& body) {
  if (geteuid() != 0) return body();
  const pid_t pid = fork();
  if (pid == 0) {
    const gid_t nogroup = 65534;
    if (setgroups(0, nullptr) != 0 || setgid(nogroup) != 0 || setuid(65534) != 0) _exit(2);
    _exit(body() ? 0 : 1);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

struct Notices {
  std::vector<std::string> lines;
  SqliteKeyStore::NoticeSink Sink() {
    return [this](const std::string& line) { lines.push_back(line); };
  }
};

TEST(KeyStoreTrouble, AReadOnlyFileIsReadAndNothingIsWritten) {
  for (const bool folderToo : {false, true}) {
    SCOPED_TRACE(folderToo ? "read-only folder and file" : "read-only file");
    ScratchFolder dir;
    const std::string file = dir / "registry.sqlite3";
    MakeStore(file);
    ASSERT_EQ(chmod(file.c_str(), 0444), 0);
    ASSERT_EQ(chmod(dir.path().c_str(), folderToo ? 0555 : 0777), 0);
    EXPECT_TRUE(AsOrdinaryUser([&] {
      std::string error;
      auto store = SqliteKeyStore::Open(file, error);
      if (!store) {
        std::fprintf(stderr, "open: %s\n", error.c_str());
        return false;
      }
      const bool read = store->ReadOnly() && Mark(*store, "Software\\StudioOstrel", "Install GAME1") == 1u;
      const bool refused = !SetMark(*store, "Software\\StudioOstrel", "Install GAME1", 2) &&
                           !SetMark(*store, "Software\\Other", "x", 1) &&
                           !store->DeleteKey(KeyStore::kCurrentUser, "Software\\StudioOstrel");
      const bool kept = Mark(*store, "Software\\StudioOstrel", "Install GAME1") == 1u;
      if (!(read && refused && kept)) {
        std::fprintf(stderr, "read %d refused %d kept %d\n", read, refused, kept);
      }
      return read && refused && kept;
    }));
    chmod(dir.path().c_str(), 0755);
  }
}

TEST(KeyStoreTrouble, AStoreThatCannotBeHadLeavesTheMenuAStoreOfDefaults) {
  ScratchFolder dir;
  struct Case {
    const char* what;
    std::function<std::string()> prepare;  // the file to name
    const char* notice;
  };
  const Case cases[] = {
      {"a folder where the file should be",
       [&] {
         fs::create_directories(dir / "folder.sqlite3");
         return dir / "folder.sqlite3";
       },
       "cannot open the key store"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string file = c.prepare();
    const auto before = fs::is_regular_file(file) ? testing::ReadHostFile(file) : std::string();
    ScopedEnv env("OSTREL_REGISTRY", file.c_str());
    std::vector<std::string> notices;
    auto store = OpenKeyStoreFromEnvironment([&](const std::string& line) { notices.push_back(line); });
    ASSERT_TRUE(store);
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_NE(notices[0].find(c.notice), std::string::npos) << notices[0];
    EXPECT_NE(notices[0].find("the menu runs without it"), std::string::npos) << notices[0];

    settings::RegKey reg(*store);
    reg.Open(KeyStore::kCurrentUser, "StudioOstrel");
    EXPECT_EQ(reg.GetDword("", "Install GAME1", 7), 7u);
    EXPECT_EQ(reg.SetDword("", "Install GAME1", 1), 0);
    reg.Close();
    if (fs::is_regular_file(file)) {
      EXPECT_EQ(testing::ReadHostFile(file), before) << "the file is left alone";
    }
  }
}

// A damaged store in a folder the user may not write cannot be put aside:
// the menu runs without it, and the file stays as it is.
TEST(KeyStoreTrouble, ADamagedStoreThatCannotBePutAsideIsLeftAlone) {
  ScratchFolder dir;
  const std::string file = dir / "registry.sqlite3";
  const std::string damaged(4096, 'x');
  testing::WriteHostFile(file, damaged);
  ASSERT_EQ(chmod(dir.path().c_str(), 0555), 0);
  EXPECT_TRUE(AsOrdinaryUser([&] {
    std::vector<std::string> notices;
    const bool opened =
        OpenKeyStoreFile(file, [&](const std::string& line) { notices.push_back(line); }) != nullptr;
    const bool told = notices.size() == 1 && notices[0].find("is not a key store") != std::string::npos &&
                      notices[0].find("cannot put") != std::string::npos &&
                      notices[0].find("the menu runs without it") != std::string::npos;
    if (!told) std::fprintf(stderr, "notices: %s\n", notices.empty() ? "none" : notices[0].c_str());
    return !opened && told;
  }));
  chmod(dir.path().c_str(), 0755);
  EXPECT_EQ(testing::ReadHostFile(file), damaged);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

// A store whose header is sound but whose pages are not, opened as it is
// (as damage that comes while the program runs meets it): every call fails
// or gives what it can, none crashes.
TEST(KeyStoreTrouble, DamagedPagesFailCallsWithoutACrash) {
  ScratchFolder dir;
  const std::string file = dir / "registry.sqlite3";
  {
    std::string error;
    auto store = SqliteKeyStore::Open(file, error);
    ASSERT_TRUE(store) << error;
    for (int i = 0; i < 300; ++i) {
      ASSERT_TRUE(SetMark(*store, "Software\\StudioOstrel\\T" + std::to_string(i), "Install GAME1", 1));
    }
  }
  {
    std::fstream f(file, std::ios::in | std::ios::out | std::ios::binary);
    const std::string garbage(3 * 4096, '\xA5');
    f.seekp(4096);  // the first page, with the header, stays
    f.write(garbage.data(), static_cast<std::streamsize>(garbage.size()));
  }
  std::string error;
  auto store = SqliteKeyStore::Open(file, error, SqliteKeyStore::Opening::AsItIs);
  if (!store) {
    EXPECT_FALSE(error.empty());
    return;
  }
  EXPECT_FALSE(store->CheckIntegrity());
  for (int i = 0; i < 300; i += 7) {
    const std::string key = "Software\\StudioOstrel\\T" + std::to_string(i);
    const auto mark = Mark(*store, key, "Install GAME1");
    if (mark) {
      EXPECT_EQ(*mark, 1u);
    }
    SetMark(*store, key, "Install GAME1", 2);
    store->DeleteKey(KeyStore::kCurrentUser, key.c_str());
  }
  std::vector<RegistryKey> keys;
  store->ReadAll(keys, error);
}

TEST(KeyStoreTrouble, ALockHeldPastTheWaitFailsWritesOnceWaitedAndTheStoreRecovers) {
  ScratchFolder dir;
  const std::string file = dir / "registry.sqlite3";
  MakeStore(file);
  std::string error;
  auto store = SqliteKeyStore::Open(file, error);
  ASSERT_TRUE(store) << error;
  Notices notices;
  store->SetNoticeSink(notices.Sink());

  test::LockHolder holder(file);
  ASSERT_TRUE(holder.Locked());
  // The other process only writes: what the store holds is still read.
  EXPECT_EQ(Mark(*store, "Software\\StudioOstrel", "Install GAME1"), 1u);
  EXPECT_FALSE(SetMark(*store, "Software\\StudioOstrel", "Install GAME2", 2));
  ASSERT_EQ(notices.lines.size(), 1u);
  EXPECT_NE(notices.lines[0].find("stayed locked by another process"), std::string::npos) << notices.lines[0];
  // Given up: the next writes fail without waiting the whole time again.
  EXPECT_FALSE(SetMark(*store, "Software\\StudioOstrel", "Install GAME3", 2));
  EXPECT_EQ(store->CreateKey(KeyStore::kCurrentUser, "Software\\New"), KeyStore::kNone);
  EXPECT_EQ(notices.lines.size(), 1u);

  ASSERT_TRUE(holder.Release());
  EXPECT_TRUE(SetMark(*store, "Software\\StudioOstrel", "Install GAME2", 2));
  ASSERT_EQ(notices.lines.size(), 2u);
  EXPECT_NE(notices.lines[1].find("free again"), std::string::npos) << notices.lines[1];
  EXPECT_EQ(Mark(*store, "Software\\StudioOstrel", "Install GAME2"), 2u);
  EXPECT_EQ(Mark(*store, "Software\\StudioOstrel", "Install GAME3"), std::nullopt);
  const KeyStore::Handle holderKey = store->CreateKey(KeyStore::kCurrentUser, "Holder");
  EXPECT_NE(holderKey, KeyStore::kNone) << "the other process's write is there";
  store->CloseKey(holderKey);
  EXPECT_TRUE(store->CheckIntegrity());
}

}  // namespace
}  // namespace ostrel::platform
