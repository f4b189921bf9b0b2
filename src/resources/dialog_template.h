// Dialog templates as data: one source for every backend.
//
// Positions and sizes are in dialog units, as a Windows resource script
// writes them; a backend converts them with the dialog font's base units.
// Texts are UTF-8 literals (a backend converts them for display; the core
// converts them to CP932 where it compares or stores them).
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace ostrel::resources {

enum class ControlKind {
  PushButton,
  DefaultPushButton,
  RadioButton,
  CheckBox,
  GroupBox,
  Static,
  Edit,
  DropDownList,  // a combo box that only lists
  ListView,      // a report list with two columns, single selection, headers that do not sort
};

// Style notes a backend may honour.
enum ControlStyle : std::uint32_t {
  kStyleNone = 0,
  kAlignLeft = 1u << 0,
  kAlignCenter = 1u << 1,
  kAlignRight = 1u << 2,
  kSunken = 1u << 3,        // a sunken frame (the help line)
  kPathEllipsis = 1u << 4,  // a long path is shortened with "..." in the middle
  kSorted = 1u << 5,
  kVScroll = 1u << 6,
  kReadOnly = 1u << 7,
  kGroupStart = 1u << 8,  // the first radio button of a group
  kHidden = 1u << 9,
  kVCenter = 1u << 10,      // a static text centred vertically
  kBorder = 1u << 11,       // a thin border
  kStaticEdge = 1u << 12,   // a sunken edge around a control that is not a static
  kAutoHScroll = 1u << 13,  // an edit box that scrolls its text horizontally
};

struct ControlTemplate {
  int id;  // -1 for a static text nobody addresses
  ControlKind kind;
  int x, y, width, height;
  std::string_view text;
  std::uint32_t style = kStyleNone;
};

struct DialogTemplate {
  std::string_view name;  // as the transcript and the automation script name it: "CD_MENU"
  std::string_view caption;
  std::string_view fontFace;
  int fontPoints;
  int width, height;
  std::span<const ControlTemplate> controls;
  bool closeBox = true;  // a system menu with a close box
  bool centered = true;  // centred on the screen when it opens; else the handler places it
};

// The templates of the program.
const DialogTemplate& CdMenuTemplate();
const DialogTemplate& InstMenuTemplate();         // INSTMENU: normal, full and custom install
const DialogTemplate& InstMenu1Template();        // INSTMENU1: without the custom install
const DialogTemplate& NormalSummaryTemplate();    // N_MSG
const DialogTemplate& FullSummaryTemplate();      // F_MSG
const DialogTemplate& CustomSelectionTemplate();  // C_MSG
const DialogTemplate& AddSelectionTemplate();     // P_MSG
const DialogTemplate& UninstallTemplate();        // U_INS
// The template of that name (compared without regard to ASCII case), or null.
const DialogTemplate* TemplateNamed(std::string_view name);

// Every template above, for the checks that each backend can build them.
std::span<const DialogTemplate* const> AllDialogTemplates();

// Control ids of CD_MENU.
inline constexpr int kCdMenuOk = 1;
inline constexpr int kCdMenuDriveList = 5000;

// The OK and cancel buttons of every install dialog.
inline constexpr int kDialogOk = 1;
inline constexpr int kDialogCancel = 2;

// INSTMENU and INSTMENU1.
inline constexpr int kInstMenuFolder = 1001;
inline constexpr int kInstMenuBrowse = 1002;
inline constexpr int kInstMenuNormal = 1011;
inline constexpr int kInstMenuFull = 1012;
inline constexpr int kInstMenuCustom = 1013;
inline constexpr int kInstMenuHelp = 2000;

// N_MSG and F_MSG.
inline constexpr int kSummaryFolder = 1000;
inline constexpr int kSummaryNeeded = 1001;
inline constexpr int kSummaryFree = 1002;

// C_MSG and P_MSG.
inline constexpr int kSelectionList = 1000;
inline constexpr int kSelectionTotal = 2000;
inline constexpr int kSelectionFolder = 2001;
inline constexpr int kSelectionFree = 2002;

// U_INS.
inline constexpr int kUninstallList = 1000;
inline constexpr int kUninstallKeepSaves = 2000;
inline constexpr int kUninstallTotal = 2001;
inline constexpr int kUninstallFreeAfter = 2002;

}  // namespace ostrel::resources
