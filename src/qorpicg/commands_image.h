// Between the PCX commands (commands_file.cpp) and the images made by other programs
// (commands_image.cpp): PNG files, 24-bit PCX files, and matching colours to the game palette.
#pragma once

#include <cstdint>

#include "boolean.h"

class QOR_PICTURE;

namespace imgx {
struct PNG_IMAGE;
}

// Puts width x height palette indices into the current slot as an undoable change of the open
// step, as the PCX import does (offsets 0; null_bytes and rle kept), names the picture after
// pcx_filename and returns the picture.
QOR_PICTURE* place_image(const uint8_t* pixels, int width, int height);

// Turns image into indices of the game palette: a truecolour image is matched; an indexed one
// keeps its indices when its palette is the game palette, else the user is asked whether to match
// (an image of game colours in another order is then mapped exactly). Of equal colours a pixel
// takes the index that the picture it replaces in the current slot had there, else the lowest.
// title is the question window's.
void to_game_colours(imgx::PNG_IMAGE* image, const char* title);

// The PNG file or the 24-bit PCX file named in pcx_filename into the current slot, or the
// command's error window. TRUE when taken.
boolean merge_png_named();
boolean merge_rgb_pcx_named();

// Writes pic as the PNG file named in pcx_filename, or shows the error window.
boolean save_png_named(const QOR_PICTURE& pic);
