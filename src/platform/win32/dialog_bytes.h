// A dialog template as the DLGTEMPLATE that DialogBoxIndirectParamA takes,
// built in memory from the same template data as the other backends' views.
//
// The layout: the DLGTEMPLATE header with DS_SETFONT, then the menu (none),
// the class (the dialog class), the caption, the font's point size and face;
// then, each DWORD-aligned, one DLGITEMTEMPLATE a control with its class
// (by atom: 0x80 button, 0x81 edit, 0x82 static, 0x85 combo box; the list
// view by its class name "SysListView32"), its text and no creation data.
// Strings are UTF-16 and WORD-aligned, as the format has them whatever
// function reads it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "resources/dialog_template.h"

namespace ostrel::platform::win32 {

// The window style of the dialog and the style and extended style of each
// control.
std::uint32_t DialogStyle(const resources::DialogTemplate& dialog);
std::uint32_t ControlStyle(const resources::ControlTemplate& control);
std::uint32_t ControlExtendedStyle(const resources::ControlTemplate& control);

// The bytes of the template, DWORD-aligned at their start (kept in a vector
// of DWORDs for that), in the template's face or in face.
std::vector<std::uint32_t> BuildDialogBytes(const resources::DialogTemplate& dialog);
std::vector<std::uint32_t> BuildDialogBytes(const resources::DialogTemplate& dialog,
                                            const std::u16string& face);

// The template read back from the bytes, for tests: what the system will
// find in them.
struct ParsedControl {
  std::uint32_t style = 0;
  std::uint32_t extendedStyle = 0;
  int x = 0, y = 0, width = 0, height = 0;
  int id = 0;
  std::uint16_t classAtom = 0;  // 0 when the class is named
  std::u16string className;
  std::u16string text;
};
struct ParsedDialog {
  std::uint32_t style = 0;
  int x = 0, y = 0, width = 0, height = 0;
  std::u16string caption;
  int fontPoints = 0;
  std::u16string fontFace;
  std::vector<ParsedControl> controls;
};
// False when the bytes end early or a string is not terminated.
bool ParseDialogBytes(const std::vector<std::uint32_t>& bytes, ParsedDialog& out);

// A UTF-8 text as UTF-16 (the template's literals are valid UTF-8).
std::u16string Utf8ToUtf16(std::string_view utf8);

}  // namespace ostrel::platform::win32
