// Images whose palette another program rewrote (reordered, reduced to the colours used, merged
// repeated colours, or went through truecolour): each colour back to its index in the game palette.
#include <algorithm>
#include <bitset>
#include <memory>

#include "imgx.h"

namespace imgx {

namespace {

constexpr uint32_t NO_COLOUR = 0xFFFFFFFF;

inline uint32_t key6(unsigned r6, unsigned g6, unsigned b6) {
  return (std::min(r6, 63u) << 12) | (std::min(g6, 63u) << 6) | std::min(b6, 63u);
}
inline uint32_t key8(const uint8_t* rgb) { return key6(to6(rgb[0]), to6(rgb[1]), to6(rgb[2])); }

// The target palette by colour: each entry's colour, and the lowest allowed entry of each colour.
class TARGET {
 public:
  TARGET(const uint8_t* pal6, const ENTRIES& allowed) : allowed_(allowed) {
    for (int k = 0; k < 256; ++k) {
      key_[k] = key6(pal6[3 * k], pal6[3 * k + 1], pal6[3 * k + 2]);
      if (allowed[k]) sorted_[count_++] = key_[k] << 8 | static_cast<uint32_t>(k);
    }
    std::sort(sorted_, sorted_ + count_);
  }
  uint32_t key(uint8_t index) const { return key_[index]; }
  bool allows(uint8_t index) const { return allowed_[index]; }
  // The lowest allowed entry of this colour, or -1.
  int lowest(uint32_t key) const {
    if (key == NO_COLOUR) return -1;
    const uint32_t* end = sorted_ + count_;
    const uint32_t* at = std::lower_bound(sorted_, end, key << 8);
    return at != end && (*at >> 8) == key ? static_cast<int>(*at & 0xFF) : -1;
  }
  // The index for a pixel of this colour: the former one there if it has the colour and is
  // allowed.
  uint8_t pick(uint32_t key, int lowest, const uint8_t* former, size_t p) const {
    if (former != nullptr && key_[former[p]] == key && allowed_[former[p]]) return former[p];
    return static_cast<uint8_t>(lowest);
  }

 private:
  ENTRIES allowed_;
  uint32_t key_[256];
  uint32_t sorted_[256];  // colour << 8 | index, of the allowed entries
  int count_ = 0;
};

// Distinct colours the target lacks: 6-bit colours, and indices past an image's palette.
class MISSING_SET {
 public:
  void add(uint32_t key, uint8_t index) {
    if (key == NO_COLOUR) {
      if (!past_[index]) ++count_;
      past_[index] = true;
      return;
    }
    if (!(*colours_)[key]) ++count_;
    (*colours_)[key] = true;
  }
  int count() const { return count_; }

 private:
  std::unique_ptr<std::bitset<1 << 18>> colours_{new std::bitset<1 << 18>};
  std::bitset<256> past_;
  int count_ = 0;
};

size_t pixel_count(const PNG_IMAGE& image) {
  if (image.width <= 0 || image.height <= 0) return 0;
  const size_t count = static_cast<size_t>(image.width) * static_cast<size_t>(image.height);
  const size_t have = image.indexed ? image.pixels.size() : image.pixels.size() / 4;
  return std::min(count, have);
}

}  // namespace

PALETTE_FIT fit_palette(const PNG_IMAGE& image, const uint8_t* pal6, const uint8_t* former,
                        std::vector<uint8_t>* out, int* missing, const ENTRIES& allowed) {
  if (missing != nullptr) *missing = 0;
  const size_t count = pixel_count(image);
  if (image.indexed && image.colours >= 256 && same_palette(image, pal6)) {
    out->assign(image.pixels.begin(), image.pixels.begin() + static_cast<ptrdiff_t>(count));
    return PALETTE_FIT::SAME;
  }
  const TARGET target(pal6, allowed);
  MISSING_SET lacking;
  out->assign(count, 0);
  if (image.indexed) {
    uint32_t key[256];
    int lowest[256];
    for (int e = 0; e < 256; ++e) {
      key[e] = e < image.colours ? key8(image.palette + 3 * e) : NO_COLOUR;
      lowest[e] = target.lowest(key[e]);
    }
    for (size_t p = 0; p < count; ++p) {
      const uint8_t e = image.pixels[p];
      if (lowest[e] < 0)
        lacking.add(key[e], e);
      else
        (*out)[p] = target.pick(key[e], lowest[e], former, p);
    }
  } else {
    uint32_t last_key = NO_COLOUR;
    int last_lowest = -1;
    for (size_t p = 0; p < count; ++p) {
      const uint8_t* rgba = image.pixels.data() + 4 * p;
      if (rgba[3] < 128) continue;
      const uint32_t k = key8(rgba);
      if (k != last_key) {
        last_key = k;
        last_lowest = target.lowest(k);
      }
      if (last_lowest < 0)
        lacking.add(k, 0);
      else
        (*out)[p] = target.pick(k, last_lowest, former, p);
    }
  }
  if (missing != nullptr) *missing = lacking.count();
  return lacking.count() == 0 ? PALETTE_FIT::EXACT : PALETTE_FIT::MISSING;
}

void prefer_former(const PNG_IMAGE& image, const uint8_t* pal6, const uint8_t* former,
                   std::vector<uint8_t>* out, const ENTRIES& allowed) {
  if (former == nullptr) return;
  const TARGET target(pal6, allowed);
  const size_t count = std::min(pixel_count(image), out->size());
  for (size_t p = 0; p < count; ++p) {
    const uint8_t alpha = image.indexed ? image.alpha[image.pixels[p]] : image.pixels[4 * p + 3];
    uint8_t& v = (*out)[p];
    if (alpha >= 128 && target.allows(former[p]) && target.key(v) == target.key(former[p]))
      v = former[p];
  }
}

}  // namespace imgx
