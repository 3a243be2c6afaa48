// Text: the built-in font, the registered user font, and the formatted printing calls.
#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "machine_state.h"
#include "xlib.h"
#include "xlib_font.h"

using machine::kHeight;
using machine::kWidth;
using namespace machine::detail;

uint8_t FontDriverActive = 0;

namespace {

int current_font = 1;
const uint8_t* user_font = nullptr;
long user_font_size = 0;  // bytes of the font that may be read

uint8_t user_byte(long offset) {
  return offset >= 0 && offset < user_font_size ? user_font[offset] : 0;
}

bool using_user_font() { return current_font == 2 && user_font != nullptr; }

int user_height() { return user_byte(2); }

// A character in the current font: its rows (read directly when they lie in what may be read,
// else byte by byte through user_byte), its height and its advance width.
struct Glyph {
  const uint8_t* rows;
  long offset;  // of the rows in the user font
  int height, width;

  unsigned row(int r) const { return rows != nullptr ? rows[r] : user_byte(offset + r); }
};

Glyph glyph_of(char c) {
  if (!using_user_font())
    return Glyph{builtin_glyph(static_cast<uint8_t>(c)), 0, kBuiltinFontHeight, kBuiltinFontWidth};
  const int h = user_height(), fixed = user_byte(3);
  const int g = static_cast<uint8_t>(static_cast<uint8_t>(c) - user_byte(0));
  const long offset = fixed == 0 ? 4L + g * (h + 1L) : 4L + static_cast<long>(g) * h;
  const int width = fixed != 0 ? fixed : user_byte(offset + h);
  return Glyph{offset + h <= user_font_size ? user_font + offset : nullptr, offset, h, width};
}

#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
// The eight pixels of a glyph row as a word: byte b is 0xFF where bit b is set.
struct BitBytes {
  uint64_t m[256];
};
constexpr BitBytes make_bit_bytes() {
  BitBytes t{};
  for (unsigned i = 0; i < 256; ++i)
    for (unsigned b = 0; b < 8; ++b)
      if ((i >> b) & 1) t.m[i] |= 0xFFULL << (8 * b);
  return t;
}
constexpr BitBytes kBitBytes = make_bit_bytes();
#endif

// The eight pixels at row[x] whose bits are set take colour v. Rows start on a multiple of 8
// and are 360 long, so the one or two aligned words holding the pixels lie in the row; whole
// aligned words let text drawn over text (a shadow, the next character) read back an earlier
// store at once, where a word at x would stall on it.
inline void put_bits(uint8_t* row, int x, unsigned bits, uint8_t v) {
  static_assert(kWidth % 8 == 0, "rows of whole words");
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  const uint64_t m = kBitBytes.m[bits & 0xFF], ink = 0x0101010101010101ULL * v;
  const int off = x & 7;
  uint8_t* w = row + (x - off);
  uint64_t px;
  std::memcpy(&px, w, 8);
  const uint64_t lo = m << (8 * off);
  px = (px & ~lo) | (ink & lo);
  std::memcpy(w, &px, 8);
  if (off == 0) return;
  const uint64_t hi = m >> (64 - 8 * off);
  std::memcpy(&px, w + 8, 8);
  px = (px & ~hi) | (ink & hi);
  std::memcpy(w + 8, &px, 8);
#else
  for (int b = 0; b < 8; ++b)
    if (bits & (1u << b)) row[x + b] = v;
#endif
}

}  // namespace

namespace machine {
namespace detail {
void reset_text() {
  FontDriverActive = 0;
  current_font = 1;
  user_font = nullptr;
  user_font_size = 0;
}
}  // namespace detail
}  // namespace machine

void x_text_init() {
  FontDriverActive = 1;
  current_font = 1;
}

void x_register_userfont(const uint8_t* font) {
  user_font = font;
  if (font == nullptr) {
    user_font_size = 0;
    return;
  }
  // A font read into a heap block is read no further than its block; any other is taken to hold
  // the header and all 256 glyphs its header promises.
  const long extent = heap_block_extent(font);
  if (extent >= 0) {
    user_font_size = extent;
  } else {
    user_font_size = 4;
    user_font_size = 4L + 256L * (user_height() + 1L);
  }
}

void x_set_font(int font_id) { current_font = font_id == 2 ? 2 : 1; }

int x_font_height() { return using_user_font() ? user_height() : kBuiltinFontHeight; }

