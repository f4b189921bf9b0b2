// The install and uninstall dialogs: the install menu in its two variants,
// the summaries of a normal and a full install, the selection lists of a
// custom and an additional install, and the uninstall selection.
#include <array>

#include "resources/dialog_template.h"

namespace ostrel::resources {
namespace {

using K = ControlKind;

// A group runs from one kGroupStart to the control before the next, so the mark on the install
// button ends the group of the three radio buttons. Reordering these rows changes which buttons
// exclude each other.
constexpr ControlTemplate kInstMenuControls[] = {
    {-1, K::Static, 7, 7, 71, 8, "インストール場所の選択", kAlignLeft},
    {kInstMenuFolder, K::Edit, 17, 17, 169, 14, "", kBorder | kAutoHScroll},
    {kInstMenuBrowse, K::PushButton, 189, 17, 34, 14, "参照"},
    {kInstMenuNormal, K::RadioButton, 18, 35, 77, 10, "ノーマルインストール", kGroupStart},
    {kInstMenuFull, K::RadioButton, 18, 46, 65, 10, "フルインストール"},
    {kInstMenuCustom, K::RadioButton, 18, 57, 76, 10, "カスタムインストール"},
    {kDialogOk, K::DefaultPushButton, 173, 36, 50, 15, "インストール", kGroupStart},
    {kDialogCancel, K::PushButton, 173, 54, 50, 14, "中止"},
    {kInstMenuHelp, K::Static, 20, 73, 191, 14, "", kAlignLeft | kSunken | kVCenter},
};

// Keeps the ids of the larger menu but has no kInstMenuCustom, so a handler serving both cannot
// count on that control. The help line moves up beside the cancel button and is narrower for it:
// 17 + 152 = 169, short of the button at 173.
constexpr ControlTemplate kInstMenu1Controls[] = {
    {-1, K::Static, 7, 7, 71, 8, "インストール場所の選択", kAlignLeft},
    {kInstMenuFolder, K::Edit, 17, 17, 169, 14, "", kBorder | kAutoHScroll},
    {kInstMenuBrowse, K::PushButton, 189, 17, 34, 14, "参照"},
    {kInstMenuNormal, K::RadioButton, 18, 35, 77, 10, "ノーマルインストール", kGroupStart},
    {kInstMenuFull, K::RadioButton, 18, 46, 65, 10, "フルインストール"},
    {kDialogOk, K::DefaultPushButton, 173, 39, 50, 16, "インストール", kGroupStart},
    {kDialogCancel, K::PushButton, 173, 58, 50, 14, "中止"},
    {kInstMenuHelp, K::Static, 17, 58, 152, 14, "", kAlignLeft | kSunken | kVCenter},
};

// Ids are unique only within one dialog: 1001 is the needed space here but the folder edit box in
// INSTMENU. A handler must know which template it runs before it reads an id.
constexpr ControlTemplate kNormalSummaryControls[] = {
    {-1, K::Static, 7, 7, 297, 8, "音声とＢＧＭのデータをゲームディスクから読み込むようにインストールします",
     kAlignCenter},
    {-1, K::Static, 7, 16, 297, 8, "（ゲームをプレイする時、ゲームディスクが必要です）", kAlignCenter},
    {-1, K::Static, 16, 29, 77, 8, "･インストール先", kAlignLeft},
    {kSummaryFolder, K::Static, 28, 37, 276, 8, "", kAlignLeft | kPathEllipsis},
    {-1, K::Static, 16, 49, 105, 8, "･必要なディスク領域の合計", kAlignLeft},
    {kSummaryNeeded, K::Static, 127, 49, 177, 8, "", kAlignLeft},
    {-1, K::Static, 15, 61, 74, 8, "･空きディスク領域", kAlignLeft},
    {kSummaryFree, K::Static, 127, 60, 177, 8, "", kAlignLeft},
    {kDialogOk, K::DefaultPushButton, 199, 72, 50, 14, "OK"},
    {kDialogCancel, K::PushButton, 254, 72, 50, 14, "キャンセル"},
};

// The same ids as in the normal summary, with a layout of its own. Texts and buttons end at 271 (7
// + 264 and 221 + 50), which leaves a margin of 7 in the width of 278.
constexpr ControlTemplate kFullSummaryControls[] = {
    {-1, K::Static, 7, 7, 264, 8, "インストール可能なすべてのデータをインストールします", kAlignCenter},
    {-1, K::Static, 7, 16, 264, 8, "（ゲームをプレイする時、ゲームディスクは必要です）", kAlignCenter},
    {-1, K::Static, 18, 28, 77, 8, "･インストール先", kAlignLeft},
    {kSummaryFolder, K::Static, 31, 36, 240, 8, "", kAlignLeft | kPathEllipsis},
    {-1, K::Static, 18, 51, 105, 8, "･必要なディスク領域の合計", kAlignLeft},
    {kSummaryNeeded, K::Static, 131, 50, 140, 8, "", kAlignLeft},
    {-1, K::Static, 18, 62, 73, 8, "･空きディスク領域", kAlignLeft},
    {kSummaryFree, K::Static, 131, 61, 140, 8, "", kAlignLeft},
    {kDialogOk, K::DefaultPushButton, 166, 72, 50, 14, "OK"},
    {kDialogCancel, K::PushButton, 221, 72, 50, 14, "キャンセル"},
};

// Used by both C_MSG and P_MSG, so a change here moves the controls of both dialogs.
constexpr ControlTemplate kSelectionControls[] = {
    {-1, K::Static, 7, 7, 129, 8, "チェック項目をインストールします", kAlignLeft},
    {kSelectionList, K::ListView, 7, 16, 233, 146, "", kSunken},
    {-1, K::Static, 7, 165, 62, 8, "インストール先", kAlignLeft},
    {kSelectionFolder, K::Static, 17, 175, 223, 8, "", kAlignLeft | kPathEllipsis},
    {-1, K::Static, 7, 187, 101, 8, "必要なディスク領域の合計", kAlignLeft},
    {kSelectionTotal, K::Static, 31, 197, 75, 9, "", kAlignLeft},
    {-1, K::Static, 7, 209, 72, 8, "空きディスク領域", kAlignLeft},
    {kSelectionFree, K::Static, 31, 220, 75, 9, "", kAlignLeft},
    {kDialogOk, K::DefaultPushButton, 134, 213, 50, 15, "OK"},
    {kDialogCancel, K::PushButton, 190, 213, 50, 15, "キャンセル"},
};

// The check box ends at 164 + 10 = 174 and the next label starts at 175, so neither can grow
// without moving the rows below.
constexpr ControlTemplate kUninstallControls[] = {
    {-1, K::Static, 7, 7, 217, 8, "アンインストールしたくない項目はチェックを外して下さい", kAlignLeft},
    {kUninstallList, K::ListView, 7, 16, 233, 146, "", kBorder | kSunken},
    // Below the list's frame (16 + 146), not on it.
    {kUninstallKeepSaves, K::CheckBox, 7, 164, 233, 10, "セーブファイルはアンインストールしない",
     kStaticEdge},
    {-1, K::Static, 7, 175, 137, 8, "アンインストールデータサイズの合計", kAlignLeft},
    {kUninstallTotal, K::Static, 24, 183, 95, 9, "", kAlignLeft},
    {-1, K::Static, 7, 197, 145, 8, "アンインストール後の空きディスク領域", kAlignLeft},
    {kUninstallFreeAfter, K::Static, 24, 205, 96, 9, "", kAlignLeft},
    {kDialogOk, K::DefaultPushButton, 134, 207, 50, 15, "OK"},
    {kDialogCancel, K::PushButton, 190, 207, 50, 15, "キャンセル"},
};

// The face also sets the scale: dialog units are converted with the font's base units, so another
// face resizes the whole dialog. The full-width letters belong to the font's name.
constexpr const char* kGothic = "ＭＳ ゴシック";
constexpr const char* kPGothic = "ＭＳ Ｐゴシック";

// The final false is centered: the handler places this menu itself. closeBox is written out only
// because centered comes after it.
constexpr DialogTemplate kInstMenu{"INSTMENU", "インストールメニュー", kPGothic, 9,    230,
                                   95,         kInstMenuControls,      true,     false};
constexpr DialogTemplate kInstMenu1{"INSTMENU1", "インストールメニュー", kPGothic, 9,    230,
                                    79,          kInstMenu1Controls,     true,     false};
// closeBox and centered are left at their defaults here and in the templates below, so these
// dialogs have a close box and open centred.
constexpr DialogTemplate kNormalSummary{"N_MSG", "ノーマルインストール", kGothic, 9, 311,
                                        93,      kNormalSummaryControls};
constexpr DialogTemplate kFullSummary{"F_MSG", "フルインストール", kGothic, 9, 278, 93, kFullSummaryControls};
constexpr DialogTemplate kCustomSelection{"C_MSG", "カスタムインストール", kGothic, 9, 247,
                                          235,     kSelectionControls};
// Differs from C_MSG in name and caption alone.
constexpr DialogTemplate kAddSelection{"P_MSG", "追加インストール", kGothic, 9, 247, 235, kSelectionControls};
constexpr DialogTemplate kUninstall{"U_INS", "アンインストール", kGothic, 9, 247, 229, kUninstallControls};

// Equal lengths are checked first, so the loop can index b with a's positions; a mere prefix does
// not match.
bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    // Folds only a to z, whatever the locale: 'n' (110) becomes 'N' (78), while digits, the
    // underscore and the bytes of UTF-8 text stay as they are.
    auto up = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; };
    if (up(a[i]) != up(b[i])) return false;
  }
  return true;
}

}  // namespace

