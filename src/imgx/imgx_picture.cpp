// Game pictures to and from images, and the one rule for the header words a PNG carries.
#include <algorithm>
#include <cstring>

#include "genutil.h"
#include "imgx.h"
#include "qorputil.h"

namespace imgx {

namespace {

bool fits_word(int32_t v) { return v >= INT16_MIN && v <= INT16_MAX; }

// Decimal digits only, at most 65535; false for anything else (signs, spaces, nothing).
bool parse_word(const std::string& text, unsigned* value) {
  if (text.empty()) return false;
  unsigned v = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + static_cast<unsigned>(c - '0');
    if (v > 0xFFFF) return false;
  }
  *value = v;
  return true;
}

// The start of a text from a file, for a message: control characters shown as '?'.
std::string shown(const std::string& text) {
  std::string s = text.substr(0, 12);
  for (char& c : s)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
  return s;
}

}  // namespace

bool take_header_words(const PNG_IMAGE& png, PICTURE_IMAGE* image, std::string* error) {
  // A picture's words are 16 bits. Another program's offsets beyond them, or a text that is no
  // such number, would have to be cut or dropped, and the game would show the picture elsewhere:
  // the user decides instead.
  if (png.has_offsets && (!fits_word(png.x_offset) || !fits_word(png.y_offset))) {
    *error = "offsets " + std::to_string(png.x_offset) + ", " + std::to_string(png.y_offset) +
             ": a picture holds -32768 to 32767";
    return false;
  }
  const std::string* nb = png.text(NULL_BYTES_KEY);
  unsigned null_bytes = 0;
  if (nb != nullptr && !parse_word(*nb, &null_bytes)) {
    *error = std::string(NULL_BYTES_KEY) + " '" + shown(*nb) + "': a picture holds 0 to 65535";
    return false;
  }
  image->has_offsets = png.has_offsets;
  image->x_offset = png.has_offsets ? png.x_offset : 0;
  image->y_offset = png.has_offsets ? png.y_offset : 0;
  image->has_null_bytes = nb != nullptr;
  image->null_bytes = null_bytes;
  return true;
}

void picture_from_image(const PICTURE_IMAGE& image, QOR_PICTURE* pic) {
  const size_t count = static_cast<size_t>(image.width) * static_cast<size_t>(image.height);
  pic->data = create_ptr(static_cast<unsigned>(count + 1), pic->data);
  std::memcpy(pic->data, image.pixels.data(), std::min(count, image.pixels.size()));
  pic->width = static_cast<uint16_t>(image.width);
  pic->height = static_cast<uint16_t>(image.height);
  pic->image_size = static_cast<uint16_t>(count);
  pic->x_offset = static_cast<int16_t>(image.x_offset);
  pic->y_offset = static_cast<int16_t>(image.y_offset);
  pic->null_bytes = static_cast<uint16_t>(image.null_bytes);
}

PICTURE_IMAGE image_from_picture(const QOR_PICTURE& pic) {
  PICTURE_IMAGE image;
  image.width = pic.width;
  image.height = pic.height;
  const size_t count = static_cast<size_t>(pic.width) * pic.height;
  if (pic.data != nullptr)
    image.pixels.assign(pic.data, pic.data + count);
  else
    image.pixels.assign(count, 0);
  image.has_offsets = image.has_null_bytes = true;
  image.x_offset = pic.x_offset;
  image.y_offset = pic.y_offset;
  image.null_bytes = pic.null_bytes;
  return image;
}

PNG_IMAGE png_of(const PICTURE_IMAGE& image, const uint8_t* pal6) {
  PNG_IMAGE png;
  png.indexed = true;
  png.width = image.width;
  png.height = image.height;
  png.pixels = image.pixels;
  png.colours = 256;
  palette_to8(pal6, png.palette, 256);
  png.has_offsets = image.has_offsets;
  png.x_offset = image.x_offset;
  png.y_offset = image.y_offset;
  if (image.has_null_bytes) png.set_text(NULL_BYTES_KEY, std::to_string(image.null_bytes));
  return png;
}

}  // namespace imgx
