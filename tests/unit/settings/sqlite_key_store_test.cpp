// The key store of the Linux build: persistence across processes and
// crashes, and its text form for `ostrel reg`.
#include "platform/linux/sqlite_key_store.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "core/byte_order.h"
#include "platform/linux/registry_location.h"
#include "settings/reg_key.h"

namespace ostrel::platform {
namespace {

using Handle = KeyStore::Handle;

// A folder on disk that lives as long as one test. The tests declare it before the stores they
// open in it, so the stores are destroyed and their files closed before the folder goes. Pass it
// by reference, as RunReg does: a copy would remove the folder when the copy dies.
class TempFolder {
 public:
  TempFolder() {
    // mkdtemp writes the name it chose over the six X characters, so the pattern must be a
    // writable string, and it holds the real path after the call.
    std::string pattern = (std::filesystem::temp_directory_path() / "ostrel-reg-XXXXXX").string();
    path_ = mkdtemp(pattern.data()) != nullptr ? pattern : std::string();
  }
  ~TempFolder() {
    // With an error_code remove_all reports a failed removal there instead of throwing, which
    // inside a destructor would end the program. An empty path_ means mkdtemp failed and there is
    // nothing to remove.
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
  }
  // Joins the names and touches nothing on disk, so a test can ask for a file that must not exist
  // yet.
  std::string File(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// A failed open is recorded with EXPECT, which lets the test go on with a null pointer. A test
// that opens several stores therefore follows up with ASSERT_TRUE before using them.
std::unique_ptr<SqliteKeyStore> OpenStore(const std::string& file) {
  std::string error;
  auto store = SqliteKeyStore::Open(file, error);
  EXPECT_TRUE(store) << error;
  return store;
}

// Opens the key by path, creating it where needed, writes four bytes and closes it again, so no
// handle outlives the call. The result is false when either the open or the write is refused, and
// the killed writer below relies on that to report finished writes alone.
bool SetDword(KeyStore& store, const std::string& path, const std::string& name, std::uint32_t v) {
  const Handle h = store.CreateKey(KeyStore::kCurrentUser, path.c_str());
  std::uint8_t bytes[4];
  // The store keeps plain bytes, so the number is laid out low byte first: 1 becomes 01 00 00 00,
  // which the export shows as dword:00000001.
  WriteLe32(bytes, v);
  const bool ok =
      h != KeyStore::kNone && store.SetValue(h, name.c_str(), KeyStore::ValueType::Dword, bytes, 4);
  store.CloseKey(h);
  return ok;
}

// Writes the bytes as given with the length of the std::string, so a terminating zero is stored
// only if the caller counted it in. That lets the tests store strings without a zero and dwords of
// the wrong size.
bool Set(KeyStore& store, const std::string& path, const char* name, KeyStore::ValueType type,
         const std::string& bytes) {
  const Handle h = store.CreateKey(KeyStore::kCurrentUser, path.c_str());
  const bool ok = store.SetValue(h, name, type, bytes.data(), bytes.size());
  store.CloseKey(h);
  return ok;
}

// Reads through CreateKey, so asking for a value in a key that is not there makes the key as a
// side effect. The type is not compared: nullopt means that the query failed or that the value is
// not four bytes long.
std::optional<std::uint32_t> GetDword(KeyStore& store, const std::string& path, const std::string& name) {
  const Handle h = store.CreateKey(KeyStore::kCurrentUser, path.c_str());
  std::uint8_t b[4] = {};
  KeyStore::ValueType type{};
  std::size_t size = 0;
  const bool ok = store.QueryValue(h, name.c_str(), type, b, sizeof b, size);
  store.CloseKey(h);
  if (!ok || size != 4) return std::nullopt;
  return ReadLe32(b);
}

// The whole store as one text. Tests take it before and after a step and compare the two to show
// what the step changed.
std::string Export(SqliteKeyStore& store) {
  std::string text;
  std::string error;
  EXPECT_TRUE(store.ExportText(text, error)) << error;
  return text;
}

// Two instances on one file play the part of two processes. Each has to see what the other
// committed without being reopened, and deletions count as much as writes.
TEST(SqliteKeyStore, WritesReachAnotherInstanceAndSurviveReopening) {
  TempFolder tmp;
  const std::string file = tmp.File("sub/folder/registry.sqlite3");  // folders made on open
  auto first = OpenStore(file);
  auto second = OpenStore(file);
  ASSERT_TRUE(first && second);
  ASSERT_TRUE(SetDword(*first, "Software\\Maker", "Install GAME1", 2));
  // The lookup differs in case from the write in both the key path and the value name, so it also
  // shows that both are matched without regard to case.
  EXPECT_EQ(GetDword(*second, "software\\MAKER", "install game1"), 2u);

  // A handle of a key the other instance deleted stops working.
  const Handle h = second->CreateKey(KeyStore::kCurrentUser, "Software\\Maker");
  EXPECT_TRUE(first->DeleteKey(KeyStore::kCurrentUser, "Software\\Maker"));
  // Even a write of no bytes has to fail here: the refusal comes from the key being gone, not from
  // the data.
  EXPECT_EQ(second->SetValue(h, "x", KeyStore::ValueType::Binary, "", 0), false);
  EXPECT_EQ(second->CreateKey(h, "Sub"), KeyStore::kNone);
  second->CloseKey(h);

  // The path can be used again after the deletion. It gets a new key, while the handle closed
  // above belonged to the old one.
  ASSERT_TRUE(SetDword(*second, "Software\\Maker", "Install GAME1", 1));
  // Both instances must be closed before the file is opened again, so that the value read next can
  // come from nothing but the disk.
  first.reset();
  second.reset();
  auto reopened = OpenStore(file);
  EXPECT_EQ(GetDword(*reopened, "Software\\Maker", "Install GAME1"), 1u);
  EXPECT_TRUE(reopened->CheckIntegrity());
}

// The disc instance and its temporary copy share the file, and script
// threads share one instance: writers wait for each other instead of failing.
TEST(SqliteKeyStore, ConcurrentWritersAllSucceed) {
  TempFolder tmp;
  const std::string file = tmp.File("registry.sqlite3");
  auto a = OpenStore(file);
  auto b = OpenStore(file);
  ASSERT_TRUE(a && b);
  constexpr int kThreads = 4;
  constexpr int kWrites = 40;
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      // Threads 0 and 2 share one instance and threads 1 and 3 the other, so writers meet both
      // inside an instance and between two instances on the file.
      KeyStore& store = (t % 2 == 0) ? *a : *b;
      for (int i = 0; i < kWrites; ++i) {
        // The thread number is in the path, so no thread overwrites another's values, and the five
        // keys of a thread hold eight values each. Thread 1 at i = 7 writes the value v7 under
        // Software\T1\K2.
        const std::string key = "Software\\T" + std::to_string(t) + "\\K" + std::to_string(i % 5);
        if (!SetDword(store, key, "v" + std::to_string(i), static_cast<std::uint32_t>(i))) ++failures;
        // The read follows the write at once in the same thread, so a write that returned true but
        // is not yet visible counts as a failure too. The counter is atomic because four threads
        // add to it.
        if (GetDword(store, key, "v" + std::to_string(i)) != static_cast<std::uint32_t>(i)) ++failures;
      }
    });
  }
  // The joins come before the counter is read and before the vector is destroyed: destroying a
  // thread that is still joinable terminates the program.
  for (auto& th : threads) th.join();
  EXPECT_EQ(failures.load(), 0);
  // Reads everything back through b, including what threads 0 and 2 wrote through a.
  for (int t = 0; t < kThreads; ++t) {
    for (int i = 0; i < kWrites; ++i) {
      EXPECT_EQ(GetDword(*b, "Software\\T" + std::to_string(t) + "\\K" + std::to_string(i % 5),
                         "v" + std::to_string(i)),
                static_cast<std::uint32_t>(i));
    }
  }
}

TEST(SqliteKeyStore, RefusesWhatCannotBeAKeyStore) {
  TempFolder tmp;
  const std::string file = tmp.File("not-a-store");
  // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
  // file before the store opens it.
  std::ofstream(file) << "this is a text file, long enough to be no database at all\n";
  // Opened as it is (a store opened to be used puts such a file aside).
  std::string error;
  EXPECT_FALSE(SqliteKeyStore::Open(file, error, SqliteKeyStore::Opening::AsItIs));
  EXPECT_NE(error.find("not a key store"), std::string::npos) << error;

  auto store = OpenStore(":memory:");
  EXPECT_FALSE(store->DeleteKey(KeyStore::kCurrentUser, ""));  // the root stays
  EXPECT_EQ(store->CreateKey(12345, "x"), KeyStore::kNone);    // no such handle
  EXPECT_EQ(store->CreateKey(KeyStore::kCurrentUser, "line\nbreak"), KeyStore::kNone);
  // Value names follow the same rule as key names: the key "k" is fine, the carriage return in the
  // value name is what gets refused.
  EXPECT_FALSE(Set(*store, "k", "line\rbreak", KeyStore::ValueType::Binary, ""));
  // Such a key cannot be opened, which a read says rather than give its
  // default (the Windows registry takes the name).
  settings::RegKey reg{*store};
  reg.Open(KeyStore::kCurrentUser, "StudioOstrel");
  EXPECT_EQ(reg.ReadDword("Product\\line\nbreak", "Install GAME1", 0), std::nullopt);
}

// A child writes values one transaction at a time and reports each write
// that returned through a pipe; it is killed at some moment in the middle of
// that. Every reported write must be in the store afterwards.
TEST(SqliteKeyStore, AKilledWriterLeavesEveryCommittedWrite) {
  TempFolder tmp;
  const std::string file = tmp.File("registry.sqlite3");
  // The returned store is dropped at once, so no SQLite connection is open across the fork. SQLite
  // does not allow a child to use a connection it inherited, which is why the child opens its own.
  OpenStore(file);  // the schema exists before the child starts

  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    close(fds[0]);
    std::string error;
    auto store = SqliteKeyStore::Open(file, error);
    // The child leaves through _exit so that it does not run the exit handlers or flush the stdio
    // buffers it copied from the test program. The codes 2, 3 and 4 tell a failed open, write and
    // report apart.
    if (!store) _exit(2);
    for (std::uint32_t i = 0;; ++i) {
      // Spreads the writes over 37 keys while the value name stays unique, so no write replaces an
      // earlier one: i = 40 goes to K3 as v40.
      const std::string key = "Software\\Crash\\K" + std::to_string(i % 37);
      if (!SetDword(*store, key, "v" + std::to_string(i), i)) _exit(3);
      // The number goes out only after SetDword has returned true, so a number in the pipe stands
      // for a committed write. Four bytes are far below PIPE_BUF, so a report is never split by
      // the kill.
      if (write(fds[1], &i, sizeof i) != sizeof i) _exit(4);
    }
  }
  // The parent must give up its copy of the write end. Otherwise the pipe would never reach its
  // end after the child dies, and the loop that drains it would wait for ever.
  close(fds[1]);
  std::uint32_t reported = 0;
  std::uint32_t count = 0;
  while (count < 150 && read(fds[0], &reported, sizeof reported) == sizeof reported) ++count;
  ASSERT_EQ(count, 150u) << "the writer stopped early";
  usleep(static_cast<useconds_t>(std::rand() % 3000));  // land anywhere in a write
  kill(pid, SIGKILL);
  int status = 0;
  // Once the child is reaped, nobody holds the write end, so the reads below empty the pipe and
  // then stop. WIFSIGNALED shows that the kill ended the child and not one of its own error exits.
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFSIGNALED(status));
  // Reports still in the pipe were committed before the kill too.
  std::uint32_t more = 0;
  while (read(fds[0], &more, sizeof more) == sizeof more) reported = more;
  close(fds[0]);

  auto store = OpenStore(file);
  ASSERT_TRUE(store);
  EXPECT_TRUE(store->CheckIntegrity());
  // Reports come in rising order, so the last one read covers all the numbers below it. The write
  // after it may or may not have been committed when the kill came, so it is not checked.
  for (std::uint32_t i = 0; i <= reported; ++i) {
    ASSERT_EQ(GetDword(*store, "Software\\Crash\\K" + std::to_string(i % 37), "v" + std::to_string(i)), i)
        << "write " << i << " of " << reported << " was lost";
  }
  EXPECT_FALSE(Export(*store).empty());
}

