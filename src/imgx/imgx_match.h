// Inside the colour matcher: where a picture's colour changes, and spreading the answers of the
// changes back over the pixels. Shared with the tests so that the vector ways can be checked
// against the plain ones.
#pragma once

#include <cstddef>
#include <cstdint>

namespace imgx {
namespace match_detail {

// For count RGBA pixels (4 bytes each, compared whole): per group of eight pixels a mask of those
// that differ from the pixel before them (bit j for pixel j of the group; the first pixel always
// counts), into masks (room for (count + 7) / 8), and the words of those pixels in order, into
// words (room for count + 8: the vector way writes a little past the last). Returns how many.
size_t changes_plain(const uint8_t* rgba, size_t count, uint8_t* masks, uint32_t* words);
size_t changes_avx2(const uint8_t* rgba, size_t count, uint8_t* masks, uint32_t* words);

// Given those masks and answers[1 + i] the answer of change i, each pixel takes the answer of the
// last change at or before it. answers has room for 16 bytes past the last answer.
void spread_plain(const uint8_t* masks, const uint8_t* answers, size_t count, uint8_t* out);
void spread_ssse3(const uint8_t* masks, const uint8_t* answers, size_t count, uint8_t* out);

// Whether this processor runs changes_avx2 and spread_ssse3, and the matcher takes its vector
// ways; use_vector_ways(false) makes it take the plain ones (for the tests).
bool have_avx2();
void use_vector_ways(bool on);

}  // namespace match_detail
}  // namespace imgx
