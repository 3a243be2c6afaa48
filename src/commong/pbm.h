// Shaded, lit and shadow blits of planar bitmaps (byte 0 width in columns of 4, byte 1 height, then
// the four planes), and the tables they read. Every routine takes a page offset (VisiblePageOffs or
// HiddenPageOffs). The plain routines do not clip to the clip rectangle but never write outside the
// 360 x 240 page; the *_clipxy routines keep to the clip rectangle of x_set_cliprect taken
// inclusively (columns LeftClip * 4 to RightClip * 4 + 3, rows TopClip to BottomClip).
#pragma once

#include <cstdint>

// Shade levels of 256 bytes: shade_table[L * 256 + c] is colour c darkened L steps. Room for 20
// levels and a spare byte; filled at start-up with 19 levels from the game palette.
constexpr int SHADE_TABLE_SIZE = 5121;
constexpr int SHADE_TABLE_LEVELS = 20;
extern unsigned char shade_table[SHADE_TABLE_SIZE];
extern unsigned char shadow_level;  // shade level used for shadow drawing
extern unsigned char lightsrc_table[1024];
extern uint16_t Ambient_Light;  // light level where no source reaches
// Light sources for return_shade: groups of four words (x, y, radius, strength), ended by 0xFFFF.
extern const uint16_t* Light_Ptr;

// The bitmap's rows 0, 2, 4 ... in their own colours (zeros included), row r of the image being
// bitmap row 2r moved r pixels right: bh / 2 rows, 4 * bw + bh / 2 - 1 pixels wide.
void put_shadow_create(int x, int y, unsigned page, const unsigned char* bitmap);

// Colour 1 wherever the bitmap's pixel is not 0: a flat shadow.
void put_shadow(int x, int y, unsigned page, const unsigned char* bitmap);
void put_shadow_clipxy(int x, int y, unsigned page, const unsigned char* bitmap);

// Each pixel c as shade_table[level * 256 + c]; masked: pixels 0 are transparent.
void put_shaded_masked_pbm(int x, int y, unsigned page, const unsigned char* bitmap, int level);
void put_shaded_masked_pbm_clipxy(int x, int y, unsigned page, const unsigned char* bitmap,
                                  int level);
void put_shaded_pbm_clipxy(int x, int y, unsigned page, const unsigned char* bitmap, int level);

// Lit by a light that moves across the bitmap: the shade level goes linearly from left_level at the
// bitmap's left column to right_level at its right column.
void put_litesrc_pbm(int x, int y, unsigned page, const unsigned char* bitmap, int left_level,
                     int right_level);
void put_litesrc_pbm_clipxy(int x, int y, unsigned page, const unsigned char* bitmap,
                            int left_level, int right_level);
void put_litesrc_masked_pbm_clipxy(int x, int y, unsigned page, const unsigned char* bitmap,
                                   int left_level, int right_level);

// A background tile (normally 16 rows) shaded with levels interpolated between its four corners.
void put_background(int x, int y, unsigned page, const unsigned char* tile, int top_left,
                    int top_right, int bottom_left, int bottom_right);
void put_background_clipxy(int x, int y, unsigned page, const unsigned char* tile, int top_left,
                           int top_right, int bottom_left, int bottom_right);

// The outline of a rectangle, both corners included.
void x_rect1(int x0, int y0, int x1, int y1, unsigned page, int color);

// The light level at (x, y): Ambient_Light reduced by every source of Light_Ptr whose radius
// reaches the point, by its strength scaled by nearness; never below 0.
int return_shade(int x, int y);
