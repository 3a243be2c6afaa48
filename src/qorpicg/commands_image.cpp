// Images made by other programs in the PCX commands: PNG files (chosen by the name's ".png"),
// 24-bit PCX files, and matching their colours to the game palette.
#include "commands_image.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "document.h"
#include "fileutil.h"
#include "genutil.h"
#include "gutil.h"
#include "imgx.h"
#include "pcx.h"
#include "qorpicg.h"
#include "qorputil.h"

namespace {

// The PCX import's limit: the pixels and 3 bytes in one 16-bit buffer.
constexpr long MAX_IMPORT_PIXELS = 65532;

int16_t clamp16(int32_t v) {
  return static_cast<int16_t>(v < -32768 ? -32768 : (v > 32767 ? 32767 : v));
}

// Nearest colours; of equal colours the index the replaced picture had there.
void match(imgx::PNG_IMAGE* image, const uint8_t* former) {
  imgx::MATCHER m(pal);
  std::vector<uint8_t> out = imgx::match_image(m, *image, false);
  imgx::prefer_former(*image, pal, former, &out);
  image->pixels.swap(out);
  image->indexed = true;
}

// The pixels of the picture that an image of this size replaces in the current slot, or null.
const uint8_t* replaced_pixels(const imgx::PNG_IMAGE& image) {
  const QOR_PICTURE* pic = current_picture();
  if (pic == nullptr || pic->data == nullptr || pic->width != image.width ||
      pic->height != image.height)
    return nullptr;
  return pic->data;
}

// The header words a PNG written here carries: offsets in oFFs, null_bytes as a text.
void take_png_header(const imgx::PNG_IMAGE& image, QOR_PICTURE* pic) {
  if (image.has_offsets) doc_set_offsets(pic, clamp16(image.x_offset), clamp16(image.y_offset));
  const std::string* nb = image.text(imgx::NULL_BYTES_KEY);
  if (nb == nullptr || nb->empty() || nb->size() > 5) return;
  char* end = nullptr;
  const unsigned long v = std::strtoul(nb->c_str(), &end, 10);
  if (*end == '\0' && v <= 0xFFFF) doc_set_null_bytes(pic, static_cast<uint16_t>(v));
}

// The system's reason as a further line of an error window, when the file itself could not be
// opened, created or written (the PNG code's other failures are about the contents).
const char* system_reason_line(const std::string& error, int err) {
  static char line[80];
  const char* text = file_error_text(err);
  const bool file_call = error.rfind("cannot open", 0) == 0 ||
                         error.rfind("cannot create", 0) == 0 ||
                         error.rfind("could not write", 0) == 0;
  std::snprintf(line, sizeof line, "%s%s", file_call && text != nullptr ? "\n" : "",
                file_call && text != nullptr ? text : "");
  return line;
}

}  // namespace

void to_game_colours(imgx::PNG_IMAGE* image, const char* title) {
  const uint8_t* former = replaced_pixels(*image);
  if (image->indexed) {
    std::vector<uint8_t> exact;
    const imgx::PALETTE_FIT fit = imgx::fit_palette(*image, pal, former, &exact, nullptr);
    if (fit == imgx::PALETTE_FIT::SAME) return;
    if (!get_choice("Match the colours to the game palette", title)) return;
    // Another program's palette of game colours: each colour back to its own index.
    if (fit == imgx::PALETTE_FIT::EXACT) {
      image->pixels.swap(exact);
      return;
    }
  }
  match(image, former);
}

boolean merge_png_named() {
  imgx::PNG_IMAGE image;
  std::string error;
  const imgx::PNG_LIMITS limits = {MAX_IMPORT_PIXELS, MAX_IMPORT_PIXELS, MAX_IMPORT_PIXELS};
  errno = 0;
  if (!imgx::read_png(pcx_filename, &image, &error, limits)) {
    write_log_entry("PNG '%s': %s, merge_png_named()", pcx_filename, error.c_str());
    do_error_message("PNG Error", "Could not load PNG File '%s'!\n%s%s", pcx_filename,
                     error.c_str(), system_reason_line(error, errno));
    return FALSE;
  }
  to_game_colours(&image, "Import PNG");
  take_png_header(image, place_image(image.pixels.data(), image.width, image.height));
  return TRUE;
}

boolean merge_rgb_pcx_named() {
  imgx::PNG_IMAGE image;
  image.indexed = false;
  image.kind = "truecolour";
  if (!load_pcx_rgb(pcx_filename, MAX_IMPORT_PIXELS, &image.width, &image.height, &image.pixels)) {
    do_error_message("PCX Error", "Could not load PCX File '%s'!", pcx_filename);
    return FALSE;
  }
  to_game_colours(&image, "Import PCX");
  place_image(image.pixels.data(), image.width, image.height);
  return TRUE;
}

boolean save_png_named(const QOR_PICTURE& pic) {
  imgx::PNG_IMAGE image;
  image.indexed = true;
  image.width = pic.width;
  image.height = pic.height;
  image.pixels.assign(pic.data, pic.data + static_cast<size_t>(pic.width) * pic.height);
  image.colours = 256;
  imgx::palette_to8(pal, image.palette);
  image.has_offsets = true;
  image.x_offset = pic.x_offset;
  image.y_offset = pic.y_offset;
  image.set_text(imgx::NULL_BYTES_KEY, std::to_string(pic.null_bytes));
  std::string error;
  errno = 0;
  if (imgx::write_png(pcx_filename, image, &error)) return TRUE;
  write_log_entry("PNG '%s': %s, save_png_named()", pcx_filename, error.c_str());
  do_error_message("File Error", "Error Saving PNG File '%s'!%s", pcx_filename,
                   system_reason_line(error, errno));
  return FALSE;
}
