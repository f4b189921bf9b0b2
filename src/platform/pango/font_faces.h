// The Windows faces the product's dialogs and texts name, and the fonts that
// stand for them here. The GTK dialogs and the text service both ask here.
//
// fontconfig alone maps "ＭＳ ゴシック" to a Latin font, so the Japanese
// faces are mapped by name to the IPA fonts, which share their cell grid
// (ASCII half an em, kana and kanji a full em). Any other face is asked for
// as it stands, with IPA P Gothic behind it for the characters it lacks, so
// that no text ever shows as boxes.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace ostrel::platform {

// The families to ask for, best first, for a face name given in UTF-8.
// Blanks, case and full-width letters do not matter: "ＭＳ Ｐゴシック",
// "MS Pゴシック" and "ms pgothic" are one face.
std::vector<std::string> FontFamiliesFor(std::string_view utf8Face);

// The same as one comma-separated family list, as Pango takes it.
std::string FontFamilyList(std::string_view utf8Face);

}  // namespace ostrel::platform
