// The onion skin: the ghost made once in the current picture's coordinates and kept, and laid
// under the picture's colour 0 a row at a time (eight pixels a word) by the canvas's redraw.
#include "onion.h"

#include <cstring>

#include "document.h"
#include "gutil.h"
#include "preview.h"
#include "qorpicg.h"
#include "qorputil.h"

namespace {

ONION_MODE mode = ONION_OFF;

bool has_pixels(const QOR_PICTURE* p) {
  return p != nullptr && p->data != nullptr && p->width > 0 && p->height > 0;
}

// The picture in slot i of the set, if it has pixels.
const QOR_PICTURE* slot(int i) {
  if (i < 0 || i >= pictures.num_pics || i >= MAX_QOR_PICS) return nullptr;
  const QOR_PICTURE* p = pictures.pics[i];
  return has_pixels(p) ? p : nullptr;
}

const QOR_PICTURE* previous_picture() {
  return mode != ONION_OFF ? slot(current_pic - 1) : nullptr;
}
const QOR_PICTURE* next_picture() { return mode == ONION_BOTH ? slot(current_pic + 1) : nullptr; }

// What a ghost is made from; the ghost is made again when any of it differs.
struct SOURCE {
  const QOR_PICTURE* pic = nullptr;
  const uint8_t* data = nullptr;
  int width = 0, height = 0, x_offset = 0, y_offset = 0;
  static SOURCE of(const QOR_PICTURE* p) {
    SOURCE s;
    if (p == nullptr) return s;
    s.pic = p;
    s.data = p->data;
    s.width = p->width;
    s.height = p->height;
    s.x_offset = p->x_offset;
    s.y_offset = p->y_offset;
    return s;
  }
  bool operator==(const SOURCE& o) const {
    return pic == o.pic && data == o.data && width == o.width && height == o.height &&
           x_offset == o.x_offset && y_offset == o.y_offset;
  }
};

struct KEY {
  SOURCE shown, previous, next;  // shown: only its size and offsets (a tool's copy stands for it)
  PLACEMENT how = OFFSETS_ADDED;
  bool operator==(const KEY& o) const {
    return shown.width == o.shown.width && shown.height == o.shown.height &&
           shown.x_offset == o.shown.x_offset && shown.y_offset == o.shown.y_offset &&
           previous == o.previous && next == o.next && how == o.how;
  }
};

// Each colour darkened through the shade table of the palette it was made from.
class SHADES {
 public:
  // The lookups for pal, made again only when pal differs from the last one.
  void follow(const uint8_t* pal) {
    if (made_ && std::memcmp(pal, palette_, sizeof palette_) == 0) return;
    std::memcpy(palette_, pal, sizeof palette_);
    static unsigned char table[(ONION_NEXT_LEVEL + 1) * 256 + 1];
    std::memset(table, 0, sizeof table);
    create_shadetable(ONION_NEXT_LEVEL + 1, palette_, table);
    darkest_within(table, ONION_PREVIOUS_LEVEL, previous);
    darkest_within(table, ONION_NEXT_LEVEL, next);
    made_ = true;
  }
  uint8_t previous[256] = {};
  uint8_t next[256] = {};

 private:
  // Colour c at level, or the darkest colour other than 0 on its way there (c itself when even
  // the first step gives 0): so every colour but 0 leaves a ghost.
  static void darkest_within(const unsigned char* table, int level, uint8_t* out) {
    out[0] = 0;
    for (int c = 1; c < 256; ++c) {
      int l = level;
      while (l > 0 && table[l * 256 + c] == 0) --l;
      out[c] = static_cast<uint8_t>(table[l * 256 + c]);
    }
  }
  uint8_t palette_[768] = {};
  bool made_ = false;
};

// The ghost in the current picture's coordinates.
class GHOST {
 public:
  bool prepare(const QOR_PICTURE* pic) {
    if (mode == ONION_OFF || pal == nullptr || !has_pixels(pic) ||
        static_cast<size_t>(pic->width) * pic->height > sizeof pixels_) {
      ready_ = false;
      return false;
    }
    KEY key;
    key.shown = SOURCE::of(pic);
    key.previous = SOURCE::of(previous_picture());
    key.next = SOURCE::of(next_picture());
    key.how = preview_placement();
    shades_.follow(pal);
    if (!ready_ || changed_ || !(key == key_)) make(key);
    return any_;
  }
  void changed() { changed_ = true; }
  void forget() { ready_ = false; }

  const uint8_t* row(int y) const {
    if (!ready_ || !any_ || y < 0 || y >= key_.shown.height || !row_has_[y]) return nullptr;
    return pixels_ + static_cast<size_t>(y) * key_.shown.width;
  }
  int width() const { return key_.shown.width; }
  const uint8_t* pixels() const { return pixels_; }