int x_get_char_width(char c) { return glyph_of(c).width; }

int x_char_put(char c, int x, int y, unsigned page, int color) {
  const Glyph g = glyph_of(c);
  const int h = g.height;
  if (x > -8 && x < kWidth && y > -h && y < kHeight) {
    // The glyph's rows [r0, r1) and bit columns [b0, b1) that land on the screen, found once.
    const int r0 = std::max(0, -y), r1 = std::min(h, kHeight - y);
    const int b0 = std::max(0, -x), b1 = std::min(8, kWidth - x);
    const unsigned keep = ((1u << b1) - 1) & ~((1u << b0) - 1);
    const bool whole = keep == 0xFF;
    uint8_t* p = page_ptr(page);
    const uint8_t v = static_cast<uint8_t>(color);
    bool drew = false;
    for (int r = r0; r < r1; ++r) {
      const unsigned bits = g.row(r) & keep;
      if (bits == 0) continue;
      uint8_t* row = p + (y + r) * kWidth;
      drew = true;
      if (whole) {
        put_bits(row, x, bits, v);
        continue;
      }
      for (int b = b0; b < b1; ++b)
        if (bits & (1u << b)) row[x + b] = v;
    }
    if (drew) mark_write(page);
  }
  return g.width;
}

namespace {

// Formats below 100 characters; longer text is cut.
void format(char (&buf)[100], const char* fmt, va_list ap) {
  if (fmt == nullptr) {
    buf[0] = 0;
    return;
  }
  std::vsnprintf(buf, sizeof buf, fmt, ap);
}

// A character after its shadow (colour 1, one pixel right and one below), as two x_char_put
// calls draw them; where both lie wholly on the screen, a row of each at a time from one look-up
// of the glyph (a shadow row is never drawn after the character row it shares a screen row with,
// so the result is the same).
int put_shadowed(char c, int x, int y, unsigned page, int color) {
  const Glyph g = glyph_of(c);
  if (x < 0 || x + 1 > kWidth - 8 || y < 0 || y + 1 + g.height > kHeight) {
    x_char_put(c, x + 1, y + 1, page, 1);
    return x_char_put(c, x, y, page, color);
  }
  uint8_t* row = page_ptr(page) + y * kWidth;
  const uint8_t v = static_cast<uint8_t>(color);
  bool drew = false;
  for (int r = 0; r < g.height; ++r, row += kWidth) {
    const unsigned bits = g.row(r) & 0xFF;
    if (bits == 0) continue;
    drew = true;
    put_bits(row + kWidth, x + 1, bits, 1);
    put_bits(row, x, bits, v);
  }
  if (drew) mark_write(page);
  return g.width;
}

void put_text(int x, int y, unsigned page, int color, const char* text, bool shadow) {
  for (const char* p = text; *p != 0; ++p)
    x += shadow ? put_shadowed(*p, x, y, page, color) : x_char_put(*p, x, y, page, color);
}

}  // namespace

void x_printf(int x, int y, unsigned page, int color, const char* fmt, ...) {
  char buf[100];
  va_list ap;
  va_start(ap, fmt);
  format(buf, fmt, ap);
  va_end(ap);
  put_text(x, y, page, color, buf, false);
}

void x_printf_shadow(int x, int y, unsigned page, int color, const char* fmt, ...) {
  char buf[100];
  va_list ap;
  va_start(ap, fmt);
  format(buf, fmt, ap);
  va_end(ap);
  put_text(x, y, page, color, buf, true);
}

void x_printf_shadowa(int x, int y, int color, const char* fmt, ...) {
  char buf[100];
  va_list ap;
  va_start(ap, fmt);
  format(buf, fmt, ap);
  va_end(ap);
  put_text(x, y, VisiblePageOffs, color, buf, true);
  put_text(x, y, HiddenPageOffs, color, buf, true);
}

void x_bgprintf(int x, int y, unsigned page, int fg, int bg, const char* fmt, ...) {
  char buf[100];
  va_list ap;
  va_start(ap, fmt);
  format(buf, fmt, ap);
  va_end(ap);
  const int h = x_font_height();
  for (const char* p = buf; *p != 0; ++p) {
    const int w = x_get_char_width(*p);
    if (w > 0 && h > 0) x_rect_fill(x, y, x + w - 1, y + h - 1, page, bg);
    x += x_char_put(*p, x, y, page, fg);
  }
}
