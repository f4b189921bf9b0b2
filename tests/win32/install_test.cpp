// The demo product installed from its two discs and uninstalled again by
// install.exe under Wine, as a user with the discs and drive D: would: the
// files below C:\Program Files and the keys of HKEY_CURRENT_USER (read back
// with the system's own reg.exe) are checked afterwards.
//
// A disc change is the test's: when the program asks for the other disc,
// the test moves the first one's files off drive D: and the other one's on,
// and then says so in the transcript, where the automation script waits for
// it before it answers the box (as a user changes the disc, then clicks).
#include <fstream>
#include <set>
#include <string>

#include "core/cp932.h"
#include "platform/shared/host_io.h"
#include "support/test_helpers.h"
#include "win32/e2e_run.h"

namespace ostrel::test {
namespace {

const fs::path kDriveD = "D:\\";
const fs::path kInstalled = "C:\\Program Files\\Ostrel Demo";
const std::string kCompanyKey = "Software\\StudioOstrel";

// The titles' files of a disc: all but the disc's name, the program with
// its settings and pictures, and the DirectX setup.
std::set<std::string> TitleFiles(const fs::path& disc) {
  std::set<std::string> files;
  for (const std::string& file : FilesBelow(disc)) {
    const std::string top = file.substr(0, file.find('\\'));
    const bool ofTheDisc = top == "disk.id" || top == "install.exe" || top == "install.ini" ||
                           top == "install.dat" || top == "autorun.inf" || top == "setup_res" ||
                           top == "directx";
    if (!ofTheDisc) files.insert(file);
  }
  return files;
}

void RemoveEverythingIn(const fs::path& folder) {
  std::error_code ignored;
  for (const auto& entry : fs::directory_iterator(folder, ignored)) fs::remove_all(entry.path(), ignored);
}

// What `reg query KEY /s` prints, without its CRs; empty when the key is
// missing.
std::string Query(const std::string& key, const fs::path& scratch) {
  const fs::path out = scratch / "reg-query.txt";
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  const HANDLE file = CreateFileA(out.string().c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit,
                                  CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return "<no file for reg's output>";
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdOutput = file;
  startup.hStdError = file;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  std::string line = "reg.exe query \"HKCU\\" + key + "\" /s";
  PROCESS_INFORMATION info{};
  DWORD code = 1;
  if (CreateProcessA(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &info)) {
    WaitForSingleObject(info.hProcess, INFINITE);
    GetExitCodeProcess(info.hProcess, &code);
    CloseHandle(info.hThread);
    CloseHandle(info.hProcess);
  }
  CloseHandle(file);
  if (code != 0) return {};
  std::string text = ReadFile(out);
  std::erase(text, '\r');
  return text;
}

// The user's press on a button of the menu.
std::string Press(const char* click) { return "move " + Centre(Region(click)) + "\npress\n"; }

class Win32Install : public Win32Machine {
 protected:
  void SetUp() override {
    Win32Machine::SetUp();
    // The product's keys where a user's run puts them, below
    // HKEY_CURRENT_USER\Software, and its default install folder.
    registryRoot_.clear();
    timeoutSeconds_ = 300;
    Forget();
    // Disc 1 in the drive; disc 2 beside it, out of the drive.
    RemoveEverythingIn(kDriveD);
    fs::copy(OSTREL_HOST_DISC, kDriveD, fs::copy_options::recursive);
    fs::remove(kDriveD / "install");  // the Linux build's program
    fs::copy_file(InstallProgram(), kDriveD / "install.exe");
    fs::copy(OSTREL_HOST_DISC2, Shelf(2), fs::copy_options::recursive);
    fs::create_directories(Shelf(1));
  }
  void TearDown() override {
    RemoveEverythingIn(kDriveD);
    Forget();
    Win32Machine::TearDown();
  }

  static void Forget() {
    std::error_code ignored;
    fs::remove_all(kInstalled, ignored);
    platform::DeleteKeyTree(kCompanyKey);
  }

  // Where a disc's files lie while it is out of the drive.
  fs::path Shelf(int disc) const { return root_ / ("disc" + std::to_string(disc)); }

  // Takes the disc in drive D: out (onto its shelf) and puts disc n in.
  void PutIn(int n) {
    const int out = 3 - n;
    for (const auto& entry : fs::directory_iterator(kDriveD)) {
      fs::rename(entry.path(), Shelf(out) / entry.path().filename());
    }
    for (const auto& entry : fs::directory_iterator(Shelf(n))) {
      fs::rename(entry.path(), kDriveD / entry.path().filename());
    }
  }

  // Waits for the program's question for disc n, puts it in and says so in
  // the transcript (see AnswerWithDisc).
  void ChangeDiscWhenAsked(int n) {
    ASSERT_TRUE(WaitForLines(Asked(n), 1, {}, std::chrono::seconds(300))) << TranscriptText();
    PutIn(n);
    ASSERT_NO_FATAL_FAILURE(Say("disc " + std::to_string(n) + " is in drive D:"));
  }
  // Says in the transcript what the test did ("test: " and what), for the
  // script to wait for.
  void Say(const std::string& what) {
    std::string error;
    const auto transcript = platform::AppendFile::Open(Transcript().string(), error);
    ASSERT_TRUE(transcript) << error;
    const std::string line = "0 test: " + what + "\n";
    ASSERT_TRUE(transcript->Append(line.data(), line.size()));
  }
  static std::string DiscName(int n) { return "OSTREL DEMO DISC " + std::to_string(n); }
  static std::string Asked(int n) { return "ask Ostrel_Install information yesno \"『" + DiscName(n) + "』"; }
  static std::string DiscIn(int n) { return "test: disc " + std::to_string(n) + " is in drive D:"; }
  // The script's answer to the question for disc n, once the test has put
  // the disc in.
  static std::string AnswerWithDisc(int n) {
    return "expect \"" + DiscIn(n) + "\"\nbox \"" + DiscName(n) + "\" yes\n";
  }

  // The full install from both discs, ending with disc 1 in the drive.
  void InstallEverything() {
    const std::string install = "timeout 300\nexpect \"frame 1\"\n" + Press("install_click") +
                                "dialog INSTMENU\nclick 1012\nclick 1\ndialog F_MSG\nclick 1\n" +
                                AnswerWithDisc(2) + AnswerWithDisc(1) +
                                "box \"インストールが完了しました\" ok\n"
                                "expect \"text 42 \\\"すべてインストールされています\"\n" +
                                Press("exit_click") + "end\n";
    ASSERT_EQ(Start(kDriveD / "install.exe", install), 0);
    ASSERT_NO_FATAL_FAILURE(ChangeDiscWhenAsked(2));
    ASSERT_NO_FATAL_FAILURE(ChangeDiscWhenAsked(1));
    ASSERT_NO_FATAL_FAILURE(WaitForTheEnd());
  }

  // Waits for the end of the run: the disc instance, the menu and the
  // cleaner have each ended.
  void WaitForTheEnd() {
    ASSERT_TRUE(WaitForLines(" exit ", 3, {}, std::chrono::seconds(300))) << TranscriptText();
    const std::string text = TranscriptText();
    EXPECT_EQ(CountLines(text, " exit 0"), 3) << text;
    EXPECT_EQ(CountLines(text, "automation "), 0) << text;
  }
};

// The script of an uninstall of everything, with disc 1 in the drive.
std::string UninstallEverything() {
  return "timeout 300\nexpect \"frame 1\"\n" + Press("uninstall_click") +
         "box \"アンインストールを始めますか？\" yes\n"
         "dialog U_INS\nclick 2000\nclick 1\n"
         "box \"アンインストールが完了しました。\" ok\n"
         "expect \"text 42 \\\"すべてアンインストールしました\"\n" +
         Press("exit_click") + "end\n";
}

TEST_F(Win32Install, AFullInstallFromBothDiscsAndAFullUninstallLeaveNothingBehind) {
  ASSERT_NO_FATAL_FAILURE(InstallEverything());
  const std::string installing = TranscriptText();
  EXPECT_EQ(CountLines(installing, "dialog INSTMENU item 1001 \"C:\\Program Files\""), 1) << installing;
  EXPECT_EQ(CountLines(installing, "dialog F_MSG item 1000 \"C:\\Program Files\\Ostrel Demo\""), 1)
      << installing;

  // Every title file of both discs, as it is on its disc, and beside them
  // only the install's logs.
  std::set<std::string> expected = TitleFiles(kDriveD);
  for (const std::string& file : TitleFiles(Shelf(2))) expected.insert(file);
  ASSERT_FALSE(expected.empty());
  std::set<std::string> copied;
  for (const std::string& file : FilesBelow(kInstalled)) {
    if (fs::path(file).filename() != "install.log") copied.insert(file);
  }
  EXPECT_EQ(copied, expected);
  for (const std::string& file : copied) {
    const fs::path disc = fs::exists(kDriveD / file) ? kDriveD : Shelf(2);
    EXPECT_EQ(ReadFile(kInstalled / file), ReadFile(disc / file)) << file;
  }
  EXPECT_TRUE(fs::is_directory(kInstalled / "Starfall" / "save"));

  const std::string keys = Query(kCompanyKey, root_);
  for (const char* block : {"HKEY_CURRENT_USER\\Software\\StudioOstrel\\OstrelDemo\n"
                            "    CDPath    REG_SZ    D:\n",
                            "    Install GAME1    REG_DWORD    0x1\n"
                            "    Install GAME2    REG_DWORD    0x1\n"
                            "    Install GAME3    REG_DWORD    0x1\n",
                            "    Path    REG_SZ    C:\\Program Files\\Ostrel Demo\n",
                            "HKEY_CURRENT_USER\\Software\\StudioOstrel\\OstrelDemo\\HARBOR\n"
                            "    CDPath    REG_SZ    D:\n",
                            "HKEY_CURRENT_USER\\Software\\StudioOstrel\\OstrelDemo\\STARFALL\n"
                            "    CDPath    REG_SZ    D:\n"
                            "    Install BGM    REG_DWORD    0x1\n"
                            "    Install KOE    REG_DWORD    0x1\n"}) {
    EXPECT_NE(keys.find(block), std::string::npos) << block << "\nin\n" << keys;
  }

  // The menu again, with disc 1 in the drive: everything goes.
  fs::remove(Transcript());
  ASSERT_EQ(Start(kDriveD / "install.exe", UninstallEverything()), 0);
  ASSERT_NO_FATAL_FAILURE(WaitForTheEnd());
  const std::string uninstalling = TranscriptText();
  EXPECT_EQ(CountLines(uninstalling, "dialog U_INS row 0 \"● Harbor Lights ハーバーライツ\""), 1)
      << uninstalling;
  EXPECT_FALSE(fs::exists(kInstalled)) << "left: " << testing::PrintToString(FilesBelow(kInstalled));
  EXPECT_TRUE(fs::is_directory("C:\\Program Files"));
  EXPECT_EQ(Query(kCompanyKey, root_), "");
}

// A title whose folder, sub-folder and file have Japanese names (every one
// with a 0x5C trail byte: ソ, 表), installed into a Japanese install folder
// and uninstalled again, on any code page: the names reach the system as
// their characters and come back the same.
TEST_F(Win32Install, ATitleWithJapaneseNamesInstallsIntoAJapaneseFolderAndGoesAgain) {
  // Disc 1 with its first title alone, its names Japanese.
  std::string ini;
  ASSERT_TRUE(Cp932ToUtf8(ReadFile(kDriveD / "install.ini"), ini));
  for (const auto& [from, to] : std::vector<std::pair<std::string, std::string>>{
           {"InstNo_COUNT=3", "InstNo_COUNT=1"},
           {"INSTALL_PATH=\\Ostrel Demo", "INSTALL_PATH=\\ソフト表示"},
           {"GAME_FOLDER=Harbor", "GAME_FOLDER=ソフト表"},
           {"FILE_NAME01=harbor.cfg", "FILE_NAME01=表示.cfg"},
           {"FOLDER_NAME00=data", "FOLDER_NAME00=データ表"}}) {  // the first title's
    const std::size_t at = ini.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    ini.replace(at, from.size(), to);
  }
  std::string cp932;
  ASSERT_TRUE(Utf8ToCp932(ini, cp932));
  std::ofstream(kDriveD / "install.ini", std::ios::binary) << cp932;
  const fs::path title = kDriveD / fs::path(u8"ソフト表");
  fs::rename(kDriveD / "Harbor", title);
  fs::rename(title / "harbor.cfg", title / fs::path(u8"表示.cfg"));
  fs::rename(title / "data", title / fs::path(u8"データ表"));
  fs::rename(title / fs::path(u8"データ表") / "harbor0001.dat",
             title / fs::path(u8"データ表") / fs::path(u8"ソ表0001.dat"));
  // One title: the menu asks with INSTMENU1, where the test gives a
  // Japanese base folder too.
  const fs::path installed = fs::path(u8"C:\\ゲーム") / fs::path(u8"ソフト表示");
  struct Tidy {
    fs::path folder;
    ~Tidy() {
      std::error_code ignored;
      fs::remove_all(folder, ignored);
    }
  } tidy{installed.parent_path()};

  const std::string install =
      "timeout 300\nexpect \"frame 1\"\n" + Press("install_click") +
      "dialog INSTMENU1\nset 1001 \"C:\\\\ゲーム\"\nclick 1012\nclick 1\ndialog F_MSG\nclick 1\n"
      "box \"インストールが完了しました\" ok\n"
      "expect \"text 42 \\\"すべてインストールされています\"\n" +
      Press("exit_click") + "end\n";
  ASSERT_EQ(Start(kDriveD / "install.exe", install), 0);
  ASSERT_NO_FATAL_FAILURE(WaitForTheEnd());
  const std::string installing = TranscriptText();
  EXPECT_EQ(CountLines(installing, "dialog F_MSG item 1000 \"C:\\ゲーム\\ソフト表示\""), 1) << installing;
  // Wide paths throughout: the test runs on code page 1252 as well.
  std::vector<fs::path> files;
  for (auto it = fs::recursive_directory_iterator(title); it != fs::recursive_directory_iterator(); ++it) {
    if (it->is_regular_file()) files.push_back(fs::relative(it->path(), title));
  }
  ASSERT_GT(files.size(), 2u);  // game.exe, 表示.cfg and the files of データ表
  for (const fs::path& file : files) {
    EXPECT_EQ(ReadFile(installed / fs::path(u8"ソフト表") / file), ReadFile(title / file))
        << file.u8string().size();
  }
  EXPECT_TRUE(fs::exists(installed / fs::path(u8"ソフト表") / fs::path(u8"表示.cfg")));
  EXPECT_TRUE(
      fs::exists(installed / fs::path(u8"ソフト表") / fs::path(u8"データ表") / fs::path(u8"ソ表0001.dat")));

  // The install folder in the registry as a Japanese Windows holds it.
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\StudioOstrel\\OstrelDemo", 0, KEY_READ, &key),
            ERROR_SUCCESS);
  wchar_t path[MAX_PATH] = {};
  DWORD size = sizeof path;
  DWORD type = 0;
  EXPECT_EQ(RegQueryValueExW(key, L"Path", nullptr, &type, reinterpret_cast<BYTE*>(path), &size),
            ERROR_SUCCESS);
  RegCloseKey(key);
  EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
  EXPECT_EQ(std::wstring(path), installed.wstring());

  fs::remove(Transcript());
  ASSERT_EQ(Start(kDriveD / "install.exe", UninstallEverything()), 0);
  ASSERT_NO_FATAL_FAILURE(WaitForTheEnd());
  EXPECT_FALSE(fs::exists(installed));
  EXPECT_EQ(Query(kCompanyKey, root_), "");
}

// The user closes the menu while the uninstall waits for its disc: the
// close is refused with its box, answered while another thread goes on
// writing the transcript, and the uninstall then goes on, keeping the
// saves. (./run stress-wine plays this many times over, four side by side.)
TEST_F(Win32Install, ACloseDuringTheUninstallIsRefusedAndTheUninstallGoesOnKeepingTheSaves) {
  ASSERT_NO_FATAL_FAILURE(InstallEverything());
  const fs::path save = kInstalled / "Starfall" / "save" / "slot1.sav";
  std::ofstream(save) << "saved";

  fs::remove(Transcript());
  const std::string discAsked = "ask Ostrel_Install information yesno \\\"Ostrel Demo Collection";
  const std::string uninstall = "timeout 300\nexpect \"frame 1\"\n" + Press("uninstall_click") +
                                "box \"アンインストールを始めますか？\" yes\n"
                                "dialog U_INS\nclick 2000\nexpect \"test: disc out\"\nclick 1\n"
                                "expect \"" +
                                discAsked +
                                "\"\nclose\n"
                                "box \"アンインストール中はゲームを終了しないでください\" ok\n"
                                "expect \"test: disc in\"\n"
                                "box \"のディスクをセットして下さい\" yes\n"
                                "box \"アンインストールが完了しました。\" ok\n"
                                "expect \"text 42 \\\"すべてアンインストールしました\"\n" +
                                Press("exit_click") + "end\n";
  ASSERT_EQ(Start(kDriveD / "install.exe", uninstall), 0);
  // The disc goes out while the choice is made, and comes back once the
  // close has been refused.
  ASSERT_TRUE(WaitForLines("dialog U_INS open", 1, {}, std::chrono::seconds(300))) << TranscriptText();
  fs::rename(kDriveD / "disk.id", Shelf(1) / "disk.id");
  ASSERT_NO_FATAL_FAILURE(Say("disc out"));
  ASSERT_TRUE(
      WaitForLines("box Ostrel_Install none ok \"アンインストール中は", 1, {}, std::chrono::seconds(300)))
      << TranscriptText();
  fs::rename(Shelf(1) / "disk.id", kDriveD / "disk.id");
  ASSERT_NO_FATAL_FAILURE(Say("disc in"));
  ASSERT_NO_FATAL_FAILURE(WaitForTheEnd());
  const std::string text = TranscriptText();
  EXPECT_EQ(CountLines(text, "start role=temp"), 1) << text;
  EXPECT_EQ(CountLines(text, "アンインストール中は"), 2) << text;  // asked and answered
  EXPECT_EQ(ReadFile(save), "saved");
  EXPECT_EQ(Query(kCompanyKey, root_), "");
}

}  // namespace
}  // namespace ostrel::test
