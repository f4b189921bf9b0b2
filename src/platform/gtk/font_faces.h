// The Windows faces the product's dialogs and texts name, and the fonts that
// stand for them here.
//
// fontconfig alone maps "ＭＳ ゴシック" to a Latin font, so the Japanese
// faces are mapped by name to the IPA fonts, which share their cell grid
// (ASCII half an em, kana and kanji a full em). Any other face is asked for
// as it stands, with IPA Gothic behind it for the Japanese characters.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace ostrel::platform::gtk {

// The families to ask for, best first, for a face name given in UTF-8.
std::vector<std::string> FontFamiliesFor(std::string_view utf8Face);
// The same as a CSS font-family value ("IPAPGothic" quoted, comma-separated).
std::string CssFontFamilies(std::string_view utf8Face);

// Pixels of a point size on the 96-dpi screen the products were made for.
int PointsToPixels(int points);

}  // namespace ostrel::platform::gtk
