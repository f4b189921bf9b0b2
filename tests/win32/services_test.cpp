// The Win32 services on the real API: files with CP932 names, registry
// round trips, drive types, mutexes across two processes (with and without
// hand-over), timers, and the message box flags.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <sstream>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/cp932.h"
#include "platform/shared/host_io.h"
#include "platform/win32/win32_clock.h"
#include "platform/win32/win32_files.h"
#include "platform/win32/win32_key_store.h"
#include "platform/win32/win32_processes.h"
#include "platform/win32/win32_ui.h"
#include "win32/helpers.h"

namespace ostrel::test {

// Runs one executable in two roles: gtest cases that try the Win32 services, and child processes
// that RunHelper serves when argv[1] names a helper mode. The tests start such children with a
// command line built from ThisProgram(), and the two sides then talk through marker files polled
// with WaitUntil: a child creates its file once it is ready, and the test creates "go" or
// "release" to let it proceed. The fixtures give each test a uniquely named folder, registry root
// or mutex and tidy up after it. RunHelper needs argv[1] to be present, since it compares it
// before looking at argc.
int RunHelper(int argc, char** argv) {
  // --helper=append FILE TAG COUNT: says it is ready with FILE.TAG, waits
  // for FILE.go, then appends COUNT lines "TAG n ..." to FILE.
  if (std::strcmp(argv[1], "--helper=append") == 0 && argc >= 5) {
    std::string error;
    auto file = platform::AppendFile::Open(argv[2], error);
    if (!file) return 3;
    // The marker appears only after the file is open, so a test that sees it knows the child can
    // write at once.
    const std::string ready = std::string(argv[2]) + "." + argv[3];
    CloseHandle(CreateFileA(ready.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
    WaitUntil([&] { return FileExists(std::string(argv[2]) + ".go"); });
    const int count = std::atoi(argv[4]);
    for (int i = 0; i < count; ++i) {
      const std::string line = std::string(argv[3]) + " " + std::to_string(i) + " of a line of some length\n";
      // Prefix, text and line break go out in one Append call, which makes the line the unit that
      // must not be torn. The wording has to match the ending that the appending test looks for.
      if (!file->Append(line.data(), line.size())) return 4;
      // Turns in time, as the processes of a run write: each line of one
      // comes after lines of the other.
      if (i % 10 == 9) Sleep(1);
    }
    return 0;
  }
  // --helper=hold-mutex NAME FOLDER: takes the mutex, says "held" or
  // "refused" with a file in FOLDER, and ends once FOLDER\release exists,
  // taking its file away as it goes.
  if (std::strcmp(argv[1], "--helper=hold-mutex") != 0 || argc < 4) return 2;
  const std::string folder = argv[3];
  platform::Win32Processes processes;
  std::unique_ptr<platform::NamedMutex> mutex = processes.AcquireMutex(argv[2]);
  // A refused helper also leaves a marker and waits for the release, so the test can tell a
  // refusal from a child that never came up.
  const std::string said = folder + (mutex ? "\\held" : "\\refused");
  CloseHandle(CreateFileA(said.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
  WaitUntil([&] { return FileExists(folder + "\\release"); });
  // The mutex goes before the marker. Win32MutexTest::Release takes the vanished marker as proof
  // that the helper has let go, which the other order would not give.
  mutex.reset();
  DeleteFileA(said.c_str());
  return 0;
}

namespace {

using platform::DriveType;
using platform::KeyStore;

// Uses EXPECT because gtest's ASSERT macros need a function returning void. A failed conversion
// marks the test as failed, and the call still returns whatever the string holds.
std::string Cp(const char* utf8) {
  std::string cp932;
  EXPECT_TRUE(Utf8ToCp932(utf8, cp932)) << utf8;
  return cp932;
}

// Converts in two calls, the first with no buffer to learn the length, the second to fill it. The
// byte count is passed explicitly, so no terminator is counted: the three UTF-8 bytes of "表" give
// n = 1. Empty input gives n = 0 and an empty string.
std::wstring Wide(const std::string& utf8) {
  const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring out(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
  return out;
}

// ---------------------------------------------------------------- files ---

class Win32FilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(root_.Join(files_.TempFolder().view(), UniqueName("ostrel-files")));
    ASSERT_TRUE(files_.CreateFolder(root_.c_str()));
  }
  // Has rd remove the whole tree, since tests leave files and nested folders behind. The command
  // is a non-const string because CreateProcessA takes a writable pointer, and the quotes keep a
  // path with spaces in one piece. Waiting for the process means the folder is dealt with before
  // the next test begins.
  void TearDown() override {
    std::string command = "cmd /c rd /s /q \"" + std::string(root_.c_str()) + "\"";
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    if (CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr,
                       &startup, &info)) {
      WaitForSingleObject(info.hProcess, INFINITE);
      CloseHandle(info.hThread);
      CloseHandle(info.hProcess);
    }
  }
  // Joins bytes without converting them, so names outside ASCII must come through Cp first.
  std::string At(const std::string& cp932) const { return std::string(root_.c_str()) + "\\" + cp932; }

  platform::Win32Files files_;
  Text root_;
};

TEST_F(Win32FilesTest, JapaneseNamesGoToTheSystemAsTheyAreMeant) {
  // "表" is 0x95 0x5C: its trail byte is a backslash byte.
  const std::string folder = At(Cp("セーブ"));
  // Code that splits paths byte by byte would cut this name after 0x95 and look for ".dat" in a
  // folder that does not exist.
  const std::string file = folder + "\\" + Cp("表.dat");
  ASSERT_TRUE(files_.CreateFolder(folder.c_str()));
  {
    // The block ends the writer's life before the file is opened again. Append must then add to
    // the three bytes already there: "abc" and "de" make the size of 5 checked further down.
    auto out = files_.Open(file.c_str(), platform::OpenMode::CreateAlways);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->Write("abc", 3), 3);
  }
  {
    auto more = files_.Open(file.c_str(), platform::OpenMode::Append);
    ASSERT_NE(more, nullptr);
    EXPECT_EQ(more->Write("de", 2), 2);
  }
  std::vector<std::uint8_t> bytes;
  ASSERT_TRUE(files_.ReadAll(file.c_str(), bytes));
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "abcde");

  // The system holds the names as the characters, not as bytes of another
  // code page.
  std::string utf8Root;
  // Asks the system directly with a UTF-16 path built by Wide. Going back through files_ alone
  // would miss a wrong conversion that is merely the same in both directions.
  ASSERT_TRUE(Cp932ToUtf8(root_.view(), utf8Root));
  EXPECT_NE(GetFileAttributesW(Wide(utf8Root + "\\セーブ\\表.dat").c_str()), INVALID_FILE_ATTRIBUTES);

  std::vector<platform::FolderEntry> entries;
  ASSERT_TRUE(files_.List(folder.c_str(), entries));
  // Exactly one entry also means that "." and ".." are left out of a listing.
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].name.view(), Cp("表.dat"));
  EXPECT_FALSE(entries[0].folder);
  EXPECT_EQ(entries[0].size, 5u);
  const auto attributes = files_.Attributes(file.c_str());
  ASSERT_TRUE(attributes);
  EXPECT_EQ(attributes->size, 5u);
  EXPECT_FALSE(attributes->folder);
}

