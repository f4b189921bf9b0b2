// The DLGTEMPLATE of every dialog template: what the bytes say, and the
// dialog the system builds from them.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "core/cp932.h"
#include "platform/win32/codepage/wide_text.h"
#include "platform/win32/dialog_bytes.h"
#include "platform/win32/dialog_face.h"
#include "platform/win32/win32_ui.h"
#include "resources/dialog_template.h"

namespace ostrel::platform::win32 {

using resources::AllDialogTemplates;
using resources::ControlKind;
using resources::ControlTemplate;
using resources::DialogTemplate;
using resources::kHidden;
using resources::kPathEllipsis;
using resources::kStyleNone;
namespace {

// Every dialog template is turned into bytes by BuildDialogBytes and checked from two sides.
// ParseDialogBytes reads the bytes back for comparison with the template, and
// CreateDialogIndirectParamA has the system build real windows from them, with a procedure that
// leaves every message to the default handling. A small hand-made template then covers alignment
// and cut-off input, and a last test asks GDI whether the Japanese faces have glyphs. No test
// depends on another's state.
INT_PTR CALLBACK NoProcedure(HWND, UINT, WPARAM, LPARAM) { return FALSE; }

class EveryTemplate : public ::testing::TestWithParam<const DialogTemplate*> {};

TEST_P(EveryTemplate, TheBytesHoldTheTemplate) {
  const DialogTemplate& dialog = *GetParam();
  const std::vector<std::uint32_t> bytes = BuildDialogBytes(dialog);
  ParsedDialog parsed;
  ASSERT_TRUE(ParseDialogBytes(bytes, parsed));
  // The format holds a font size and face only when DS_SETFONT is set, so the font checks below
  // rest on it.
  EXPECT_NE(parsed.style & DS_SETFONT, 0u);
  EXPECT_EQ((parsed.style & WS_SYSMENU) != 0, dialog.closeBox);
  EXPECT_EQ(parsed.width, dialog.width);
  EXPECT_EQ(parsed.height, dialog.height);
  EXPECT_EQ(parsed.caption, Utf8ToUtf16(dialog.caption));
  EXPECT_EQ(parsed.fontPoints, dialog.fontPoints);
  EXPECT_EQ(parsed.fontFace, Utf8ToUtf16(dialog.fontFace));
  // Ends the test on a mismatch, because the loop indexes the parsed controls by the template's
  // count.
  ASSERT_EQ(parsed.controls.size(), dialog.controls.size());
  for (std::size_t i = 0; i < dialog.controls.size(); ++i) {
    const ControlTemplate& want = dialog.controls[i];
    const ParsedControl& got = parsed.controls[i];
    SCOPED_TRACE(i);
    EXPECT_EQ(got.id, want.id);
    EXPECT_EQ(got.x, want.x);
    EXPECT_EQ(got.y, want.y);
    EXPECT_EQ(got.width, want.width);
    EXPECT_EQ(got.height, want.height);
    EXPECT_EQ(got.text, Utf8ToUtf16(want.text));
    EXPECT_EQ(got.style, ControlStyle(want));
    EXPECT_EQ(got.extendedStyle, ControlExtendedStyle(want));
    EXPECT_EQ((got.style & WS_VISIBLE) != 0, (want.style & kHidden) == 0);
    // Indexed by the enumerator's number, so the table must keep the order of ControlKind, and a
    // new kind needs an entry. A list view has no predefined atom: its entry is 0 and its class
    // goes by name.
    const std::uint16_t atoms[] = {0x80, 0x80, 0x80, 0x80, 0x80, 0x82, 0x81, 0x85, 0};
    EXPECT_EQ(got.classAtom, atoms[static_cast<int>(want.kind)]);
    EXPECT_EQ(got.className, want.kind == ControlKind::ListView ? u"SysListView32" : u"");
  }
}

TEST_P(EveryTemplate, TheSystemBuildsTheDialogWithEveryControl) {
  // Wine makes windows only on a display (./run test gives the Windows
  // tests one).
  if (GetEnvironmentVariableA("DISPLAY", nullptr, 0) == 0) GTEST_SKIP() << "no display";
  INITCOMMONCONTROLSEX controls{sizeof(INITCOMMONCONTROLSEX), ICC_LISTVIEW_CLASSES | ICC_STANDARD_CLASSES};
  InitCommonControlsEx(&controls);
  const DialogTemplate& dialog = *GetParam();
  const std::vector<std::uint32_t> bytes = BuildDialogBytes(dialog);
  const HWND hwnd = CreateDialogIndirectParamW(
      GetModuleHandleW(nullptr), reinterpret_cast<LPCDLGTEMPLATEW>(bytes.data()), nullptr, &NoProcedure, 0);
  ASSERT_NE(hwnd, nullptr) << GetLastError();
  wchar_t text[512] = {};
  GetWindowTextW(hwnd, text, 512);
  EXPECT_EQ(wide::Utf8ToWide(dialog.caption), std::wstring(text));
  HWND child = nullptr;
  for (const ControlTemplate& control : dialog.controls) {
    SCOPED_TRACE(std::string(control.text));
    // Statics nobody addresses share an id: take the controls in order.
    child = FindWindowExW(hwnd, child, nullptr, nullptr);
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(static_cast<int>(static_cast<std::int16_t>(GetDlgCtrlID(child))), control.id);
    char className[64] = {};
    GetClassNameA(child, className, sizeof className);  // ASCII names
    const char* expected = "Static";
    switch (control.kind) {
      case ControlKind::PushButton:
      case ControlKind::DefaultPushButton:
      case ControlKind::RadioButton:
      case ControlKind::CheckBox:
      case ControlKind::GroupBox:
        expected = "Button";
        break;
      case ControlKind::Static:
        break;
      case ControlKind::Edit:
        expected = "Edit";
        break;
      case ControlKind::DropDownList:
        expected = "ComboBox";
        break;
      case ControlKind::ListView:
        expected = "SysListView32";
        break;
    }
    EXPECT_STRCASEEQ(className, expected);
    if (control.kind != ControlKind::DropDownList && control.kind != ControlKind::ListView) {
      GetWindowTextW(child, text, 512);
      EXPECT_EQ(wide::Utf8ToWide(control.text), std::wstring(text));
    }
  }
  DestroyWindow(hwnd);
}

void ExpectEveryLabelToFit(const DialogTemplate& dialog, const std::u16string& face);

// Every label fits its control once the system has laid the dialog out in
// the face the program takes on this system, measured with the dialog's
// own font: a push button's text within its edges, a radio button's or
// check box's beside its mark, a group box's caption on its frame, a
// static's text in its rectangle as the static wraps it.
TEST_P(EveryTemplate, EveryLabelFitsItsControlInTheDialogsOwnFont) {
  if (GetEnvironmentVariableA("DISPLAY", nullptr, 0) == 0) GTEST_SKIP() << "no display";
  INITCOMMONCONTROLSEX controls{sizeof(INITCOMMONCONTROLSEX), ICC_LISTVIEW_CLASSES | ICC_STANDARD_CLASSES};
  InitCommonControlsEx(&controls);
  const DialogTemplate& dialog = *GetParam();
  // The face the program takes here, and each face it may take where the
  // template's is missing that this system has.
  std::vector<std::u16string> faces{LayoutFace(dialog)};
  for (const wchar_t* face : kJapaneseUiFaces) {
    if (FaceInstalled(face)) faces.emplace_back(face, face + std::wcslen(face));
  }
  EXPECT_GE(faces.size(), 2u) << "no face to fall back to";
  for (const std::u16string& face : faces) {
    SCOPED_TRACE(wide::WideToUtf8(std::wstring(face.begin(), face.end())).value_or("?"));
    ExpectEveryLabelToFit(dialog, face);
  }
}

void ExpectEveryLabelToFit(const DialogTemplate& dialog, const std::u16string& face) {
  const std::vector<std::uint32_t> bytes = BuildDialogBytes(dialog, face);
  const HWND hwnd = CreateDialogIndirectParamW(
      GetModuleHandleW(nullptr), reinterpret_cast<LPCDLGTEMPLATEW>(bytes.data()), nullptr, &NoProcedure, 0);
  ASSERT_NE(hwnd, nullptr) << GetLastError();
  const HDC dc = GetDC(hwnd);
  const HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(hwnd, WM_GETFONT, 0, 0)));
  const int mark = GetSystemMetrics(SM_CXMENUCHECK) + 4;
  HWND child = nullptr;
  for (const ControlTemplate& control : dialog.controls) {
    child = FindWindowExW(hwnd, child, nullptr, nullptr);
    ASSERT_NE(child, nullptr);
    std::wstring text = wide::Utf8ToWide(control.text).value_or(L"");
    if (text.empty()) continue;
    RECT client{};
    GetClientRect(child, &client);
    int room = client.right;
    UINT format = DT_CALCRECT | DT_SINGLELINE;
    switch (control.kind) {
      case ControlKind::PushButton:
      case ControlKind::DefaultPushButton:
        room -= 6;  // the raised edges
        break;
      case ControlKind::RadioButton:
      case ControlKind::CheckBox:
        room -= mark;
        break;
      case ControlKind::GroupBox:
        room -= 12;  // the frame's corners on either side of the caption
        break;
      case ControlKind::Static:
        format = DT_CALCRECT | DT_WORDBREAK | DT_EXPANDTABS;
        break;
      default:
        continue;
    }
    RECT need{0, 0, client.right, 0};
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &need, format);
    SCOPED_TRACE(std::string(control.text));
    EXPECT_LE(need.right, room) << "the label is wider than its control (id " << control.id << ")";
    if (control.kind == ControlKind::Static && (control.style & kPathEllipsis) == 0) {
      EXPECT_LE(need.bottom, client.bottom) << "the text does not fit its static (id " << control.id << ")";
    }
  }
  SelectObject(dc, old);
  ReleaseDC(hwnd, dc);
  DestroyWindow(hwnd);
}

