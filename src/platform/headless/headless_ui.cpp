/*
 * Puts up message boxes, dialogs and folder requests without a screen and has them answered
 * through the shared stage. A call that needs an answer triggers the script, releases the action
 * its own thread may be carrying out, then sleeps on stage_.changed until something is there for
 * it or the defaults apply. A dialog's Run loop takes posted actions off its queue, and Carry
 * turns them into control changes and handler calls; the handler works on the same controls
 * through the DialogView methods. Control state is shared under stage_.mutex, which is not
 * recursive, so it is let go before a handler is called and before the transcript is written.
 */
#include "platform/headless/headless_ui.h"

#include <algorithm>

#include "core/cp932.h"
#include "platform/shared/drop_down.h"

namespace ostrel::platform::headless {

using resources::ControlKind;
using resources::ControlTemplate;
using resources::DialogTemplate;
using resources::kGroupStart;
using resources::kHidden;
using resources::kSorted;
namespace {

const char* IconName(BoxIcon icon) {
  switch (icon) {
    case BoxIcon::None:
      return "none";
    case BoxIcon::Warning:
      return "warning";
    case BoxIcon::Information:
      return "information";
  }
  // A value the switch does not name still gives a printable word, so the transcript line stays
  // whole.
  return "none";
}

const char* ButtonsName(BoxButtons buttons) {
  switch (buttons) {
    case BoxButtons::Ok:
      return "ok";
    case BoxButtons::YesNo:
      return "yesno";
  }
  return "ok";
}

// The answer ShowMessageBox falls back on when the script gave none. A yes/no box with defaultNo
// set gives No, without it Yes; an ok box has just the one answer.
BoxAnswer DefaultAnswer(const PendingBox& box) {
  switch (box.buttons) {
    case BoxButtons::Ok:
      return BoxAnswer::Ok;
    case BoxButtons::YesNo:
      return box.defaultNo ? BoxAnswer::No : BoxAnswer::Yes;
  }
  return BoxAnswer::Ok;
}

// A word of the transcript that is not quoted (a box's caption) keeps to
// its line all the same.
std::string Bare(std::string_view cp932) {
  // The quoting does the escaping; afterwards just the first and last characters, the quotes
  // themselves, are dropped. This relies on QuoteCp932 returning at least those two.
  const std::string quoted = QuoteCp932(cp932);
  return quoted.substr(1, quoted.size() - 2);
}

std::string ToCp932(std::string_view utf8) {
  std::string out;
  // A text that cannot be converted is kept as its UTF-8 bytes, and whatever was put in out is
  // discarded.
  if (!Utf8ToCp932(utf8, out)) return std::string(utf8);
  return out;
}

// The rows a list view shows at once, as Windows shows them with the
// 9-point Japanese dialog font at 96 dpi: 12 pixels a line (8 dialog units),
// rows of 14 pixels below an 18-pixel header, inside a 2-pixel sunken edge.
int RowsPerPage(const ControlTemplate& list) {
  // Adding 4 before dividing by 8 rounds to the nearest pixel. A list 100 units high is 1204 / 8 =
  // 150 pixels, which leaves 128 for rows: 9 whole ones, the rest being cut off. The max keeps a
  // list too low for its header at 0 rows.
  const int pixels = (list.height * 12 + 4) / 8;
  return std::max(0, (pixels - 4 - 18) / 14);
}

}  // namespace

const char* AnswerName(BoxAnswer answer) {
  switch (answer) {
    case BoxAnswer::Ok:
      return "ok";
    case BoxAnswer::Yes:
      return "yes";
    case BoxAnswer::No:
      return "no";
    case BoxAnswer::Cancel:
      return "cancel";
  }
  return "ok";
}

// Cancel is a button of neither kind of box, so it is refused for both.
bool AnswerFits(BoxButtons buttons, BoxAnswer answer) {
  switch (buttons) {
    case BoxButtons::Ok:
      return answer == BoxAnswer::Ok;
    case BoxButtons::YesNo:
      return answer == BoxAnswer::Yes || answer == BoxAnswer::No;
  }
  return false;
}

// --------------------------------------------------------------- dialog ---

HeadlessDialog::HeadlessDialog(Stage& stage, const DialogTemplate& dialog)
    : stage_(stage), dialog_(dialog), name_(dialog.name) {
  for (const ControlTemplate& source : dialog.controls) {
    Control control;
    // Points at the template's own control, not at a copy, so the template has to outlive the
    // dialog.
    control.tmpl = &source;
    control.text = ToCp932(source.text);
    control.shown = (source.style & kHidden) == 0;
    controls_.push_back(std::move(control));
  }
}

// The caller holds stage_.mutex. The first control with the id wins, and null means there is none.
// The pointer stays valid for the dialog's life, because controls_ is filled in the constructor
// and not resized afterwards.
HeadlessDialog::Control* HeadlessDialog::Find(int id) {
  if (id == -1) return nullptr;  // the statics nobody addresses
  for (Control& c : controls_) {
    if (c.tmpl->id == id) return &c;
  }
  return nullptr;
}

HeadlessDialog::Control* HeadlessDialog::FirstOfKind(ControlKind kind) {
  for (Control& c : controls_) {
    if (c.tmpl->kind == kind) return &c;
  }
  return nullptr;
}

// Call this with stage_.mutex released, as the methods below do by closing their locked block
// first.
void HeadlessDialog::Event(const std::string& text) {
  stage_.transcript.Write("dialog " + name_ + " " + text);
}

// An id the dialog does not have changes nothing and writes nothing. The text must not be null
// here, unlike the cell texts of the list methods.
void HeadlessDialog::SetItemText(int id, const char* text) {
  {
    std::lock_guard<std::mutex> lock(stage_.mutex);
    Control* c = Find(id);
    if (c == nullptr) return;
    c->text = text;
    stage_.changed.notify_all();
  }
  Event("item " + std::to_string(id) + " " + QuoteCp932(text));
}

Text HeadlessDialog::GetItemText(int id) {
  std::lock_guard<std::mutex> lock(stage_.mutex);
  const Control* c = Find(id);
  return c ? Text::Cut(c->text) : Text();
}

void HeadlessDialog::SetCheck(int id, bool checked) {
  std::lock_guard<std::mutex> lock(stage_.mutex);
  if (Control* c = Find(id)) c->checked = checked;
}

bool HeadlessDialog::GetCheck(int id) {
  std::lock_guard<std::mutex> lock(stage_.mutex);
  const Control* c = Find(id);
  return c != nullptr && c->checked;
}

void HeadlessDialog::ShowItem(int id, bool shown) {
  std::lock_guard<std::mutex> lock(stage_.mutex);
  if (Control* c = Find(id)) c->shown = shown;
  stage_.changed.notify_all();
}

void HeadlessDialog::EnableItem(int id, bool enabled) {
  std::lock_guard<std::mutex> lock(stage_.mutex);
  if (Control* c = Find(id)) c->enabled = enabled;
  stage_.changed.notify_all();
}

void HeadlessDialog::ListClear(int id) {
  std::size_t rows = 0;
  {
    std::lock_guard<std::mutex> lock(stage_.mutex);
    Control* c = Find(id);
    if (c == nullptr || c->tmpl->kind != ControlKind::ListView) return;
    rows = c->rows.size();
    c->rows.clear();
  }
  // Written as the deletion of every row, last first, so that a reader of
  // the transcript always knows the rows.
  for (std::size_t i = rows; i-- > 0;) Event("rowdel " + std::to_string(i));
}

void HeadlessDialog::ListSetRow(int id, int row, const char* col0, const char* col1) {
  std::size_t at = 0;
  {
    std::lock_guard<std::mutex> lock(stage_.mutex);
    Control* c = Find(id);
    if (c == nullptr || c->tmpl->kind != ControlKind::ListView) return;
    auto cells = std::make_pair(std::string(col0 ? col0 : ""), std::string(col1 ? col1 : ""));
    // A row outside the list, negative ones included, is appended rather than refused. With two
    // rows present, row 7 becomes row 2, and the transcript gets that real index from at, not the
    // one asked for.
    if (row >= 0 && static_cast<std::size_t>(row) < c->rows.size()) {
      at = static_cast<std::size_t>(row);
      c->rows[at] = std::move(cells);
    } else {
      at = c->rows.size();
      c->rows.push_back(std::move(cells));
    }
    stage_.changed.notify_all();
  }
  Event("row " + std::to_string(at) + " " + QuoteCp932(col0 ? col0 : "") + " " +
        QuoteCp932(col1 ? col1 : ""));
}

void HeadlessDialog::ListDeleteRow(int id, int row) {
  {
    std::lock_guard<std::mutex> lock(stage_.mutex);
    Control* c = Find(id);
    if (c == nullptr || c->tmpl->kind != ControlKind::ListView) return;
    // A row that is not there is ignored without a transcript line. After a deletion the later
    // rows move up by one, so their indexes change.
    if (row < 0 || static_cast<std::size_t>(row) >= c->rows.size()) return;
    c->rows.erase(c->rows.begin() + row);
  }
  Event("rowdel " + std::to_string(row));
}

void HeadlessDialog::ListSetCell(int id, int row, int column, const char* text) {
  std::string col0, col1;
  {
    std::lock_guard<std::mutex> lock(stage_.mutex);
    Control* c = Find(id);
    if (c == nullptr || c->tmpl->kind != ControlKind::ListView || column < 0 || column > 1) return;
    if (row < 0 || static_cast<std::size_t>(row) >= c->rows.size()) return;
    auto& cells = c->rows[static_cast<std::size_t>(row)];
    (column == 0 ? cells.first : cells.second) = text ? text : "";
    // Both cells are copied under the lock because the transcript line repeats the whole row, even
    // though one cell changed.
    col0 = cells.first;
    col1 = cells.second;
    stage_.changed.notify_all();
  }
  Event("row " + std::to_string(row) + " " + QuoteCp932(col0) + " " + QuoteCp932(col1));
}

Text HeadlessDialog::ListCell(int id, int row, int column) {
  std::lock_guard<std::mutex> lock(stage_.mutex);
  const Control* c = Find(id);
  // No check of the kind is needed: ListSetRow gives rows to list views alone, so other controls
  // fail the range test.
  if (c == nullptr || row < 0 || static_cast<std::size_t>(row) >= c->rows.size()) return Text();
  const auto& cells = c->rows[static_cast<std::size_t>(row)];
  return Text::Cut(column == 0 ? cells.first : column == 1 ? cells.second : std::string());
}

void HeadlessDialog::ListSetColumn(int id, int column, const char* title, int widthPixels) {
  std::lock_guard<std::mutex> lock(stage_.mutex);
  Control* c = Find(id);
  if (c == nullptr || column < 0 || column > 1) return;
  c->columns[static_cast<std::size_t>(column)] = {title ? title : "", widthPixels};
}

int HeadlessDialog::ListRowsPerPage(int id) {
  std::lock_guard<std::mutex> lock(stage_.mutex);
  const Control* c = Find(id);
  return c != nullptr && c->tmpl->kind == ControlKind::ListView ? RowsPerPage(*c->tmpl) : 0;
}

void HeadlessDialog::ComboClear(int id) {
  std::lock_guard<std::mutex> lock(stage_.mutex);
  Control* c = Find(id);
  if (c == nullptr) return;
  c->entries.clear();
  // The selection goes with the entries; a kept index would point at an unrelated entry once the
  // list is filled again.
  c->selected = -1;
}

void HeadlessDialog::ComboAdd(int id, const char* entry) {
  std::lock_guard<std::mutex> lock(stage_.mutex);
  Control* c = Find(id);
  if (c == nullptr || c->tmpl->kind != ControlKind::DropDownList) return;
  std::string e = entry ? entry : "";
  const std::size_t at = DropDownInsertIndex(c->entries, e, (c->tmpl->style & kSorted) != 0);
  const int index = static_cast<int>(at);
  c->entries.insert(c->entries.begin() + static_cast<std::ptrdiff_t>(at), std::move(e));
  // Keeps the same entry selected when one is inserted at or before it. If index 1 is selected and
  // the new entry goes in at 1, the selection becomes 2. With nothing selected, -1 is below every
  // index and stays.
  if (c->selected >= index) ++c->selected;
  stage_.changed.notify_all();
}

Text HeadlessDialog::ComboSelection(int id) {
  std::lock_guard<std::mutex> lock(stage_.mutex);
  const Control* c = Find(id);
  if (c == nullptr || c->selected < 0 || static_cast<std::size_t>(c->selected) >= c->entries.size()) {
    return Text();
  }
  return Text::Cut(c->entries[static_cast<std::size_t>(c->selected)]);
}

bool HeadlessDialog::PointerOver(int id) {
  std::lock_guard<std::mutex> lock(stage_.mutex);
  const Control* c = Find(id);
  // A hidden control is not under the pointer even when its id was hovered. Asking for -1 gives
  // false too, as Find returns null for it.
  return c != nullptr && c->shown && hovered_ == id;
}

// A headless dialog has no place on a screen.
void HeadlessDialog::CenterOver(int, int, int, int) {}

// The first tick comes a full period from now, so setting the timer again restarts the count. Zero
// or a negative period turns it off.
void HeadlessDialog::SetTimer(int periodMs) {
  std::lock_guard<std::mutex> lock(stage_.mutex);
  timerPeriodMs_ = std::max(periodMs, 0);
  nextTick_ = std::chrono::steady_clock::now() + std::chrono::milliseconds(timerPeriodMs_);
  stage_.changed.notify_all();
}

void HeadlessDialog::Hover(int id) {
  hovered_ = id;
  stage_.changed.notify_all();
}

// The first result stands and later calls are ignored. This only marks the dialog; Run leaves its
// loop once the handler that called it has returned.
void HeadlessDialog::End(int result) {
  std::lock_guard<std::mutex> lock(stage_.mutex);
  if (ended_) return;
  ended_ = true;
  result_ = result;
  stage_.changed.notify_all();
}

// Only queues the action, with stage_.mutex already held by the caller. Run carries it out later
// and sets done, also when the dialog ends first, so whoever shares the action can tell that it is
// over.
void HeadlessDialog::Post(std::shared_ptr<DialogAction> action) {
  actions_.push_back(std::move(action));
  stage_.changed.notify_all();
}

// Called with stage_.mutex free. Each case locks just for its own change and unlocks before the
// handler runs, because the handler's calls back into this dialog take the same lock. Set alone
// tells the handler nothing.
void HeadlessDialog::Carry(DialogAction& action, DialogHandler& handler) {
  switch (action.kind) {
    case DialogAction::Kind::Set: {
      std::lock_guard<std::mutex> lock(stage_.mutex);
      if (Control* c = Find(action.id)) c->text = action.text;
      return;
    }
    case DialogAction::Kind::Click: {
      {
        std::lock_guard<std::mutex> lock(stage_.mutex);
        Control* c = Find(action.id);
        // Toggled before OnCommand, so a handler that calls GetCheck sees the new state.
        if (c != nullptr && c->tmpl->kind == ControlKind::CheckBox) c->checked = !c->checked;
        if (c != nullptr && c->tmpl->kind == ControlKind::RadioButton) {
          // An automatic radio button: the others of its group go off. A
          // group runs from a control marked as its start to the next one.
          const std::size_t self = static_cast<std::size_t>(c - controls_.data());
          std::size_t first = self;
          while (first > 0 && (controls_[first].tmpl->style & kGroupStart) == 0) --first;
          // Starts after the clicked control, so that its own group mark does not end the group.
          // With marks on controls 1 and 4 and a click on 2, first is 1 and last is 4: controls 1
          // to 3 are the group.
          std::size_t last = self + 1;
          while (last < controls_.size() && (controls_[last].tmpl->style & kGroupStart) == 0) ++last;
          for (std::size_t i = first; i < last; ++i) {
            if (controls_[i].tmpl->kind == ControlKind::RadioButton) controls_[i].checked = (i == self);
          }
        }
      }
      handler.OnCommand(*this, action.id);
      return;
    }
    case DialogAction::Kind::Close:
      handler.OnClose(*this);
      return;
    case DialogAction::Kind::Row:
      handler.OnListClick(*this, action.id, action.row);
      return;
    case DialogAction::Kind::Pick: {
      {
        std::lock_guard<std::mutex> lock(stage_.mutex);
        Control* c = Find(action.id);
        // An index outside the entries leaves the selection as it was, but OnCommand is still
        // called below.
        if (c != nullptr && action.row >= 0 && static_cast<std::size_t>(action.row) < c->entries.size()) {
          c->selected = action.row;
        }
      }
      handler.OnCommand(*this, action.id);
      return;
    }
  }
}

int HeadlessDialog::Run(DialogHandler& handler) {
  Event("open");
  // Runs before the dialog is listed on the stage, so nobody finds it there until its controls
  // have been filled in.
  handler.OnInit(*this);
  const std::thread::id self = std::this_thread::get_id();
  std::unique_lock<std::mutex> lock(stage_.mutex);
  serial_ = stage_.nextDialogSerial++;
  stage_.dialogs.push_back(this);
  stage_.changed.notify_all();
  bool closedByDefault = false;
  while (!ended_) {
    if (!actions_.empty()) {
      std::shared_ptr<DialogAction> action = actions_.front();
      actions_.pop_front();
      // Notes which action this thread is carrying out, so that a box, dialog or folder request
      // opened by the handler can release it.
      stage_.runningActions[self] = action;
      lock.unlock();
      Carry(*action, handler);
      lock.lock();
      action->done = true;
      const auto it = stage_.runningActions.find(self);
      // The entry may have been released, or replaced by a dialog run inside the handler on this
      // same thread, so it is erased only if it is still this action.
      if (it != stage_.runningActions.end() && it->second == action) stage_.runningActions.erase(it);
      stage_.changed.notify_all();
      continue;
    }
    // Queued actions come first, so those are carried out before the default close. OnClose need
    // not end the dialog; the flag keeps the loop from calling it over and over, and the dialog
    // then goes on with its timer and any further actions.
    if (stage_.AnswersByDefault() && !closedByDefault) {
      // The default of a dialog is its cancel: the close box, once.
      closedByDefault = true;
      lock.unlock();
      handler.OnClose(*this);
      lock.lock();
      continue;
    }
    if (timerPeriodMs_ == 0) {
      // Any wake-up goes back to the top and tests everything again under the lock, so a needless
      // one does no harm.
      stage_.changed.wait(lock);
      continue;
    }
    if (std::chrono::steady_clock::now() < nextTick_) {
      stage_.changed.wait_until(lock, nextTick_);
      continue;
    }
    // Counted from now, not from the missed time: with a period of 100 ms, a tick due at 100 but
    // reached at 350 is given once and the next is due at 450. Set before OnTimer, so a SetTimer
    // call made there is not overwritten.
    nextTick_ = std::chrono::steady_clock::now() + std::chrono::milliseconds(timerPeriodMs_);
    lock.unlock();
    handler.OnTimer(*this);
    lock.lock();
  }
  // The stage holds a bare pointer to this dialog, which has to go before Run returns and the
  // dialog is destroyed.
  stage_.dialogs.erase(std::remove(stage_.dialogs.begin(), stage_.dialogs.end(), this), stage_.dialogs.end());
  for (auto& action : actions_) action->done = true;  // posted to a dialog that has gone
  actions_.clear();
  stage_.changed.notify_all();
  const int result = result_;
  lock.unlock();
  Event("end " + std::to_string(result));
  return result;
}

// ------------------------------------------------------------------- ui ---

BoxAnswer HeadlessUi::ShowMessageBox(const BoxRequest& request) {
  stage_.TriggerScript();
  const std::string text = request.text ? request.text : "";
  const std::string described = Bare(request.caption ? request.caption : "") + " " + IconName(request.icon) +
                                " " + ButtonsName(request.buttons) + " " + QuoteCp932(text);
  // Shared with the stage's list, so the answer can still be read here after the box has been
  // taken off it.
  auto box = std::make_shared<PendingBox>();
  box->text = Cp932ToUtf8Lossy(text);
  box->buttons = request.buttons;
  box->defaultNo = request.defaultNo;
  // Written before the box is put up, so the script cannot answer a box
  // whose question is not in the transcript yet; and not under the stage's
  // lock, which no thread may hold while it waits for the transcript.
  stage_.transcript.Write("ask " + described);
  {
    std::unique_lock<std::mutex> lock(stage_.mutex);
    // The action that led here cannot finish until the box is answered. It is released first, or a
    // script waiting for it would never get as far as the answer.
    stage_.ReleaseActionOf(std::this_thread::get_id());
    if (!stage_.AnswersByDefault()) {
      stage_.boxes.push_back(box);
      stage_.changed.notify_all();
      stage_.changed.wait(lock, [&] { return box->answer.has_value() || stage_.AnswersByDefault(); });
      stage_.boxes.remove(box);
    }
  }
  // An answer that was given wins even if the defaults came into force at the same moment. A box
  // that was never listed has none and takes its default.
  const BoxAnswer answer = box->answer.value_or(DefaultAnswer(*box));
  stage_.transcript.Write("box " + described + " -> " + AnswerName(answer));
  return answer;
}

int HeadlessUi::RunDialog(const DialogTemplate& dialog, DialogHandler& handler) {
  stage_.TriggerScript();
  {
    std::lock_guard<std::mutex> lock(stage_.mutex);
    stage_.ReleaseActionOf(std::this_thread::get_id());
  }
  // Lives only for this call; Run returns after taking it off the stage.
  HeadlessDialog view(stage_, dialog);
  return view.Run(handler);
}

bool HeadlessUi::BrowseFolder(const char* title, Text& path) {
  stage_.TriggerScript();
  std::optional<std::string> answer;
  {
    std::unique_lock<std::mutex> lock(stage_.mutex);
    stage_.ReleaseActionOf(std::this_thread::get_id());
    // Answers can be queued before the browser is opened. They are used oldest first, one for each
    // call, and a queued one still counts after the defaults have come into force.
    stage_.changed.wait(lock, [&] { return !stage_.browseAnswers.empty() || stage_.AnswersByDefault(); });
    if (!stage_.browseAnswers.empty()) {
      answer = stage_.browseAnswers.front();
      stage_.browseAnswers.pop_front();
    }
  }
  const std::string quotedTitle = QuoteCp932(title ? title : "");
  Text chosen;
  // The answer is tried in a local Text first, so path keeps its old value on a cancel. An answer
  // that Assign refuses counts as a cancel as well.
  if (!answer || !chosen.Assign(*answer)) {
    stage_.transcript.Write("browse " + quotedTitle + " -> cancel");
    return false;
  }
  path = chosen;
  stage_.transcript.Write("browse " + quotedTitle + " -> " + QuoteCp932(path.view()));
  return true;
}

// Opens nothing and waits for nobody: the request is written down and reported as a success.
bool HeadlessUi::ShowDocument(const char* path) {
  stage_.transcript.Write("document " + QuoteCp932(path ? path : ""));
  return true;
}

}  // namespace ostrel::platform::headless