// ------------------------------------------------------------ text form ---

class RegistryTextTest : public ::testing::Test {
 protected:
  // Fills the store with one value for each case the text form has to tell apart. The explicit
  // lengths, such as 3 for "D:\0", keep the terminating zero, which a plain literal would lose on
  // its way into a std::string.
  void SetUp() override {
    const std::string product = "Software\\StudioOstrel\\Product";
    ASSERT_TRUE(Set(*store, product, "CDPath", KeyStore::ValueType::String, std::string("D:\0", 3)));
    ASSERT_TRUE(SetDword(*store, product, "Install GAME1", 1));
    ASSERT_TRUE(
        Set(*store, product, "say \"hi\"\\", KeyStore::ValueType::String, std::string("a\\b\"c\0", 6)));
    // "ゲーム" in CP932.
    ASSERT_TRUE(Set(*store, product, "Title", KeyStore::ValueType::String,
                    std::string("\x83\x51\x81\x5b\x83\x80\0", 7)));
    ASSERT_TRUE(Set(*store, product, "bin", KeyStore::ValueType::Binary, "\x01\xff"));
    ASSERT_TRUE(Set(*store, product, "empty", KeyStore::ValueType::Binary, ""));
    // 0x1b is not one of the named types. It has to come out with its number, as hex(1b):41, so
    // that an import can restore it.
    ASSERT_TRUE(Set(*store, product, "odd", static_cast<KeyStore::ValueType>(0x1b), "A"));
    // Three bytes do not make a dword, so the export falls back to hex(4):01,02,03 and keeps both
    // the type and the odd length.
    ASSERT_TRUE(Set(*store, product, "short dword", KeyStore::ValueType::Dword, "\x01\x02\x03"));
    ASSERT_TRUE(Set(*store, product, "two lines", KeyStore::ValueType::String, std::string("a\r\nb\0", 5)));
    // 0x87 0x90 reads as the same character as 0x81 0xE0 and would not come
    // back as the same bytes from text.
    ASSERT_TRUE(Set(*store, product, "nec", KeyStore::ValueType::String, std::string("\x87\x90\0", 3)));
    // Without its terminating zero the string cannot be shown in quotes, since the quoted form
    // stands for text with a zero. It becomes hex(1):61,62.
    ASSERT_TRUE(Set(*store, product, "no zero", KeyStore::ValueType::String, "ab"));
    // A key without values or sub-keys still needs its header in the export, or an import would
    // lose it.
    const Handle h = store->CreateKey(KeyStore::kCurrentUser, "Software\\StudioOstrel\\Product\\Empty");
    store->CloseKey(h);
  }

