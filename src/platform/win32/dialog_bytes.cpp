/*
 * Turns a dialog description into the in-memory template Windows reads, and reads such bytes back.
 * BuildDialogBytes takes the style bits from DialogStyle, ControlStyle and ControlExtendedStyle
 * and sends every field through Writer in the order the format fixes. ParseDialogBytes walks the
 * same order with Reader, so a field added, dropped or moved on one side needs the same change on
 * the other. Both sides align at the same points, before each control, counted from the start of
 * the buffer.
 */
#include "platform/win32/dialog_bytes.h"

#include <windows.h>
#include <commctrl.h>

#include <cstring>

#include "platform/win32/codepage/wide_text.h"

namespace ostrel::platform::win32 {

using resources::ControlKind;
using resources::ControlTemplate;
using resources::DialogTemplate;
using resources::kAlignCenter;
using resources::kAlignRight;
using resources::kAutoHScroll;
using resources::kBorder;
using resources::kGroupStart;
using resources::kHidden;
using resources::kPathEllipsis;
using resources::kReadOnly;
using resources::kSorted;
using resources::kStaticEdge;
using resources::kSunken;
using resources::kVCenter;
using resources::kVScroll;
namespace {

constexpr std::uint16_t kButtonAtom = 0x80;
constexpr std::uint16_t kEditAtom = 0x81;
constexpr std::uint16_t kStaticAtom = 0x82;
constexpr std::uint16_t kComboBoxAtom = 0x85;
constexpr char16_t kListViewClass[] = u"SysListView32";

// Writes WORDs into a byte buffer and aligns it.
class Writer {
 public:
  void Word(std::uint16_t w) {
    // Low byte first, the order Windows reads; Reader::Word joins them the same way.
    bytes_.push_back(static_cast<std::uint8_t>(w));
    bytes_.push_back(static_cast<std::uint8_t>(w >> 8));
  }
  void Dword(std::uint32_t d) {
    Word(static_cast<std::uint16_t>(d));
    Word(static_cast<std::uint16_t>(d >> 16));
  }
  // Negative values keep their two's complement bits: -1 is written as 0xFFFF, and Reader::Short
  // brings it back as -1.
  void Short(int v) { Word(static_cast<std::uint16_t>(static_cast<std::int16_t>(v))); }
  void String(const std::u16string& s) {
    for (const char16_t c : s) Word(static_cast<std::uint16_t>(c));
    Word(0);
  }
  void AlignDword() {
    while (bytes_.size() % 4 != 0) bytes_.push_back(0);
  }
  // The padding makes the size a multiple of 4, so the division loses no bytes; a buffer of 30
  // bytes becomes 32, or 8 DWORDs.
  std::vector<std::uint32_t> Take() {
    AlignDword();
    std::vector<std::uint32_t> out(bytes_.size() / 4);
    std::memcpy(out.data(), bytes_.data(), bytes_.size());
    return out;
  }

 private:
  std::vector<std::uint8_t> bytes_;
};

// Reads WORDs in sequence and gives false instead of passing the end. It keeps a pointer into the
// caller's vector, which must outlive it and stay unchanged.
class Reader {
 public:
  explicit Reader(const std::vector<std::uint32_t>& words)
      : bytes_(reinterpret_cast<const std::uint8_t*>(words.data())), size_(words.size() * 4) {}
  bool Word(std::uint16_t& w) {
    if (at_ + 2 > size_) return false;
    w = static_cast<std::uint16_t>(bytes_[at_] | (bytes_[at_ + 1] << 8));
    at_ += 2;
    return true;
  }
  bool Dword(std::uint32_t& d) {
    std::uint16_t lo = 0, hi = 0;
    if (!Word(lo) || !Word(hi)) return false;
    d = lo | (std::uint32_t{hi} << 16);
    return true;
  }
  bool Short(int& v) {
    std::uint16_t w = 0;
    if (!Word(w)) return false;
    v = static_cast<std::int16_t>(w);
    return true;
  }
  bool String(std::u16string& s) {
    s.clear();
    for (;;) {
      std::uint16_t w = 0;
      if (!Word(w)) return false;
      if (w == 0) return true;
      s.push_back(static_cast<char16_t>(w));
    }
  }
  // Rounds the position up, 30 to 32, and leaves 32 alone. It may land past the end; the next Word
  // call then fails.
  void AlignDword() { at_ = (at_ + 3) & ~std::size_t{3}; }