// These return references to constants that live as long as the program, so callers may keep
// pointers to them and never free them.
const DialogTemplate& InstMenuTemplate() { return kInstMenu; }
const DialogTemplate& InstMenu1Template() { return kInstMenu1; }
const DialogTemplate& NormalSummaryTemplate() { return kNormalSummary; }
const DialogTemplate& FullSummaryTemplate() { return kFullSummary; }
const DialogTemplate& CustomSelectionTemplate() { return kCustomSelection; }
const DialogTemplate& AddSelectionTemplate() { return kAddSelection; }
const DialogTemplate& UninstallTemplate() { return kUninstall; }

// Null for a name that matches none, an empty one included, so callers must check. The result
// points to the constant itself: "f_msg" gives the address of kFullSummary.
const DialogTemplate* TemplateNamed(std::string_view name) {
  // The size must equal the number of entries: a larger one would leave null pointers that the
  // loop dereferences. AllDialogTemplates keeps its own list, so a new template goes into both.
  // CD_MENU comes through its function because its constant is local to another source.
  const std::array<const DialogTemplate*, 8> all = {&CdMenuTemplate(), &kInstMenu,    &kInstMenu1,
                                                    &kNormalSummary,   &kFullSummary, &kCustomSelection,
                                                    &kAddSelection,    &kUninstall};
  for (const DialogTemplate* t : all) {
    if (SameName(t->name, name)) return t;
  }
  return nullptr;
}

}  // namespace ostrel::resources