// Where a template's face is missing, the first Japanese UI face there is.
TEST(DialogFace, AMissingFaceGivesWayToAJapaneseUiFace) {
  const std::wstring pgothic = L"\xFF2D\xFF33 \xFF30\x30B4\x30B7\x30C3\x30AF";  // ＭＳ Ｐゴシック
  const struct {
    std::vector<std::wstring> installed;
    std::wstring chosen;
  } rows[] = {
      {{pgothic, L"MS UI Gothic"}, pgothic},
      {{L"MS UI Gothic", L"Meiryo UI", L"Yu Gothic UI"}, L"MS UI Gothic"},
      {{L"Meiryo UI", L"Yu Gothic UI"}, L"Meiryo UI"},
      {{L"Yu Gothic UI"}, L"Yu Gothic UI"},
      {{}, pgothic},  // nothing better: the system substitutes
  };
  for (const auto& row : rows) {
    const auto installed = [&](const std::wstring& face) {
      return std::find(row.installed.begin(), row.installed.end(), face) != row.installed.end();
    };
    EXPECT_EQ(ChooseDialogFace(pgothic, installed), row.chosen);
  }
  // This system's: the prefix names the template faces, and has no Meiryo.
  EXPECT_TRUE(FaceInstalled(pgothic));
  EXPECT_FALSE(FaceInstalled(L"Meiryo UI"));
}

