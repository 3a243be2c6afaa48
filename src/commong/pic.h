// Tile pictures of the widget toolkit and the resource table that names them.
//
// Planar bitmap (what x_put_pbm and friends take): byte 0 width in columns of 4 pixels (bw),
// byte 1 height (bh), then four planes of bw * bh bytes; plane p holds columns p, p + 4, p + 8 ...
// of every row from the top. Linear bitmap (x_pbm_to_bm, PCX buffers): byte 0 width in pixels
// (below 256), byte 1 height, then the rows. A tile picture file is a planar bitmap stored byte for
// byte. Font file: first code, unused, height H, width (0 = proportional), then per character H row
// bytes (bit 0 leftmost) and, in a proportional font, one advance-width byte.
#pragma once

#include <cstdint>

#include "boolean.h"
#include "gutil.h"  // misc_pics, the table the toolkit draws its tiles from

// Largest pixel count of a tile picture: its block (pixels + 3 bytes) must stay below 64 KiB.
constexpr unsigned MAX_PIC_PIXELS = 65532;

class PIC_TYPE {
 public:
  uint16_t width = 0;    // pixels; a multiple of 4 for a tile picture
  uint16_t height = 0;   // rows
  int16_t x_offset = 0;  // set by the resource table
  int16_t y_offset = 0;
  unsigned char* data = nullptr;    // the bitmap with its 2-byte header; owned
  PIC_TYPE* next = nullptr;         // next picture of an animation; not owned
  int16_t animation_delay = 0;      // steps a picture stays before the next one shows
  int16_t animation_counter = 0;    // steps counted so far
  unsigned char* shadow = nullptr;  // planar shadow bitmap from create_shadow; owned
  int16_t shadow_x_offset = 0;
  int16_t shadow_y_offset = 0;

  PIC_TYPE() = default;
  ~PIC_TYPE();
  PIC_TYPE(const PIC_TYPE&) = delete;
  PIC_TYPE& operator=(const PIC_TYPE&) = delete;

  void delete_pic();
  // Reads a tile picture file. FALSE when it cannot be opened, is shorter than its header, or
  // announces more than MAX_PIC_PIXELS pixels (the record is then unchanged).
  boolean load_pic(const char* filename);
  boolean save_pic(const char* filename);
  // The picture's even rows, each one pixel further right, as a 2*width x height/2 bitmap; drawn
  // on the hidden page's top-left corner as scratch space.
  void create_shadow();
};

constexpr int MAX_MISC_PICS = 256;

class PIC_ARRAY {
 public:
  PIC_TYPE* pics[MAX_MISC_PICS];  // the picture shown for each slot
  PIC_TYPE* save[MAX_MISC_PICS];  // the picture loaded into each slot; animations never change it

  PIC_ARRAY();
  ~PIC_ARRAY();
  PIC_ARRAY(const PIC_ARRAY&) = delete;
  PIC_ARRAY& operator=(const PIC_ARRAY&) = delete;

  void clear_array();
  // FALSE also for a slot outside 0..255 (logged).
  boolean load_pic(const char* filename, const int i);
  // Reads a resource table; FALSE only if the file cannot be opened.
  boolean load_pic_table(const char* filename);
};

// Slot numbers of the labelled pictures; -1 while the resource table named none.
extern int16_t Button_Tile_Index;
extern int16_t Window_Corner_Index;
extern int16_t Window_Horiz_Index;
extern int16_t Window_Vert_Index;
extern int16_t Window_Middle_Index;
extern int16_t Normal_ItemBut_Index;
extern int16_t Select_ItemBut_Index;
extern int16_t Up_Arrow_Index;
extern int16_t Down_Arrow_Index;
extern int16_t Middle_Index;
extern int16_t Mouse_Index;
extern int16_t MouseItem_Index;

// Animated slots (pointers into a PIC_ARRAY's pics) and how many are in use.
constexpr int MAX_ANIMATIONS = 256;
extern PIC_TYPE** animation_list[MAX_ANIMATIONS];
extern uint16_t num_animations;

void add_animation(PIC_TYPE** slot);
void clear_animation_list();
// One animation step for every animated slot.
void compute_animations();
// Ends the program through bug if one of the ten indices the toolkit needs is -1.
void check_misc_index();
