// Fakes for the shell's tests: files in memory with drive types and
// deletions that can be made to fail, a clock that only counts, processes
// that record what they were asked to start and which mutexes are held, a
// dialog view and a Ui that plays a dialog through its handler.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/app_state.h"
#include "core/ascii.h"
#include "core/cp932.h"
#include "platform/platform.h"
#include "resources/dialog_template.h"
#include "shell/launch.h"
#include "support/fakes.h"

namespace ostrel::shell::testing {

class ShellFiles : public platform::Files {
 public:
  void Put(const std::string& path, const std::string& text) {
    files[path] = std::vector<std::uint8_t>(text.begin(), text.end());
  }
  void Put(const std::string& path, std::vector<std::uint8_t> bytes) { files[path] = std::move(bytes); }
  bool Has(const std::string& path) const { return files.count(path) != 0; }

  std::unique_ptr<platform::File> Open(const char*, platform::OpenMode) override { return nullptr; }
  bool ReadAll(const char* path, std::vector<std::uint8_t>& out) override {
    auto it = files.find(path);
    if (it == files.end()) return false;
    out = it->second;
    return true;
  }
  std::optional<platform::FileAttributes> Attributes(const char* path) override {
    auto it = files.find(path);
    if (it == files.end()) return std::nullopt;
    return platform::FileAttributes{false, false, it->second.size()};
  }
  bool List(const char*, std::vector<platform::FolderEntry>&) override { return false; }
  bool CreateFolder(const char*) override { return false; }
  bool RemoveFile(const char* path) override {
    deletes.push_back(path);
    readOnly.erase(path);
    if (auto locked = lockedPasses.find(path); locked != lockedPasses.end() && locked->second > 0) {
      --locked->second;
      return false;
    }
    return files.erase(path) == 1;
  }
  bool RemoveFolder(const char*) override { return false; }
  bool Copy(const char* from, const char* to, bool failIfExists) override {
    copies.push_back(std::string(from) + " -> " + to);
    auto it = files.find(from);
    if (it == files.end() || (failIfExists && Has(to)) || readOnly.count(to) != 0) return false;
    files[to] = it->second;
    return true;
  }
  bool ClearReadOnly(const char*) override { return false; }
  bool Rename(const char*, const char*) override { return false; }
  platform::DriveType DriveTypeOf(const char* root) override {
    ++driveTypeQueries;
    const std::string r(root);
    if (r.size() < 2 || r[1] != ':' || (r.size() > 2 && r != std::string{r[0], ':', '\\'})) {
      return platform::DriveType::NoRootDir;
    }
    const char letter = AsciiUpper(r[0]);
    auto it = drives.find(letter);
    return it == drives.end() ? platform::DriveType::NoRootDir : it->second;
  }
  std::optional<std::uint64_t> FreeBytes(const char*) override { return std::nullopt; }
  Text TempFolder() override { return Text::Cut(temp); }
  Text WindowsFolder() override { return Text::Cut("C:\\WINDOWS"); }
  std::optional<std::string> HostPath(const char*) override { return std::nullopt; }
  std::optional<Text> DrivePath(const std::string&) override { return std::nullopt; }

  std::map<std::string, std::vector<std::uint8_t>> files;
  std::map<char, platform::DriveType> drives{{'C', platform::DriveType::Fixed}};
  std::map<std::string, int> lockedPasses;  // deletions of a path that fail first
  std::set<std::string> readOnly;           // copy targets that cannot be replaced until deleted
  std::vector<std::string> deletes;
  std::vector<std::string> copies;
  int driveTypeQueries = 0;
  std::string temp = "C:\\TEMP";
};

class CountingClock : public platform::Clock {
 public:
  void SleepMs(std::uint32_t ms) override {
    sleeps.push_back(ms);
    now += ms;
  }
  std::uint64_t NowMs() override { return now; }
  std::uint32_t MinPeriodMs() override { return 1; }
  TimerId StartPeriodic(std::uint32_t, std::function<void()>) override { return 0; }
  void StopPeriodic(TimerId) override {}

  std::vector<std::uint32_t> sleeps;
  std::uint64_t now = 0;
};

class FakeProcesses : public platform::Processes {
 public:
  class Handle : public platform::NamedMutex {
   public:
    Handle(FakeProcesses& owner, std::string name) : owner_(owner), name_(std::move(name)) {}
    ~Handle() override { owner_.held.erase(name_); }

   private:
    FakeProcesses& owner_;
    std::string name_;
  };

  struct Started {
    std::string commandLine;
    bool handedOver;
  };