  std::unique_ptr<SqliteKeyStore> store = OpenStore(":memory:");
};

// Values are sorted by name without regard to case, so bin comes before CDPath. A string is quoted
// only where the quoted text gives back the same bytes; the others appear as hex(1). The parent
// keys that CreateKey made on the way get headers of their own.
TEST_F(RegistryTextTest, ExportShowsEveryKeyAndValueInOrder) {
  EXPECT_EQ(Export(*store),
            "[HKEY_CURRENT_USER\\Software]\n"
            "\n"
            "[HKEY_CURRENT_USER\\Software\\StudioOstrel]\n"
            "\n"
            "[HKEY_CURRENT_USER\\Software\\StudioOstrel\\Product]\n"
            "\"bin\"=hex:01,ff\n"
            "\"CDPath\"=\"D:\"\n"
            "\"empty\"=hex:\n"
            "\"Install GAME1\"=dword:00000001\n"
            "\"nec\"=hex(1):87,90,00\n"
            "\"no zero\"=hex(1):61,62\n"
            "\"odd\"=hex(1b):41\n"
            "\"say \\\"hi\\\"\\\\\"=\"a\\\\b\\\"c\"\n"
            "\"short dword\"=hex(4):01,02,03\n"
            "\"Title\"=\"ゲーム\"\n"
            "\"two lines\"=hex(1):61,0d,0a,62,00\n"
            "\n"
            "[HKEY_CURRENT_USER\\Software\\StudioOstrel\\Product\\Empty]\n");
}

