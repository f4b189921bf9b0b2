// Message boxes, dialogs and the folder browser of a headless run.
//
// Each of them is written to the transcript when it comes up and when it is
// answered, and waits for the automation script to answer it; once the
// script has played its last line (or when there is none, or the program is
// ending) each takes its default at once: a box its default button, a
// dialog its close box, a browser cancel. A dialog is built from its
// template: every control keeps its text, check, visibility, rows and
// entries, and the script's actions are carried out on the dialog's own
// thread, where the core's handler runs.
#pragma once

#include <array>
#include <chrono>

#include "platform/headless/stage.h"
#include "resources/dialog_template.h"

namespace ostrel::platform::headless {

class HeadlessDialog final : public DialogView {
 public:
  struct Control {
    const resources::ControlTemplate* tmpl = nullptr;
    std::string text;  // CP932
    bool checked = false;
    bool shown = true;
    bool enabled = true;
    std::vector<std::pair<std::string, std::string>> rows;  // list views, CP932
    std::vector<std::string> entries;                       // drop-down lists, CP932
    int selected = -1;
    struct Column {
      std::string title;  // CP932
      int width = 0;      // pixels
    };
    std::array<Column, 2> columns;  // list views
  };

  HeadlessDialog(Stage& stage, const resources::DialogTemplate& dialog);

  void SetItemText(int id, const char* text) override;
  Text GetItemText(int id) override;
  void SetCheck(int id, bool checked) override;
  bool GetCheck(int id) override;
  void ShowItem(int id, bool shown) override;
  void EnableItem(int id, bool enabled) override;
  void ListClear(int id) override;
  void ListSetRow(int id, int row, const char* col0, const char* col1) override;
  void ListDeleteRow(int id, int row) override;
  void ListSetCell(int id, int row, int column, const char* text) override;
  Text ListCell(int id, int row, int column) override;
  void ListSetColumn(int id, int column, const char* title, int widthPixels) override;
  int ListRowsPerPage(int id) override;
  void ComboClear(int id) override;
  void ComboAdd(int id, const char* entry) override;
  Text ComboSelection(int id) override;
  bool PointerOver(int id) override;
  void CenterOver(int x, int y, int width, int height) override;
  void SetTimer(int periodMs) override;
  void End(int result) override;

  // Runs the dialog on the calling thread until its handler ends it.
  int Run(DialogHandler& handler);

  // For the automation runner (stage.mutex held).
  const std::string& Name() const { return name_; }
  std::uint64_t Serial() const { return serial_; }
  Control* Find(int id);
  Control* FirstOfKind(resources::ControlKind kind);
  const std::vector<Control>& Controls() const { return controls_; }
  bool HasCloseBox() const { return dialog_.closeBox; }
  bool Ended() const { return ended_; }
  void Post(std::shared_ptr<DialogAction> action);
  // The pointer goes over control id (-1: over none of them).
  void Hover(int id);

 private:
  void Carry(DialogAction& action, DialogHandler& handler);
  void Event(const std::string& text);  // "dialog NAME " + text

  Stage& stage_;
  const resources::DialogTemplate& dialog_;
  const std::string name_;
  std::uint64_t serial_ = 0;                           // set under stage.mutex when it comes up
  std::vector<Control> controls_;                      // guarded by stage.mutex
  std::deque<std::shared_ptr<DialogAction>> actions_;  // guarded by stage.mutex
  bool ended_ = false;                                 // guarded by stage.mutex
  int result_ = 0;
  int hovered_ = -1;  // guarded by stage.mutex
  // The handler's timer (guarded by stage.mutex); 0: none.
  int timerPeriodMs_ = 0;
  std::chrono::steady_clock::time_point nextTick_;
};

class HeadlessUi final : public Ui {
 public:
  explicit HeadlessUi(Stage& stage) : stage_(stage) {}

  BoxAnswer ShowMessageBox(const BoxRequest& request) override;
  int RunDialog(const resources::DialogTemplate& dialog, DialogHandler& handler) override;
  bool BrowseFolder(const char* title, Text& path) override;
  bool ShowDocument(const char* path) override;

 private:
  Stage& stage_;
};

// "ok", "yes", "no", "cancel", as the transcript and the script write them.
const char* AnswerName(BoxAnswer answer);

// Whether an answer is one of the box's buttons.
bool AnswerFits(BoxButtons buttons, BoxAnswer answer);

}  // namespace ostrel::platform::headless
