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

namespace ostrel::platform {

enum class ControlKind {
  PushButton,
  DefaultPushButton,
  RadioButton,
  CheckBox,
  GroupBox,
  Static,
  Edit,
  DropDownList,  // a combo box that only lists
  ListView,      // a report list with two columns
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
  kGroupStart = 1u << 8,    // the first radio button of a group
  kHidden = 1u << 9,
};

struct ControlTemplate {
  int id;  // -1 for a static text nobody addresses
  ControlKind kind;
  int x, y, width, height;
  std::string_view text;
  std::uint32_t style = kStyleNone;
};

struct DialogTemplate {
  std::string_view name;     // as the transcript and the automation script name it: "CD_MENU"
  std::string_view caption;
  std::string_view fontFace;
  int fontPoints;
  int width, height;
  std::span<const ControlTemplate> controls;
  bool closeBox = true;  // a system menu with a close box
};

// The templates of the program.
const DialogTemplate& CdMenuTemplate();

// Every template above, for the checks that each backend can build them.
std::span<const DialogTemplate* const> AllDialogTemplates();

// Control ids of CD_MENU.
inline constexpr int kCdMenuOk = 1;
inline constexpr int kCdMenuDriveList = 5000;

}  // namespace ostrel::platform
