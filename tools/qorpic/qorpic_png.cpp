// PNG files through libpng: paletted 8-bit pictures in and out.
#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>

#include "dos.h"
#include "fileutil.h"
#include "qorpic.h"

namespace qorpic {

namespace {

// libpng reports errors through this handler, which keeps the text and jumps back.
struct PNG_ERROR {
  char text[200];
};

// libpng requires its error handler not to return, so this one ends in a jump to the latest setjmp
// on the same png. The message is cut to 199 characters and kept in the PNG_ERROR given at
// creation, where the code after setjmp finds it.
void on_error(png_structp png, png_const_charp message) {
  PNG_ERROR* e = static_cast<PNG_ERROR*>(png_get_error_ptr(png));
  std::snprintf(e->text, sizeof e->text, "%s", message);
  png_longjmp(png, 1);
}

// Replaces libpng's default of printing warnings to stderr; a file that only draws warnings is
// still read or written.
void on_warning(png_structp, png_const_charp) {}

// Gives the wording for the refusal in read_rows, which asks only about types other than the
// palette type, so that one needs no case.
const char* colour_type_name(int type) {
  switch (type) {
    case PNG_COLOR_TYPE_GRAY: return "greyscale";
    case PNG_COLOR_TYPE_GRAY_ALPHA: return "greyscale with alpha";
    case PNG_COLOR_TYPE_RGB: return "truecolour";
    case PNG_COLOR_TYPE_RGB_ALPHA: return "truecolour with alpha";
    default: return "unknown";
  }
}

// Everything that must survive a jump out of libpng lives in this record, not in locals.
struct READ_STATE {
  std::FILE* f = nullptr;
  png_structp png = nullptr;
  png_infop info = nullptr;
  // libpng holds a pointer to this member, so the record must stay in place until the png struct
  // is destroyed.
  PNG_ERROR error = {};
};

// Expects the eight signature bytes to be consumed already and leaves the file and the libpng
// structs to read_png, so each failure here can simply return. After a late failure *image may
// already have its new size and part of the pixels.
bool read_rows(READ_STATE& s, IMAGE* image, std::string* error) {
  // A libpng error before the second setjmp comes back here with a non-zero value.
  if (setjmp(png_jmpbuf(s.png))) {
    *error = std::string("not a readable PNG file (") + s.error.text + ")";
    return false;
  }
  png_init_io(s.png, s.f);
  png_read_info(s.png, s.info);
  png_uint_32 w = 0, h = 0;
  int depth = 0, type = 0;
  png_get_IHDR(s.png, s.info, &w, &h, &depth, &type, nullptr, nullptr, nullptr);
  if (type != PNG_COLOR_TYPE_PALETTE) {
    *error = std::string("a ") + colour_type_name(type) +
             " PNG has no palette indices; save it as an indexed (paletted) PNG of 256 colours";
    return false;
  }
  // The sides and the area are tested separately: by the figures in the message, 340 x 220 passes
  // both side limits but has 74800 pixels, over 65000. This happens before the pixel buffer is
  // allocated from the file's own numbers.
  if (w > static_cast<png_uint_32>(MAX_W) || h > static_cast<png_uint_32>(MAX_H) ||
      static_cast<unsigned long>(w) * h > static_cast<unsigned long>(MAX_PIXELS)) {
    *error = std::to_string(w) + " x " + std::to_string(h) +
             " is over the limit of a picture: at most 340 x 220 and 65000 pixels";
    return false;
  }
  // Indices of 1, 2 or 4 bits are spread to one per byte, which the row pointers below rely on.
  // Both transformations must be requested before png_read_update_info.
  if (depth < 8) png_set_packing(s.png);
  if (png_get_interlace_type(s.png, s.info) != PNG_INTERLACE_NONE) png_set_interlace_handling(s.png);
  png_read_update_info(s.png, s.info);
  image->width = static_cast<int>(w);
  image->height = static_cast<int>(h);
  image->pixels.assign(static_cast<size_t>(w) * h, 0);
  std::vector<png_bytep>* rows = new std::vector<png_bytep>(h);
  // Each pointer leads straight into image->pixels, so that vector must not be resized until the
  // rows are read. With a width of 320, row 2 starts at byte 640.
  for (png_uint_32 y = 0; y < h; ++y) (*rows)[y] = image->pixels.data() + static_cast<size_t>(y) * w;
  // The row table is freed on both paths: a jump out of png_read_image must not leak it.
  struct ROWS_GUARD {
    std::vector<png_bytep>* rows;
  } guard = {rows};
  // Takes the place of the first jump target, because from here on there is a row table to free.
  // guard is not changed after this call, so its value is still defined after a jump.
  if (setjmp(png_jmpbuf(s.png))) {
    delete guard.rows;
    *error = std::string("not a readable PNG file (") + s.error.text + ")";
    return false;
  }
  png_read_image(s.png, guard.rows->data());
  // Reads on to the end of the PNG, so an error after the last row also fails the read.
  png_read_end(s.png, nullptr);
  delete guard.rows;
  return true;
}

}  // namespace

bool read_png(const std::string& name, IMAGE* image, std::string* error) {
  READ_STATE s;
  s.f = dos_fopen(name.c_str(), "rb");
  if (s.f == nullptr) {
    *error = "cannot open the file";
    return false;
  }
  unsigned char sig[8] = {};
  // A file shorter than eight bytes is turned away here too, before any libpng struct exists.
  if (std::fread(sig, 1, sizeof sig, s.f) != sizeof sig || png_sig_cmp(sig, 0, sizeof sig) != 0) {
    std::fclose(s.f);
    *error = "not a PNG file";
    return false;
  }
  s.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &s.error, on_error, on_warning);
  s.info = s.png ? png_create_info_struct(s.png) : nullptr;
  bool ok = false;
  if (s.info != nullptr) {
    // The signature was read above, so libpng must be told to continue after it.
    png_set_sig_bytes(s.png, sizeof sig);
    ok = read_rows(s, image, error);
  } else {
    *error = "out of memory for libpng";
  }
  // Reached on success and failure alike, and also when one of the structs could not be created,
  // as libpng accepts null here.
  png_destroy_read_struct(&s.png, &s.info, nullptr);
  std::fclose(s.f);
  return ok;
}

