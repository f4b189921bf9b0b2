/*
 * Makes GDI fonts and draws wrapped text into a caller's 24-bit pixel buffer. DrawWrapped renders
 * white on black in a temporary bitmap of the target's size, then copies the rows across, so the
 * target's earlier picture is replaced, also outside the box. The mutex is held for the whole
 * drawing.
 */
#include "platform/win32/gdi_fonts.h"

#include <windows.h>

#include <cstring>

#include "platform/shared/system_services.h"
#include "platform/win32/codepage/wide_text.h"

namespace ostrel::platform {
namespace {

// Owns the GDI handle and deletes it once, which is why copying is off.
class GdiFont final : public Font {
 public:
  explicit GdiFont(HFONT font) : handle(font) {}
  ~GdiFont() override { DeleteObject(handle); }
  GdiFont(const GdiFont&) = delete;
  GdiFont& operator=(const GdiFont&) = delete;
  const HFONT handle;
};

}  // namespace

std::unique_ptr<Font> GdiFonts::MakeFont(std::int32_t height, std::int32_t weight, const char* face) {
  LOGFONTW logical{};
  logical.lfHeight = height;
  logical.lfWeight = weight;
  logical.lfCharSet = DEFAULT_CHARSET;
  logical.lfOutPrecision = OUT_DEFAULT_PRECIS;
  logical.lfClipPrecision = CLIP_DEFAULT_PRECIS;
  logical.lfQuality = DEFAULT_QUALITY;
  logical.lfPitchAndFamily = DEFAULT_PITCH | FF_DONTCARE;
  // The face by its UTF-16 name; the field holds 31 characters and its end.
  const std::optional<std::wstring> wideFace = wide::Cp932ToWide(face != nullptr ? face : "");
  if (!wideFace || wideFace->size() >= LF_FACESIZE) return nullptr;
  std::memcpy(logical.lfFaceName, wideFace->c_str(), (wideFace->size() + 1) * sizeof(wchar_t));
  const HFONT handle = CreateFontIndirectW(&logical);
  if (handle == nullptr) return nullptr;
  return std::make_unique<GdiFont>(handle);
}

void GdiFonts::DrawWrapped(const PixelTarget& target, const Font* font, const RegionRect& box,
                           std::string_view text) {
  // A stride below three bytes a pixel would make the copied rows overlap and the last one run
  // past its end.
  if (target.pixels == nullptr || target.width <= 0 || target.height <= 0 ||
      target.stride < target.width * 3) {
    return;
  }
  std::lock_guard<std::mutex> lock(mutex_);
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = target.width;
  info.bmiHeader.biHeight = target.height;  // bottom-up, as the target
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 24;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  const HDC dc = CreateCompatibleDC(nullptr);
  const HBITMAP section = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (dc == nullptr || section == nullptr || bits == nullptr) {
    // Either call may have failed alone, so each handle is checked before it is freed.
    if (section != nullptr) DeleteObject(section);
    if (dc != nullptr) DeleteDC(dc);
    return;
  }
  const HGDIOBJ oldBitmap = SelectObject(dc, section);
  SetTextColor(dc, RGB(255, 255, 255));
  SetBkColor(dc, RGB(0, 0, 0));
  RECT all{0, 0, target.width, target.height};
  const HBRUSH black = CreateSolidBrush(RGB(0, 0, 0));
  FillRect(dc, &all, black);
  DeleteObject(black);
  const auto* gdiFont = dynamic_cast<const GdiFont*>(font);
  // Without a font of this backend the device context keeps its default one, and there is nothing
  // to put back later.
  const HGDIOBJ oldFont = gdiFont != nullptr ? SelectObject(dc, gdiFont->handle) : nullptr;
  RECT rect{box.left, box.top, box.right, box.bottom};
  const std::wstring wide = wide::Cp932ToWideForDisplay(text);
  // Lines break at words to fit the box width, but text taller than the box runs on below it, up
  // to the bitmap's edge.
  DrawTextW(dc, wide.data(), static_cast<int>(wide.size()), &rect, DT_WORDBREAK | DT_NOCLIP);
  // GDI may batch its calls; the bits must not be read before the batch is done.
  GdiFlush();
  // The section's rows are padded to DWORDs; the target's have its stride.
  const std::size_t row = static_cast<std::size_t>(target.width) * 3;
  // At a width of 5 a row has 15 bytes and the section's stride is 16. Just the 15 are copied, so
  // padding in the target stays untouched.
  const std::size_t sectionStride = (row + 3) & ~std::size_t{3};
  for (int y = 0; y < target.height; ++y) {
    std::memcpy(target.pixels + static_cast<std::size_t>(y) * static_cast<std::size_t>(target.stride),
                static_cast<const std::uint8_t*>(bits) + static_cast<std::size_t>(y) * sectionStride, row);
  }
  // The old objects go back first, because GDI does not delete a bitmap or font properly while a
  // device context has it selected.
  if (oldFont != nullptr) SelectObject(dc, oldFont);
  SelectObject(dc, oldBitmap);
  DeleteObject(section);
  DeleteDC(dc);
}

std::unique_ptr<Fonts> MakeSystemFonts() { return std::make_unique<GdiFonts>(); }

}  // namespace ostrel::platform