 private:
  void make(const KEY& key) {
    key_ = key;
    changed_ = false;
    ready_ = true;
    any_ = false;
    const int w = key.shown.width, h = key.shown.height;
    std::memset(pixels_, 0, static_cast<size_t>(w) * h);
    std::memset(row_has_, 0, sizeof row_has_);
    // The next one first: the previous one is laid over it and wins where both fall.
    lay(key.next, shades_.next);
    lay(key.previous, shades_.previous);
  }

  // Lays the ghost of source over what is made so far: its colours replace the ones there.
  void lay(const SOURCE& s, const uint8_t* shade) {
    if (s.pic == nullptr) return;
    const int w = key_.shown.width, h = key_.shown.height;
    // Both pictures where the game places them about one anchor: the ghost's pixel under the
    // current picture's (x, y) is (x + dx, y + dy).
    const PIXEL_POS here =
        placed_corner(key_.shown.x_offset, key_.shown.y_offset, PIXEL_POS{0, 0}, key_.how);
    const PIXEL_POS there = placed_corner(s.x_offset, s.y_offset, PIXEL_POS{0, 0}, key_.how);
    const long dx = static_cast<long>(here.x) - there.x, dy = static_cast<long>(here.y) - there.y;
    const long x0 = dx < 0 ? -dx : 0, x1 = s.width - dx < w ? s.width - dx : w;  // x0 <= x < x1
    const long y0 = dy < 0 ? -dy : 0, y1 = s.height - dy < h ? s.height - dy : h;
    // Without branches on the pixels (a picture's colour 0 falls anywhere): a mask keeps what is
    // there where the ghost's colour is 0.
    for (long y = y0; y < y1; ++y) {
      const uint8_t* from = s.data + (y + dy) * s.width;
      uint8_t* to = pixels_ + y * w;
      unsigned some = 0;
      for (long x = x0; x < x1; ++x) {
        const uint8_t v = shade[from[x + dx]];
        const uint8_t keep = static_cast<uint8_t>(-static_cast<int>(v == 0));
        to[x] = static_cast<uint8_t>(v | (to[x] & keep));
        some |= v;
      }
      if (some != 0) row_has_[y] = any_ = true;
    }
  }

  static constexpr size_t MOST = static_cast<size_t>(MAX_QOR_WIDTH) * MAX_QOR_HEIGHT;
  uint8_t pixels_[MOST] = {};
  bool row_has_[MOST] = {};  // by row; a picture of MOST pixels may be one row high
  KEY key_;
  SHADES shades_;
  bool ready_ = false, changed_ = false, any_ = false;
};

GHOST& ghost() {
  static GHOST g;
  return g;
}

// src where it is not 0, else the ghost: both read, so the compiler makes it vector compares
// and blends.
void lay_under(const uint8_t* __restrict src, const uint8_t* __restrict under,
               uint8_t* __restrict out, int n) {
  for (int i = 0; i < n; ++i) {
    const uint8_t a = src[i], b = under[i];  // both read, so no branch is needed
    out[i] = a != 0 ? a : b;
  }
}

}  // namespace

ONION_MODE onion_mode() { return mode; }

void set_onion_mode(ONION_MODE m) {
  if (m == mode) return;
  mode = m;
  ghost().forget();
  doc_mark(DOC_CANVAS | DOC_STATUS);
}

void button_onion() { set_onion_mode(mode == ONION_PREVIOUS ? ONION_OFF : ONION_PREVIOUS); }

void button_onion_both() { set_onion_mode(mode == ONION_BOTH ? ONION_OFF : ONION_BOTH); }

bool onion_prepare(const QOR_PICTURE* pic) { return ghost().prepare(pic); }

const uint8_t* onion_row(int y) { return ghost().row(y); }

const uint8_t* onion_pixels() { return ghost().pixels(); }

int onion_pixel(int x, int y) {
  const uint8_t* row = ghost().row(y);
  return row != nullptr && x >= 0 && x < ghost().width() ? row[x] : 0;
}

const uint8_t* onion_compose(int y, int x0, int count, const uint8_t* src, uint8_t* out) {
  const uint8_t* row = ghost().row(y);
  if (row == nullptr || count <= 0 || x0 < 0 || x0 + count > ghost().width()) return src;
  lay_under(src, row + x0, out, count);
  return out;
}

bool onion_shows(const QOR_PICTURE* pic) {
  return pic != nullptr && (pic == previous_picture() || pic == next_picture());
}

void onion_changed() { ghost().changed(); }

const char* onion_status_text() {
  return mode == ONION_PREVIOUS ? "Onion" : mode == ONION_BOTH ? "Onion+" : "";
}
