#include "dialogs/uninstall_selection.h"

#include <algorithm>
#include <limits>
#include <string>

#include "boxes/message_box.h"
#include "core/cp932.h"
#include "dialogs/title_table.h"
#include "settings/reg_key.h"
#include "settings/reg_layout.h"

namespace ostrel::dialogs {
namespace {

using platform::DialogView;

constexpr std::string_view kVoice = "音声のアンインストール";
constexpr std::string_view kMusic = "ＢＧＭのアンインストール";
constexpr std::string_view kCaption = "アンインストール";

// The free space once the units are removed; a sum beyond 32 bits shows
// the most 32 bits hold rather than a small number.
std::uint32_t FreeAfter(std::uint32_t free, std::uint32_t removed) {
  // Widened before adding: 4,294,000,000 units free plus 1,885,768 removed exceeds 4,294,967,295
  // and is shown as that maximum.
  const std::uint64_t sum = std::uint64_t{free} + removed;
  return static_cast<std::uint32_t>(std::min<std::uint64_t>(sum, std::numeric_limits<std::uint32_t>::max()));
}

// CharLowerA on Japanese text: single-byte letters only; the second byte
// of a double-byte character is never a letter to fold.
Text LowerCase(const Text& text) {
  std::string out(text.view());
  for (std::size_t i = 0; i < out.size(); ++i) {
    const auto c = static_cast<unsigned char>(out[i]);
    if (IsCp932Lead(c)) {
      // Skips the second byte, which in CP932 can have the value of a letter such as A; folding it
      // would turn the character into another one. A lead byte at the very end simply ends the
      // loop.
      ++i;
    } else if (c >= 'A' && c <= 'Z') {
      out[i] = static_cast<char>(c - 'A' + 'a');
    }
  }
  return Text::Cut(out);
}

bool AskYes(platform::Ui& ui, std::string_view utf8, std::string_view utf8Caption, platform::BoxIcon icon) {
  const Text text = Msg(utf8);
  const Text caption = Msg(utf8Caption);
  return ui.ShowMessageBox({text.c_str(), caption.c_str(), icon, platform::BoxButtons::YesNo, false}) ==
         platform::BoxAnswer::Yes;
}

void Tell(platform::Ui& ui, std::string_view utf8) {
  const Text text = Msg(utf8);
  const Text caption = Msg(kCaption);
  ui.ShowMessageBox(
      {text.c_str(), caption.c_str(), platform::BoxIcon::None, platform::BoxButtons::Ok, false});
}

void RemoveEverything(AppState& app) {
  for (int i = 0; i < app.TitleCount; ++i) {
    GameEntry& t = app.TitleTable[static_cast<std::size_t>(i)];
    // Hidden titles are included, and the status bytes are overwritten whatever the marks said,
    // since in this case the marks cannot be relied on.
    t.gameStatus = t.voiceStatus = t.bgmStatus = 1;
  }
}

}  // namespace

void UninstallDialog::OnInit(DialogView& view) {
  keptCount_ = 0;
  required_ = Required::NoneInstalled;
  removableFound_ = false;
  ResetSelection(view);

  const char* ini = app_.IniPath.c_str();
  settings::RegKey reg(services_.keys);
  reg.Open(platform::KeyStore::kCurrentUser, settings::CompanyName(profile_, ini).c_str());
  for (int i = 0; i < app_.TitleCount; ++i) AddTitle(view, reg, i);
  list_.Finish(view);
  // Nothing but hidden titles installed: the marks are broken or gone.
  // The keys that are empty go, and the user may still remove everything.
  if (!removableFound_) reg.DeleteKeys(platform::KeyStore::kCurrentUser, settings::ProductKey(profile_, ini));
  reg.Close();
  if (!removableFound_) {
    const bool force = AskYes(
        services_.ui, "インストール情報が壊れている可能性があります、強制的なアンインストールを試しますか？",
        kCaption, platform::BoxIcon::None);
    if (force) RemoveEverything(app_);
    view.End(force ? 1 : 0);
    return;
  }

  view.ShowItem(resources::kUninstallKeepSaves, !app_.SaveFileKeep.empty());
  view.SetCheck(resources::kUninstallKeepSaves, false);
  const std::uint32_t needed = app_.Progress.overallNeededUnits.load();
  view.SetItemText(resources::kUninstallTotal, SizeText(needed).c_str());
  view.SetItemText(resources::kUninstallFreeAfter,
                   SizeText(FreeAfter(app_.FreeUnits.load(), needed)).c_str());
}

void UninstallDialog::AddTitle(DialogView& view, settings::RegKey& reg, int index) {
  GameEntry& t = app_.TitleTable[static_cast<std::size_t>(index)];
  const char* ini = app_.IniPath.c_str();
  const std::int32_t installOn = InstallOn(app_, profile_, t);
  SelectionSlot slot;
  slot.titleIndex = index;
  const Text menuKey = settings::MenuKey(profile_, ini);
  const bool installed = reg.GetDword(menuKey.c_str(), settings::GameMarkValueName(t.gameNo).c_str(), 0) != 0;
  std::uint32_t units = 0;
  std::string_view mark = "◇";
  if (!installed) {
    slot.titleCheck = kNotOffered;
    t.voiceStatus = kNotOffered;
    t.bgmStatus = kNotOffered;
  } else {
    mark = "■";
    slot.titleCheck = kChecked;
    units = t.gameSize;
    // Only a part whose mark is exactly 1 is there to remove.
    const Text titleKey = settings::TitleKey(profile_, ini, t.sectionName.c_str());
    t.voiceStatus = reg.GetDword(titleKey.c_str(), settings::kKoeMarkValue, 0) == 1 ? kChecked : kNotOffered;
    if (t.voiceStatus == kChecked) units += t.voiceSize;
    t.bgmStatus = reg.GetDword(titleKey.c_str(), settings::kBgmMarkValue, 0) == 1 ? kChecked : kNotOffered;
    if (t.bgmStatus == kChecked) units += t.bgmSize;
    Add(units);
    if (installOn == 2) {
      forcedUnits_ += units;
    } else {
      removableFound_ = true;
    }
  }
  if (installed && installOn == 1) {
    mark = "●";
    t.gameStatus = kStatusRequired;
    required_ = Required::Removed;
  } else if (installOn == 2) {
    t.gameStatus = kStatusRequiredHidden;
    return;
  }
  if (slotCount_ >= kMaxSlots) return;
  const int s = slotCount_;
  const RowTarget title = installed ? RowTarget{s, Part::Title} : RowTarget{};
  slot.titleRow = list_.AppendClickable(view, TitleRowText(mark, t).view(), title, units);
  if (t.voiceSize != 0) {
    if (t.voiceStatus == kChecked) {
      slot.voiceCheck = kChecked;
      list_.AppendClickable(view, PartRow(VoiceLine(t, true), "■ ", kVoice).view(),
                            RowTarget{s, Part::Voice});
    } else {
      list_.Append(view, PartRow(VoiceLine(t, installed), "◇ ", kVoice).view());
    }
  }
  if (t.bgmSize != 0) {
    if (t.bgmStatus == kChecked) {
      slot.bgmCheck = kChecked;
      list_.AppendClickable(view, PartRow("┗", "■ ", kMusic).view(), RowTarget{s, Part::Music});
    } else {
      list_.Append(view, PartRow(installed ? "┗" : "└", "◇ ", kMusic).view());
    }
  }
  list_.Append(view, "");
  slots_[static_cast<std::size_t>(slotCount_++)] = slot;
}

// Expects an unchecked title, otherwise its game units would be counted twice. Parts kept until
// now are checked and added too, since a game is not removed without its parts; with the voice
// unchecked and the music checked, the total grows by game and voice only. Parts that are not
// offered stay as they are.
void UninstallDialog::Remove(DialogView& view, SelectionSlot& slot, bool required) {
  const GameEntry& t = TitleOf(slot);
  list_.Replace(view, slot.titleRow, TitleRowText(required ? "●" : "■", t).view());
  if (t.voiceSize != 0 && slot.voiceCheck != kNotOffered) {
    list_.Replace(view, VoiceRow(slot), PartRow(VoiceLine(t, true), "■ ", kVoice).view());
  }
  if (t.bgmSize != 0 && slot.bgmCheck != kNotOffered) {
    list_.Replace(view, MusicRow(slot, t), PartRow("┗", "■ ", kMusic).view());
  }
  Add(t.gameSize);
  slot.titleCheck = kChecked;
  if (slot.voiceCheck == kUnchecked) {
    Add(t.voiceSize);
    slot.voiceCheck = kChecked;
  }
  if (slot.bgmCheck == kUnchecked) {
    Add(t.bgmSize);
    slot.bgmCheck = kChecked;
  }
}

void UninstallDialog::RemoveRequired(DialogView& view) {
  for (int s = 0; s < slotCount_; ++s) {
    SelectionSlot& slot = slots_[static_cast<std::size_t>(s)];
    if (TitleOf(slot).gameStatus == kStatusRequired) Remove(view, slot, true);
  }
  required_ = Required::Removed;
}

void UninstallDialog::KeepRequired(DialogView& view) {
  for (int s = 0; s < slotCount_; ++s) {
    SelectionSlot& slot = slots_[static_cast<std::size_t>(s)];
    const GameEntry& t = TitleOf(slot);
    if (t.gameStatus != kStatusRequired) continue;
    list_.Replace(view, slot.titleRow, TitleRowText("○", t).view());
    Subtract(t.gameSize);
    slot.titleCheck = kUnchecked;
  }
  required_ = Required::Kept;
}

void UninstallDialog::Keep(DialogView& view, SelectionSlot& slot) {
  const GameEntry& t = TitleOf(slot);
  if (t.gameStatus == kStatusRequired) {
    KeepRequired(view);
    return;
  }
  list_.Replace(view, slot.titleRow, TitleRowText("□", t).view());
  Subtract(t.gameSize);
  slot.titleCheck = kUnchecked;
  ++keptCount_;
}

void UninstallDialog::OnListClick(DialogView& view, int id, int row) {
  if (id != resources::kUninstallList) return;
  const RowTarget target = list_.Target(row);
  if (target.slot < 0 || target.slot >= slotCount_) return;
  SelectionSlot& slot = slots_[static_cast<std::size_t>(target.slot)];
  const GameEntry& t = TitleOf(slot);
  const bool required = t.gameStatus == kStatusRequired;
  switch (target.part) {
    case Part::Title:
      if (slot.titleCheck == kNotOffered) return;
      if (slot.titleCheck == kChecked) {
        Keep(view, slot);
      } else if (required) {
        RemoveRequired(view);
      } else {
        Remove(view, slot, false);
        --keptCount_;
      }
      break;
    case Part::Voice:
      if (slot.voiceCheck == kNotOffered) return;
      if (slot.voiceCheck == kUnchecked) {
        list_.Replace(view, row, PartRow(VoiceLine(t, true), "■ ", kVoice).view());
        Add(t.voiceSize);
        slot.voiceCheck = kChecked;
      } else {
        // The game cannot go while its voice stays.
        if (slot.titleCheck == kChecked) Keep(view, slot);
        list_.Replace(view, row, PartRow(VoiceLine(t, true), "□ ", kVoice).view());
        Subtract(t.voiceSize);
        slot.voiceCheck = kUnchecked;
      }
      break;
    case Part::Music:
      if (slot.bgmCheck == kNotOffered) return;
      if (slot.bgmCheck == kUnchecked) {
        list_.Replace(view, row, PartRow("┗", "■ ", kMusic).view());
        Add(t.bgmSize);
        slot.bgmCheck = kChecked;
      } else {
        if (slot.titleCheck == kChecked) Keep(view, slot);
        list_.Replace(view, row, PartRow("┗", "□ ", kMusic).view());
        Subtract(t.bgmSize);
        slot.bgmCheck = kUnchecked;
      }
      break;
  }
  ShowTotals(view);
}

void UninstallDialog::ShowTotals(DialogView& view) {
  for (int s = 0; s < slotCount_; ++s) {
    const SelectionSlot& slot = slots_[static_cast<std::size_t>(s)];
    list_.PutSize(view, slot.titleRow, SlotUnits(slot, TitleOf(slot)));
  }
  const std::uint32_t needed = app_.Progress.overallNeededUnits.load();
  const bool nothing = needed == forcedUnits_;
  view.SetItemText(resources::kUninstallTotal, TotalText(needed, forcedUnits_).c_str());
  const std::uint32_t free = app_.FreeUnits.load();
  view.SetItemText(resources::kUninstallFreeAfter,
                   SizeText(nothing ? free : FreeAfter(free, needed)).c_str());
}

void UninstallDialog::OnCommand(DialogView& view, int id) {
  if (id == resources::kDialogOk) Confirm(view);
  if (id == resources::kDialogCancel) view.End(0);
}

void UninstallDialog::Confirm(DialogView& view) {
  if (required_ == Required::Removed && keptCount_ != 0) {
    Tell(services_.ui, "「●」のゲームは「■」のゲームを残してアンインストールすることは出来ません");
    return;
  }
  if (app_.Progress.overallNeededUnits.load() == forcedUnits_) {
    Tell(services_.ui, "アンインストール項目が何も選択されていません");
    return;
  }
  int s = 0;
  for (int i = 0; i < app_.TitleCount; ++i) {
    GameEntry& t = app_.TitleTable[static_cast<std::size_t>(i)];
    if (t.gameStatus == kStatusRequiredHidden) {
      const std::uint8_t remove = keptCount_ == 0 ? 1 : 0;
      t.gameStatus = t.voiceStatus = t.bgmStatus = remove;
    } else if (s < slotCount_ && slots_[static_cast<std::size_t>(s)].titleIndex == i) {
      const SelectionSlot& slot = slots_[static_cast<std::size_t>(s++)];
      t.gameStatus = static_cast<std::uint8_t>(slot.titleCheck);
      t.voiceStatus = static_cast<std::uint8_t>(slot.voiceCheck);
      t.bgmStatus = static_cast<std::uint8_t>(slot.bgmCheck);
    }
  }
  keptCount_ = 0;
  if (!view.GetCheck(resources::kUninstallKeepSaves)) app_.SaveFileKeep.Clear();
  view.End(1);
}

int PrepareUninstall(AppState& app, InstallJob& job, platform::Services& services) {
  job.uninstallDone.store(0);
  job.uninstallTotal.store(0);
  settings::Profile profile(services.files);
  const char* ini = app.IniPath.c_str();
  settings::RegKey reg(services.keys);
  reg.Open(platform::KeyStore::kCurrentUser, settings::CompanyName(profile, ini).c_str());
  const Text productKey = settings::ProductKey(profile, ini);
  app.InstallFolder = reg.GetText(productKey.c_str(), settings::kPathValue, "");
  const Text menuKey = settings::MenuKey(profile, ini);
  if (!LoadTitleTable(app, profile)) {
    reg.Close();
    boxes::ShowWarning(app, services.ui, Msg(kTooManyTitlesMessage).c_str());
    return 0;
  }
  bool showList = false;
  bool anyInstalled = false;
  for (int i = 0; i < app.TitleCount; ++i) {
    GameEntry& t = app.TitleTable[static_cast<std::size_t>(i)];
    t.gameStatus = 1;
    const std::int32_t installOn = InstallOn(app, profile, t);
    if (installOn == 1 || (app.TitleCount > 1 && installOn != 2)) showList = true;
    if (reg.GetDword(menuKey.c_str(), settings::GameMarkValueName(t.gameNo).c_str(), 0) != 0)
      anyInstalled = true;
  }
  if (!anyInstalled) reg.DeleteKeys(platform::KeyStore::kCurrentUser, productKey);
  reg.Close();
  app.FreeUnits.store(QueryFreeUnits(services.files, DriveRoot(app.InstallFolder.view()).c_str()));
  app.SaveFileKeep = LowerCase(profile.Get(settings::ini::SaveFile, ini));

  app.ModalBoxUp.store(1);
  if (showList) {
    UninstallDialog dialog(app, services, profile);
    if (services.ui.RunDialog(resources::UninstallTemplate(), dialog) == 0) {
      app.ModalBoxUp.store(0);
      return 0;
    }
  } else if (!app.SaveFileKeep.empty() && AskYes(services.ui, "セーブファイルも削除しますか？", kAppCaption,
                                                 platform::BoxIcon::Information)) {
    app.SaveFileKeep.Clear();
  }
  app.ModalBoxUp.store(0);
  job.uninstallDone.store(0);
  job.uninstallTotal.store(1);
  job.uninstalling.store(1);
  return 1;
}

}  // namespace ostrel::dialogs
