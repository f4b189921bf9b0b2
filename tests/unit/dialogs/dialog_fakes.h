// What the dialogs' tests share: install.ini and files in memory with drive
// types and free space chosen by the test, an in-memory registry with a
// writer of marks, a dialog view and a Ui the tests play, and the UTF-8
// form of the CP932 texts the dialogs set.
#pragma once

#include <array>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/app_state.h"
#include "core/cp932.h"
#include "core/install_job.h"
#include "support/scratch_key_store.h"
#include "resources/dialog_template.h"
#include "settings/profile.h"
#include "settings/reg_key.h"
#include "support/fakes.h"

namespace ostrel::dialogs::testing {

inline constexpr const char* kIniPath = "D:\\install.ini";

class DialogFiles : public test::MemoryFiles {
 public:
  // A file that opens for reading when it is there (the disc mark).
  std::unique_ptr<platform::File> Open(const char* path, platform::OpenMode mode) override {
    std::vector<std::uint8_t> bytes;
    if (mode != platform::OpenMode::Read || !ReadAll(path, bytes)) return nullptr;
    return std::make_unique<Opened>(bytes.size());
  }
  platform::DriveType DriveTypeOf(const char* root) override {
    const std::string r(root);
    if (r.size() != 3 || r[1] != ':' || r[2] != '\\') return platform::DriveType::NoRootDir;
    const auto it = drives.find(static_cast<char>(r[0] & ~0x20));
    return it == drives.end() ? platform::DriveType::NoRootDir : it->second;
  }
  std::optional<std::uint64_t> FreeBytes(const char* path) override {
    freeQueries.push_back(path);
    return freeBytes;
  }

  std::map<char, platform::DriveType> drives{{'C', platform::DriveType::Fixed}};
  std::optional<std::uint64_t> freeBytes = 100'000'000'000ull;
  std::vector<std::string> freeQueries;

 private:
  class Opened : public platform::File {
   public:
    explicit Opened(std::size_t size) : size_(static_cast<std::int64_t>(size)) {}
    std::int64_t Read(void*, std::size_t) override { return 0; }
    std::int64_t Write(const void*, std::size_t) override { return -1; }
    std::int64_t Size() override { return size_; }
    bool Seek(std::int64_t, platform::SeekOrigin) override { return false; }
    std::uint32_t Permissions() override { return 0; }
    std::int64_t CopyFrom(platform::File&, void*, std::size_t) override { return -1; }
    bool SetPermissions(std::uint32_t) override { return false; }

   private:
    std::int64_t size_;
  };
};

// An empty registry in memory and a RegKey on it.
struct MemoryRegistry {
  std::unique_ptr<platform::KeyStore> store = [] {
    std::string error;
    return ostrel::test::ScratchKeyStore(error);
  }();
  settings::RegKey key{*store};

  // Writes a mark below the company key "StudioOstrel".
  void Mark(const char* subPath, const char* name, std::uint32_t value) {
    settings::RegKey writer(*store);
    writer.Open(platform::KeyStore::kCurrentUser, "StudioOstrel");
    writer.SetDword(subPath, name, value);
    writer.Close();
  }
  void String(const char* subPath, const char* name, const char* text) {
    settings::RegKey writer(*store);
    writer.Open(platform::KeyStore::kCurrentUser, "StudioOstrel");
    writer.SetString(subPath, name, text);
    writer.Close();
  }
};

inline std::string Utf8(std::string_view cp932) { return Cp932ToUtf8Lossy(cp932); }
inline std::string Utf8(const Text& cp932) { return Cp932ToUtf8Lossy(cp932.view()); }
inline std::string Cp(std::string_view utf8) {
  std::string out;
  Utf8ToCp932(utf8, out);
  return out;
}

// A dialog made from its template, kept in memory: the handler's texts,
// checks, rows and columns, and the user's actions played on it.
class FakeView : public platform::DialogView {
 public:
  struct Control {
    const resources::ControlTemplate* tmpl = nullptr;
    std::string text;  // CP932
    bool checked = false;
    bool shown = true;
    std::vector<std::pair<std::string, std::string>> rows;  // CP932
    std::array<std::pair<std::string, int>, 2> columns{};   // title (CP932), width
  };

  explicit FakeView(const resources::DialogTemplate& t) : name(t.name) {
    for (const resources::ControlTemplate& c : t.controls) {
      if (c.id == -1) continue;
      Control& control = controls[c.id];
      control.tmpl = &c;
      control.text = Cp(c.text);
      control.shown = (c.style & resources::kHidden) == 0;
    }
  }

