// qorpic: comparing two sets of pictures at the level of palette indices (what qorpic diff
// reports), apart from how the sets were read, so that the rules can be tested on their own.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qorpic {

// A palette as a file holds it: 6-bit game values (IMG, PCX, game palettes) or 8-bit ones (PNG),
// with the number of entries the file gives.
struct DIFF_PALETTE {
  bool present = false;
  bool six_bit = true;
  int colours = 256;
  uint8_t rgb[768] = {};
};

// One picture as diff sees it. A header word that the source does not carry (a PNG without oFFs,
// or any image for compressed and image_size) is unknown: it is compared only when both know it,
// except offsets and null_bytes, whose loss is itself a change.
struct DIFF_PICTURE {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> pixels;  // width * height, unless view is set
  // The pixels where another owner holds them (a loaded set), so that large sets are not copied.
  const uint8_t* view = nullptr;
  const uint8_t* data() const { return view != nullptr ? view : pixels.data(); }
  bool has_offsets = false;
  int x_offset = 0;
  int y_offset = 0;
  bool has_null_bytes = false;
  unsigned null_bytes = 0;
  // Whether the source has a place for offsets and null_bytes (a PCX has none: they are not
  // compared then, while a PNG without them has lost them).
  bool carries_words = true;
  int compressed = -1;   // -1 unknown, else 0 or 1
  long image_size = -1;  // -1 unknown
  DIFF_PALETTE palette;
  // Per pixel, where the image's colour is not in the palette it is taken into (an image of a
  // manifest that build would refuse), FOREIGN | its 8-bit colour as 0xRRGGBB, else 0; empty when
  // there is none. Such a pixel is always changed.
  std::vector<uint32_t> foreign;
  static constexpr uint32_t FOREIGN = 1u << 24;
};

// One header word that differs: its name and the two values ("" where a side has none).
struct WORD_CHANGE {
  std::string name;  // width, height, x_offset, y_offset, null_bytes, image_size, compressed
  std::string a, b;
};

struct ENTRY_CHANGE {
  int index = 0;
  uint8_t a[3] = {};
  uint8_t b[3] = {};
};

// How two palettes differ: only one side has one, the number of entries, the entries changed
// (compared in 6-bit values when either side has them, as the game shows them; values above 63
// as they stand).
struct PALETTE_CHANGE {
  bool any = false;
  bool only_a = false;
  bool only_b = false;
  bool six_bit = true;
  int colours_a = 0;
  int colours_b = 0;
  std::vector<ENTRY_CHANGE> entries;
};
PALETTE_CHANGE compare_palettes(const DIFF_PALETTE& a, const DIFF_PALETTE& b);

enum class DIFF_STATUS { SAME, CHANGED, ADDED, REMOVED };
const char* status_name(DIFF_STATUS s);

struct PICTURE_DIFF {
  int index = 0;
  DIFF_STATUS status = DIFF_STATUS::SAME;
  int width = 0;  // of the picture that is there (b's, or a's when removed)
  int height = 0;
  // Changed pixels: positions of the two pictures laid over each other at their top left corner
  // (a position only one of them covers counts as changed), and the box around them.
  long changed_pixels = 0;
  long foreign_pixels = 0;  // of them, those of a colour not in the palette
  int box_x = 0, box_y = 0, box_width = 0, box_height = 0;
  std::vector<WORD_CHANGE> words;
  PALETTE_CHANGE palette;
};
PICTURE_DIFF compare_pictures(const DIFF_PICTURE& a, const DIFF_PICTURE& b);

// Pictures paired by their index. A palette that only one side has is a change where
// count_lone_palette (two game files: an IMG carries one in its 64,768-byte form only), not
// beside an image file (which always has one).
struct FILE_DIFF {
  std::vector<PICTURE_DIFF> pictures;
  int same = 0, changed = 0, added = 0, removed = 0;
  bool differs() const { return changed + added + removed > 0; }
};
FILE_DIFF compare_sets(const std::vector<DIFF_PICTURE>& a, const std::vector<DIFF_PICTURE>& b,
                       bool count_lone_palette);

// The pictures of one pair as JSON (an array) and as lines for people (each starting with two
// spaces; none for pictures that are the same).
std::string diff_json(const FILE_DIFF& d);
std::string diff_text(const FILE_DIFF& d);

// The change image of b against a: unchanged pixels in grey by the lightness of their colour in
// rgb8 (256 colours of 8-bit values), changed ones in their colour there, on a canvas of the two
// pictures laid over each other with a border of one pixel, the box framed in it. As palette
// indices into *palette (256 colours, 8-bit values).
struct CHANGE_IMAGE {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> pixels;
  uint8_t palette[768] = {};
};
CHANGE_IMAGE change_image(const DIFF_PICTURE& a, const DIFF_PICTURE& b, const PICTURE_DIFF& d,
                          const uint8_t* rgb8);

}  // namespace qorpic
