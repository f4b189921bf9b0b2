#include "dialogs/selection_list.h"

#include <string>

#include "core/cp932.h"
#include "dialogs/title_table.h"

namespace ostrel::dialogs {
namespace {

// The list's columns, in pixels; the name column gives way to a scroll bar.
constexpr int kNameWidth = 276;
constexpr int kNameWidthScrolling = 260;
constexpr int kSizeWidth = 70;

}  // namespace

Text RowText(std::string_view utf8Mark, std::string_view cp932Rest) {
  std::string text(Msg(utf8Mark).view());
  text.append(cp932Rest);
  return Text::Cut(text);
}

Text TitleRowText(std::string_view utf8Mark, const GameEntry& title) {
  std::string mark(utf8Mark);
  mark.push_back(' ');
  return RowText(mark, title.title.view());
}

// All three pieces go through Msg as UTF-8; a title, already in CP932, must take the second
// argument of RowText instead.
Text PartRow(std::string_view line, std::string_view mark, std::string_view part) {
  return RowText(std::string(line).append(mark).append(part));
}

std::string_view VoiceLine(const GameEntry& title, bool heavy) {
  if (heavy) return title.bgmSize != 0 ? "┣" : "┗";
  return title.bgmSize != 0 ? "├" : "└";
}

int VoiceRow(const SelectionSlot& slot) { return slot.titleRow + 1; }
// Meaningful only for a title with music data. With titleRow 4 the music row is 6 when there is a
// voice row at 5, and 5 when there is none.
int MusicRow(const SelectionSlot& slot, const GameEntry& title) {
  return slot.titleRow + (title.voiceSize != 0 ? 2 : 1);
}

// A titleCheck of 5 adds no game units, since the game is already installed; only its checked
// parts count.
std::uint32_t SlotUnits(const SelectionSlot& slot, const GameEntry& title) {
  return (slot.titleCheck == kChecked ? title.gameSize : 0) +
         (slot.voiceCheck == kChecked ? title.voiceSize : 0) +
         (slot.bgmCheck == kChecked ? title.bgmSize : 0);
}

Text TotalText(std::uint32_t units, std::uint32_t forcedUnits) {
  return SizeText(units == forcedUnits ? 0 : units);
}

void SelectionList::Reset(platform::DialogView& view) {
  view.ListClear(id_);
  rows_ = 0;
  map_.fill(RowTarget{});
  view.ListSetColumn(id_, 0, Msg("ゲーム").c_str(), kNameWidth);
  view.ListSetColumn(id_, 1, Msg("サイズ").c_str(), kSizeWidth);
}

int SelectionList::Append(platform::DialogView& view, std::string_view text,
                          std::optional<std::uint32_t> units) {
  return AppendClickable(view, text, RowTarget{}, units);
}

int SelectionList::AppendClickable(platform::DialogView& view, std::string_view text, RowTarget target,
                                   std::optional<std::uint32_t> units) {
  if (rows_ >= kMaxRows) return -1;
  const int row = rows_++;
  map_[static_cast<std::size_t>(row)] = target;
  const Text size = units ? SizeText(*units, SizeForm::Narrow) : Text();
  view.ListSetRow(id_, row, std::string(text).c_str(), size.c_str());
  return row;
}

void SelectionList::Replace(platform::DialogView& view, int row, std::string_view text) {
  if (row < 0 || row >= rows_) return;
  view.ListSetCell(id_, row, 0, std::string(text).c_str());
}

void SelectionList::ReplaceLead(platform::DialogView& view, int row, std::string_view lead) {
  if (row < 0 || row >= rows_) return;
  const Text text = view.ListCell(id_, row, 0);
  const std::string_view old = text.view();
  // The first character of a tree row is double-byte; a row that starts
  // otherwise keeps all of its text after the new line.
  std::size_t first = old.empty() ? 0 : 1;
  // A double-byte tree line is two bytes, so both go; cutting one would leave a stray trail byte
  // before the mark.
  if (old.size() >= 2 && IsCp932Lead(static_cast<unsigned char>(old[0]))) first = 2;
  Replace(view, row, RowText(lead, old.substr(first)).view());
}

void SelectionList::PutSize(platform::DialogView& view, int row, std::uint32_t units) {
  if (row < 0 || row >= rows_) return;
  view.ListSetCell(id_, row, 1, SizeText(units, SizeForm::Narrow).c_str());
}

void SelectionList::Finish(platform::DialogView& view) {
  if (rows_ > 0) {
    // Drops whatever row is last, so this may run only once, after the last title's separator was
    // appended; a second call would take a real row.
    --rows_;
    map_[static_cast<std::size_t>(rows_)] = RowTarget{};
    view.ListDeleteRow(id_, rows_);
  }
  if (view.ListRowsPerPage(id_) < rows_ - 1) {
    view.ListSetColumn(id_, 0, Msg("ゲーム").c_str(), kNameWidthScrolling);
  }
}

RowTarget SelectionList::Target(int row) const {
  if (row < 0 || row >= rows_) return RowTarget{};
  return map_[static_cast<std::size_t>(row)];
}

void SelectionCore::ResetSelection(platform::DialogView& view) {
  app_.Progress.overallNeededUnits.store(0);
  forcedUnits_ = 0;
  slotCount_ = 0;
  list_.Reset(view);
}

GameEntry& SelectionCore::TitleOf(const SelectionSlot& slot) {
  return app_.TitleTable[static_cast<std::size_t>(slot.titleIndex)];
}

void SelectionCore::Add(std::uint32_t units) {
  app_.Progress.overallNeededUnits.store(app_.Progress.overallNeededUnits.load() + units);
}

void SelectionCore::Subtract(std::uint32_t units) {
  app_.Progress.overallNeededUnits.store(app_.Progress.overallNeededUnits.load() - units);
}

}  // namespace ostrel::dialogs