  void SetItemText(int id, const char* text) override {
    if (Control* c = Find(id)) {
      c->text = text;
      items.emplace_back(id, Utf8(std::string_view(text)));
    }
  }
  Text GetItemText(int id) override { return Find(id) ? Text::Cut(Find(id)->text) : Text(); }
  void SetCheck(int id, bool checked) override {
    if (Control* c = Find(id)) c->checked = checked;
  }
  bool GetCheck(int id) override { return Find(id) && Find(id)->checked; }
  void ShowItem(int id, bool shown) override {
    if (Control* c = Find(id)) c->shown = shown;
  }
  void EnableItem(int, bool) override {}
  void ListClear(int id) override {
    if (Control* c = Find(id)) c->rows.clear();
  }
  void ListSetRow(int id, int row, const char* col0, const char* col1) override {
    Control* c = Find(id);
    if (c == nullptr) return;
    if (row >= 0 && static_cast<std::size_t>(row) < c->rows.size()) {
      c->rows[static_cast<std::size_t>(row)] = {col0, col1};
    } else {
      c->rows.emplace_back(col0, col1);
    }
  }
  void ListDeleteRow(int id, int row) override {
    Control* c = Find(id);
    if (c != nullptr && row >= 0 && static_cast<std::size_t>(row) < c->rows.size())
      c->rows.erase(c->rows.begin() + row);
  }
  void ListSetCell(int id, int row, int column, const char* text) override {
    Control* c = Find(id);
    if (c == nullptr || row < 0 || static_cast<std::size_t>(row) >= c->rows.size()) return;
    (column == 0 ? c->rows[static_cast<std::size_t>(row)].first
                 : c->rows[static_cast<std::size_t>(row)].second) = text;
  }
  Text ListCell(int id, int row, int column) override {
    Control* c = Find(id);
    if (c == nullptr || row < 0 || static_cast<std::size_t>(row) >= c->rows.size()) return {};
    const auto& cells = c->rows[static_cast<std::size_t>(row)];
    return Text::Cut(column == 0 ? cells.first : cells.second);
  }
  void ListSetColumn(int id, int column, const char* title, int width) override {
    if (Control* c = Find(id)) c->columns[static_cast<std::size_t>(column)] = {title, width};
  }
  int ListRowsPerPage(int) override { return rowsPerPage; }
  void ComboClear(int) override {}
  void ComboAdd(int, const char*) override {}
  Text ComboSelection(int) override { return {}; }
  bool PointerOver(int id) override { return Find(id) != nullptr && Find(id)->shown && id == pointer; }
  void CenterOver(int x, int y, int width, int height) override { centredOver = {x, y, width, height}; }
  void SetTimer(int periodMs) override { timerMs = periodMs; }
  void End(int code) override {
    if (!result) result = code;
  }

  // The user's actions.
  void Type(int id, std::string_view utf8) { Find(id)->text = Cp(utf8); }
  void Click(platform::DialogHandler& handler, int id) {
    Control* c = Find(id);
    if (c != nullptr && c->tmpl->kind == resources::ControlKind::CheckBox) c->checked = !c->checked;
    if (c != nullptr && c->tmpl->kind == resources::ControlKind::RadioButton) {
      for (auto& [other, control] : controls) {
        if (control.tmpl->kind == resources::ControlKind::RadioButton) control.checked = other == id;
      }
    }
    handler.OnCommand(*this, id);
  }
  void ClickRow(platform::DialogHandler& handler, int list, int row) {
    handler.OnListClick(*this, list, row);
  }

  // What it shows, as UTF-8.
  std::string Item(int id) { return Find(id) ? Utf8(std::string_view(Find(id)->text)) : "<none>"; }
  std::vector<std::string> RowTexts(int id) {
    std::vector<std::string> out;
    for (const auto& [a, b] : Find(id)->rows) out.push_back(Utf8(std::string_view(a)));
    return out;
  }
  std::vector<std::string> Sizes(int id) {
    std::vector<std::string> out;
    for (const auto& [a, b] : Find(id)->rows) out.push_back(Utf8(std::string_view(b)));
    return out;
  }
  bool Checked(int id) { return GetCheck(id); }

  Control* Find(int id) {
    auto it = controls.find(id);
    return it == controls.end() ? nullptr : &it->second;
  }

