// The nearest colour of a palette by a plain search over every allowed entry, ties to the lower
// index: the reference the matcher is checked against.
#pragma once

#include <cstdint>

#include "imgx.h"

inline uint8_t plain_nearest(const uint8_t* rgb8, int r, int g, int b,
                             const imgx::ENTRIES& allowed = imgx::all_entries()) {
  long best = -1;
  int index = 0;
  for (int k = 0; k < 256; ++k) {
    if (!allowed[static_cast<size_t>(k)]) continue;
    const long d = imgx::MATCHER::distance(r, g, b, rgb8[3 * k], rgb8[3 * k + 1], rgb8[3 * k + 2]);
    if (best < 0 || d < best) best = d, index = k;
  }
  return static_cast<uint8_t>(index);
}