INSTANTIATE_TEST_SUITE_P(Resources, EveryTemplate,
                         ::testing::ValuesIn(AllDialogTemplates().begin(), AllDialogTemplates().end()),
                         [](const ::testing::TestParamInfo<const DialogTemplate*>& param) {
                           // GoogleTest accepts only letters, digits and underscores here, and
                           // each name must be unique.
                           return std::string(param.param->name);
                         });

TEST(DialogBytes, ControlsStartOnDwordBoundariesAfterOddLengthStrings) {
  // A caption of odd length puts the first control off a DWORD boundary
  // unless it is aligned.
  const ControlTemplate controls[] = {{7, ControlKind::Static, 1, 2, 3, 4, "ab", kHidden},
                                      {8, ControlKind::ListView, 5, 6, 7, 8, "", kStyleNone}};
  const DialogTemplate dialog{"T", "abc", "X", 9, 10, 20, controls, false};
  ParsedDialog parsed;
  ASSERT_TRUE(ParseDialogBytes(BuildDialogBytes(dialog), parsed));
  ASSERT_EQ(parsed.controls.size(), 2u);
  // The first control takes 30 bytes (18 fixed, 4 for the class, 6 for "ab", 2 for creation data),
  // so this one is found only if two bytes of padding are written and skipped.
  EXPECT_EQ(parsed.controls[1].id, 8);
  EXPECT_EQ(parsed.controls[1].className, u"SysListView32");
  EXPECT_EQ(parsed.controls[0].style & WS_VISIBLE, 0u);
  EXPECT_EQ(parsed.style & WS_SYSMENU, 0u);
  std::vector<std::uint32_t> cut = BuildDialogBytes(dialog);
  // The header still announces two controls, but the data ends before the second; the parser has
  // to notice.
  cut.resize(cut.size() / 2);
  EXPECT_FALSE(ParseDialogBytes(cut, parsed));
}

// The faces of the templates and of the system's boxes and dialogs draw
// Japanese characters (the prefix replaces them with the IPA fonts), rather
// than the boxes of a font without them.
TEST(JapaneseFaces, HaveTheirGlyphs) {
  const HDC dc = CreateCompatibleDC(nullptr);
  ASSERT_NE(dc, nullptr);
  for (const char* face : {"ＭＳ Ｐゴシック", "ＭＳ ゴシック", "MS UI Gothic", "MS PGothic", "MS Gothic"}) {
    SCOPED_TRACE(face);
    const std::wstring name = wide::Utf8ToWide(face).value_or(L"");
    LOGFONTW font{};
    font.lfHeight = -12;
    font.lfCharSet = SHIFTJIS_CHARSET;
    ASSERT_LT(name.size(), static_cast<std::size_t>(LF_FACESIZE));
    std::memcpy(font.lfFaceName, name.c_str(), (name.size() + 1) * sizeof(wchar_t));
    const HFONT handle = CreateFontIndirectW(&font);
    ASSERT_NE(handle, nullptr);
    const HGDIOBJ old = SelectObject(dc, handle);
    const wchar_t text[] = L"ドライブ選択";
    WORD glyphs[6] = {};
    ASSERT_EQ(GetGlyphIndicesW(dc, text, 6, glyphs, GGI_MARK_NONEXISTING_GLYPHS), 6u);
    for (const WORD g : glyphs) EXPECT_NE(g, 0xFFFF);
    TEXTMETRICW metrics{};
    GetTextMetricsW(dc, &metrics);
    EXPECT_EQ(metrics.tmCharSet, SHIFTJIS_CHARSET);
    SelectObject(dc, old);
    DeleteObject(handle);
  }
  DeleteDC(dc);
}

}  // namespace
}  // namespace ostrel::platform::win32