TEST_F(Win32FilesTest, ListingsAreSortedAndFoldersAreNoFiles) {
  for (const char* name : {"b.txt", "A.txt", "c"}) {
    auto out = files_.Open(At(name).c_str(), platform::OpenMode::CreateAlways);
    ASSERT_NE(out, nullptr);
  }
  ASSERT_TRUE(files_.CreateFolder(At("Sub").c_str()));
  std::vector<platform::FolderEntry> entries;
  ASSERT_TRUE(files_.List(root_.c_str(), entries));
  std::vector<std::string> names;
  for (const auto& e : entries) names.push_back(std::string(e.name.view()));
  // The order ignores case and mixes folders with files. A plain byte comparison would put "Sub"
  // before "b.txt", as 'S' is 0x53 and 'b' is 0x62.
  EXPECT_EQ(names, (std::vector<std::string>{"A.txt", "b.txt", "c", "Sub"}));
  EXPECT_TRUE(entries[3].folder);

  EXPECT_EQ(files_.Open(At("Sub").c_str(), platform::OpenMode::Read), nullptr);
  EXPECT_FALSE(files_.RemoveFile(At("Sub").c_str()));
  EXPECT_FALSE(files_.List(At("missing").c_str(), entries));
  std::vector<std::uint8_t> bytes;
  EXPECT_FALSE(files_.ReadAll(At("missing").c_str(), bytes));
  // The vector held four entries after the first listing, so finding it empty here shows that old
  // results do not pile up in a reused one.
  ASSERT_TRUE(files_.List(At("Sub").c_str(), entries));
  EXPECT_TRUE(entries.empty());
  EXPECT_TRUE(files_.RemoveFolder(At("Sub").c_str()));
  EXPECT_FALSE(files_.Attributes(At("Sub").c_str()));
}

