// Nearest palette colour by the "redmean" weighting, exact, with the palette sorted by green so that
// a search stops as soon as the green difference alone outweighs the best match found.
#include <algorithm>
#include <climits>

#include "imgx.h"

namespace imgx {

// The redmean distance on 8-bit values, scaled by 512 so that it stays an exact integer:
// (2 + rm/256) dr^2 + 4 dg^2 + (2 + (255 - rm)/256) db^2 with rm the mean of the two reds.
long MATCHER::distance(int r1, int g1, int b1, int r2, int g2, int b2) {
  const long dr = r1 - r2, dg = g1 - g2, db = b1 - b2;
  const long rs = r1 + r2;
  return (1024 + rs) * dr * dr + 2048 * dg * dg + (1534 - rs) * db * db;
}

MATCHER::MATCHER(const uint8_t* pal6) {
  palette_to8(pal6, rgb8_, 256);
  for (int k = 0; k < 256; ++k) order_[k] = static_cast<uint8_t>(k);
  std::stable_sort(order_, order_ + 256, [this](uint8_t a, uint8_t b) { return rgb8_[3 * a + 1] < rgb8_[3 * b + 1]; });
  for (int k = 0; k < 256; ++k) {
    const uint8_t i = order_[k];
    sorted_[k] = {rgb8_[3 * i], rgb8_[3 * i + 1], rgb8_[3 * i + 2], i};
  }
  int pos = 0;
  for (int g = 0; g < 256; ++g) {
    while (pos < 256 && sorted_[pos].g < g) ++pos;
    start_[g] = static_cast<uint16_t>(pos);
  }
}

uint8_t MATCHER::search(uint8_t r, uint8_t g, uint8_t b) const {
  long best = LONG_MAX;
  int best_index = 256;
  auto consider = [&](int k) {
    const ENTRY& e = sorted_[k];
    const long d = distance(r, g, b, e.r, e.g, e.b);
    if (d < best || (d == best && e.index < best_index)) {
      best = d;
      best_index = e.index;
    }
  };
  // Both directions outward from the first entry at or above this green; each stops when the
  // green term alone is more than the best distance (equal could still win a tie).
  int up = start_[g], down = up - 1;
  while (up < 256 || down >= 0) {
    if (up < 256) {
      const long dg = sorted_[up].g - g;
      if (2048 * dg * dg > best) up = 256; else consider(up++);
    }
    if (down >= 0) {
      const long dg = g - sorted_[down].g;
      if (2048 * dg * dg > best) down = -1; else consider(down--);
    }
  }
  return static_cast<uint8_t>(best_index);
}

void MATCHER::grow() {
  std::vector<uint32_t> old_keys;
  std::vector<uint8_t> old_values;
  old_keys.swap(keys_);
  old_values.swap(values_);
  const size_t size = old_keys.empty() ? 4096 : 2 * old_keys.size();
  keys_.assign(size, 0);
  values_.assign(size, 0);
  mask_ = static_cast<uint32_t>(size - 1);
  for (size_t k = 0; k < old_keys.size(); ++k)
    if (old_keys[k] != 0) insert(old_keys[k], old_values[k]);
}

void MATCHER::insert(uint32_t key, uint8_t value) {
  uint32_t slot = (key * 2654435761u) & mask_;
  while (keys_[slot] != 0) slot = (slot + 1) & mask_;
  keys_[slot] = key;
  values_[slot] = value;
}

uint8_t MATCHER::nearest(uint8_t r, uint8_t g, uint8_t b) {
  const uint32_t key = ((static_cast<uint32_t>(r) << 16) | (static_cast<uint32_t>(g) << 8) | b) + 1;
  if (!keys_.empty()) {
    for (uint32_t slot = (key * 2654435761u) & mask_; keys_[slot] != 0; slot = (slot + 1) & mask_)
      if (keys_[slot] == key) return values_[slot];
  }
  const uint8_t found = search(r, g, b);
  if (2 * (count_ + 1) > keys_.size()) grow();
  insert(key, found);
  ++count_;
  return found;
}

}  // namespace imgx