// Sorting whole paths as plain text would put "alpha b" before "alpha\child", because a space is
// lower than a backslash. Compared name by name, "alpha" ends first, so its children follow it
// directly. "Alpha" opens the key made as "alpha", which keeps its first spelling.
TEST_F(RegistryTextTest, KeysSortNameByNameIgnoringCase) {
  auto other = OpenStore(":memory:");
  for (const char* path : {"Zeta", "alpha b", "alpha\\child", "Alpha", "beta"}) {
    other->CloseKey(other->CreateKey(KeyStore::kCurrentUser, path));
  }
  EXPECT_EQ(Export(*other),
            "[HKEY_CURRENT_USER\\alpha]\n\n"
            "[HKEY_CURRENT_USER\\alpha\\child]\n\n"
            "[HKEY_CURRENT_USER\\alpha b]\n\n"
            "[HKEY_CURRENT_USER\\beta]\n\n"
            "[HKEY_CURRENT_USER\\Zeta]\n");
}

TEST_F(RegistryTextTest, ImportOfAnExportGivesTheSameStore) {
  const std::string text = Export(*store);
  auto copy = OpenStore(":memory:");
  std::string error;
  ASSERT_TRUE(copy->ImportText(text, "x.reg", error)) << error;
  EXPECT_EQ(Export(*copy), text);
  // The bytes themselves came back, not only their text.
  EXPECT_EQ(GetDword(*copy, "Software\\StudioOstrel\\Product", "Install GAME1"), 1u);
  const Handle h = copy->CreateKey(KeyStore::kCurrentUser, "Software\\StudioOstrel\\Product");
  char buf[16];
  std::size_t size = 0;
  KeyStore::ValueType type{};
  ASSERT_TRUE(copy->QueryValue(h, "Title", type, buf, sizeof buf, size));
  // Compares all seven CP932 bytes, zero included: equal exports alone would not show this, as
  // different bytes can read as the same character.
  EXPECT_EQ(std::string(buf, size), std::string("\x83\x51\x81\x5b\x83\x80\0", 7));
  copy->CloseKey(h);
  // Importing into the store it came from changes nothing.
  ASSERT_TRUE(store->ImportText(text, "x.reg", error)) << error;
  EXPECT_EQ(Export(*store), text);
}

