/*
 * Chooses an installed face for a dialog by asking GDI about the template's face first and then
 * each substitute in list order, with the lookup passed in so that the choice can run without GDI.
 */
#include "platform/win32/dialog_face.h"

#include <windows.h>

#include <cstring>

namespace ostrel::platform::win32 {
namespace {

int CALLBACK NoteFace(const LOGFONTW*, const TEXTMETRICW*, DWORD, LPARAM found) {
  *reinterpret_cast<bool*>(found) = true;
  return 0;  // one is enough
}

}  // namespace

std::wstring ChooseDialogFace(const std::wstring& templateFace,
                              const std::function<bool(const std::wstring&)>& installed) {
  if (templateFace.empty() || installed(templateFace)) return templateFace;
  for (const wchar_t* face : kJapaneseUiFaces) {
    if (installed(face)) return face;
  }
  return templateFace;
}

bool FaceInstalled(const std::wstring& face) {
  // The name field holds 31 characters and a terminator; a longer name would overrun it in the
  // copy below.
  if (face.empty() || face.size() >= LF_FACESIZE) return false;
  LOGFONTW wanted{};
  wanted.lfCharSet = DEFAULT_CHARSET;
  std::memcpy(wanted.lfFaceName, face.c_str(), (face.size() + 1) * sizeof(wchar_t));
  const HDC dc = GetDC(nullptr);
  bool found = false;
  EnumFontFamiliesExW(dc, &wanted, &NoteFace, reinterpret_cast<LPARAM>(&found), 0);
  ReleaseDC(nullptr, dc);
  return found;
}

std::wstring DialogFace(const std::wstring& templateFace) {
  return ChooseDialogFace(templateFace, FaceInstalled);
}

}  // namespace ostrel::platform::win32
