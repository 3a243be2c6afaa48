// The graphics kit of the stand-in PC: a 360 x 240 screen of 256 colours with two pages, a 6-bit
// palette, a bitmap font and a software mouse cursor. Coordinates are pixels; a "page" argument is
// VisiblePageOffs or HiddenPageOffs. Every call that queries input, flips or waits first lets the
// machine deliver what is due (see machine.h).
#pragma once

#include <cstdint>

// Screen geometry after x_set_mode(3, 360).
extern int ScrnPhysicalPixelWidth;  // 360
extern int ScrnPhysicalHeight;      // 240
extern int ScrnLogicalPixelWidth;   // 360
extern int ScrnLogicalByteWidth;    // 90: bytes per row and plane, as the planar VGA counts them

// Page offsets in video memory; x_page_flip swaps them.
extern unsigned VisiblePageOffs;
extern unsigned HiddenPageOffs;

// Clip rectangle of x_set_cliprect: LeftClip and RightClip in columns of 4 pixels, rows as given.
extern int LeftClip, TopClip, RightClip, BottomClip;

// Mouse: live position (confined by x_mouse_window), the button bits (bit 0 left, bit 1 right), and
// the position of the press or release that the last x_get_mouse_event reported.
extern volatile int MouseX, MouseY;
extern volatile uint8_t MouseButtonStatus;
extern int ButtonX, ButtonY;
extern uint8_t MouseInstalled;  // 1 once x_mouse_init found a mouse
extern uint8_t MouseColor;      // colour of the built-in cursor shape
extern uint8_t* MouseDefPtr;    // cursor shape: a masked planar bitmap of at most 8 x 8 pixels
extern uint8_t PBMMouseDef[];   // the built-in arrow; its pixels are drawn in MouseColor

extern uint8_t FontDriverActive;  // 1 once x_text_init has run

// Mode and pages.
int x_set_mode(int mode,
               int logical_width);         // 3, 360: the 360 x 240 mode; all video memory cleared
void x_set_doublebuffer(int page_height);  // 240: two pages
void x_page_flip(int x, int y);            // swap the pages' roles and show the new visible page
void x_text_mode();                        // back to the text screen
void x_put_pal_raw(const uint8_t* pal, int count, int start);  // 3 bytes (0..63) per entry
void x_get_pal_raw(uint8_t* pal, int count, int start);

// Clipping: left and right in columns of 4 pixels. x_rect_fill_clipped excludes the right and
// bottom bounds; x_flood_fill includes them (the whole right column of 4 pixels, the bottom row).
void x_set_cliprect(int left, int top, int right, int bottom);

// Drawing; rectangle and line corners are inclusive. A rectangle is given top-left corner first
// (otherwise nothing is drawn); everything is cut to the screen, so no call writes outside a page.
void x_rect_fill(int x0, int y0, int x1, int y1, unsigned page, int color);
void x_rect_fill_clipped(int x0, int y0, int x1, int y1, unsigned page, int color);
void x_line(int x0, int y0, int x1, int y1, int color, unsigned page);
// Every point of the line from (x0, y0) to (x1, y1), both ends included, in drawing order: the
// points x_line sets where they lie on the screen. Shapes drawn into pictures use the same walk.
template <typename Plot>
void x_line_points(int x0, int y0, int x1, int y1, Plot plot) {
  const int dx = x1 > x0 ? x1 - x0 : x0 - x1, sx = x0 < x1 ? 1 : -1;
  const int dy = y1 > y0 ? y0 - y1 : y1 - y0, sy = y0 < y1 ? 1 : -1;
  int err = dx + dy;
  for (;;) {
    plot(x0, y0);
    if (x0 == x1 && y0 == y1) break;
    const int e2 = 2 * err;
    if (e2 >= dy) {
      err += dy;
      x0 += sx;
    }
    if (e2 <= dx) {
      err += dx;
      y0 += sy;
    }
  }
}
void x_put_pix(int x, int y, unsigned page, int color);
int x_get_pix(int x, int y, unsigned page);
// Replaces the 4-connected area of the seed's colour; returns the number of pixels changed.
int x_flood_fill(int x, int y, unsigned page, int color);

