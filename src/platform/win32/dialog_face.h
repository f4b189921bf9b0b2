// The face a dialog is laid out in. The templates name the faces of a
// Japanese Windows ("ＭＳ Ｐゴシック", "ＭＳ ゴシック"); a Windows set to
// another language may lack them (they come with its Japanese supplemental
// fonts) and would substitute a wider face, cutting the labels. Where the
// template's face is missing, the first installed Japanese UI face of
// kJapaneseUiFaces takes its place; where none is, the template's stays and
// the system substitutes as it would.
#pragma once

#include <functional>
#include <string>

namespace ostrel::platform::win32 {

inline constexpr const wchar_t* kJapaneseUiFaces[] = {L"MS UI Gothic", L"Meiryo UI", L"Yu Gothic UI"};

// The face for a template's face, with installed telling which faces the
// system has.
std::wstring ChooseDialogFace(const std::wstring& templateFace,
                              const std::function<bool(const std::wstring&)>& installed);

// Whether the system has a font family of that name (its own, or a
// replacement it is told of).
bool FaceInstalled(const std::wstring& face);

// The face for a template's face on this system.
std::wstring DialogFace(const std::wstring& templateFace);

}  // namespace ostrel::platform::win32