// The input has a byte order mark, a comment, CRLF line ends, spaces after a header, a root name
// in small letters and a dword of one digit, and must still be taken.
TEST_F(RegistryTextTest, ImportMergesAndAcceptsLooseForms) {
  std::string error;
  ASSERT_TRUE(
      store->ImportText("\xEF\xBB\xBF; a comment\r\n"
                        "[hkey_current_user\\Software\\StudioOstrel\\PRODUCT]  \r\n"
                        "\"install game1\"=dword:2\r\n"
                        "\"New\"=\"x\"\r\n"
                        "\r\n"
                        "[HKEY_CURRENT_USER\\Other]\n",
                        "x.reg", error))
      << error;
  const std::string product = "Software\\StudioOstrel\\Product";
  EXPECT_EQ(GetDword(*store, product, "Install GAME1"), 2u);
  const std::string text = Export(*store);
  // The import wrote "install game1", yet the name keeps the spelling it was first stored with
  // while its value changes to 2.
  EXPECT_NE(text.find("\"Install GAME1\"=dword:00000002\n"), std::string::npos) << text;
  // CDPath and empty are not named in the imported text and still stand next to each other: an
  // import adds and replaces but removes nothing.
  EXPECT_NE(text.find("\"CDPath\"=\"D:\"\n\"empty\""), std::string::npos) << text;
  EXPECT_NE(text.find("\"New\"=\"x\"\n"), std::string::npos) << text;
  EXPECT_NE(text.find("[HKEY_CURRENT_USER\\Other]\n"), std::string::npos) << text;
}

