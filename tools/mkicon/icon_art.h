// The program's icon: 16 x 16 pixel art in the editor's own 256-colour palette, drawn by mkicon
// for the desktop and given to the editor's window, so both show the same squares.
#pragma once

#include <cstdint>
#include <vector>

constexpr int kIconArtSize = 16;

struct IconArt {
  std::vector<uint8_t> index;    // kIconArtSize x kIconArtSize palette indices, 0 transparent
  std::vector<uint8_t> palette;  // the editor's palette: 768 bytes of 6-bit values
};
IconArt icon_art();

// The palette's 6-bit value widened to 8 bits (63 becomes 255).
uint8_t icon_wide(uint8_t v);

// The art as 0xAARRGGBB pixels, each art pixel a square of scale x scale, transparent where the
// art is; rows of kIconArtSize * scale pixels.
std::vector<uint32_t> icon_argb(int scale);
