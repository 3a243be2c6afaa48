// Writing 8-bit paletted PNG files through libpng, with the offsets in oFFs and texts in tEXt.
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "fileutil.h"
#include "imgx.h"
#include "imgx_libpng.h"

namespace imgx {

namespace {

// Checks a paletted picture and encodes it through libpng, either into a named file or into
// memory. Both ways refuse a bad picture before opening anything, then share one routine that
// writes to an open stream and leaves closing it to them. libpng reports errors by jumping, so
// what needs freeing sits in a record owned by the function above the one that calls setjmp.
struct WRITER {
  std::FILE* f = nullptr;
  png_structp png = nullptr;
  png_infop info = nullptr;
  PNG_ERROR error = {};
  // Kept here rather than in set_chunks, so that a jump out of libpng does not skip the vector's
  // destructor.
  std::vector<png_text> texts;
};

// A tEXt key: 1 to 79 printable Latin-1 characters without leading, trailing or double spaces.
bool valid_key(const std::string& key) {
  if (key.empty() || key.size() > 79 || key.front() == ' ' || key.back() == ' ') return false;
  for (size_t k = 0; k < key.size(); ++k) {
    const unsigned char c = static_cast<unsigned char>(key[k]);
    if (c < 32 || (c > 126 && c < 161)) return false;
    // Reading key[k + 1] stays inside the key, because a key ending in a space was refused above.
    if (c == ' ' && key[k + 1] == ' ') return false;
  }
  return true;
}

bool check_image(const PNG_IMAGE& image, std::string* error) {
  // A count of 0 stands for a full palette of 256; set_chunks follows the same rule.
  const int colours = image.colours == 0 ? 256 : image.colours;
  // The signs are tested before the casts to size_t, where a negative size would turn into a huge
  // one.
  if (!image.indexed || image.width <= 0 || image.height <= 0 || colours > 256 || colours < 0 ||
      image.pixels.size() != static_cast<size_t>(image.width) * static_cast<size_t>(image.height)) {
    *error = "no paletted picture to write";
    return false;
  }
  // With 16 colours, 15 passes and 16 is refused.
  for (const uint8_t v : image.pixels)
    if (v >= colours) {
      *error = "pixel value " + std::to_string(v) + " is beyond the palette of " +
               std::to_string(colours) + " colours";
      return false;
    }
  for (const PNG_TEXT& t : image.texts) {
    if (!valid_key(t.key)) {
      *error = "'" + t.key + "' cannot be the key of a PNG text";
      return false;
    }
    // The text is handed on as a C string, which a NUL would cut short.
    if (t.value.find('\0') != std::string::npos) {
      *error = "the PNG text '" + t.key + "' holds a NUL byte";
      return false;
    }
  }
  return true;
}

void set_chunks(WRITER& w, const PNG_IMAGE& image) {
  const int colours = image.colours == 0 ? 256 : image.colours;
  png_color plte[256];
  for (int k = 0; k < colours; ++k)
    plte[k] = {image.palette[3 * k], image.palette[3 * k + 1], image.palette[3 * k + 2]};
  png_set_PLTE(w.png, w.info, plte, colours);
  // PNG treats palette entries missing from tRNS as opaque, so trailing 255s are dropped: alphas
  // 0, 128, 255, 255 leave two entries, and a fully opaque palette writes no chunk.
  int trans = colours;
  while (trans > 0 && image.alpha[trans - 1] == 255) --trans;
  if (trans > 0) png_set_tRNS(w.png, w.info, image.alpha, trans, nullptr);
  if (image.has_offsets)
    png_set_oFFs(w.png, w.info, image.x_offset, image.y_offset, PNG_OFFSET_PIXEL);
  for (const PNG_TEXT& t : image.texts) {
    png_text text = {};
    text.compression = PNG_TEXT_COMPRESSION_NONE;
    text.key = const_cast<char*>(t.key.c_str());
    text.text = const_cast<char*>(t.value.c_str());
    text.text_length = t.value.size();
    w.texts.push_back(text);
  }
  if (!w.texts.empty())
    png_set_text(w.png, w.info, w.texts.data(), static_cast<int>(w.texts.size()));
}

bool write_rows(WRITER& w, const PNG_IMAGE& image, std::string* error) {
  // A libpng error in any call below lands here. The frames it leaves hold nothing with a
  // destructor to run.
  if (setjmp(png_jmpbuf(w.png))) {
    *error = std::string("libpng: ") + w.error.text;
    return false;
  }
  png_init_io(w.png, w.f);
  png_set_IHDR(w.png, w.info, static_cast<png_uint_32>(image.width),
               static_cast<png_uint_32>(image.height), 8, PNG_COLOR_TYPE_PALETTE,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  // Must come before png_write_info, which writes the palette, offsets and texts out of info ahead
  // of the pixels.
  set_chunks(w, image);
  png_write_info(w.png, w.info);
  for (int y = 0; y < image.height; ++y)
    png_write_row(w.png,
                  image.pixels.data() + static_cast<size_t>(y) * static_cast<size_t>(image.width));
  png_write_end(w.png, nullptr);
  return true;
}

// The whole PNG into an open stream; the stream stays open for the caller to close or abort.
bool write_stream(std::FILE* f, const PNG_IMAGE& image, std::string* error) {
  WRITER w;
  w.f = f;
  w.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &w.error, on_png_error, on_png_warning);
  w.info = w.png ? png_create_info_struct(w.png) : nullptr;
  bool ok = false;
  if (w.info != nullptr)
    ok = write_rows(w, image, error);
  else
    *error = "out of memory for libpng";
  // Reached on success and failure alike; libpng accepts pointers that are still null here.
  png_destroy_write_struct(&w.png, &w.info);
  return ok;
}

}  // namespace

bool write_png(const std::string& name, const PNG_IMAGE& image, std::string* error) {
  if (!check_image(image, error)) return false;
  std::FILE* f = open_replace(name.c_str(), "wb");
  if (f == nullptr) {
    *error = "cannot create the file";
    return false;
  }
  // A failed write aborts the replacement instead of closing it as complete.
  if (!write_stream(f, image, error)) {
    abort_replace(f);
    return false;
  }
  if (!close_replace(f)) {
    *error = "could not write the file completely";
    return false;
  }
  return true;
}

bool encode_png(const PNG_IMAGE& image, std::vector<uint8_t>* bytes, std::string* error) {
  if (!check_image(image, error)) return false;
  char* buffer = nullptr;
  size_t size = 0;
  std::FILE* f = open_memstream(&buffer, &size);
  if (f == nullptr) {
    *error = "out of memory";
    return false;
  }
  bool ok = write_stream(f, image, error);
  // Closing comes first in the expression so that it happens even after a failed write. buffer and
  // size are only final once the stream is closed, so they are read after this.
  ok = std::fclose(f) == 0 && ok;
  if (ok) bytes->assign(buffer, buffer + size);
  // The memory of open_memstream belongs to the caller and is freed on both outcomes; bytes is
  // left untouched on failure.
  std::free(buffer);
  return ok;
}

}  // namespace imgx
