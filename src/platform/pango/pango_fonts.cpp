#include "platform/pango/pango_fonts.h"

#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/cp932.h"
#include "platform/pango/font_faces.h"

namespace ostrel::platform {
namespace {

// A logical height of 0: fontconfig's default of 12 points on the 96-dpi
// screen the products were made for.
constexpr double kDefaultEmPixels = 16.0;
// Glyphs are rasterised whole before they are cut to the picture, so a
// height from a broken script must not ask for glyphs of tens of thousands
// of pixels; no menu text comes near this.
constexpr double kMaxEmPixels = 1000.0;
// The size at which the cell-to-em ratio of a face is measured.
constexpr double kProbeEmPixels = 256.0;

class MadeFont final : public Font {
 public:
  MadeFont(PangoFontDescription* made, double em, int ascent, int cell)
      : description(made), emPixels(em), ascentPixels(ascent), cellPixels(cell) {}
  ~MadeFont() override { pango_font_description_free(description); }
  MadeFont(const MadeFont&) = delete;
  MadeFont& operator=(const MadeFont&) = delete;

  PangoFontDescription* const description;  // families, absolute size, weight
  const double emPixels;
  const int ascentPixels;  // baseline below the top of a line
  const int cellPixels;    // from one line to the next
};

// Ascent and descent, in Pango units, of the font the description resolves
// to first.
bool PrimaryMetrics(PangoFontMap* map, PangoContext* context, const PangoFontDescription* description,
                    int& ascent, int& descent) {
  PangoFont* font = pango_font_map_load_font(map, context, description);
  if (font == nullptr) return false;
  PangoFontMetrics* metrics = pango_font_get_metrics(font, pango_context_get_language(context));
  ascent = pango_font_metrics_get_ascent(metrics);
  descent = pango_font_metrics_get_descent(metrics);
  pango_font_metrics_unref(metrics);
  g_object_unref(font);
  return ascent > 0 && descent >= 0;
}

// The prefix characters of DrawTextA: "&&" stands for "&", and "&" before
// another character underlines that character. Returns the text to show;
// attrs receives the underlines (null when there are none).
std::string StripPrefixes(std::string_view utf8, PangoAttrList*& attrs) {
  attrs = nullptr;
  if (utf8.find('&') == std::string_view::npos) return std::string(utf8);
  std::string out;
  out.reserve(utf8.size());
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    if (utf8[i] != '&') {
      out.push_back(utf8[i]);
      continue;
    }
    if (++i == utf8.size()) break;  // a "&" at the end marks nothing
    if (utf8[i] == '&') {
      out.push_back('&');
      continue;
    }
    // The marked character: a lead byte and its continuation bytes.
    const std::size_t start = out.size();
    out.push_back(utf8[i]);
    while (i + 1 < utf8.size() && (static_cast<unsigned char>(utf8[i + 1]) & 0xC0) == 0x80)
      out.push_back(utf8[++i]);
    if (attrs == nullptr) attrs = pango_attr_list_new();
    PangoAttribute* underline = pango_attr_underline_new(PANGO_UNDERLINE_SINGLE);
    underline->start_index = static_cast<guint>(start);
    underline->end_index = static_cast<guint>(out.size());
    pango_attr_list_insert(attrs, underline);
  }
  return out;
}

}  // namespace

struct PangoFonts::State {
  State() {
    map = pango_cairo_font_map_new();
    pango_cairo_font_map_set_resolution(PANGO_CAIRO_FONT_MAP(map), 96.0);
    context = pango_font_map_create_context(map);
    // Gray anti-aliasing: the glyphs become a coverage plane, where
    // sub-pixel colours would only be noise.
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
    cairo_font_options_set_subpixel_order(options, CAIRO_SUBPIXEL_ORDER_DEFAULT);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_SLIGHT);
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_ON);
    pango_cairo_context_set_font_options(context, options);
    cairo_font_options_destroy(options);
    // Japanese first when a character's font is chosen.
    pango_context_set_language(context, pango_language_from_string("ja"));
    layout = pango_layout_new(context);
  }
  ~State() {
    defaultFont.reset();
    g_object_unref(layout);
    g_object_unref(context);
    g_object_unref(map);
  }
  State(const State&) = delete;
  State& operator=(const State&) = delete;

  PangoFontMap* map = nullptr;
  PangoContext* context = nullptr;
  PangoLayout* layout = nullptr;  // reused by every call
  std::unique_ptr<Font> defaultFont;
};

PangoFonts::PangoFonts() = default;
PangoFonts::~PangoFonts() = default;

PangoFonts::State& PangoFonts::Ready() {
  if (state_ == nullptr) state_ = std::make_unique<State>();
  return *state_;
}

std::unique_ptr<Font> PangoFonts::MakeFont(std::int32_t height, std::int32_t weight, const char* face) {
  std::lock_guard<std::mutex> lock(mutex_);
  return MakeFontLocked(height, weight, face);
}