TEST_F(Win32FilesTest, CopyReplacesOnlyWhenAsked) {
  {
    // Both files have to be closed before the copy, which the end of this block sees to.
    auto a = files_.Open(At("a").c_str(), platform::OpenMode::CreateAlways);
    a->Write("new", 3);
    auto b = files_.Open(At("b").c_str(), platform::OpenMode::CreateAlways);
    b->Write("old", 3);
  }
  // With true as the last argument an existing target makes the copy fail, and the target must
  // keep its content. With false it is replaced.
  EXPECT_FALSE(files_.Copy(At("a").c_str(), At("b").c_str(), true));
  std::vector<std::uint8_t> bytes;
  ASSERT_TRUE(files_.ReadAll(At("b").c_str(), bytes));
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "old");
  EXPECT_TRUE(files_.Copy(At("a").c_str(), At("b").c_str(), false));
  ASSERT_TRUE(files_.ReadAll(At("b").c_str(), bytes));
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "new");
  EXPECT_FALSE(files_.Copy(At("missing").c_str(), At("c").c_str(), false));
  EXPECT_TRUE(files_.RemoveFile(At("b").c_str()));
  EXPECT_FALSE(files_.RemoveFile(At("b").c_str()));
}

TEST_F(Win32FilesTest, FreeBytesLookAtTheDeepestFolderThatExists) {
  const auto here = files_.FreeBytes(root_.c_str());
  ASSERT_TRUE(here);
  EXPECT_GT(*here, 0u);
  // An install folder is asked about before it exists.
  const auto below = files_.FreeBytes(At("not\\yet\\made").c_str());
  ASSERT_TRUE(below);
  EXPECT_GT(*below, 0u);
  EXPECT_FALSE(files_.FreeBytes("Q:\\nothing"));
}

TEST(Win32Files, DriveTypesTakeOnlyTheRootForms) {
  platform::Win32Files files;
  // The table takes the drives of the test system as given: C: and Z: fixed, D: a CD-ROM, Q:
  // absent. A letter with a colon, with or without one backslash, is a root; a longer path, a bare
  // letter, a digit or an empty text counts as no root.
  const struct {
    const char* root;
    DriveType type;
  } cases[] = {
      {"C:", DriveType::Fixed},
      {"c:\\", DriveType::Fixed},
      {"Z:", DriveType::Fixed},
      {"D:", DriveType::CdRom},
      {"D:\\", DriveType::CdRom},
      {"Q:", DriveType::NoRootDir},
      {"C:\\windows", DriveType::NoRootDir},
      {"C", DriveType::NoRootDir},
      {"", DriveType::NoRootDir},
      {"1:", DriveType::NoRootDir},
  };
  for (const auto& c : cases) EXPECT_EQ(files.DriveTypeOf(c.root), c.type) << '"' << c.root << '"';
}

