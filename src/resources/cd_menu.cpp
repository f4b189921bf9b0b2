// CD_MENU: the disc drive selection dialog.
#include "resources/dialog_template.h"

namespace ostrel::resources {
namespace {

// The list's height of 61 includes its opened drop-down, as Windows combo boxes count it, so 26 +
// 61 = 87 may pass the dialog's height of 69.
constexpr ControlTemplate kCdMenuControls[] = {
    {kCdMenuOk, ControlKind::DefaultPushButton, 53, 47, 47, 15, "OK"},
    {-1, ControlKind::Static, 23, 29, 72, 8, "ＣＤ／ＤＶＤ ドライブ選択", kAlignLeft},
    {kCdMenuDriveList, ControlKind::DropDownList, 101, 26, 34, 61, "", kSorted | kVScroll},
    {-1, ControlKind::Static, 7, 13, 145, 13, "ディスクドライブ選択し、Ｄｉｓｃをセットして下さい",
     kAlignCenter},
};

// The last value is closeBox; centered keeps its default, true.
constexpr DialogTemplate kCdMenu{
    "CD_MENU", "StudioOstrel_Install", "ＭＳ Ｐゴシック", 9, 159, 69, kCdMenuControls, true};

}  // namespace

const DialogTemplate& CdMenuTemplate() { return kCdMenu; }

}  // namespace ostrel::resources
