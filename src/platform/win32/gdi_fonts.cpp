/*
 * Makes GDI fonts and draws wrapped text into a caller's 24-bit pixel buffer. MakeFont wraps a
 * font handle in a GdiFont that owns it, and DrawWrapped takes the handle back out, draws into a
 * temporary bitmap and copies the rows over. The copy replaces the full width and height of the
 * target, so what was there before is lost, outside the text box too.
 */
#include "platform/win32/gdi_fonts.h"

#include <windows.h>

#include <cstring>

#include "platform/shared/system_services.h"

namespace ostrel::platform {
namespace {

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
  LOGFONTA logical{};
  logical.lfHeight = height;
  logical.lfWeight = weight;
  logical.lfCharSet = DEFAULT_CHARSET;
  logical.lfOutPrecision = OUT_DEFAULT_PRECIS;
  logical.lfClipPrecision = CLIP_DEFAULT_PRECIS;
  logical.lfQuality = DEFAULT_QUALITY;
  logical.lfPitchAndFamily = DEFAULT_PITCH | FF_DONTCARE;
  const std::size_t length = face != nullptr ? std::strlen(face) : 0;
  // A longer name is refused rather than cut. A null or empty face leaves the field zero, and GDI
  // chooses a font from the other attributes.
  if (length >= sizeof logical.lfFaceName) return nullptr;  // the field holds 31 bytes and its end
  if (length > 0) std::memcpy(logical.lfFaceName, face, length + 1);
  const HFONT handle = CreateFontIndirectA(&logical);
  if (handle == nullptr) return nullptr;
  return std::make_unique<GdiFont>(handle);
}

void GdiFonts::DrawWrapped(const PixelTarget& target, const Font* font, const RegionRect& box,
                           std::string_view text) {
  // The stride has to hold a full row of 3-byte pixels, or the row copies below would overrun the
  // target.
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
    // Either of the two may exist without the other, so they are cleaned up separately.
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
  // A null font, or one of another implementation, gives null here, and the text is drawn in the
  // context's default font.
  const auto* gdiFont = dynamic_cast<const GdiFont*>(font);
  const HGDIOBJ oldFont = gdiFont != nullptr ? SelectObject(dc, gdiFont->handle) : nullptr;
  RECT rect{box.left, box.top, box.right, box.bottom};
  DrawTextA(dc, text.data(), static_cast<int>(text.size()), &rect, DT_WORDBREAK | DT_NOCLIP);
  // GDI may batch its drawing; the bits must not be read directly until the batch is flushed.
  GdiFlush();
  // The section's rows are padded to DWORDs; the target's have its stride.
  const std::size_t row = static_cast<std::size_t>(target.width) * 3;
  // For a width of 5 a row is 15 bytes and the section's stride 16. Copying just the 15 leaves any
  // padding in the target untouched.
  const std::size_t sectionStride = (row + 3) & ~std::size_t{3};
  for (int y = 0; y < target.height; ++y) {
    std::memcpy(target.pixels + static_cast<std::size_t>(y) * static_cast<std::size_t>(target.stride),
                static_cast<const std::uint8_t*>(bits) + static_cast<std::size_t>(y) * sectionStride, row);
  }
  // The old objects go back first, because GDI does not delete a bitmap or font that is still
  // selected into a context.
  if (oldFont != nullptr) SelectObject(dc, oldFont);
  SelectObject(dc, oldBitmap);
  DeleteObject(section);
  DeleteDC(dc);
}

std::unique_ptr<Fonts> MakeSystemFonts() { return std::make_unique<GdiFonts>(); }

}  // namespace ostrel::platform