TEST(Win32Files, TheTemporaryAndWindowsFoldersExistWithoutATrailingBackslash) {
  platform::Win32Files files;
  for (const Text& folder : {files.TempFolder(), files.WindowsFolder()}) {
    SCOPED_TRACE(folder.c_str());
    // Must stop the test on failure, as back() on an empty view is undefined.
    ASSERT_FALSE(folder.empty());
    EXPECT_NE(folder.view().back(), '\\');
    const auto attributes = files.Attributes(folder.c_str());
    ASSERT_TRUE(attributes);
    EXPECT_TRUE(attributes->folder);
  }
  // Drive form and host form are one here: the full path, in UTF-8 there.
  const auto host = files.HostPath("C:\\windows\\..\\users");
  ASSERT_TRUE(host);
  EXPECT_EQ(*host, "C:\\users");
  const auto drive = files.DrivePath("C:\\セーブ");
  ASSERT_TRUE(drive);
  EXPECT_EQ(drive->view(), Cp("C:\\セーブ"));
  EXPECT_FALSE(files.DrivePath("C:\\\xC3\xA9"));  // é has no CP932 form
}

// ------------------------------------------------------------- registry ---

class Win32KeyStoreTest : public ::testing::Test {
 protected:
  // The store is opened on root_, and what the tests call kCurrentUser lies below that key, so
  // "Software\..." in a test never reaches the user's real Software key.
  void SetUp() override {
    std::string error;
    store_ = platform::Win32KeyStore::Open(root_, error);
    ASSERT_NE(store_, nullptr) << error;
  }
  void TearDown() override {
    // The store goes first, so that it is done with its keys before the tree under them is
    // deleted.
    store_.reset();
    EXPECT_TRUE(platform::DeleteKeyTree(root_));
  }

  // gtest builds a new fixture object for each test, so each gets its own root and starts with no
  // keys from another.
  const std::string root_ = "Software\\OstrelTest\\" + UniqueName("keys");
  std::unique_ptr<platform::Win32KeyStore> store_;
};

TEST_F(Win32KeyStoreTest, ValuesOfEveryTypeComeBackAsStored) {
  const KeyStore::Handle key = store_->CreateKey(KeyStore::kCurrentUser, Cp("Software\\会社\\製品").c_str());
  ASSERT_NE(key, KeyStore::kNone);
  // Stored with its terminator: four bytes of text make five bytes of data.
  const std::string text = Cp("表示");  // 0x95 0x5C: a trail byte that is a backslash byte
  const std::uint32_t dword = 0x12345678;
  // The zero bytes at both ends show that binary data goes by its size and not by a terminator.
  const std::uint8_t binary[] = {0, 1, 0xFF, 0};
  struct Row {
    std::string name;
    KeyStore::ValueType type;
    std::vector<std::uint8_t> data;
  };
  const Row rows[] = {
      {Cp("名前"), KeyStore::ValueType::String,
       std::vector<std::uint8_t>(text.c_str(), text.c_str() + text.size() + 1)},
      {"Count", KeyStore::ValueType::Dword,
       std::vector<std::uint8_t>(reinterpret_cast<const std::uint8_t*>(&dword),
                                 reinterpret_cast<const std::uint8_t*>(&dword) + 4)},
      {"Blob", KeyStore::ValueType::Binary, std::vector<std::uint8_t>(binary, binary + 4)},
      {"Empty", KeyStore::ValueType::Binary, {}},
  };
  // The "Empty" row passes size 0, and data() of an empty vector may be null, so SetValue has to
  // accept that pair.
  for (const Row& r : rows)
    ASSERT_TRUE(store_->SetValue(key, r.name.c_str(), r.type, r.data.data(), r.data.size()));
  store_->CloseKey(key);

  // A new handle of the same key, its path spelled in another case.
  const KeyStore::Handle again =
      store_->CreateKey(KeyStore::kCurrentUser, Cp("SOFTWARE\\会社\\製品").c_str());
  ASSERT_NE(again, KeyStore::kNone);
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    std::uint8_t data[64] = {};
    KeyStore::ValueType type{};
    std::size_t size = 0;
    ASSERT_TRUE(store_->QueryValue(again, r.name.c_str(), type, data, sizeof data, size));
    EXPECT_EQ(type, r.type);
    EXPECT_EQ(std::vector<std::uint8_t>(data, data + size), r.data);
  }
  // A buffer one byte too small reports the size and refuses.
  std::uint8_t small[4] = {};
  KeyStore::ValueType type{};
  std::size_t size = 0;
  EXPECT_FALSE(store_->QueryValue(again, Cp("名前").c_str(), type, small, text.size(), size));
  EXPECT_EQ(size, text.size() + 1);
  EXPECT_TRUE(store_->QueryValue(again, Cp("名前").c_str(), type, small, text.size() + 1, size));
  EXPECT_FALSE(store_->QueryValue(again, "missing", type, small, sizeof small, size));
  store_->CloseKey(again);
}

