// What the PNG reader and writer share about libpng: its error handler keeps the text and jumps
// back to the caller's setjmp.
#pragma once

#include <png.h>

#include <cstdio>

namespace imgx {

struct PNG_ERROR {
  char text[200];
};

inline void on_png_error(png_structp png, png_const_charp message) {
  PNG_ERROR* e = static_cast<PNG_ERROR*>(png_get_error_ptr(png));
  std::snprintf(e->text, sizeof e->text, "%s", message);
  png_longjmp(png, 1);
}

inline void on_png_warning(png_structp, png_const_charp) {}

}  // namespace imgx
