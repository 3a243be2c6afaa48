// Between the PCX commands (commands_file.cpp) and the images made by other programs
// (commands_image.cpp): PNG and PCX files read once, their colours matched to the game palette.
#pragma once

#include "boolean.h"

class QOR_PICTURE;

namespace imgx {
struct PNG_IMAGE;
struct PICTURE_IMAGE;
}  // namespace imgx

// Turns image into indices of the game palette: a truecolour image is matched; an indexed one
// keeps its indices when its palette is the game palette, else the user is asked whether to match
// (an image of game colours in another order is then mapped exactly). Of equal colours a pixel
// takes the index that the picture it replaces in the current slot had there, else the lowest.
// Matching gives only entries not marked Not for matching (colour_not_for_matching). title is the
// question window's. FALSE, after the error window, when the image needs matching and every
// entry is marked.
boolean to_game_colours(imgx::PNG_IMAGE* image, const char* title);

// The PNG or PCX file named in pcx_filename (by its name), read once, in game colours, with the
// header words a picture takes from it; or the command's error window, nothing changed. TRUE
// when read. A PCX file's header stays in the PCX object, whose next save writes it.
boolean read_image_named(imgx::PICTURE_IMAGE* image);

// Writes pic as the PNG file named in pcx_filename, or shows the error window.
boolean save_png_named(const QOR_PICTURE& pic);
