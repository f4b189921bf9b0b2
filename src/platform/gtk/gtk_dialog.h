// A modal dialog built from a template (src/resources/) on a real display.
//
// The dialog's handler runs on the thread that asked for the dialog, as a
// dialog procedure runs on the thread that calls DialogBox: GTK's signals
// (main thread) become events in a mailbox that the calling thread takes one
// at a time, and every DialogView call from the handler is carried out on
// the main thread and waited for. A change the handler makes (filling a
// list, checking a button) does not come back as an event, as on Windows.
// The calling thread is blocked while the dialog is up; every other thread
// goes on.
//
// The layout: dialog units become pixels through the base units of the
// dialog's font (the average width of the Latin letters and the font's
// height), controls sit at those positions in a fixed container, and a
// client-side title bar carries the caption and the close box, so the
// dialog looks and closes the same with or without a window manager.
// Return presses the default button, Escape is the cancel command (id 2).
// In a list view the arrow keys move the focused row, shown selected, and
// Space clicks it.
#pragma once

#include <gtk/gtk.h>

#include <array>
#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "platform/gtk/control_report.h"
#include "platform/gtk/main_thread.h"
#include "platform/platform.h"
#include "resources/dialog_template.h"

namespace ostrel::platform::gtk {

// The command id of Escape in a dialog (IDCANCEL).
inline constexpr int kCancelCommand = 2;

// Pixels of a dialog-unit position or size, from the font's base units.
int DialogUnitsToPixelsX(int units, int baseX);
int DialogUnitsToPixelsY(int units, int baseY);

// "&Yes" as a GTK mnemonic label "_Yes" ("&&" is a plain "&", "_" doubled).
std::string MnemonicLabel(std::string_view utf8);

class GtkDialogHost final : public DialogView {
 public:
  GtkDialogHost(MainThread& main, ControlReport& report, const resources::DialogTemplate& dialog,
                GtkWindow* owner);
  ~GtkDialogHost() override;
  GtkDialogHost(const GtkDialogHost&) = delete;
  GtkDialogHost& operator=(const GtkDialogHost&) = delete;

  // Runs the dialog on the calling thread until its handler ends it; 0 when
  // the program's loop ended first.
  int Run(DialogHandler& handler);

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

 private:
  struct Event {
    enum class Kind { Command, ListClick, Close, Timer } kind;
    int id = 0;
    int row = 0;
  };
  struct Control {
    GtkDialogHost* host = nullptr;
    const resources::ControlTemplate* tmpl = nullptr;
    GtkWidget* outer = nullptr;    // placed in the dialog
    GtkWidget* inner = nullptr;    // the widget itself (a label in a frame, a list in a scroller)
    GtkWidget* noCheck = nullptr;  // radio buttons: the group's hidden member checked when none is
    GtkListStore* rows = nullptr;  // list views
    std::array<GtkTreeViewColumn*, 2> columns{};  // list views
    std::vector<std::string> entries;             // drop-down lists, CP932, in list order
    std::string fullText;                         // a path shortened for display: all of it, CP932
    int width = 0, height = 0;                    // pixels
  };

  // Main thread.
  void Build();
  void Destroy();
  void Place(Control& c, int baseX, int baseY, GtkWidget* fixed, GtkWidget*& lastRadio);
  void Emit(Event event);
  void Report(const char* what);
  // The rows of a list view and the characters its font cannot show, for
  // the control report (main thread).
  void ReportRows(const Control& c);
  int MissingGlyphs(const Control& c);
  Control* Find(int id);
  static Text SelectedEntry(const Control& c);
  // Carries a change out on the main thread without it coming back as an event.
  void Quietly(const std::function<void()>& change);

  static void OnClicked(GtkButton* button, gpointer control);
  static void OnChanged(GtkComboBox*, gpointer control);
  static gboolean OnListPress(GtkWidget* view, GdkEventButton* event, gpointer control);
  static gboolean OnListKey(GtkWidget* view, GdkEventKey* event, gpointer control);
  static gboolean OnDelete(GtkWidget*, GdkEvent*, gpointer host);
  static gboolean OnKey(GtkWidget*, GdkEventKey* event, gpointer host);
  static gboolean OnMapped(GtkWidget*, GdkEvent*, gpointer host);
  static gboolean OnTimer(gpointer host);
  // A static's text as it fits: a path shortened in its middle.
  void ShowStaticText(Control& c, const std::string& utf8);

  MainThread& main_;
  ControlReport& report_;
  const resources::DialogTemplate& dialog_;
  GtkWindow* const owner_;
  std::vector<Control> controls_;   // sized once: signal handlers keep pointers
  GtkWidget* window_ = nullptr;     // main thread
  GtkCssProvider* font_ = nullptr;  // main thread
  int defaultId_ = 0;               // the default push button's id, 0: none
  int baseX_ = 0, baseY_ = 0;       // main thread: the dialog font's base units
  int quiet_ = 0;                   // main thread: changes being made by the handler
  guint timer_ = 0;                 // main thread: the handler's timer source, 0: none
  // A timer event is waiting for the handler: ticks that come while it is
  // busy (in a nested box, say) are not queued up behind it.
  std::atomic<bool> tickQueued_{false};
  Mailbox<Event> events_;
  // The calling thread's.
  bool ended_ = false;
  int result_ = 0;
};

}  // namespace ostrel::platform::gtk
