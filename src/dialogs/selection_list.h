// The tree-in-a-list of the selection dialogs (C_MSG, P_MSG and U_INS).
//
// Each shown title takes a title row, a voice row when it has voice data, a
// music row when it has music data and an empty separator row; the
// separator after the last title is removed. The tree lines are box-drawing
// characters at the start of the part rows, and the marks (■ □ ● ○ ◇) say
// what is chosen. A SelectionSlot keeps the checks of one shown title and
// the RowMap says which title and part each clickable row stands for.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "core/app_state.h"
#include "platform/platform.h"

namespace ostrel::dialogs {

inline constexpr int kMaxSlots = static_cast<int>(kMaxTitles);
// Four rows a title (the last without its separator) fill this at most.
inline constexpr int kMaxRows = 4 * kMaxSlots;

// A check of a SelectionSlot. The install dialogs: 0 not selected, 1
// selected, 2 not offered, 5 (title) installed with some parts offered. The
// uninstall dialog: 0 keep, 1 remove, 2 not offered.
inline constexpr std::int32_t kUnchecked = 0;
inline constexpr std::int32_t kChecked = 1;
inline constexpr std::int32_t kNotOffered = 2;
inline constexpr std::int32_t kPartlyInstalled = 5;

struct SelectionSlot {
  std::int32_t titleCheck = kNotOffered;
  std::int32_t voiceCheck = kNotOffered;
  std::int32_t bgmCheck = kNotOffered;
  std::int32_t titleIndex = 0;  // in TitleTable
  std::int32_t titleRow = -1;   // -1: the title has no rows
};

// Which part of a title a row stands for.
enum class Part : std::int32_t { Title = 0, Voice = 1, Music = 2 };

// What a click on a row reaches; slot -1 for rows that cannot be clicked.
struct RowTarget {
  std::int32_t slot = -1;
  Part part = Part::Title;
};

// The rows of one list view, as the handler builds and changes them. Texts
// are CP932.
class SelectionList {
 public:
  explicit SelectionList(int listId) : id_(listId) {}

  // AddListColumns: clears the list and the row map and names the columns
  // "ゲーム" (276 pixels) and "サイズ" (70 pixels).
  void Reset(platform::DialogView& view);
  // Appends a row: the text, and in the size column the narrow size text
  // when units are given. Returns its index, or -1 when the list is full.
  int Append(platform::DialogView& view, std::string_view text, std::optional<std::uint32_t> units = {});
  // Appends a row that a click reaches.
  int AppendClickable(platform::DialogView& view, std::string_view text, RowTarget target,
                      std::optional<std::uint32_t> units = {});
  // Replaces the text of an existing row.
  void Replace(platform::DialogView& view, int row, std::string_view text);
  // Puts another tree line (a double-byte character) at the start of a row,
  // keeping the rest of its text.
  void ReplaceLead(platform::DialogView& view, int row, std::string_view lead);
  // PutRowSize: the size column of a row, narrow form.
  void PutSize(platform::DialogView& view, int row, std::uint32_t units);
  // Removes the separator after the last title, then narrows the name
  // column to leave room for a scroll bar when the rows do not fit.
  void Finish(platform::DialogView& view);

  // The target of a row (slot -1 for rows outside the list, too).
  RowTarget Target(int row) const;
  int Rows() const { return rows_; }

 private:
  const int id_;
  int rows_ = 0;
  std::array<RowTarget, kMaxRows> map_{};
};

// A row text in CP932: a UTF-8 mark or tree line, and the rest as it is (a
// title in CP932), cut to a text buffer.
Text RowText(std::string_view utf8Mark, std::string_view cp932Rest = {});

// "■ %s" and its kin for a title.
Text TitleRowText(std::string_view utf8Mark, const GameEntry& title);

// A part row: its tree line, its mark and what it installs or removes.
Text PartRow(std::string_view line, std::string_view mark, std::string_view part);

// The tree line of a voice row, heavy (┣ ┗) below a title that is chosen or
// partly installed, light (├ └) below one that is not; ┣ and ├ when a music
// row follows.
std::string_view VoiceLine(const GameEntry& title, bool heavy);

// The voice row sits right below the title row, the music row below that
// or, without voice data, right below the title row.
int VoiceRow(const SelectionSlot& slot);
int MusicRow(const SelectionSlot& slot, const GameEntry& title);

// The units of the checked parts of a slot: its title row's size column.
std::uint32_t SlotUnits(const SelectionSlot& slot, const GameEntry& title);

// The wide size text of a total, "     0 ＭＢ" when nothing but the hidden
// titles is chosen.
Text TotalText(std::uint32_t units, std::uint32_t forcedUnits);

// What the selection dialogs share: their list, the slots of the titles they
// show and the overall units of what is chosen (Progress.overallNeededUnits),
// which includes forcedUnits_, the units of parts chosen without a row.
class SelectionCore {
 protected:
  SelectionCore(AppState& app, int listId) : app_(app), list_(listId) {}

  // Forgets what an earlier opening chose and showed: the units, the slots
  // and the list.
  void ResetSelection(platform::DialogView& view);
  GameEntry& TitleOf(const SelectionSlot& slot);
  void Add(std::uint32_t units);
  void Subtract(std::uint32_t units);

  AppState& app_;
  SelectionList list_;
  std::array<SelectionSlot, kMaxSlots> slots_{};
  int slotCount_ = 0;
  std::uint32_t forcedUnits_ = 0;
};

}  // namespace ostrel::dialogs