TEST_F(Win32KeyStoreTest, KeysAreListedAndDeletedLeavesFirst) {
  // Creating "P\c\deep" also makes "P\c" on the way, which is why "c" turns up in the listing
  // without being created by itself.
  for (const char* path : {"P\\b", "P\\A", "P\\c\\deep"}) {
    const KeyStore::Handle k = store_->CreateKey(KeyStore::kCurrentUser, path);
    ASSERT_NE(k, KeyStore::kNone) << path;
    store_->CloseKey(k);
  }
  const KeyStore::Handle parent = store_->CreateKey(KeyStore::kCurrentUser, "P");
  std::vector<std::string> names;
  char name[Text::kSize];
  // The index runs up from 0 until EnumSubKey refuses it. Only direct children are reported, so
  // "deep" is absent, and their order ignores case.
  for (std::uint32_t i = 0; store_->EnumSubKey(parent, i, name, sizeof name); ++i) names.push_back(name);
  EXPECT_EQ(names, (std::vector<std::string>{"A", "b", "c"}));

  EXPECT_FALSE(store_->DeleteKey(parent, "c"));  // it has a sub-key
  EXPECT_TRUE(store_->DeleteKey(parent, "c\\deep"));
  // Spelled "C" on purpose: deletion finds the key whatever its case, and it works now that "deep"
  // is gone.
  EXPECT_TRUE(store_->DeleteKey(parent, "C"));
  EXPECT_FALSE(store_->DeleteKey(parent, "c"));                 // gone already
  EXPECT_FALSE(store_->DeleteKey(KeyStore::kCurrentUser, ""));  // never the root

  // A handle of a deleted key closes, but nothing else works with it.
  const KeyStore::Handle doomed = store_->CreateKey(parent, "b");
  ASSERT_TRUE(store_->DeleteKey(parent, "b"));
  const std::uint32_t one = 1;
  EXPECT_FALSE(store_->SetValue(doomed, "x", KeyStore::ValueType::Dword, &one, 4));
  store_->CloseKey(doomed);
  store_->CloseKey(parent);
  EXPECT_EQ(store_->CreateKey(12345, "x"), KeyStore::kNone);  // no such handle
}

