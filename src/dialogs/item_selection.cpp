/*
 * Shows the titles as list rows, keeps the user's clicks in slots, and writes the slots back into
 * the title table only on OK. OnInit has AddTitle build rows and slots from the status bytes;
 * OnListClick then finds the slot and part behind a row and calls the matching toggle, which keeps
 * the check, the row's text and the running total in step. Slots are handed out in table order,
 * and Confirm relies on that. Cancel and the close box end with 0 and leave the status bytes as
 * they were.
 */
#include "dialogs/item_selection.h"

#include "core/cp932.h"
#include "dialogs/title_table.h"

namespace ostrel::dialogs {
namespace {

using platform::DialogView;

// What the part rows of the install lists install.
constexpr std::string_view kVoice = "音声のインストール";
constexpr std::string_view kMusic = "ＢＧＭのインストール";

// A part the title has data for and that is not installed.
bool Missing(std::uint8_t status, std::uint32_t size) { return status == kStatusNotInstalled && size != 0; }

}  // namespace

void ItemSelectionDialog::OnInit(DialogView& view) {
  ResetSelection(view);
  for (int i = 0; i < app_.TitleCount; ++i) AddTitle(view, i);
  list_.Finish(view);
  view.SetItemText(resources::kSelectionFolder, app_.InstallFolder.c_str());
  view.SetItemText(resources::kSelectionTotal, SizeText(app_.Progress.overallNeededUnits.load()).c_str());
  view.SetItemText(resources::kSelectionFree, SizeText(app_.FreeUnits.load()).c_str());
}

void ItemSelectionDialog::AddTitle(DialogView& view, int index) {
  const GameEntry& t = app_.TitleTable[static_cast<std::size_t>(index)];
  const std::uint8_t status = t.gameStatus;
  // A hidden title gets no slot and no row. Its units go into both sums, so sizes of 100, 20 and 5
  // count as 125 in the total and in forcedUnits_, and Confirm can tell them from the user's own
  // choices.
  if (status == kStatusRequiredHidden) {
    const std::uint32_t units = t.gameSize + t.voiceSize + t.bgmSize;
    Add(units);
    forcedUnits_ += units;
    return;
  }
  if (status != kStatusNotInstalled && status != kStatusRequired && status != kStatusInstalled) return;
  if (slotCount_ >= kMaxSlots) return;
  const int s = slotCount_++;
  SelectionSlot& slot = slots_[static_cast<std::size_t>(s)];
  slot = SelectionSlot{};
  slot.titleIndex = index;
  const auto clickable = [&](Part part) { return RowTarget{s, part}; };

  if (status == kStatusNotInstalled || status == kStatusRequired) {
    // Only the game is preselected: the part boxes start empty, which is why gameSize alone is
    // added below.
    slot.titleCheck = kChecked;
    slot.titleRow = list_.AppendClickable(view, TitleRowText(status == kStatusRequired ? "●" : "■", t).view(),
                                          clickable(Part::Title), t.gameSize);
    // When a title has both parts, the music row directly follows the voice row. ToggleVoice and
    // ToggleMusic count on this when they redraw row + 1 and row - 1.
    if (t.voiceSize != 0) {
      slot.voiceCheck = kUnchecked;
      list_.AppendClickable(view, PartRow(VoiceLine(t, true), "□ ", kVoice).view(), clickable(Part::Voice));
    }
    if (t.bgmSize != 0) {
      slot.bgmCheck = kUnchecked;
      list_.AppendClickable(view, PartRow("┗", "□ ", kMusic).view(), clickable(Part::Music));
    }
    list_.Append(view, "");
    Add(t.gameSize);
    return;
  }

  // Installed. A hidden required title shows nothing and offers nothing.
  if (InstallOn(app_, profile_, t) == 2) return;
  const bool partly = Missing(t.bgmStatus, t.bgmSize) || Missing(t.voiceStatus, t.voiceSize);
  // kNotOffered makes OnListClick ignore the title. A part of size 0 does not count as missing, so
  // it cannot make a title partly installed.
  slot.titleCheck = partly ? kPartlyInstalled : kNotOffered;
  slot.titleRow = list_.Append(view, TitleRowText("◇", t).view(), 0u);
  if (t.voiceSize != 0) {
    if (partly && t.voiceStatus != kStatusInstalled) {
      slot.voiceCheck = kUnchecked;
      list_.AppendClickable(view, PartRow(VoiceLine(t, true), "□ ", kVoice).view(), clickable(Part::Voice));
    } else {
      list_.Append(view, PartRow(VoiceLine(t, partly), "◇ ", kVoice).view());
    }
  }
  if (t.bgmSize != 0) {
    if (partly && t.bgmStatus != kStatusInstalled) {
      slot.bgmCheck = kUnchecked;
      list_.AppendClickable(view, PartRow("┗", "□ ", kMusic).view(), clickable(Part::Music));
    } else {
      list_.Append(view, PartRow(partly ? "┗" : "└", "◇ ", kMusic).view());
    }
  }
  list_.Append(view, "");
}

void ItemSelectionDialog::OnListClick(DialogView& view, int id, int row) {
  if (id != resources::kSelectionList) return;
  const RowTarget target = list_.Target(row);
  if (target.slot < 0 || target.slot >= slotCount_) return;
  SelectionSlot& slot = slots_[static_cast<std::size_t>(target.slot)];
  if (slot.titleCheck == kNotOffered) return;
  switch (target.part) {
    case Part::Title:
      ToggleTitle(view, slot, row);
      break;
    case Part::Voice:
      ToggleVoice(view, slot, row);
      break;
    case Part::Music:
      ToggleMusic(view, slot, row);
      break;
  }
  const GameEntry& t = TitleOf(slot);
  // Done after the toggle, because the size is worked out from the slot's new checks.
  list_.PutSize(view, slot.titleRow, SlotUnits(slot, t));
  view.SetItemText(resources::kSelectionTotal,
                   TotalText(app_.Progress.overallNeededUnits.load(), forcedUnits_).c_str());
}

void ItemSelectionDialog::ToggleTitle(DialogView& view, SelectionSlot& slot, int row) {
  const GameEntry& t = TitleOf(slot);
  // A required title ("●") stays selected.
  if (t.gameStatus != kStatusNotInstalled) return;
  if (slot.titleCheck == kUnchecked) {
    slot.titleCheck = kChecked;
    list_.Replace(view, row, TitleRowText("■", t).view());
    // The parts are unchecked while their title is, so their boxes stay as they are and only the
    // tree lines change.
    if (t.voiceSize != 0) list_.ReplaceLead(view, VoiceRow(slot), VoiceLine(t, true));
    if (t.bgmSize != 0) list_.ReplaceLead(view, MusicRow(slot, t), "┗");
    Add(t.gameSize);
    return;
  }
  slot.titleCheck = kUnchecked;
  list_.Replace(view, row, TitleRowText("□", t).view());
  if (t.voiceSize != 0)
    list_.Replace(view, VoiceRow(slot), PartRow(VoiceLine(t, false), "□ ", kVoice).view());
  if (t.bgmSize != 0) list_.Replace(view, MusicRow(slot, t), PartRow("└", "□ ", kMusic).view());
  Subtract(t.gameSize);
  // Read before the checks are cleared below: with a game of 100, a checked voice of 20 and music
  // unchecked, 120 units come off in all.
  if (slot.voiceCheck == kChecked) Subtract(t.voiceSize);
  if (slot.bgmCheck == kChecked) Subtract(t.bgmSize);
  slot.voiceCheck = kUnchecked;
  slot.bgmCheck = kUnchecked;
}

void ItemSelectionDialog::SelectTitleOf(DialogView& view, SelectionSlot& slot) {
  // A partly installed title is not kUnchecked, so choosing a missing part of it adds no game
  // units.
  if (slot.titleCheck != kUnchecked) return;
  const GameEntry& t = TitleOf(slot);
  slot.titleCheck = kChecked;
  list_.Replace(view, slot.titleRow, TitleRowText("■", t).view());
  Add(t.gameSize);
}

void ItemSelectionDialog::ToggleVoice(DialogView& view, SelectionSlot& slot, int row) {
  const GameEntry& t = TitleOf(slot);
  if (slot.voiceCheck == kUnchecked) {
    slot.voiceCheck = kChecked;
    list_.Replace(view, row, PartRow(VoiceLine(t, true), "■ ", kVoice).view());
    Add(t.voiceSize);
    // Read before SelectTitleOf, which changes the check. Only a title that was unselected has a
    // music row still drawn with the other tree line.
    const bool wasUnselected = slot.titleCheck == kUnchecked;
    SelectTitleOf(view, slot);
    if (wasUnselected && t.bgmSize != 0) list_.ReplaceLead(view, row + 1, "┗");
    return;
  }
  slot.voiceCheck = kUnchecked;
  list_.Replace(view, row, PartRow(VoiceLine(t, true), "□ ", kVoice).view());
  Subtract(t.voiceSize);
}

void ItemSelectionDialog::ToggleMusic(DialogView& view, SelectionSlot& slot, int row) {
  const GameEntry& t = TitleOf(slot);
  if (slot.bgmCheck == kUnchecked) {
    slot.bgmCheck = kChecked;
    list_.Replace(view, row, PartRow("┗", "■ ", kMusic).view());
    Add(t.bgmSize);
    const bool wasUnselected = slot.titleCheck == kUnchecked;
    SelectTitleOf(view, slot);
    // The voice row lies directly above and was still drawn for an unselected title.
    if (wasUnselected && t.voiceSize != 0) list_.ReplaceLead(view, row - 1, "┣");
    return;
  }
  slot.bgmCheck = kUnchecked;
  list_.Replace(view, row, PartRow("┗", "□ ", kMusic).view());
  Subtract(t.bgmSize);
}

void ItemSelectionDialog::OnCommand(DialogView& view, int id) {
  if (id == resources::kDialogOk) Confirm(view);
  if (id == resources::kDialogCancel) view.End(0);
}

void ItemSelectionDialog::Confirm(DialogView& view) {
  // Equal sums mean that nothing beyond the hidden required titles is chosen; the dialog stays
  // open and no status byte is changed.
  if (app_.Progress.overallNeededUnits.load() == forcedUnits_) {
    const Text text = Msg("インストール項目が何も選択されていません");
    const Text caption = Msg("カスタムインストール");
    ui_.ShowMessageBox(
        {text.c_str(), caption.c_str(), platform::BoxIcon::None, platform::BoxButtons::Ok, false});
    return;
  }
  // The slots were given out in table order to the titles with rows (or
  // an installed hidden title's empty slot); the titles that had none keep
  // their bytes, except the hidden required ones, which are installed.
  int s = 0;
  // s moves on only when a slot matches its title. With slots for titles 0 and 2, title 1 matches
  // nothing and slot 1 waits until i is 2.
  for (int i = 0; i < app_.TitleCount; ++i) {
    GameEntry& t = app_.TitleTable[static_cast<std::size_t>(i)];
    if (t.gameStatus == kStatusRequiredHidden) {
      t.gameStatus = t.voiceStatus = t.bgmStatus = 1;
    } else if (s < slotCount_ && slots_[static_cast<std::size_t>(s)].titleIndex == i) {
      const SelectionSlot& slot = slots_[static_cast<std::size_t>(s++)];
      // The check values are themselves the status bytes, so changing their numbers changes what
      // the install is told to do.
      t.gameStatus = static_cast<std::uint8_t>(slot.titleCheck);
      t.voiceStatus = static_cast<std::uint8_t>(slot.voiceCheck);
      t.bgmStatus = static_cast<std::uint8_t>(slot.bgmCheck);
    }
    if (t.voiceSize == 0) t.voiceStatus = 0;
    if (t.bgmSize == 0) t.bgmStatus = 0;
  }
  view.End(1);
}

}  // namespace ostrel::dialogs
