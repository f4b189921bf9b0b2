// `ostrel new DIR [--titles N] [--discs N]`: a product that works at once,
// as the start of a maker's own. DIR gets the menu's source and a README
// for the maker, and a folder per disc: disc1 with install.ini, install.dat
// (assembled from the source), setup_res with pictures drawn for it, the
// document and the icon, autorun.inf and the program; every disc its mark
// and the titles' placeholder files, spread over the discs.
#pragma once

#include <filesystem>
#include <string>

namespace ostrel::tools {

namespace fs = std::filesystem;

// The sizes the pictures and the menu's source share.
inline constexpr int kWindowWidth = 640;
inline constexpr int kWindowHeight = 480;
inline constexpr int kButtonWidth = 200;
inline constexpr int kButtonHeight = 40;
inline constexpr int kBarWidth = 400;
inline constexpr const char* kIconFile = "product.ico";

struct NewProduct {
  fs::path folder;  // made by the command; it must not exist or be empty
  int titles = 1;   // 1 to 10
  int discs = 1;    // 1 to 10
};

// Lays the product out; false with the reason.
bool MakeProduct(const NewProduct& product, std::string& error);

// The menu's source, showing the product's name (ASCII).
std::string ProductMenuSource(const std::string& name);
// The README for the maker.
std::string ProductReadme(const std::string& name, const NewProduct& product);

// The pictures of setup_res (the folder exists); false with the reason.
bool DrawProductPictures(const fs::path& setupRes, std::string& error);

}  // namespace ostrel::tools
