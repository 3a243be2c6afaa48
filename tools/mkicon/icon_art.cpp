#include "icon_art.h"

#include "mkdata.h"

namespace {

// A framed picture of a hill under a sun with the palette strip below it, and a pencil.
const char* const kArt[16] = {
    "..............pE", "KKKKKKKKKKKKKpHK", "KSSSSSSSSYYSpHSK", "KSSSSSSSSYYpHSSK",
    "KSSSSSSSSSpHSSSK", "KSSSSGSSSpHSSSSK", "KSSSGGGSpHGSSSSK", "KSSGGGGGTGGGSSSK",
    "KSGGGDGGGGGGGGSK", "KGGGDDDGGGGDGGGK", "KGGDDDDDGGDDDGGK", "KKKKKKKKKKKKKKKK",
    "KRROOYYLLCCBBVVK", "KRROOYYLLCCBBVVK", "KKKKKKKKKKKKKKKK", "................",
};

struct Ink {
  char ch;
  uint8_t r, g, b;  // the colour wanted; the nearest colour of the palette is drawn
};

const Ink kInks[] = {
    {'K', 24, 20, 36},   {'S', 92, 156, 236}, {'Y', 252, 220, 60},  {'G', 76, 176, 72},
    {'D', 36, 112, 44},  {'R', 220, 48, 48},  {'O', 244, 140, 36},  {'L', 140, 220, 60},
    {'C', 60, 200, 220}, {'B', 60, 84, 220},  {'V', 176, 72, 212},  {'H', 236, 176, 48},
    {'p', 196, 120, 24}, {'T', 40, 32, 40},   {'E', 240, 120, 160},
};

// The index of the palette colour nearest to the ink (index 0 is kept for transparency).
uint8_t nearest(const std::vector<uint8_t>& pal, const Ink& ink) {
  int best = 1;
  long best_d = -1;
  for (int i = 1; i < 256; ++i) {
    const long dr = icon_wide(pal[3 * i]) - ink.r, dg = icon_wide(pal[3 * i + 1]) - ink.g,
               db = icon_wide(pal[3 * i + 2]) - ink.b;
    const long d = 3 * dr * dr + 4 * dg * dg + 2 * db * db;
    if (best_d < 0 || d < best_d) best = i, best_d = d;
  }
  return static_cast<uint8_t>(best);
}

// The art as palette indices, 0 where it is transparent.
std::vector<uint8_t> indices(const std::vector<uint8_t>& pal) {
  std::vector<uint8_t> out(16 * 16, 0);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x)
      for (const Ink& ink : kInks)
        if (kArt[y][x] == ink.ch) out[y * 16 + x] = nearest(pal, ink);
  return out;
}

}  // namespace

uint8_t icon_wide(uint8_t v) { return static_cast<uint8_t>((v << 2) | (v >> 4)); }

IconArt icon_art() {
  IconArt art;
  art.palette = make_palette();
  art.index = indices(art.palette);
  return art;
}

std::vector<uint32_t> icon_argb(int scale) {
  if (scale < 1) scale = 1;
  const IconArt art = icon_art();
  const int size = kIconArtSize * scale;
  std::vector<uint32_t> out(static_cast<size_t>(size) * size, 0);
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      const uint8_t c = art.index[(y / scale) * kIconArtSize + x / scale];
      if (c == 0) continue;
      const uint8_t* rgb = &art.palette[3 * c];
      out[static_cast<size_t>(y) * size + x] = 0xFF000000u | uint32_t(icon_wide(rgb[0])) << 16 |
                                               uint32_t(icon_wide(rgb[1])) << 8 | icon_wide(rgb[2]);
    }
  return out;
}
