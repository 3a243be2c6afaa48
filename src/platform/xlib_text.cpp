// Text: the built-in font, the registered user font, and the formatted printing calls.
#include <cstdarg>
#include <cstdio>

#include "machine_state.h"
#include "xlib.h"
#include "xlib_font.h"

using namespace machine::detail;

uint8_t FontDriverActive = 0;

namespace {

int current_font = 1;
const uint8_t* user_font = nullptr;
long user_font_size = 0;   // bytes of the font that may be read

uint8_t user_byte(long offset) {
  return offset >= 0 && offset < user_font_size ? user_font[offset] : 0;
}

bool using_user_font() { return current_font == 2 && user_font != nullptr; }

int user_height() { return user_byte(2); }

// Offset of the glyph of c in the user font.
long user_glyph(char c) {
  const int g = static_cast<uint8_t>(static_cast<uint8_t>(c) - user_byte(0));
  const int h = user_height();
  return user_byte(3) == 0 ? 4L + g * (h + 1L) : 4L + static_cast<long>(g) * h;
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

int x_get_char_width(char c) {
  if (!using_user_font()) return kBuiltinFontWidth;
  if (user_byte(3) != 0) return user_byte(3);
  return user_byte(user_glyph(c) + user_height());
}

int x_char_put(char c, int x, int y, unsigned page, int color) {
  const int h = x_font_height();
  const long glyph = using_user_font() ? user_glyph(c) : -1;
  const uint8_t* builtin = using_user_font() ? nullptr : builtin_glyph(static_cast<uint8_t>(c));
  for (int r = 0; r < h; ++r) {
    const uint8_t bits = builtin != nullptr ? builtin[r] : user_byte(glyph + r);
    for (int b = 0; b < 8; ++b)
      if (bits & (1 << b)) x_put_pix(x + b, y + r, page, color);
  }
  return x_get_char_width(c);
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

void put_text(int x, int y, unsigned page, int color, const char* text, bool shadow) {
  for (const char* p = text; *p != 0; ++p) {
    if (shadow) x_char_put(*p, x + 1, y + 1, page, 1);
    x += x_char_put(*p, x, y, page, color);
  }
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