  std::string name;
  std::map<int, Control> controls;
  std::vector<std::pair<int, std::string>> items;  // every SetItemText, UTF-8
  int rowsPerPage = 14;
  int pointer = -1;  // the control under the pointer
  int timerMs = 0;
  std::array<int, 4> centredOver{};
  std::optional<int> result;
};

// A Ui on which the test plays each dialog (by template name, in the order
// they open; a dialog without a play is closed with its close box), answers
// the boxes from a queue (then with their default) and the folder browser
// from another (then cancel). Dialogs, boxes and browsers are recorded.
class PlayedUi : public platform::Ui {
 public:
  using Play = std::function<void(platform::DialogHandler&, FakeView&)>;
  struct Box {
    std::string text, caption;  // UTF-8
    platform::BoxIcon icon;
    platform::BoxButtons buttons;
    bool defaultNo;
  };

  void On(const std::string& name, Play play) { plays[name].push_back(std::move(play)); }

  platform::BoxAnswer ShowMessageBox(const platform::BoxRequest& r) override {
    boxes.push_back(
        {Utf8(std::string_view(r.text)), Utf8(std::string_view(r.caption)), r.icon, r.buttons, r.defaultNo});
    if (onBox) onBox(boxes.back());
    if (!answers.empty()) {
      const platform::BoxAnswer a = answers.front();
      answers.pop_front();
      return a;
    }
    if (r.buttons == platform::BoxButtons::Ok) return platform::BoxAnswer::Ok;
    return r.defaultNo ? platform::BoxAnswer::No : platform::BoxAnswer::Yes;
  }
  int RunDialog(const resources::DialogTemplate& t, platform::DialogHandler& handler) override {
    opened.push_back(std::string(t.name));
    FakeView view(t);
    handler.OnInit(view);
    if (!view.result) {
      auto& queue = plays[std::string(t.name)];
      if (!queue.empty()) {
        Play play = std::move(queue.front());
        queue.pop_front();
        play(handler, view);
      }
    }
    if (!view.result) handler.OnClose(view);
    const int result = view.result.value_or(0);
    views.insert_or_assign(std::string(t.name), std::move(view));
    return result;
  }
  bool ShowDocument(const char*) override { return false; }
  bool BrowseFolder(const char* title, Text& path) override {
    browseTitles.push_back(Utf8(std::string_view(title)));
    if (browses.empty()) return false;
    const std::optional<std::string> answer = browses.front();
    browses.pop_front();
    if (!answer) return false;
    path = Text::Cut(Cp(*answer));
    return true;
  }
  std::vector<std::string> BoxTexts() const {
    std::vector<std::string> out;
    for (const Box& b : boxes) out.push_back(b.text);
    return out;
  }

  std::map<std::string, std::deque<Play>> plays;
  std::map<std::string, FakeView> views;  // the last view of each dialog, after it ended
  std::vector<std::string> opened;
  std::vector<Box> boxes;
  std::deque<platform::BoxAnswer> answers;
  std::deque<std::optional<std::string>> browses;
  std::vector<std::string> browseTitles;
  std::function<void(const Box&)> onBox;  // what happens while a box is up
};

class NullClock : public platform::Clock {
 public:
  void SleepMs(std::uint32_t) override {}
  std::uint64_t NowMs() override { return 0; }
  std::uint32_t MinPeriodMs() override { return 1; }
  TimerId StartPeriodic(std::uint32_t, std::function<void()>) override { return 0; }
  void StopPeriodic(TimerId) override {}
};

// Everything a flow of the dialogs uses, with the product's disc in D:
// (install.ini and the disc mark there) and C: a fixed disk.
struct DialogWorld {
  DialogWorld() {
    app.IniPath = Text::Cut(kIniPath);
    app.SourceFolder = Text::Cut("D:");
    app.WindowRect = {0, 0, 640, 480};
    app.WindowPos.x = 100;
    app.WindowPos.y = 50;
    files.drives['D'] = platform::DriveType::CdRom;
  }
  void Ini(const std::string& utf8) { files.Put(kIniPath, Cp(utf8)); }

  AppState app;
  InstallJob job;
  DialogFiles files;
  MemoryRegistry reg;
  NullClock clock;
  test::FakeWindow window;
  PlayedUi ui;
  test::NullProcesses processes;
  test::FakeDirectX directx;
  test::MemoryLog log;
  test::FakeFonts fonts;
  platform::Services services{files, *reg.store, clock, window, ui, processes, directx, log, fonts};
};

}  // namespace ostrel::dialogs::testing