TEST_F(Win32KeyStoreTest, EmptyNamesInAPathAreSkippedAndTrailBytesAreNoSeparators) {
  // The path is "\A\\B\", with a leading, a doubled and a trailing backslash. The value written
  // through it is read back through "A\B", which shows that both spellings lead to one key.
  const KeyStore::Handle odd = store_->CreateKey(KeyStore::kCurrentUser, "\\A\\\\B\\");
  ASSERT_NE(odd, KeyStore::kNone);
  const std::uint32_t one = 1;
  ASSERT_TRUE(store_->SetValue(odd, "v", KeyStore::ValueType::Dword, &one, 4));
  store_->CloseKey(odd);
  const KeyStore::Handle plain = store_->CreateKey(KeyStore::kCurrentUser, "A\\B");
  std::uint32_t value = 0;
  KeyStore::ValueType type{};
  std::size_t size = 0;
  EXPECT_TRUE(store_->QueryValue(plain, "v", type, &value, sizeof value, size));
  EXPECT_EQ(value, 1u);
  store_->CloseKey(plain);
  // "ソ" ends in 0x5C: one key, not two.
  const KeyStore::Handle soft = store_->CreateKey(KeyStore::kCurrentUser, Cp("ソ\\x").c_str());
  ASSERT_NE(soft, KeyStore::kNone);
  store_->CloseKey(soft);
  const KeyStore::Handle root = store_->CreateKey(KeyStore::kCurrentUser, "");
  std::vector<std::string> names;
  char name[Text::kSize];
  for (std::uint32_t i = 0; store_->EnumSubKey(root, i, name, sizeof name); ++i) names.push_back(name);
  // CreateKey would also succeed on a wrongly split path, so the listing is the real check: a
  // split at the trail byte would leave a key named by the lone byte 0x83 instead of "ソ".
  EXPECT_EQ(names, (std::vector<std::string>{"A", Cp("ソ")}));
  store_->CloseKey(root);
}

// ------------------------------------------------------------ processes ---

