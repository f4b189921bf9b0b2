// A dialog for tests, kept by the headless backend's own dialog model (the
// controls of its template with their texts, checks, rows, columns and
// drop-down entries), on which a test plays the user and reads what the
// dialog shows. It records what the model does not keep: every text set,
// where it was centred, its timer, how often a drop-down list was cleared
// and the first result it ended with. One thread uses it, as one thread
// runs a dialog.
#pragma once

#include <algorithm>
#include <array>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/cp932.h"
#include "platform/headless/headless_ui.h"
#include "platform/headless/stage.h"
#include "platform/headless/transcript.h"
#include "resources/dialog_template.h"

namespace ostrel::test {

class TestDialog final : public platform::DialogView {
 public:
  using Control = platform::headless::HeadlessDialog::Control;

  explicit TestDialog(const resources::DialogTemplate& dialog)
      : name(dialog.name), stage_(*transcript_, 1024, 768, [](int) {}), model_(stage_, dialog) {}

  void SetItemText(int id, const char* text) override {
    if (Find(id) != nullptr) items.emplace_back(id, Cp932ToUtf8Lossy(text));
    model_.SetItemText(id, text);
  }
  Text GetItemText(int id) override { return model_.GetItemText(id); }
  void SetCheck(int id, bool checked) override { model_.SetCheck(id, checked); }
  bool GetCheck(int id) override { return model_.GetCheck(id); }
  void ShowItem(int id, bool shown) override { model_.ShowItem(id, shown); }
  void EnableItem(int id, bool enabled) override { model_.EnableItem(id, enabled); }
  void ListClear(int id) override { model_.ListClear(id); }
  void ListSetRow(int id, int row, const char* col0, const char* col1) override {
    model_.ListSetRow(id, row, col0, col1);
  }
  void ListDeleteRow(int id, int row) override { model_.ListDeleteRow(id, row); }
  void ListSetCell(int id, int row, int column, const char* text) override {
    model_.ListSetCell(id, row, column, text);
  }
  Text ListCell(int id, int row, int column) override { return model_.ListCell(id, row, column); }
  void ListSetColumn(int id, int column, const char* title, int width) override {
    model_.ListSetColumn(id, column, title, width);
  }
  int ListRowsPerPage(int id) override { return rowsPerPage ? *rowsPerPage : model_.ListRowsPerPage(id); }
  void ComboClear(int id) override {
    ++clears;
    model_.ComboClear(id);
  }
  void ComboAdd(int id, const char* entry) override { model_.ComboAdd(id, entry); }
  Text ComboSelection(int id) override { return model_.ComboSelection(id); }
  bool PointerOver(int id) override { return model_.PointerOver(id); }
  void CenterOver(int x, int y, int width, int height) override { centredOver = {x, y, width, height}; }
  void SetTimer(int periodMs) override {
    timerMs = periodMs;
    model_.SetTimer(periodMs);
  }
  void End(int code) override {
    if (!result) result = code;
    model_.End(code);
  }

  // The user's actions. A click toggles a check box, turns a radio button
  // on and the dialog's other radio buttons off, and tells the handler.
  void Type(int id, std::string_view utf8) {
    if (Control* c = Find(id)) c->text = Cp(utf8);
  }
  void Click(platform::DialogHandler& handler, int id) {
    if (Control* c = Find(id)) {
      if (c->tmpl->kind == resources::ControlKind::CheckBox) c->checked = !c->checked;
      if (c->tmpl->kind == resources::ControlKind::RadioButton) {
        for (const Control& other : model_.Controls()) {
          if (other.tmpl->kind == resources::ControlKind::RadioButton) {
            Find(other.tmpl->id)->checked = other.tmpl->id == id;
          }
        }
      }
    }
    handler.OnCommand(*this, id);
  }
  void ClickRow(platform::DialogHandler& handler, int list, int row) {
    handler.OnListClick(*this, list, row);
  }
  // Picks entry (CP932) from the drop-down list id; one the list lacks is
  // added first, as a folder's listing would have offered it.
  void Pick(platform::DialogHandler& handler, int id, const std::string& entry) {
    if (Control* c = Find(id)) {
      auto it = std::find(c->entries.begin(), c->entries.end(), entry);
      if (it == c->entries.end()) it = c->entries.insert(c->entries.end(), entry);
      c->selected = static_cast<int>(it - c->entries.begin());
    }
    handler.OnCommand(*this, id);
  }
  // The pointer goes over control id (-1: over none).
  void Hover(int id) {
    std::lock_guard<std::mutex> lock(stage_.mutex);
    model_.Hover(id);
  }

  // What it shows, as UTF-8.
  std::string Item(int id) {
    const Control* c = Find(id);
    return c ? Cp932ToUtf8Lossy(c->text) : "<none>";
  }
  std::vector<std::string> RowTexts(int id) { return Column(id, 0); }
  std::vector<std::string> Sizes(int id) { return Column(id, 1); }
  std::vector<std::string> Entries(int id) {
    std::vector<std::string> out;
    if (const Control* c = Find(id)) out = c->entries;
    return out;
  }
  std::string Selection(int id) { return std::string(ComboSelection(id).view()); }
  bool Checked(int id) { return GetCheck(id); }

  // The model's control (none for an id the template lacks).
  Control* Find(int id) {
    std::lock_guard<std::mutex> lock(stage_.mutex);
    return model_.Find(id);
  }

  const std::string name;
  std::vector<std::pair<int, std::string>> items;  // every SetItemText of a control, UTF-8
  std::optional<int> rowsPerPage;                  // the list views' page; none: as the template makes it
  int timerMs = 0;
  int clears = 0;  // ComboClear calls
  std::array<int, 4> centredOver{};
  std::optional<int> result;

 private:
  static std::string Cp(std::string_view utf8) {
    std::string out;
    Utf8ToCp932(utf8, out);
    return out;
  }
  std::vector<std::string> Column(int id, int column) {
    std::vector<std::string> out;
    if (const Control* c = Find(id)) {
      for (const auto& [first, second] : c->rows)
        out.push_back(Cp932ToUtf8Lossy(column == 0 ? first : second));
    }
    return out;
  }
  // The model writes its events here: nowhere.
  static std::unique_ptr<platform::headless::Transcript> Discarding() {
    std::string error;
#ifdef _WIN32
    return platform::headless::Transcript::Open("NUL", error);
#else
    return platform::headless::Transcript::Open("/dev/null", error);
#endif
  }

  std::unique_ptr<platform::headless::Transcript> transcript_ = Discarding();
  platform::headless::Stage stage_;
  platform::headless::HeadlessDialog model_;
};

}  // namespace ostrel::test