namespace {

struct WRITE_STATE {
  std::FILE* f = nullptr;
  png_structp png = nullptr;
  png_infop info = nullptr;
  PNG_ERROR error = {};
};

// Needs width times height pixels in the image. Like read_rows, it only reports failure and leaves
// the cleanup to its caller.
bool write_rows(WRITE_STATE& s, const IMAGE& image, const PALETTE& pal, std::string* error) {
  if (setjmp(png_jmpbuf(s.png))) {
    *error = std::string("libpng: ") + s.error.text;
    return false;
  }
  png_init_io(s.png, s.f);
  png_set_IHDR(s.png, s.info, static_cast<png_uint_32>(image.width),
               static_cast<png_uint_32>(image.height), 8, PNG_COLOR_TYPE_PALETTE,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_color colours[256];
  // The palette holds three components in a row per colour, so colour 10 comes from rgb[30] to
  // rgb[32].
  for (int k = 0; k < 256; ++k) {
    colours[k].red = to8(pal.rgb[3 * k]);
    colours[k].green = to8(pal.rgb[3 * k + 1]);
    colours[k].blue = to8(pal.rgb[3 * k + 2]);
  }
  // All 256 entries are written, so every possible pixel byte has a colour. The palette must be
  // set before png_write_info, which writes it out ahead of the rows.
  png_set_PLTE(s.png, s.info, colours, 256);
  png_write_info(s.png, s.info);
  for (int y = 0; y < image.height; ++y)
    png_write_row(s.png, image.pixels.data() + static_cast<size_t>(y) * image.width);
  png_write_end(s.png, nullptr);
  return true;
}

}  // namespace

bool write_png(const std::string& name, const IMAGE& image, const PALETTE& pal, std::string* error) {
  WRITE_STATE s;
  s.f = open_replace(name.c_str(), "wb");
  if (s.f == nullptr) {
    *error = "cannot create the file";
    return false;
  }
  s.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &s.error, on_error, on_warning);
  s.info = s.png ? png_create_info_struct(s.png) : nullptr;
  bool ok = false;
  if (s.info != nullptr)
    ok = write_rows(s, image, pal, error);
  else
    *error = "out of memory for libpng";
  png_destroy_write_struct(&s.png, &s.info);
  // Once open_replace has succeeded, the handle goes to exactly one of abort_replace and
  // close_replace.
  if (!ok) {
    abort_replace(s.f);
    return false;
  }
  // stdio may still hold buffered bytes after write_rows succeeds, so the result of closing counts
  // as well.
  if (!close_replace(s.f)) {
    *error = "could not write the file completely";
    return false;
  }
  return true;
}

}  // namespace qorpic
