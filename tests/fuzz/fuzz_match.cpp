// Colour matching on any palette and pixels (the first 768 bytes a palette of 6-bit values, the
// rest RGBA pixels, matched twice so kept answers are used too): every answer is the nearest by a
// plain search over the allowed entries, ties to the lower index, by the vector and the plain ways.
// An entry whose red byte has both top bits set is not allowed (when that leaves none, all are).
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "../unit/imgx/plain_nearest.h"
#include "imgx.h"
#include "imgx_match.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 768) return 0;
  uint8_t pal6[768];
  imgx::ENTRIES allowed;
  for (int k = 0; k < 768; ++k) pal6[k] = data[k] & 63;
  for (size_t k = 0; k < 256; ++k) allowed[k] = (data[3 * k] & 0xC0) != 0xC0;
  const imgx::ENTRIES taken = allowed.none() ? imgx::all_entries() : allowed;
  const size_t count = (size - 768) / 4;
  // Repeated, so that a matcher moves to its cells and asks them often enough for blocks.
  std::vector<uint8_t> rgba;
  for (size_t times = count == 0 ? 0 : 1 + 20000 / count; times > 0; --times)
    rgba.insert(rgba.end(), data + 768, data + 768 + 4 * count);
  const size_t pixels = rgba.size() / 4;
  imgx::match_detail::use_vector_ways(size % 2 == 0);
  imgx::MATCHER m(pal6, allowed);
  std::vector<uint8_t> out(pixels);
  std::vector<uint8_t> want(count);
  for (size_t k = 0; k < count; ++k) {
    const uint8_t* p = data + 768 + 4 * k;
    want[k] = p[3] < 128 ? 0 : plain_nearest(m.rgb8(), p[0], p[1], p[2], taken);
  }
  for (int pass = 0; pass < 2; ++pass) {
    m.match_pixels(rgba.data(), pixels, out.data());
    for (size_t k = 0; k < pixels; ++k)
      if (out[k] != want[k % count]) std::abort();
  }
  imgx::match_detail::use_vector_ways(true);
  return 0;
}
