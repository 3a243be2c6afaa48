// Reading PNG files through libpng: paletted pictures as indices with their palette, every other
// kind as 8-bit RGBA; the oFFs offsets and the texts alongside.
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "dos.h"
#include "fileutil.h"
#include "imgx.h"
#include "imgx_libpng.h"

namespace imgx {

namespace {

// Everything that must survive a jump out of libpng lives in this record, not in the locals of a
// function that calls setjmp.
// No block libpng needs for a picture within the limits (a row, a palette, a text, a colour
// profile) comes near this. A damaged chunk length is only a warning to libpng, which then asks for
// that much memory for the chunk: refusing it makes the chunk unreadable instead.
constexpr png_alloc_size_t MAX_PNG_BLOCK = 8u << 20;

png_voidp capped_malloc(png_structp, png_alloc_size_t size) {
  return size <= MAX_PNG_BLOCK ? std::malloc(size) : nullptr;
}
void plain_free(png_structp, png_voidp p) { std::free(p); }

struct READER {
  std::FILE* f = nullptr;
  png_structp png = nullptr;
  png_infop info = nullptr;
  PNG_ERROR error = {};
  std::vector<png_bytep> rows;
};

std::string unreadable(const READER& r) {
  return std::string("not a readable PNG file (") + r.error.text + ")";
}

bool within(png_uint_32 w, png_uint_32 h, const PNG_LIMITS& lim, std::string* error) {
  if (w <= static_cast<unsigned long>(lim.max_width) &&
      h <= static_cast<unsigned long>(lim.max_height) &&
      static_cast<unsigned long long>(w) * h <= static_cast<unsigned long long>(lim.max_pixels))
    return true;
  *error = std::to_string(w) + " x " + std::to_string(h) + " is over the limit: at most " +
           std::to_string(lim.max_width) + " x " + std::to_string(lim.max_height) + " and " +
           std::to_string(lim.max_pixels) + " pixels";
  return false;
}

// The palette and its transparency of an indexed image, as the file gives them.
void take_palette(READER& r, PNG_IMAGE* image) {
  png_colorp colours = nullptr;
  int count = 0;
  if (png_get_PLTE(r.png, r.info, &colours, &count) == PNG_INFO_PLTE) {
    image->colours = count > 256 ? 256 : count;
    for (int k = 0; k < image->colours; ++k) {
      image->palette[3 * k] = colours[k].red;
      image->palette[3 * k + 1] = colours[k].green;
      image->palette[3 * k + 2] = colours[k].blue;
    }
  }
  png_bytep trans = nullptr;
  int trans_count = 0;
  if (png_get_tRNS(r.png, r.info, &trans, &trans_count, nullptr) == PNG_INFO_tRNS &&
      trans != nullptr)
    for (int k = 0; k < trans_count && k < 256; ++k) image->alpha[k] = trans[k];
}

// Indices stay indices (low depths unpacked); everything else becomes 8-bit RGBA.
const char* kind_name(int type) {
  switch (type) {
    case PNG_COLOR_TYPE_PALETTE: return "paletted";
    case PNG_COLOR_TYPE_GRAY: return "greyscale";
    case PNG_COLOR_TYPE_GRAY_ALPHA: return "greyscale with alpha";
    case PNG_COLOR_TYPE_RGB_ALPHA: return "truecolour with alpha";
    default: return "truecolour";
  }
}

void choose_transforms(READER& r, PNG_IMAGE* image, int type) {
  image->indexed = type == PNG_COLOR_TYPE_PALETTE;
  image->kind = kind_name(type);
  if (image->indexed) {
    png_set_packing(r.png);
    take_palette(r, image);
  } else {
    png_set_expand(r.png);
    png_set_scale_16(r.png);
    png_set_gray_to_rgb(r.png);
    if ((type & PNG_COLOR_MASK_ALPHA) == 0 && !png_get_valid(r.png, r.info, PNG_INFO_tRNS))
      png_set_add_alpha(r.png, 0xFF, PNG_FILLER_AFTER);
  }
  png_set_interlace_handling(r.png);
  png_read_update_info(r.png, r.info);
}

void take_offsets(READER& r, PNG_IMAGE* image) {
  png_int_32 x = 0, y = 0;
  int unit = 0;
  if (png_get_oFFs(r.png, r.info, &x, &y, &unit) == PNG_INFO_oFFs && unit == PNG_OFFSET_PIXEL) {
    image->has_offsets = true;
    image->x_offset = x;
    image->y_offset = y;
  }
}

void take_texts(READER& r, PNG_IMAGE* image) {
  png_textp texts = nullptr;
  const int count = png_get_text(r.png, r.info, &texts, nullptr);
  for (int k = 0; k < count; ++k) {
    image->texts.push_back({texts[k].key, texts[k].text != nullptr ? texts[k].text : ""});
  }
}

bool read_header(READER& r, PNG_IMAGE* image, const PNG_LIMITS& limits, std::string* error) {
  if (setjmp(png_jmpbuf(r.png))) {
    *error = unreadable(r);
    return false;
  }
  png_init_io(r.png, r.f);
  png_set_sig_bytes(r.png, 8);
  png_read_info(r.png, r.info);
  const png_uint_32 w = png_get_image_width(r.png, r.info);
  const png_uint_32 h = png_get_image_height(r.png, r.info);
  if (!within(w, h, limits, error)) return false;
  choose_transforms(r, image, png_get_color_type(r.png, r.info));
  take_offsets(r, image);
  image->width = static_cast<int>(w);
  image->height = static_cast<int>(h);
  const size_t channels = image->indexed ? 1 : 4;
  if (png_get_rowbytes(r.png, r.info) != channels * w) {
    *error = "not a readable PNG file (unexpected row layout)";
    return false;
  }
  return true;
}

bool read_pixels(READER& r, PNG_IMAGE* image, std::string* error) {
  const size_t row = (image->indexed ? 1u : 4u) * static_cast<size_t>(image->width);
  image->pixels.assign(row * static_cast<size_t>(image->height), 0);
  r.rows.resize(static_cast<size_t>(image->height));
  for (size_t y = 0; y < r.rows.size(); ++y) r.rows[y] = image->pixels.data() + y * row;
  if (setjmp(png_jmpbuf(r.png))) {
    *error = unreadable(r);
    return false;
  }
  png_read_image(r.png, r.rows.data());
  png_read_end(r.png, r.info);  // texts after the pixels land in info too
  take_texts(r, image);
  return true;
}

}  // namespace

bool read_png(const std::string& name, PNG_IMAGE* image, std::string* error,
              const PNG_LIMITS& limits) {
  *image = PNG_IMAGE();
  READER r;
  r.f = open_quietly(name.c_str(), "rb");  // a FIFO or a device is refused, not waited on
  if (r.f == nullptr) {
    *error = "cannot open the file";
    return false;
  }
  unsigned char sig[8] = {};
  if (std::fread(sig, 1, sizeof sig, r.f) != sizeof sig || png_sig_cmp(sig, 0, sizeof sig) != 0) {
    std::fclose(r.f);
    *error = "not a PNG file";
    return false;
  }
  r.png = png_create_read_struct_2(PNG_LIBPNG_VER_STRING, &r.error, on_png_error, on_png_warning,
                                   nullptr, capped_malloc, plain_free);
  r.info = r.png ? png_create_info_struct(r.png) : nullptr;
  bool ok = false;
  if (r.info == nullptr)
    *error = "out of memory for libpng";
  else
    ok = read_header(r, image, limits, error) && read_pixels(r, image, error);
  png_destroy_read_struct(&r.png, &r.info, nullptr);
  std::fclose(r.f);
  return ok;
}

}  // namespace imgx
