// The Preview: the current picture at 100 % on the whole screen, placed by its offsets about an
// anchor point, and the set played in order at a chosen rate. The placement and the play order
// are plain functions, so that other views (a ghost of the neighbouring picture) place pictures
// the same way and tests can hold them to a plain compositor.
#pragma once

#include <cstdint>

#include "boolean.h"
#include "view.h"

class QOR_PICTURE;

// The two conventions games place a picture by with its offsets (x, y): the picture's top-left
// corner at the anchor plus (x, y), or at the anchor minus (x, y).
enum PLACEMENT { OFFSETS_ADDED, OFFSETS_TAKEN };

// The screen point of the top-left corner of a picture with these offsets.
PIXEL_POS placed_corner(int x_offset, int y_offset, PIXEL_POS anchor, PLACEMENT how);

// The part of a placed picture that lies within bounds: where it is, and the picture pixel shown
// at its top-left corner.
struct PLACED {
  SCREEN_RECT rect;
  PIXEL_POS from;
  bool empty() const { return rect.x1 < rect.x0 || rect.y1 < rect.y0; }
};
// A width x height picture with its top-left corner at corner, cut to bounds.
PLACED place_picture(int width, int height, PIXEL_POS corner, SCREEN_RECT bounds);
// The same for a picture placed by its own offsets.
PLACED place_picture(const QOR_PICTURE& pic, PIXEL_POS anchor, PLACEMENT how, SCREEN_RECT bounds);

// The whole 360 x 240 screen.
constexpr SCREEN_RECT PREVIEW_SCREEN{0, 0, 359, 239};

// Composes a preview screen (360 x 240 bytes, row by row): the background, and over it the
// picture placed by its offsets, colour 0 leaving the background. Tiled, the picture is shown
// 3 x 3 times, its neighbours around the copy placed by its offsets (each cut to the screen).
void compose_preview(uint8_t* screen, const uint8_t* background, const QOR_PICTURE* pic,
                     PIXEL_POS anchor, PLACEMENT how, bool tiled = false);

// ---- Play ----------------------------------------------------------------------------------

enum PLAY_MODE { PLAY_LOOP, PLAY_PINGPONG, PLAY_ONCE };
// The picture shown, the way through the range (+1 or -1), and whether a play of PLAY_ONCE has
// reached its end.
struct PLAY_POS {
  int pic;
  int dir;
  bool ended;
};
// The frame after p within first..last: loop goes back to first after last, ping-pong turns at
// either end (the end shown once), once stops at last.
PLAY_POS play_step(PLAY_POS p, int first, int last, PLAY_MODE mode);

constexpr int PLAY_RATE_MIN = 1, PLAY_RATE_MAX = 60, PLAY_RATE_DEFAULT = 10;

// The convention the Preview places pictures by now (its key I); the offset editor moves and
// anchors pictures by it, and the canvas's onion skin keeps to it.
PLACEMENT preview_placement();

// Tab and View > Preview: the Preview mode until Esc (or Tab), then the editor's screen as it was.
void button_preview();