class Win32MutexTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder_.Join(files_.TempFolder().view(), UniqueName("ostrel-mutex")));
    ASSERT_TRUE(files_.CreateFolder(folder_.c_str()));
  }
  void TearDown() override {
    // Results are ignored, since a marker may be gone already or never have existed. The files go
    // first because RemoveFolder needs an empty folder.
    for (const char* name : {"held", "refused", "release"}) files_.RemoveFile(In(name).c_str());
    files_.RemoveFolder(folder_.c_str());
  }
  std::string In(const char* name) const { return std::string(folder_.c_str()) + "\\" + name; }
  bool StartHelper(const platform::NamedMutex* handOver) {
    // Program and folder are quoted because their paths may hold spaces; name_ is not, so it must
    // have none. The folder has no trailing backslash, which would otherwise escape the closing
    // quote.
    const std::string line = "\"" + ThisProgram() + "\" --helper=hold-mutex " + name_ + " \"" +
                             std::string(folder_.c_str()) + "\"";
    return processes_.Start(line.c_str(), "", handOver);
  }
  // Lets the helper go and waits until it has gone.
  void Release() {
    CloseHandle(CreateFileA(In("release").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
    // Call this only once a marker has been seen: with neither file there yet, the wait would
    // succeed at once while the helper is still starting.
    EXPECT_TRUE(WaitUntil([&] { return !FileExists(In("held")) && !FileExists(In("refused")); }));
  }

  platform::Win32Files files_;
  platform::Win32Processes processes_;
  Text folder_;
  const std::string name_ = UniqueName("Ostrel_Test_Mutex");
};

TEST_F(Win32MutexTest, AMutexOfAnotherProcessIsSeenAndRefusedUntilItEnds) {
  EXPECT_FALSE(processes_.MutexExists(name_.c_str()));
  ASSERT_TRUE(StartHelper(nullptr));
  ASSERT_TRUE(WaitUntil([&] { return FileExists(In("held")); }));
  EXPECT_TRUE(processes_.MutexExists(name_.c_str()));
  EXPECT_EQ(processes_.AcquireMutex(name_.c_str()), nullptr);
  Release();
  ASSERT_TRUE(WaitUntil([&] { return !processes_.MutexExists(name_.c_str()); }));
  // Windows lets the thread that owns a mutex wait on it again without blocking, so refusing the
  // second request below takes more than a plain wait on the mutex.
  auto mine = processes_.AcquireMutex(name_.c_str());
  EXPECT_NE(mine, nullptr);
  // Held here: a second handle in the same process is refused too.
  EXPECT_EQ(processes_.AcquireMutex(name_.c_str()), nullptr);
  // Unnamed mutexes are never in anyone's way.
  EXPECT_NE(processes_.AcquireMutex(""), nullptr);
  EXPECT_FALSE(processes_.MutexExists(""));
}

TEST_F(Win32MutexTest, AHandedOverMutexIsTheNewProcessesOwn) {
  auto mine = processes_.AcquireMutex(name_.c_str());
  ASSERT_NE(mine, nullptr);
  // Only a raw pointer is passed, so this test still owns its handle and must drop it itself.
  ASSERT_TRUE(StartHelper(mine.get()));
  // Waiting for either marker lets a refusal show up at the next check instead of running into the
  // time limit.
  ASSERT_TRUE(WaitUntil([&] { return FileExists(In("held")) || FileExists(In("refused")); }));
  EXPECT_TRUE(FileExists(In("held")));
  // Dropped before the check below, so that the name can be kept alive only by the child.
  mine.reset();
  // The child holds it on its own now.
  EXPECT_TRUE(processes_.MutexExists(name_.c_str()));
  Release();
  // Gone with the helper's handle (the system may take a moment over it).
  EXPECT_TRUE(WaitUntil([&] { return !processes_.MutexExists(name_.c_str()); }));
}

TEST_F(Win32MutexTest, WithoutAHandOverTheNewProcessIsRefused) {
  auto mine = processes_.AcquireMutex(name_.c_str());
  ASSERT_NE(mine, nullptr);
  ASSERT_TRUE(StartHelper(nullptr));
  ASSERT_TRUE(WaitUntil([&] { return FileExists(In("held")) || FileExists(In("refused")); }));
  EXPECT_TRUE(FileExists(In("refused")));
  // The refused helper holds no mutex but still waits for the release file, so it has to be let go
  // as well.
  Release();
}

// The transcript of a run is one file that every process of it appends to.
TEST(Win32HostFiles, AppendsOfTwoProcessesLandWholeOneAfterTheOther) {
  platform::Win32Files files;
  Text path;
  ASSERT_TRUE(path.Join(files.TempFolder().view(), UniqueName("ostrel-append") + ".txt"));
  platform::Win32Processes processes;
  constexpr int kLines = 1000;
  const std::string base = path.c_str();
  // The tag serves twice, as the suffix of the child's marker file and as the first letter of its
  // lines.
  for (const char* tag : {"A", "B"}) {
    const std::string line =
        "\"" + ThisProgram() + "\" --helper=append \"" + base + "\" " + tag + " " + std::to_string(kLines);
    ASSERT_TRUE(processes.Start(line.c_str(), "", nullptr));
  }
  // Both write at once.
  ASSERT_TRUE(WaitUntil([&] { return FileExists(base + ".A") && FileExists(base + ".B"); }));
  // Created only when both children are ready. Otherwise the first could be done before the second
  // started, and their writes would never meet.
  CloseHandle(CreateFileA((base + ".go").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
  std::string text;
  // Refills text on each call and counts line breaks, or gives 0 if the file cannot be read. The
  // content of the last successful poll is what gets parsed afterwards.
  auto lines = [&] {
    return platform::ReadHostFile(path.c_str(), text) ? std::count(text.begin(), text.end(), '\n') : 0;
  };
  // Two children with 1000 lines each make 2000. If one wrote over the other's data, the count
  // would stay short and the wait would fail.
  ASSERT_TRUE(WaitUntil([&] { return lines() >= 2 * kLines; })) << lines();
  std::istringstream in(text);
  int a = 0, b = 0;
  for (std::string line; std::getline(in, line);) {
    // A whole line looks like "A 17 of a line of some length". The size is tested first so that
    // line[1] exists even for a very short fragment.
    const bool whole = line.size() > 2 && (line[0] == 'A' || line[0] == 'B') && line[1] == ' ' &&
                       line.ends_with(" of a line of some length");
    EXPECT_TRUE(whole) << '"' << line << '"';
    (line[0] == 'A' ? a : b)++;
  }
  EXPECT_EQ(a, kLines);
  EXPECT_EQ(b, kLines);
  // The empty suffix stands for the shared file itself, the others for the markers around it.
  for (const char* end : {"", ".A", ".B", ".go"}) files.RemoveFile((base + end).c_str());
}

TEST(Win32Processes, AProgramThatIsNotThereDoesNotStart) {
  platform::Win32Processes processes;
  EXPECT_FALSE(processes.Start("\"C:\\no such folder\\missing.exe\" x", "", nullptr));
  EXPECT_FALSE(processes.Start("", "", nullptr));
  const auto self = processes.ExecutablePath();
  ASSERT_TRUE(self);
  EXPECT_EQ(self->view(), ThisProgram());
}

// ---------------------------------------------------------------- clock ---

TEST(Win32Clock, PeriodicTicksKeepTheirDeadlinesAndStopForGood) {
  platform::Win32Clock clock;
  EXPECT_EQ(clock.MinPeriodMs(), 1u);
  // Atomic because the callback may run on another thread than the one polling here.
  std::atomic<int> ticks{0};
  // Read before the timer starts, so the measured span cannot come out shorter than the real one.
  const std::uint64_t start = clock.NowMs();
  const auto id = clock.StartPeriodic(2, [&] { ticks.fetch_add(1); });
  ASSERT_NE(id, 0u);
  ASSERT_TRUE(WaitUntil([&] { return ticks.load() >= 50; }));
  // Absolute deadlines: 50 ticks of 2 ms never come before 100 ms.
  EXPECT_GE(clock.NowMs() - start, 100u);
  clock.StopPeriodic(id);
  // Taken right after the stop. The 20 ms that follow leave room for ten more 2 ms ticks, so an
  // equal count shows that no callback runs once StopPeriodic has returned.
  const int stopped = ticks.load();
  clock.SleepMs(20);
  EXPECT_EQ(ticks.load(), stopped);
}

TEST(Win32Clock, SleepsLastAtLeastWhatTheyAskFor) {
  platform::Win32Clock clock;
  const std::uint64_t start = clock.NowMs();
  // Ten sleeps add up their errors: one that ends slightly early might hide in the millisecond
  // rounding, ten of them are more likely to push the sum below 10 ms.
  for (int i = 0; i < 10; ++i) clock.SleepMs(1);
  EXPECT_GE(clock.NowMs() - start, 10u);
}

// ------------------------------------------------------------------- ui ---

TEST(Win32Ui, BoxFlagsFollowTheRequest) {
  using platform::BoxButtons;
  using platform::BoxIcon;
  // defaultNo matters only with two buttons, where MB_DEFBUTTON2 moves the default from Yes to No.
  const struct {
    BoxIcon icon;
    BoxButtons buttons;
    bool defaultNo;
    UINT flags;
  } cases[] = {
      {BoxIcon::Warning, BoxButtons::Ok, false, MB_OK | MB_ICONWARNING},
      {BoxIcon::Information, BoxButtons::Ok, false, MB_OK | MB_ICONINFORMATION},
      {BoxIcon::None, BoxButtons::YesNo, false, MB_YESNO},
      {BoxIcon::Warning, BoxButtons::YesNo, true, MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2},
      {BoxIcon::None, BoxButtons::Ok, true, MB_OK},  // one button: nothing to default to
  };
  for (const auto& c : cases) {
    platform::BoxRequest request;
    request.icon = c.icon;
    request.buttons = c.buttons;
    request.defaultNo = c.defaultNo;
    // MB_SETFOREGROUND is masked out, so the box may or may not ask for the foreground; the
    // remaining bits must match exactly, and an extra flag fails the row.
    EXPECT_EQ(platform::win32::MessageBoxFlags(request) & ~UINT{MB_SETFOREGROUND}, c.flags);
  }
}

}  // namespace
}  // namespace ostrel::test
