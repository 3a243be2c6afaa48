// qorpic: the comparison behind qorpic diff: pictures paired by index, pixels compared as palette
// indices, the header words and palettes, and the image that shows a change.
#include "qorpic_compare.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "imgx.h"

namespace qorpic {

namespace {

std::string number(long v) { return std::to_string(v); }

// The values arrive as finished texts, so an absent value ("null") differs from a present "0".
// diff_json writes them unquoted, so each text must be a valid JSON literal.
void add_word(PICTURE_DIFF* d, const char* name, const std::string& a, const std::string& b) {
  if (a != b) d->words.push_back({name, a, b});
}

// The colour of a palette entry in the scale the comparison uses.
void entry_colour(const DIFF_PALETTE& p, int k, bool six_bit, uint8_t* out) {
  // compare_palettes asks for 6 bits as soon as one side has them. An 8-bit palette then goes
  // through to6, and 8-bit colours that fall on the same 6-bit value count as equal.
  for (int c = 0; c < 3; ++c) {
    const uint8_t v = p.rgb[3 * k + c];
    if (six_bit == p.six_bit)
      out[c] = v;
    else
      out[c] = six_bit ? imgx::to6(v) : imgx::to8(v);
  }
}

// The position must lie inside p, because the row stride is p's own width. Callers test the bounds
// first. An empty foreign table means no such pixel.
bool is_foreign(const DIFF_PICTURE& p, int x, int y) {
  return !p.foreign.empty() && p.foreign[static_cast<size_t>(y) * p.width + x] != 0;
}

// Walks the smallest canvas that holds both pictures laid on one corner, counts the positions that
// differ and grows a box around them. With no difference, d keeps its zero count and zero box.
void compare_pixels(const DIFF_PICTURE& a, const DIFF_PICTURE& b, PICTURE_DIFF* d) {
  const int w = std::max(a.width, b.width), h = std::max(a.height, b.height);
  // The box starts inside out, so the first changed pixel sets all four edges through min and max.
  // One change at x = 5 gives x0 = x1 = 5 and a width of 1.
  int x0 = w, y0 = h, x1 = -1, y1 = -1;
  long count = 0;
  const bool same_size = a.width == b.width && a.height == b.height;
  const bool foreign = !a.foreign.empty() || !b.foreign.empty();
  const size_t n = static_cast<size_t>(a.width) * a.height;
  // Equal bytes settle the matter only without foreign colours, since a foreign pixel counts as
  // changed even where the indices agree. The test for n == 0 keeps memcmp away from the pointers
  // of empty pictures.
  if (same_size && !foreign && (n == 0 || std::memcmp(a.data(), b.data(), n) == 0)) return;
  for (int y = 0; y < h; ++y) {
    const bool in_a = y < a.height, in_b = y < b.height;
    // Each row uses its own picture's width as stride. A row past the end of a picture has a null
    // pointer, which pa and pb below keep from being read.
    const uint8_t* ra = in_a ? a.data() + static_cast<size_t>(y) * a.width : nullptr;
    const uint8_t* rb = in_b ? b.data() + static_cast<size_t>(y) * b.width : nullptr;
    if (same_size && !foreign && std::memcmp(ra, rb, static_cast<size_t>(w)) == 0) continue;
    for (int x = 0; x < w; ++x) {
      const bool pa = in_a && x < a.width, pb = in_b && x < b.width;
      const bool alien = (pa && is_foreign(a, x, y)) || (pb && is_foreign(b, x, y));
      if (pa && pb && ra[x] == rb[x] && !alien) continue;
      // Pictures of crossed shapes leave corners that neither covers: with 4 x 2 against 2 x 4,
      // position (3, 3) is in neither and is not a change.
      if (!pa && !pb) continue;
      ++count;
      if (alien) ++d->foreign_pixels;
      x0 = std::min(x0, x);
      x1 = std::max(x1, x);
      y0 = std::min(y0, y);
      y1 = std::max(y1, y);
    }
  }
  d->changed_pixels = count;
  if (count > 0) {
    d->box_x = x0;
    d->box_y = y0;
    d->box_width = x1 - x0 + 1;
    d->box_height = y1 - y0 + 1;
  }
}

// Gives a JSON literal for a value that may be absent; word_text later turns the "null" into
// "none" for people. It serves null_bytes as well as the offsets.
std::string offsets_json(bool has, int v) { return has ? number(v) : "null"; }

}  // namespace

// With a palette on one side only, the colour counts stay 0 and no entries are listed, so readers
// of the result must look at only_a and only_b first.
PALETTE_CHANGE compare_palettes(const DIFF_PALETTE& a, const DIFF_PALETTE& b) {
  PALETTE_CHANGE c;
  if (!a.present && !b.present) return c;
  if (!a.present || !b.present) {
    c.any = true;
    c.only_a = a.present;
    c.only_b = b.present;
    return c;
  }
  c.six_bit = a.six_bit || b.six_bit;
  c.colours_a = a.colours;
  c.colours_b = b.colours;
  c.any = a.colours != b.colours;
  // Only entries both sides have are compared. With 16 against 256 colours, entries 0 to 15 are
  // checked, and the other 240 show up only through the differing counts, which already set any.
  const int n = std::min(a.colours, b.colours);
  for (int k = 0; k < n; ++k) {
    ENTRY_CHANGE e;
    e.index = k;
    entry_colour(a, k, c.six_bit, e.a);
    entry_colour(b, k, c.six_bit, e.b);
    if (std::memcmp(e.a, e.b, 3) != 0) c.entries.push_back(e);
  }
  c.any = c.any || !c.entries.empty();
  return c;
}

// These words go into the JSON as well as the text for people, so rewording one changes both
// outputs.
const char* status_name(DIFF_STATUS s) {
  switch (s) {
    case DIFF_STATUS::SAME: return "same";
    case DIFF_STATUS::CHANGED: return "changed";
    case DIFF_STATUS::ADDED: return "added";
    case DIFF_STATUS::REMOVED: return "removed";
  }
  return "";
}

// Takes a as the first picture and b as the second. The index is left at 0 for compare_sets to
// fill in. A difference in size is always a change, since width and height are compared as words
// even when no pixel differs.
PICTURE_DIFF compare_pictures(const DIFF_PICTURE& a, const DIFF_PICTURE& b) {
  PICTURE_DIFF d;
  d.width = b.width;
  d.height = b.height;
  compare_pixels(a, b, &d);
  add_word(&d, "width", number(a.width), number(b.width));
  add_word(&d, "height", number(a.height), number(b.height));
  if (a.carries_words && b.carries_words) {
    add_word(&d, "x_offset", offsets_json(a.has_offsets, a.x_offset),
             offsets_json(b.has_offsets, b.x_offset));
    add_word(&d, "y_offset", offsets_json(a.has_offsets, a.y_offset),
             offsets_json(b.has_offsets, b.y_offset));
    add_word(&d, "null_bytes", offsets_json(a.has_null_bytes, static_cast<int>(a.null_bytes)),
             offsets_json(b.has_null_bytes, static_cast<int>(b.null_bytes)));
  }
  // A negative value means unknown, so these two words are compared only when both sides know
  // them.
  if (a.image_size >= 0 && b.image_size >= 0)
    add_word(&d, "image_size", number(a.image_size), number(b.image_size));
  if (a.compressed >= 0 && b.compressed >= 0)
    add_word(&d, "compressed", a.compressed ? "true" : "false", b.compressed ? "true" : "false");
  d.palette = compare_palettes(a.palette, b.palette);
  const bool changed = d.changed_pixels > 0 || !d.words.empty() || d.palette.any;
  d.status = changed ? DIFF_STATUS::CHANGED : DIFF_STATUS::SAME;
  return d;
}

// Pairs strictly by position and does not look for moved pictures: one inserted at the front
// shifts every later pair. With 3 pictures against 5, indices 0 to 2 are compared, and 3 and 4 are
// added.
FILE_DIFF compare_sets(const std::vector<DIFF_PICTURE>& a, const std::vector<DIFF_PICTURE>& b,
                       bool count_lone_palette) {
  FILE_DIFF f;
  const size_t n = std::max(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    PICTURE_DIFF d;
    if (i < a.size() && i < b.size()) {
      d = compare_pictures(a[i], b[i]);
      if (!count_lone_palette && (d.palette.only_a || d.palette.only_b)) {
        d.palette = PALETTE_CHANGE();
        // compare_pictures has already counted the lone palette as a change, so the status is
        // taken back once the palette is dropped, unless pixels or words differ too.
        if (d.changed_pixels == 0 && d.words.empty()) d.status = DIFF_STATUS::SAME;
      }
    } else {
      const DIFF_PICTURE& p = i < a.size() ? a[i] : b[i];
      d.status = i < a.size() ? DIFF_STATUS::REMOVED : DIFF_STATUS::ADDED;
      d.width = p.width;
      d.height = p.height;
    }
    d.index = static_cast<int>(i);
    switch (d.status) {
      case DIFF_STATUS::SAME: ++f.same; break;
      case DIFF_STATUS::CHANGED: ++f.changed; break;
      case DIFF_STATUS::ADDED: ++f.added; break;
      case DIFF_STATUS::REMOVED: ++f.removed; break;
    }
    f.pictures.push_back(std::move(d));
  }
  return f;
}

namespace {

std::string rgb_json(const uint8_t* c) {
  return "[" + number(c[0]) + ", " + number(c[1]) + ", " + number(c[2]) + "]";
}

// "bits" tells the scale of the entry values that follow, 6 or 8. The one-sided case is answered
// first, because its counts and entries hold nothing.
std::string palette_json(const PALETTE_CHANGE& c) {
  if (!c.any) return "null";
  if (c.only_a || c.only_b) return std::string("{\"only_in\": \"") + (c.only_a ? "a" : "b") + "\"}";
  std::string s = "{\"bits\": " + number(c.six_bit ? 6 : 8) +
                  ", \"colours\": {\"a\": " + number(c.colours_a) +
                  ", \"b\": " + number(c.colours_b) + "}, \"entries\": [";
  for (size_t k = 0; k < c.entries.size(); ++k) {
    const ENTRY_CHANGE& e = c.entries[k];
    s += (k ? ", " : "") + std::string("{\"index\": ") + number(e.index) +
         ", \"a\": " + rgb_json(e.a) + ", \"b\": " + rgb_json(e.b) + "}";
  }
  return s + "]}";
}

// Turns the JSON literals stored by compare_pictures into words for people; numbers pass through
// unchanged.
std::string word_text(const std::string& v) {
  if (v == "null") return "none";
  if (v == "true") return "yes";
  if (v == "false") return "no";
  return v;
}

std::string rgb_text(const uint8_t* c) {
  return number(c[0]) + "," + number(c[1]) + "," + number(c[2]);
}

// At most this many palette entries are listed per picture for people; JSON lists all.
constexpr size_t ENTRIES_SHOWN = 8;

// Called only for a palette that changed. A difference in count and changed entries can both
// appear, joined by a comma. With 12 changed entries, 8 are listed, followed by " and 4 more".
std::string palette_text(const PALETTE_CHANGE& c) {
  if (c.only_a) return "palette only in the first";
  if (c.only_b) return "palette only in the second";
  std::string s;
  if (c.colours_a != c.colours_b)
    s = "palette of " + number(c.colours_a) + " -> " + number(c.colours_b) + " colours";
  if (c.entries.empty()) return s;
  s += (s.empty() ? "" : ", ") + std::string("palette ") + (c.six_bit ? "(6-bit) " : "(8-bit) ") +
       (c.entries.size() == 1 ? "entry " : "entries ");
  for (size_t k = 0; k < c.entries.size() && k < ENTRIES_SHOWN; ++k) {
    const ENTRY_CHANGE& e = c.entries[k];
    s += (k ? ", " : "") + number(e.index) + " (" + rgb_text(e.a) + " -> " + rgb_text(e.b) + ")";
  }
  if (c.entries.size() > ENTRIES_SHOWN)
    s += " and " + number(static_cast<long>(c.entries.size() - ENTRIES_SHOWN)) + " more";
  return s;
}

}  // namespace

// Lists every picture, the unchanged ones too, unlike diff_text. Nothing is escaped: the names and
// values put in are fixed words, numbers or literals made in this file.
std::string diff_json(const FILE_DIFF& f) {
  std::string s = "[";
  for (size_t k = 0; k < f.pictures.size(); ++k) {
    const PICTURE_DIFF& d = f.pictures[k];
    s += (k ? ", " : "") + std::string("{\"index\": ") + number(d.index) + ", \"status\": \"" +
         status_name(d.status) + "\", \"width\": " + number(d.width) +
         ", \"height\": " + number(d.height) + ", \"changed_pixels\": " + number(d.changed_pixels) +
         ", \"foreign_pixels\": " + number(d.foreign_pixels);
    s += ", \"box\": ";
    // Without changed pixels the box fields are plain zeros, so null is written rather than a box
    // of no size at 0, 0.
    s += d.changed_pixels > 0 ? "{\"x\": " + number(d.box_x) + ", \"y\": " + number(d.box_y) +
                                    ", \"width\": " + number(d.box_width) +
                                    ", \"height\": " + number(d.box_height) + "}"
                              : "null";
    s += ", \"words\": {";
    for (size_t w = 0; w < d.words.size(); ++w)
      s += (w ? ", \"" : "\"") + d.words[w].name + "\": {\"a\": " + d.words[w].a +
           ", \"b\": " + d.words[w].b + "}";
    s += "}, \"palette\": " + palette_json(d.palette) + "}";
  }
  return s + "]";
}

std::string diff_text(const FILE_DIFF& f) {
  std::string s;
  for (const PICTURE_DIFF& d : f.pictures) {
    if (d.status == DIFF_STATUS::SAME) continue;
    char head[64];
    // The status is padded to 9 columns so that what follows lines up: index 7 gives "  007
    // changed  ".
    std::snprintf(head, sizeof head, "  %03d  %-9s", d.index, status_name(d.status));
    s += head;
    if (d.status != DIFF_STATUS::CHANGED) {
      s += number(d.width) + " x " + number(d.height) + "\n";
      continue;
    }
    // A changed picture has at least one part, since its status rests on the same three things
    // tested here: pixels, words and palette.
    std::vector<std::string> parts;
    if (d.changed_pixels > 0)
      parts.push_back(number(d.changed_pixels) + (d.changed_pixels == 1 ? " pixel" : " pixels") +
                      " in " + number(d.box_width) + " x " + number(d.box_height) + " at " +
                      number(d.box_x) + ", " + number(d.box_y) +
                      (d.foreign_pixels > 0
                           ? " (" + number(d.foreign_pixels) + " of colours not in the palette)"
                           : ""));
    for (const WORD_CHANGE& w : d.words)
      parts.push_back(w.name + " " + word_text(w.a) + " -> " + word_text(w.b));
    if (d.palette.any) parts.push_back(palette_text(d.palette));
    for (size_t k = 0; k < parts.size(); ++k) s += (k ? "; " : "") + parts[k];
    s += "\n";
  }
  return s;
}

namespace {

// The casts cut off the FOREIGN bit above the colour: 0x01FF8000 gives 255, 128, 0. That bit is
// what tells a foreign black from 0, which means none.
std::array<uint8_t, 3> foreign_rgb(const DIFF_PICTURE& p, int x, int y) {
  const uint32_t c = p.foreign[static_cast<size_t>(y) * p.width + x];
  return {static_cast<uint8_t>(c >> 16), static_cast<uint8_t>(c >> 8), static_cast<uint8_t>(c)};
}

// Integer luma weights that add up to 1000, with 500 added to round. The result stays within 0 to
// 255: white gives 255, pure red 76.
int lightness(const uint8_t* c) { return (299 * c[0] + 587 * c[1] + 114 * c[2] + 500) / 1000; }

// The change image's palette: black for the border, the frame's colour, the colours of changed
// pixels, then as many greys as room is left for (at most 64).
class CHANGE_PALETTE {
 public:
  // Writes straight into the caller's 768 bytes, which must outlive this object. The order of
  // calls matters: add the colours first, then make_greys once, then ask for greys.
  explicit CHANGE_PALETTE(uint8_t* rgb) : rgb_(rgb) {}
  // Returns the entry of an equal colour if there is one, so repeated calls take no more room.
  // When all 256 entries are taken, it falls back to the entry nearest in lightness.
  int add(const uint8_t* c) {
    for (int k = 0; k < used_; ++k)
      if (std::memcmp(rgb_ + 3 * k, c, 3) == 0) return k;
    if (used_ == 256) return nearest_grey(lightness(c));
    std::memcpy(rgb_ + 3 * used_, c, 3);
    return used_++;
  }
  // Takes what room is left, possibly none. The greys are appended without a search for
  // duplicates, because grey() computes their index and needs them in one unbroken run.
  void make_greys() {
    levels_ = std::min(64, 256 - used_);
    first_grey_ = used_;
    for (int g = 0; g < levels_; ++g) {
      // Spreads the levels evenly from 0 to 255. A single level would divide by zero, so it gets
      // the middle value 128.
      const uint8_t v = static_cast<uint8_t>(levels_ > 1 ? g * 255 / (levels_ - 1) : 128);
      const uint8_t c[3] = {v, v, v};
      std::memcpy(rgb_ + 3 * used_++, c, 3);
    }
  }
  int grey(int light) const {
    // Rounds to the nearest level. With 64 levels, lightness 128 gives (128 * 63 + 127) / 255 =
    // 32, whose grey is 32 * 255 / 63 = 129.
    if (levels_ >= 2) return first_grey_ + (light * (levels_ - 1) + 127) / 255;
    return nearest_grey(light);
  }

