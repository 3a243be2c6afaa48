// qorpic: shared pieces of the converter's commands.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "imgx.h"
#include "qorputil.h"

namespace qorpic {

// Limits of one game picture.
constexpr int MAX_W = static_cast<int>(MAX_QOR_WIDTH);
constexpr int MAX_H = static_cast<int>(MAX_QOR_HEIGHT);
constexpr long MAX_PIXELS = static_cast<long>(MAX_QOR_IMAGE_SIZE);

// A picture as palette indices, row by row.
struct IMAGE {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> pixels;
};

// A palette of 256 colours in the game's 6-bit values (0 to 63), 768 bytes.
struct PALETTE {
  uint8_t rgb[768] = {};
};

// A message for standard error, prefixed with the program's name.
void complain(const std::string& text);

// The system's reason why the file name could not be read (writing false) or written: a missing
// directory, a directory in its place, no permission; else the error err of the failed call (for
// example no space left), if any. "" when none is known.
std::string system_reason(const std::string& name, bool writing, int err);
// text, followed by " (reason)" when a reason is known.
std::string with_reason(const std::string& text, const std::string& name, bool writing, int err);

// 6-bit and 8-bit colour values, by the one rule of the image library.
inline uint8_t to8(uint8_t v6) { return imgx::to8(v6); }
inline uint8_t to6(uint8_t v8) { return imgx::to6(v8); }

std::string lower(std::string s);
std::string extension(const std::string& name);   // lower case, without the dot; "" for none
std::string stem(const std::string& name);        // the base name without its last extension

// Loads a file into an empty set as the editor's Load Picture does. pal receives a palette only
// from an IMG file that carries one (own_palette tells whether it did).
boolean load_set(const char* filename, QORPIC_ARRAY& set, PALETTE* pal, bool* own_palette);

// The text for a failed load_set: the error code's text, and a hint where the name would be a
// texture archive's but for its directory part.
std::string load_failure(const std::string& filename);

// Palettes by extension: .pal / .col (game), .raw / .act (768 bytes of 8-bit values), .gpl.
bool read_palette(const std::string& name, PALETTE* pal, std::string* error);
bool write_palette(const std::string& name, const PALETTE& pal, std::string* error);
// The editor's palette, qorpicg.pal, found in the data directories.
bool default_palette(PALETTE* pal, std::string* error);

// PNG through the image library: 8-bit paletted pictures of at most one picture's size.
inline bool read_png(const std::string& name, IMAGE* image, std::string* error) {
  imgx::PNG_IMAGE png;
  const imgx::PNG_LIMITS limits = {MAX_W, MAX_H, MAX_PIXELS};
  if (!imgx::read_png(name, &png, error, limits)) return false;
  if (!png.indexed) {
    *error = std::string("a ") + png.kind + " PNG has no palette indices; save it as an indexed (paletted) "
             "PNG of 256 colours";
    return false;
  }
  image->width = png.width;
  image->height = png.height;
  image->pixels.swap(png.pixels);
  return true;
}
inline bool write_png(const std::string& name, const IMAGE& image, const PALETTE& pal, std::string* error) {
  imgx::PNG_IMAGE png;
  png.indexed = true;
  png.width = image.width;
  png.height = image.height;
  png.pixels = image.pixels;
  imgx::palette_to8(pal.rgb, png.palette, 256);
  return imgx::write_png(name, png, error);
}

int cmd_info(const std::vector<std::string>& args);
int cmd_export(const std::vector<std::string>& args);
int cmd_build(const std::vector<std::string>& args);
int cmd_palette(const std::vector<std::string>& args);

}  // namespace qorpic