  bool Start(const char* commandLine, const char*, const platform::NamedMutex* handOver) override {
    started.push_back({commandLine, handOver != nullptr});
    return true;
  }
  std::unique_ptr<platform::NamedMutex> AcquireMutex(const char* name) override {
    ++acquireAttempts;
    if (freeAfterAttempts > 0 && acquireAttempts >= freeAfterAttempts) held.erase(name);
    if (held.count(name) != 0) return nullptr;
    held.insert(name);
    return std::make_unique<Handle>(*this, name);
  }
  bool MutexExists(const char* name) override { return held.count(name) != 0; }
  std::optional<Text> ExecutablePath() override { return std::nullopt; }

  std::set<std::string> held;  // names some handle (here or elsewhere) holds
  std::vector<Started> started;
  int acquireAttempts = 0;
  int freeAfterAttempts = 0;  // another holder lets go at this attempt (0: never)
};

// A window that records what the shell asks of it.
class RecordingWindow : public test::FakeWindow {
 public:
  bool Create(const platform::WindowSpec& spec, platform::WindowEvents& events) override {
    eventsGiven = &events;
    if (!createSucceeds) return false;
    return FakeWindow::Create(spec, events);
  }
  int RunMessageLoop(const std::atomic<std::uint8_t>&) override {
    ++loops;
    return loopResult;
  }
  void PostQuit(int code) override { quits.push_back(code); }

  bool createSucceeds = true;
  int loopResult = 0;
  int loops = 0;
  std::vector<int> quits;
  platform::WindowEvents* eventsGiven = nullptr;
};

// The view of a dialog: the drop-down list's entries and selection.
class FakeDialogView : public platform::DialogView {
 public:
  void SetItemText(int, const char*) override {}
  Text GetItemText(int) override { return {}; }
  void SetCheck(int, bool) override {}
  bool GetCheck(int) override { return false; }
  void ShowItem(int, bool) override {}
  void EnableItem(int, bool) override {}
  void ListClear(int) override {}
  void ListSetRow(int, int, const char*, const char*) override {}
  void ListDeleteRow(int, int) override {}
  void ListSetCell(int, int, int, const char*) override {}
  Text ListCell(int, int, int) override { return {}; }
  void ListSetColumn(int, int, const char*, int) override {}
  int ListRowsPerPage(int) override { return 0; }
  bool PointerOver(int) override { return false; }
  void CenterOver(int, int, int, int) override {}
  void SetTimer(int) override {}
  void ComboClear(int) override {
    entries.clear();
    selection.Clear();
    ++clears;
  }
  void ComboAdd(int, const char* entry) override { entries.push_back(entry); }
  Text ComboSelection(int) override { return selection; }
  void End(int code) override { result = code; }

  // As the user picks an entry: the selection changes and the list notifies.
  void Pick(platform::DialogHandler& handler, const std::string& entry) {
    selection = Text::Cut(entry);
    handler.OnCommand(*this, resources::kCdMenuDriveList);
  }

  std::vector<std::string> entries;
  Text selection;
  int clears = 0;
  std::optional<int> result;
};

// A Ui whose dialogs are played by a function given by the test, and whose
// message boxes are recorded and answered with their default.
class ScriptedUi : public test::FakeUi {
 public:
  int RunDialog(const resources::DialogTemplate& dialog, platform::DialogHandler& handler) override {
    dialogs.push_back(std::string(dialog.name));
    FakeDialogView view;
    handler.OnInit(view);
    if (play) play(handler, view);
    return view.result.value_or(-1);
  }
  std::function<void(platform::DialogHandler&, FakeDialogView&)> play;
  std::vector<std::string> dialogs;
};

class FakeMenu : public MenuStarter {
 public:
  explicit FakeMenu(AppState& app) : app_(app) {}
  void ScanInstalledState() override { calls.push_back("scan"); }
  bool LoadScript() override {
    calls.push_back("load");
    return loadSucceeds;
  }
  bool StartMainScriptThread() override {
    calls.push_back("start");
    if (startSucceeds) app_.ScriptThreadReady.store(1);
    return startSucceeds;
  }
  std::vector<std::string> calls;
  bool loadSucceeds = true;
  bool startSucceeds = true;

 private:
  AppState& app_;
};

class FakeInstall : public InstallControl {
 public:
  bool Uninstalling() override { return uninstalling; }
  bool PromptStopInstall() override {
    ++prompts;
    return false;
  }
  bool uninstalling = false;
  int prompts = 0;
};

}  // namespace ostrel::shell::testing