TEST_F(RegistryTextTest, AMalformedLineIsReportedAndNothingIsWritten) {
  // Each text is paired with the exact message, made of the file name given to ImportText, the
  // line counted from 1 and the reason. Literals are split after \xA5 because a hexadecimal escape
  // would take the B that follows as one more digit.
  const struct {
    const char* text;
    const char* error;
  } cases[] = {
      {"\"v\"=dword:1\n", "x.reg:1: a value before the first [key] header"},
      {"[HKEY_CURRENT_USER\\A]\n\"v\"=dword:1\nv=1\n",
       "x.reg:3: expected [key], \"name\"=value or a blank line"},
      {"[HKEY_LOCAL_MACHINE\\A]\n", "x.reg:1: a key path must begin with HKEY_CURRENT_USER"},
      {"[HKEY_CURRENT_USER\\A\n", "x.reg:1: a key header must end with ]"},
      {"[HKEY_CURRENT_USER\\A\\\\B]\n", "x.reg:1: empty key name in the path"},
      {"[HKEY_CURRENT_USER\\A]\n\"v=dword:1\n", "x.reg:2: missing closing double quote"},
      {"[HKEY_CURRENT_USER\\A]\n\"v\"dword:1\n", "x.reg:2: expected = after the value name"},
      {"[HKEY_CURRENT_USER\\A]\n\"v\"=dword:123456789\n",
       "x.reg:2: expected up to 8 hexadecimal digits after dword:"},
      {"[HKEY_CURRENT_USER\\A]\n\"v\"=dword:\n", "x.reg:2: expected up to 8 hexadecimal digits after dword:"},
      {"[HKEY_CURRENT_USER\\A]\n\"v\"=hex:01,2g\n", "x.reg:2: expected a comma between bytes"},
      {"[HKEY_CURRENT_USER\\A]\n\"v\"=hex:01,\n", "x.reg:2: expected a byte as two hexadecimal digits"},
      {"[HKEY_CURRENT_USER\\A]\n\"v\"=hex(zz):01\n", "x.reg:2: expected hex(TYPE): with TYPE in hexadecimal"},
      {"[HKEY_CURRENT_USER\\A]\n\"v\"=\"a\\n\"\n",
       "x.reg:2: a backslash must be followed by \\ or \" inside quotes"},
      {"[HKEY_CURRENT_USER\\A]\n\"v\"=\"a\" x\n", "x.reg:2: unexpected text after the value"},
      {"[HKEY_CURRENT_USER\\A]\n\"v\"=42\n",
       "x.reg:2: expected \"text\", dword:, hex: or hex(TYPE): after ="},
      {"[HKEY_CURRENT_USER\\A]\n\"v\"=\"\xF0\x9F\x98\x80\"\n",
       "x.reg:2: string is not UTF-8 text that CP932 can hold"},
      {"[HKEY_CURRENT_USER\\\xFF]\n", "x.reg:1: name \"\xFF\" is not UTF-8 text that CP932 can hold"},
      // CP932 holds a yen sign only as a backslash: the key would be two.
      {"[HKEY_CURRENT_USER\\A\xC2\xA5"
       "B]\n",
       "x.reg:1: name \"A\xC2\xA5"
       "B\" is not UTF-8 text that CP932 can hold"},
      {"[HKEY_CURRENT_USER\\A]\n\"\xC2\xA3\"=dword:1\n",
       "x.reg:2: name \"\xC2\xA3\" is not UTF-8 text that CP932 can hold"},
  };
  const std::string before = Export(*store);
  for (const auto& c : cases) {
    std::string error;
    EXPECT_FALSE(store->ImportText(c.text, "x.reg", error)) << c.text;
    EXPECT_EQ(error, c.error) << c.text;
  }
  // One comparison covers the whole table. The second case matters most here: its key and its
  // first value are valid and come before the bad line, and they must not have been written
  // either.
  EXPECT_EQ(Export(*store), before);
}