std::unique_ptr<Font> PangoFonts::MakeFontLocked(std::int32_t height, std::int32_t weight, const char* face) {
  State& s = Ready();
  PangoFontDescription* description = pango_font_description_new();
  pango_font_description_set_family(description, FontFamilyList(Cp932ToUtf8Lossy(face ? face : "")).c_str());
  pango_font_description_set_weight(description, weight >= 600 ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
  // The face's ascent and descent per pixel of em, measured large so that
  // the rounding of hinted metrics does not show.
  pango_font_description_set_absolute_size(description, kProbeEmPixels * PANGO_SCALE);
  int ascent = 0, descent = 0;
  if (!PrimaryMetrics(s.map, s.context, description, ascent, descent)) {
    pango_font_description_free(description);
    return nullptr;
  }
  const double ascentPerEm = ascent / (kProbeEmPixels * PANGO_SCALE);
  const double cellPerEm = (ascent + descent) / (kProbeEmPixels * PANGO_SCALE);
  double em = kDefaultEmPixels;
  if (height < 0) em = -static_cast<double>(height);
  if (height > 0) em = height / cellPerEm;
  em = std::clamp(em, 1.0, kMaxEmPixels);
  pango_font_description_set_absolute_size(description, em * PANGO_SCALE);
  const int ascentPixels = static_cast<int>(std::lround(em * ascentPerEm));
  const int cellPixels = std::max(1, static_cast<int>(std::lround(em * cellPerEm)));
  return std::make_unique<MadeFont>(description, em, ascentPixels, cellPixels);
}

const Font* PangoFonts::FontOrDefault(const Font* font) {
  if (font != nullptr) return font;
  State& s = Ready();
  if (s.defaultFont == nullptr) s.defaultFont = MakeFontLocked(0, 400, "");
  return s.defaultFont.get();
}

void PangoFonts::DrawWrapped(const PixelTarget& target, const Font* font, const RegionRect& box,
                             std::string_view text) {
  if (target.pixels == nullptr || target.width <= 0 || target.height <= 0) return;
  const auto rowBytes = static_cast<std::size_t>(target.width) * 3;
  for (int y = 0; y < target.height; ++y)
    std::memset(target.pixels + std::ptrdiff_t{y} * target.stride, 0, rowBytes);
  if (text.empty()) return;

  std::lock_guard<std::mutex> lock(mutex_);
  State& s = Ready();
  const Font* chosen = FontOrDefault(font);
  if (chosen == nullptr) return;
  const auto& f = static_cast<const MadeFont&>(*chosen);
  PangoAttrList* attrs = nullptr;
  const std::string shown = StripPrefixes(Cp932ToUtf8Lossy(text), attrs);
  PangoLayout* layout = s.layout;
  pango_layout_set_font_description(layout, f.description);
  pango_layout_set_wrap(layout, PANGO_WRAP_WORD);
  pango_layout_set_width(layout, std::max(0, box.right - box.left) * PANGO_SCALE);
  pango_layout_set_text(layout, shown.data(), static_cast<int>(shown.size()));
  pango_layout_set_attributes(layout, attrs);
  if (attrs != nullptr) pango_attr_list_unref(attrs);

  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_A8, target.width, target.height);
  cairo_t* cr = cairo_create(surface);
  cairo_set_source_rgba(cr, 1, 1, 1, 1);
  // Line by line at the cell height, as DrawTextA spaces them; Pango
  // would take the line height from whichever fonts a line uses.
  std::int64_t top = box.top;
  for (GSList* line = pango_layout_get_lines_readonly(layout); line != nullptr; line = line->next) {
    if (top >= target.height) break;
    cairo_move_to(cr, box.left, static_cast<double>(top + f.ascentPixels));
    pango_cairo_show_layout_line(cr, static_cast<PangoLayoutLine*>(line->data));
    top += f.cellPixels;
  }
  cairo_destroy(cr);
  cairo_surface_flush(surface);

  // White over black: each channel is the glyph coverage.
  const unsigned char* coverage = cairo_image_surface_get_data(surface);
  const int coverageStride = cairo_image_surface_get_stride(surface);
  if (coverage != nullptr) {
    for (int y = 0; y < target.height; ++y) {
      const unsigned char* from = coverage + std::ptrdiff_t{y} * coverageStride;
      std::uint8_t* to = target.pixels + std::ptrdiff_t{target.height - 1 - y} * target.stride;
      for (int x = 0; x < target.width; ++x, to += 3) to[0] = to[1] = to[2] = from[x];
    }
  }
  cairo_surface_destroy(surface);
}

PangoFonts::Resolution PangoFonts::Resolve(const Font* font, std::string_view text) {
  std::lock_guard<std::mutex> lock(mutex_);
  State& s = Ready();
  Resolution result;
  const Font* chosen = FontOrDefault(font);
  if (chosen == nullptr) return result;
  const auto& f = static_cast<const MadeFont&>(*chosen);
  result.emPixels = f.emPixels;
  result.cellPixels = f.cellPixels;
  const std::string utf8 = Cp932ToUtf8Lossy(text);
  PangoLayout* layout = s.layout;
  pango_layout_set_font_description(layout, f.description);
  pango_layout_set_width(layout, -1);
  pango_layout_set_text(layout, utf8.data(), static_cast<int>(utf8.size()));
  pango_layout_set_attributes(layout, nullptr);
  PangoLayoutIter* it = pango_layout_get_iter(layout);
  do {
    PangoLayoutRun* run = pango_layout_iter_get_run_readonly(it);
    if (run == nullptr) continue;
    PangoFontDescription* described = pango_font_describe(run->item->analysis.font);
    const char* family = pango_font_description_get_family(described);
    if (family != nullptr &&
        std::find(result.families.begin(), result.families.end(), family) == result.families.end()) {
      result.families.emplace_back(family);
    }
    pango_font_description_free(described);
  } while (pango_layout_iter_next_run(it));
  pango_layout_iter_free(it);
  result.unknownGlyphs = pango_layout_get_unknown_glyphs_count(layout);
  return result;
}

}  // namespace ostrel::platform