// Planar bitmaps: byte 0 width in columns of 4 pixels, byte 1 height, then the four planes.
void x_put_pbm(int x, int y, unsigned page, const uint8_t* pbm);
void x_put_masked_pbm(int x, int y, unsigned page, const uint8_t* pbm);  // colour 0 transparent
// Orientation 1 mirrors left to right, x then being the bitmap's right-most column on the screen
// (drawn from x leftwards); orientation 0 draws as x_put_pbm.
void x_flip_pbm(int x, int y, unsigned page, const uint8_t* pbm, int orientation = 1);
void x_flip_masked_pbm(int x, int y, unsigned page, const uint8_t* pbm, int orientation = 1);
// Captures 4*bw x bh pixels at (x, y) into pbm, header included (pbm holds 2 + 4*bw*bh bytes);
// pixels off the screen read as 0, and bw and bh above 255 (more than the header can say) as 255.
void x_get_pbm(int x, int y, unsigned bw, unsigned bh, unsigned page, uint8_t* pbm);
// Planar to linear bitmap (byte 0 width in pixels, byte 1 height, then rows); -1 when the pixel
// width is 256 or more, 0 on success.
int x_pbm_to_bm(const uint8_t* pbm, uint8_t* bm);
int x_bm_to_pbm(const uint8_t* bm,
                uint8_t* pbm);  // the reverse; -1 unless width is a multiple of 4
// Rows of linear pixels, w x h, row r at pixels + r * stride, drawn with the top-left corner at
// (x, y) and cut to the screen: a composed image, or a window of a larger one (a picture shown
// unmagnified), put as it is, the pages here being linear.
void x_put_rows(int x, int y, unsigned page, const uint8_t* pixels, int stride, int w, int h);
// The same with a layer under the image: where a pixel is 0, the pixel of under at the same place
// (under's row r at under + r * under_stride) is put instead.
void x_put_rows_under(int x, int y, unsigned page, const uint8_t* pixels, int stride,
                      const uint8_t* under, int under_stride, int w, int h);

// Copies the rectangle (sx0, sy0)-(sx1, sy1), right and bottom bounds excluded, to (dx, dy).
// The widths are the logical widths of the two pages, as the planar kit takes them; here both
// pages are 360 pixels wide and the rectangle is taken in pixels.
void x_cp_vid_rect(int sx0, int sy0, int sx1, int sy1, int dx, int dy, unsigned src_page,
                   unsigned dst_page, int src_width, int dst_width);

// Text. Font 1 is the built-in 8 x 14 font, font 2 the registered user font (font file layout:
// first code, unused, height, width or 0 for proportional, then the glyphs).
void x_text_init();
void x_register_userfont(const uint8_t* font);
void x_set_font(int font_id);
int x_get_char_width(char c);
int x_char_put(char c, int x, int y, unsigned page, int color);  // returns the advance width
int x_font_height();
// Formatted text below 100 characters; longer text is cut. Only set bits of a glyph are drawn.
void x_printf(int x, int y, unsigned page, int color, const char* format, ...);
void x_printf_shadow(int x, int y, unsigned page, int color, const char* format, ...);
void x_printf_shadowa(int x, int y, int color, const char* format, ...);  // on both pages
void x_bgprintf(int x, int y, unsigned page, int fg, int bg, const char* format, ...);

// Mouse driver.
int x_mouse_init();  // sets MouseInstalled; returns it
void x_mouse_window(int x0, int y0, int x1, int y1);
void x_mouse_remove();
void x_show_mouse();  // not nested: one show shows
void x_hide_mouse();  // not nested: one hide hides
void x_position_mouse(int x, int y);
// 1 if the button (0 left, 1 right) was pressed since the last query, else 2 if it was released,
// else 0; the position of that press or release goes to ButtonX, ButtonY.
int x_get_mouse_event(int button);
// The wheel steps since the last call, positive away from the user (as the wheel extension of
// the mouse drivers counted them); the count is cleared by the call.
int x_get_mouse_wheel();
