// The window's outline from a mask picture.
//
// Bright parts of the mask (brightness above 128) belong to the window and
// dark parts are cut away. The region has the mask's size, so any part of
// the window outside the mask's rectangle is cut away too. The launch
// sequence builds it once and hands it to the window with its creation.
#pragma once

#include "graphics/image_buffer.h"
#include "platform/platform.h"

namespace ostrel::shell {

// A pixel whose brightness, (blue + green + red) / 3, is at most this is
// outside the window.
inline constexpr int kMaskDarkLimit = 128;

// The region as row runs: for each row from the top, one rectangle one pixel
// high per run of bright pixels, left to right. An all-white mask gives one
// run per row across the whole width; an all-black mask gives no rectangle
// at all (an invisible window). A mask without a picture gives no rectangle.
platform::WindowRegion MaskToRegion(const graphics::ImageBuffer& mask);

}  // namespace ostrel::shell
