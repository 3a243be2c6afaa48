// Nearest palette colour by the "redmean" weighting, exact, ties to the lower index. Colour space
// is cut into boxes of 16 values a side; each box, when first met, keeps the palette entries that
// can be nearest for some colour in it (a lower bound of their distance to the box no more than
// the best upper bound). Inside a box, each cell of 4 values a side is either known to have one
// nearest entry for all its 64 colours, or keeps a block of 64 answers filled colour by colour.
#include <algorithm>
#include <climits>

#include "imgx.h"

namespace imgx {

namespace {

constexpr uint16_t UNKNOWN = 0x100;   // a cell or block slot not worked out yet
constexpr uint16_t MIXED = 0x101;     // cell values from here on: block number + MIXED

struct SPAN {
  int lo, hi;
};

// Bounds of the scaled redmean distance from entry (r, g, b) to every colour of a box.
void bounds(const uint8_t* e, const SPAN* box, long* low, long* high) {
  long near[3], far[3];
  for (int c = 0; c < 3; ++c) {
    const int v = e[c];
    const long d = v < box[c].lo ? box[c].lo - v : (v > box[c].hi ? v - box[c].hi : 0);
    const long f = std::max(v - box[c].lo, box[c].hi - v);
    near[c] = d * d;
    far[c] = f * f;
  }
  *low = (1024 + box[0].lo + e[0]) * near[0] + 2048 * near[1] + (1534 - box[0].hi - e[0]) * near[2];
  *high = (1024 + box[0].hi + e[0]) * far[0] + 2048 * far[1] + (1534 - box[0].lo - e[0]) * far[2];
}

// The entries of from (ascending indices) that can be nearest somewhere in box, in the same order.
void candidates(const uint8_t* rgb8, const uint8_t* from, int count, const SPAN* box, std::vector<uint8_t>* out) {
  long low[256], best = LONG_MAX;
  for (int k = 0; k < count; ++k) {
    long high;
    bounds(rgb8 + 3 * from[k], box, &low[k], &high);
    best = std::min(best, high);
  }
  for (int k = 0; k < count; ++k)
    if (low[k] <= best) out->push_back(from[k]);
}

}  // namespace

// The redmean distance on 8-bit values, scaled by 512 so that it stays an exact integer:
// (2 + rm/256) dr^2 + 4 dg^2 + (2 + (255 - rm)/256) db^2 with rm the mean of the two reds.
long MATCHER::distance(int r1, int g1, int b1, int r2, int g2, int b2) {
  const long dr = r1 - r2, dg = g1 - g2, db = b1 - b2;
  const long rs = r1 + r2;
  return (1024 + rs) * dr * dr + 2048 * dg * dg + (1534 - rs) * db * db;
}

MATCHER::MATCHER(const uint8_t* pal6) : cells_(1u << 18, UNKNOWN), box_start_(1u << 12, -1), box_count_(1u << 12, 0) {
  palette_to8(pal6, rgb8_, 256);
}

// The candidates of the box holding (r, g, b), worked out on first use.
const uint8_t* MATCHER::box(uint8_t r, uint8_t g, uint8_t b, int* count) {
  const unsigned id = (static_cast<unsigned>(r >> 4) << 8) | (static_cast<unsigned>(g >> 4) << 4) | (b >> 4);
  if (box_start_[id] < 0) {
    const SPAN span[3] = {{r & 0xF0, (r & 0xF0) + 15}, {g & 0xF0, (g & 0xF0) + 15}, {b & 0xF0, (b & 0xF0) + 15}};
    uint8_t all[256];
    for (int k = 0; k < 256; ++k) all[k] = static_cast<uint8_t>(k);
    box_start_[id] = static_cast<int32_t>(box_lists_.size());
    candidates(rgb8_, all, 256, span, &box_lists_);
    box_count_[id] = static_cast<uint16_t>(box_lists_.size() - static_cast<size_t>(box_start_[id]));
  }
  *count = box_count_[id];
  return box_lists_.data() + box_start_[id];
}

uint8_t MATCHER::search(const uint8_t* list, int count, uint8_t r, uint8_t g, uint8_t b) const {
  long best = LONG_MAX;
  uint8_t index = 0;
  for (int k = 0; k < count; ++k) {   // ascending indices: only a strictly nearer entry wins
    const uint8_t* e = rgb8_ + 3 * list[k];
    const long d = distance(r, g, b, e[0], e[1], e[2]);
    if (d < best) best = d, index = list[k];
  }
  return index;
}

// A cell met for the first time: one nearest entry for all of it, or a block of its own.
uint16_t MATCHER::settle(unsigned cell, uint8_t r, uint8_t g, uint8_t b) {
  int count = 0;
  const uint8_t* list = box(r, g, b, &count);
  const SPAN span[3] = {{r & 0xFC, (r & 0xFC) + 3}, {g & 0xFC, (g & 0xFC) + 3}, {b & 0xFC, (b & 0xFC) + 3}};
  std::vector<uint8_t>& near = scratch_;
  near.clear();
  candidates(rgb8_, list, count, span, &near);
  if (near.size() == 1) return cells_[cell] = near[0];
  const size_t block = blocks_.size() / 64;
  if (block + MIXED > 0xFFFF) return UNKNOWN;   // out of block numbers: search every time
  blocks_.resize(blocks_.size() + 64, UNKNOWN);
  return cells_[cell] = static_cast<uint16_t>(block + MIXED);
}

uint8_t MATCHER::nearest(uint8_t r, uint8_t g, uint8_t b) {
  // The 64 cells of one box lie together, so colours that are near in any direction share lines.
  const unsigned cell = (static_cast<unsigned>(r >> 4) << 14) | (static_cast<unsigned>(g >> 4) << 10) |
                        (static_cast<unsigned>(b >> 4) << 6) | ((r & 0xCu) << 2) | (g & 0xCu) | ((b & 0xCu) >> 2);
  uint16_t v = cells_[cell];
  if (v == UNKNOWN) v = settle(cell, r, g, b);
  if (v < UNKNOWN) return static_cast<uint8_t>(v);
  int count = 0;
  if (v == UNKNOWN) {
    const uint8_t* list = box(r, g, b, &count);
    return search(list, count, r, g, b);
  }
  uint16_t& slot = blocks_[static_cast<size_t>(v - MIXED) * 64 + (((r & 3u) << 4) | ((g & 3u) << 2) | (b & 3u))];
  if (slot == UNKNOWN) {
    const uint8_t* list = box(r, g, b, &count);
    slot = search(list, count, r, g, b);
  }
  return static_cast<uint8_t>(slot);
}

}  // namespace imgx
