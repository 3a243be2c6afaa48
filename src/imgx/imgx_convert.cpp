// Whole images to indices of a game palette: plain matching, Floyd-Steinberg dithering, and the
// test whether an image already uses the game palette.
#include <algorithm>

#include "imgx.h"

namespace imgx {

namespace {

inline uint8_t clamp8(int v) { return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v)); }

// Error diffusion with the classic weights 7/16 right, 3/16 below left, 5/16 below, 1/16 below
// right. err holds two rows of (width + 2) * 3 sums in sixteenths, with a margin column each side.
void dither_row(MATCHER& m, const uint8_t* rgba, int width, uint8_t* out, int* here, int* below) {
  const uint8_t* rgb8 = m.rgb8();
  for (int x = 0; x < width; ++x) {
    const uint8_t* p = rgba + 4 * x;
    int* e = here + 3 * (x + 1);
    // A pixel below half alpha drops the error that reached it and hands none to its neighbours.
    if (p[3] < 128) {
      out[x] = 0;
      continue;
    }
    // The sums are divided only here, truncating toward zero: 250 with a sum of 320 wants 270, and
    // a sum of -20 takes off 1.
    const int want[3] = {p[0] + e[0] / 16, p[1] + e[1] / 16, p[2] + e[2] / 16};
    const uint8_t index = m.nearest(clamp8(want[0]), clamp8(want[1]), clamp8(want[2]));
    out[x] = index;
    for (int c = 0; c < 3; ++c) {
      // The error is taken from the clamped value, so an excess no palette colour could reach is
      // not carried along. A wanted 270 against an entry of 240 leaves 15, not 30, and adds 105
      // sixteenths to the right.
      const int error = clamp8(want[c]) - rgb8[3 * index + c];
      e[3 + c] += 7 * error;
      // Column x sits at 3 * (x + 1), so 3 * x is the column to its left; at x = 0 that is the
      // margin, which no pixel reads.
      below[3 * x + c] += 3 * error;
      below[3 * (x + 1) + c] += 5 * error;
      below[3 * (x + 2) + c] += error;
    }
  }
}

void dither(MATCHER& m, const uint8_t* rgba, int width, int height, uint8_t* out) {
  const size_t row = 3 * (static_cast<size_t>(width) + 2);
  std::vector<int> a(row, 0), b(row, 0);
  for (int y = 0; y < height; ++y) {
    const size_t offset = static_cast<size_t>(y) * static_cast<size_t>(width);
    dither_row(m, rgba + 4 * offset, width, out + offset, a.data(), b.data());
    // The sums gathered for the next row become its input, and the used row must be zeroed before
    // it collects again.
    a.swap(b);
    std::fill(b.begin(), b.end(), 0);
  }
}

}  // namespace

void match_rgba(MATCHER& m, const uint8_t* rgba, int width, int height, uint8_t* out,
                bool dithered) {
  if (width <= 0 || height <= 0) return;
  if (dithered) {
    dither(m, rgba, width, height, out);
    return;
  }
  m.match_pixels(rgba, static_cast<size_t>(width) * static_cast<size_t>(height), out);
}

std::vector<uint8_t> match_image(MATCHER& m, const PNG_IMAGE& image, bool dithered) {
  const size_t count = static_cast<size_t>(image.width) * static_cast<size_t>(image.height);
  std::vector<uint8_t> out(count, 0);
  if (!image.indexed) {
    // Too few pixels give all zeros, the same result as full transparency.
    if (image.pixels.size() >= 4 * count)
      match_rgba(m, image.pixels.data(), image.width, image.height, out.data(), dithered);
    return out;
  }
  if (image.pixels.size() < count) return out;
  if (dithered) {
    // Diffused colours fall between palette entries, so the indices are expanded to RGBA first.
    std::vector<uint8_t> rgba(4 * count);
    for (size_t k = 0; k < count; ++k) {
      const uint8_t v = image.pixels[k];
      std::copy(image.palette + 3 * v, image.palette + 3 * v + 3, rgba.begin() + 4 * k);
      rgba[4 * k + 3] = image.alpha[v];
    }
    match_rgba(m, rgba.data(), image.width, image.height, out.data(), true);
    return out;
  }
  // Without dithering equal indices get equal answers, so 256 lookups at most serve the whole
  // image.
  uint8_t map[256];
  for (int k = 0; k < 256; ++k)
    map[k] = image.alpha[k] < 128 ? 0
                                  : m.nearest(image.palette[3 * k], image.palette[3 * k + 1],
                                              image.palette[3 * k + 2]);
  for (size_t k = 0; k < count; ++k) out[k] = map[image.pixels[k]];
  return out;
}

bool same_palette(const PNG_IMAGE& image, const uint8_t* pal6) {
  if (!image.indexed) return false;
  bool used[256] = {};
  for (const uint8_t v : image.pixels) used[v] = true;
  for (int k = 0; k < 256; ++k) {
    if (!used[k]) continue;
    // A pixel pointing past the file's palette has no colour to compare.
    if (k >= image.colours) return false;
    // Comparing 6-bit values ignores the low two bits: 252 and 255 both give 63.
    for (int c = 0; c < 3; ++c)
      if (to6(image.palette[3 * k + c]) != to6(to8(pal6[3 * k + c]))) return false;
  }
  return true;
}

}  // namespace imgx