 private:
  // Searches all used entries, colours as well as greys, by lightness alone; on a tie the lowest
  // index wins. At least one entry must have been added, or index 0 would name an unset colour.
  int nearest_grey(int light) const {
    int best = 0, best_d = 1 << 30;
    for (int k = 0; k < used_; ++k) {
      const int d = std::abs(lightness(rgb_ + 3 * k) - light);
      if (d < best_d) best = k, best_d = d;
    }
    return best;
  }
  uint8_t* rgb_;
  int used_ = 0;
  int levels_ = 0;
  int first_grey_ = 0;
};

}  // namespace

// Works in two passes over the pixels: the first gathers the colours that need entries, the second
// writes the indices once the greys are made. d must be the result for this same a and b, since
// its box is drawn unchecked.
CHANGE_IMAGE change_image(const DIFF_PICTURE& a, const DIFF_PICTURE& b, const PICTURE_DIFF& d,
                          const uint8_t* rgb8) {
  CHANGE_IMAGE out;
  const int w = std::max(a.width, b.width), h = std::max(a.height, b.height);
  out.width = w + 2;
  out.height = h + 2;
  out.pixels.assign(static_cast<size_t>(out.width) * out.height, 0);
  CHANGE_PALETTE pal(out.palette);
  const uint8_t black[3] = {0, 0, 0}, frame[3] = {255, 0, 255};
  // Black must be added first: the canvas was filled with 0 and the hatching writes 0, both
  // counting on entry 0 being black.
  pal.add(black);
  const int frame_index = pal.add(frame);
  // The changed pixels' colours take their entries before the greys.
  int index_of[256];
  // -1 marks a palette index that has no entry yet; remembering the entry saves a search for every
  // changed pixel.
  for (int& k : index_of) k = -1;
  for (int y = 0; y < b.height; ++y)
    for (int x = 0; x < b.width; ++x) {
      const uint8_t v = b.data()[static_cast<size_t>(y) * b.width + x];
      // This test must agree with the one in the second pass. A pixel found changed only there
      // would read -1 from index_of and be drawn as entry 255.
      const bool same = y < a.height && x < a.width &&
                        a.data()[static_cast<size_t>(y) * a.width + x] == v &&
                        !is_foreign(a, x, y) && !is_foreign(b, x, y);
      if (is_foreign(b, x, y))
        pal.add(foreign_rgb(b, x, y).data());
      else if (!same && index_of[v] < 0)
        index_of[v] = pal.add(rgb8 + 3 * v);
    }
  pal.make_greys();
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // Picture position (x, y) lies at (x + 1, y + 1) on the canvas because of the border.
      uint8_t& px = out.pixels[static_cast<size_t>(y + 1) * out.width + x + 1];
      if (y >= b.height || x >= b.width) {
        // Only the first picture covers it: hatched, as nothing new stands there.
        px = static_cast<uint8_t>((x + y) % 2 ? frame_index : 0);
        continue;
      }
      const uint8_t v = b.data()[static_cast<size_t>(y) * b.width + x];
      if (is_foreign(b, x, y)) {
        // Adds nothing new at this point: the first pass either stored this colour, which is found
        // again, or met a full palette, where the nearest entry is used again.
        px = static_cast<uint8_t>(pal.add(foreign_rgb(b, x, y).data()));
        continue;
      }
      const bool same = y < a.height && x < a.width &&
                        a.data()[static_cast<size_t>(y) * a.width + x] == v && !is_foreign(a, x, y);
      px = static_cast<uint8_t>(same ? pal.grey(lightness(rgb8 + 3 * v)) : index_of[v]);
    }
  if (d.changed_pixels > 0) {
    // The frame runs just outside the box: the border of the canvas leaves room for it.
    const int left = d.box_x, top = d.box_y;
    // Box positions are picture positions, so box_x itself is the canvas column just left of the
    // box. A box at x = 0 of width 5 covers columns 1 to 5 and is framed at 0 and 6. At most,
    // right is w + 1, the last column.
    const int right = d.box_x + d.box_width + 1, bottom = d.box_y + d.box_height + 1;
    for (int x = left; x <= right; ++x) {
      out.pixels[static_cast<size_t>(top) * out.width + x] = static_cast<uint8_t>(frame_index);
      out.pixels[static_cast<size_t>(bottom) * out.width + x] = static_cast<uint8_t>(frame_index);
    }
    for (int y = top; y <= bottom; ++y) {
      out.pixels[static_cast<size_t>(y) * out.width + left] = static_cast<uint8_t>(frame_index);
      out.pixels[static_cast<size_t>(y) * out.width + right] = static_cast<uint8_t>(frame_index);
    }
  }
  return out;
}

}  // namespace qorpic
