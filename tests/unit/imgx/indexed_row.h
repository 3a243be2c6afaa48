// An indexed image of one row of pixels with a game palette (in 8-bit values, by the one rule), as
// another program would give back a picture: what the matching and palette-fitting tests start
// from.
#pragma once

#include <cstdint>
#include <vector>

#include "imgx.h"

inline imgx::PNG_IMAGE indexed_row(const std::vector<uint8_t>& pixels, const uint8_t* pal6) {
  imgx::PNG_IMAGE image;
  image.indexed = true;
  image.width = static_cast<int>(pixels.size());
  image.height = 1;
  image.pixels = pixels;
  image.colours = 256;
  imgx::palette_to8(pal6, image.palette);
  return image;
}