// Earlier arguments win over later ones. The first is the file itself, the others are folders to
// which a name is added. A relative third argument is passed over for the fourth, and with nothing
// to go by there is no location.
TEST(RegistryLocation, FollowsTheEnvironmentRules) {
  EXPECT_EQ(RegistryLocation("/r.db", "/w", "/x", "/h"), "/r.db");
  EXPECT_EQ(RegistryLocation("", "/w", "/x", "/h"), "/w/ostrel-registry.sqlite3");
  EXPECT_EQ(RegistryLocation("", "", "/x", "/h"), "/x/ostrel/registry.sqlite3");
  EXPECT_EQ(RegistryLocation(nullptr, nullptr, "relative", "/h"), "/h/.local/share/ostrel/registry.sqlite3");
  EXPECT_EQ(RegistryLocation(nullptr, nullptr, nullptr, "/h"), "/h/.local/share/ostrel/registry.sqlite3");
  EXPECT_EQ(RegistryLocation(nullptr, nullptr, nullptr, nullptr), std::nullopt);
}

// ----------------------------------------------------------- ostrel reg ---

struct ToolRun {
  // Stays at -1 for a child that did not exit by itself, so a crash cannot be mistaken for an exit
  // code of the tool.
  int exitCode = -1;
  std::string out;
  std::string err;
};

// A file that cannot be opened reads as an empty string, the same as an empty file.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Runs the real program in a child process. Its output goes to files rather than pipes, so it
// cannot block on a full pipe while the parent waits. Each run truncates the files of the run
// before, so use a result's own strings and not the files.
ToolRun RunReg(const TempFolder& tmp, const std::string& registry, std::vector<std::string> args) {
  const std::string outFile = tmp.File("stdout");
  const std::string errFile = tmp.File("stderr");
  const pid_t pid = fork();
  if (pid == 0) {
    // Set after the fork, so the variable reaches the tool but leaves the test program's own
    // environment unchanged.
    setenv("OSTREL_REGISTRY", registry.c_str(), 1);
    const int out = open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err = open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(out, 1);
    dup2(err, 2);
    // Must come before the pointers are collected: inserting moves the strings, and pointers taken
    // earlier would no longer be valid. execv needs the null pointer at the end to find where the
    // list stops.
    args.insert(args.begin(), {OSTREL_TOOL_PATH, "reg"});
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(OSTREL_TOOL_PATH, argv.data());
    // Reached only when execv fails. 127 is the shell's code for a command that cannot be run and
    // differs from the 0, 1 and 2 the tests expect of the tool.
    _exit(127);
  }
  ToolRun run;
  int status = 0;
  waitpid(pid, &status, 0);
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.out = ReadFile(outFile);
  run.err = ReadFile(errFile);
  return run;
}

TEST_F(RegistryTextTest, TheRegToolExportsAndImportsTheNamedStore) {
  TempFolder tmp;
  const std::string registry = tmp.File("registry.sqlite3");
  EXPECT_EQ(RunReg(tmp, registry, {"export"}).out, "");  // no store yet: empty
  // Exporting must not create the store as a side effect, unlike an import, which makes it.
  EXPECT_FALSE(std::filesystem::exists(registry));

  const std::string text = Export(*store);
  const std::string good = tmp.File("good.reg");
  std::ofstream(good, std::ios::binary) << text;
  ToolRun run = RunReg(tmp, registry, {"import", good});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  run = RunReg(tmp, registry, {"export"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out, text);

  const std::string bad = tmp.File("bad.reg");
  std::ofstream(bad, std::ios::binary) << "[HKEY_CURRENT_USER\\New]\n\"v\"=dword:1\n\"w\"=oops\n";
  run = RunReg(tmp, registry, {"import", bad});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.err, bad + ":3: expected \"text\", dword:, hex: or hex(TYPE): after =\n");
  EXPECT_EQ(RunReg(tmp, registry, {"export"}).out, text);

  EXPECT_EQ(RunReg(tmp, registry, {"import", tmp.File("missing.reg")}).exitCode, 1);
  // Exit code 2 marks a command the tool does not know, while 1 marks an import that failed, as
  // for the absent file above.
  EXPECT_EQ(RunReg(tmp, registry, {"frobnicate"}).exitCode, 2);
}

}  // namespace
}  // namespace ostrel::platform