 private:
  const std::uint8_t* bytes_;
  std::size_t size_;
  std::size_t at_ = 0;
};

std::uint16_t ClassAtom(ControlKind kind) {
  switch (kind) {
    case ControlKind::PushButton:
    case ControlKind::DefaultPushButton:
    case ControlKind::RadioButton:
    case ControlKind::CheckBox:
    case ControlKind::GroupBox:
      return kButtonAtom;
    case ControlKind::Static:
      return kStaticAtom;
    case ControlKind::Edit:
      return kEditAtom;
    case ControlKind::DropDownList:
      return kComboBoxAtom;
    case ControlKind::ListView:
      // The list view has no predefined atom, so 0 tells BuildDialogBytes to write its class name.
      // The common controls must have registered that class before the dialog is created.
      return 0;
  }
  return kStaticAtom;
}

}  // namespace

// An ill-formed text becomes empty. Windows wchar_t is one UTF-16 unit, so the copy keeps
// surrogate pairs as they are.
std::u16string Utf8ToUtf16(std::string_view utf8) {
  const std::wstring wide = wide::Utf8ToWide(utf8).value_or(std::wstring());
  return std::u16string(wide.begin(), wide.end());
}

std::uint32_t DialogStyle(const DialogTemplate& dialog) {
  // DS_SETFONT promises the point size and face that BuildDialogBytes writes after the caption;
  // without the flag the system would take those bytes for the first control.
  std::uint32_t style = DS_SETFONT | DS_MODALFRAME | DS_CENTER | DS_3DLOOK | WS_POPUP | WS_CAPTION;
  if (dialog.closeBox) style |= WS_SYSMENU;
  return style;
}

std::uint32_t ControlStyle(const ControlTemplate& control) {
  std::uint32_t style = WS_CHILD;
  if ((control.style & kHidden) == 0) style |= WS_VISIBLE;
  if ((control.style & kVScroll) != 0) style |= WS_VSCROLL;
  if ((control.style & kGroupStart) != 0) style |= WS_GROUP;
  if ((control.style & kBorder) != 0) style |= WS_BORDER;
  switch (control.kind) {
    case ControlKind::PushButton:
      return style | BS_PUSHBUTTON | WS_TABSTOP;
    case ControlKind::DefaultPushButton:
      return style | BS_DEFPUSHBUTTON | WS_TABSTOP;
    case ControlKind::RadioButton:
      // The system clears the other automatic radio buttons of the same group, so the groups
      // depend on WS_GROUP, set above from kGroupStart, being on the right controls.
      return style | BS_AUTORADIOBUTTON | WS_TABSTOP;
    case ControlKind::CheckBox:
      return style | BS_AUTOCHECKBOX | WS_TABSTOP;
    case ControlKind::GroupBox:
      return style | BS_GROUPBOX;
    case ControlKind::Static: {
      // The alignments are values of one field and cannot be combined, so one is chosen before it
      // is merged; right wins when both flags are set.
      std::uint32_t align = SS_LEFT;
      if ((control.style & kAlignCenter) != 0) align = SS_CENTER;
      if ((control.style & kAlignRight) != 0) align = SS_RIGHT;
      style |= align;
      if ((control.style & kSunken) != 0) style |= SS_SUNKEN;
      if ((control.style & kPathEllipsis) != 0) style |= SS_PATHELLIPSIS;
      if ((control.style & kVCenter) != 0) style |= SS_CENTERIMAGE;
      return style;
    }
    case ControlKind::Edit:
      style |= WS_TABSTOP;
      if ((control.style & kAutoHScroll) != 0) style |= ES_AUTOHSCROLL;
      if ((control.style & kReadOnly) != 0) style |= ES_READONLY;
      return style;
    case ControlKind::DropDownList:
      style |= CBS_DROPDOWNLIST | WS_TABSTOP;
      if ((control.style & kSorted) != 0) style |= CBS_SORT;
      return style;
    case ControlKind::ListView:
      return style | LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS | LVS_NOSORTHEADER | WS_TABSTOP;
  }
  return style;
}

std::uint32_t ControlExtendedStyle(const ControlTemplate& control) {
  std::uint32_t extended = 0;
  // A sunken list is the client edge; a static's sunken frame is its own
  // style.
  if (control.kind == ControlKind::ListView && (control.style & kSunken) != 0) extended |= WS_EX_CLIENTEDGE;
  if ((control.style & kStaticEdge) != 0) extended |= WS_EX_STATICEDGE;
  return extended;
}

std::vector<std::uint32_t> BuildDialogBytes(const DialogTemplate& dialog) {
  return BuildDialogBytes(dialog, Utf8ToUtf16(dialog.fontFace));
}

// The caller may pass a face other than the template's, such as an installed substitute;
// everything else still comes from dialog.
std::vector<std::uint32_t> BuildDialogBytes(const DialogTemplate& dialog, const std::u16string& face) {
  Writer w;
  w.Dword(DialogStyle(dialog));
  w.Dword(0);  // extended style
  w.Word(static_cast<std::uint16_t>(dialog.controls.size()));
  w.Short(0);  // x and y: DS_CENTER places the dialog
  w.Short(0);
  w.Short(dialog.width);
  w.Short(dialog.height);
  w.Word(0);  // no menu
  w.Word(0);  // the dialog class
  w.String(Utf8ToUtf16(dialog.caption));
  w.Word(static_cast<std::uint16_t>(dialog.fontPoints));
  w.String(face);
  for (const ControlTemplate& control : dialog.controls) {
    // The strings before a control can end on an odd WORD. With the caption "A" and an empty face
    // the header takes 18 + 2 + 2 + 4 + 2 + 2 = 30 bytes, so the first control starts at 32.
    w.AlignDword();
    w.Dword(ControlStyle(control));
    w.Dword(ControlExtendedStyle(control));
    w.Short(control.x);
    w.Short(control.y);
    w.Short(control.width);
    w.Short(control.height);
    w.Word(static_cast<std::uint16_t>(control.id));  // -1 is 0xFFFF, the id of statics nobody addresses
    if (const std::uint16_t atom = ClassAtom(control.kind); atom != 0) {
      // 0xFFFF says that an atom follows; any other first WORD would be read as the start of a
      // class name.
      w.Word(0xFFFF);
      w.Word(atom);
    } else {
      w.String(kListViewClass);
    }
    w.String(Utf8ToUtf16(control.text));
    w.Word(0);  // no creation data
  }
  return w.Take();
}

bool ParseDialogBytes(const std::vector<std::uint32_t>& bytes, ParsedDialog& out) {
  // Starts from an empty result, so nothing of an earlier parse remains. After a false return, out
  // holds whatever was read before the failure.
  out = ParsedDialog();
  Reader r(bytes);
  std::uint32_t extended = 0;
  std::uint16_t count = 0, menu = 0, dialogClass = 0, points = 0;
  // Menu and class are read as one WORD each, which fits the zeros BuildDialogBytes writes for
  // them.
  if (!r.Dword(out.style) || !r.Dword(extended) || !r.Word(count) || !r.Short(out.x) || !r.Short(out.y) ||
      !r.Short(out.width) || !r.Short(out.height) || !r.Word(menu) || !r.Word(dialogClass) ||
      !r.String(out.caption)) {
    return false;
  }
  if ((out.style & DS_SETFONT) != 0) {
    if (!r.Word(points) || !r.String(out.fontFace)) return false;
    out.fontPoints = points;
  }
  for (std::uint16_t i = 0; i < count; ++i) {
    r.AlignDword();
    ParsedControl c;
    std::uint16_t id = 0, first = 0, extra = 0;
    if (!r.Dword(c.style) || !r.Dword(c.extendedStyle) || !r.Short(c.x) || !r.Short(c.y) ||
        !r.Short(c.width) || !r.Short(c.height) || !r.Word(id) || !r.Word(first)) {
      return false;
    }
    // Sign extension brings the 0xFFFF of an unaddressed static back as -1; an id from 0x8000 up
    // comes back negative too, 40000 as -25536.
    c.id = static_cast<std::int16_t>(id);
    if (first == 0xFFFF) {
      if (!r.Word(c.classAtom)) return false;
    } else if (first != 0) {
      // The WORD already read is the name's first character, so it is put back in front of the
      // rest. A first WORD of 0 is an empty name and leaves both class fields unset.
      std::u16string rest;
      if (!r.String(rest)) return false;
      c.className = std::u16string(1, static_cast<char16_t>(first)) + rest;
    }
    if (!r.String(c.text) || !r.Word(extra)) return false;
    out.controls.push_back(std::move(c));
  }
  return true;
}

}  // namespace ostrel::platform::win32
