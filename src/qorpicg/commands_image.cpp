// Images made by other programs in the PCX commands: PNG and PCX files (PNG chosen by the name's
// ".png"), each read once into the image library's form, and their colours matched to the game
// palette.
#include "commands_image.h"

#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "file_kinds.h"
#include "fileutil.h"
#include "genutil.h"
#include "gutil.h"
#include "imgx.h"
#include "palette_marks.h"
#include "pcx.h"
#include "qorpicg.h"
#include "qorputil.h"

namespace {

// The PCX import's limit: the pixels and 3 bytes in one 16-bit buffer.
constexpr long MAX_IMPORT_PIXELS = 65532;

// The entries matching may give: those not marked Not for matching in the palette editor.
imgx::ENTRIES matching_entries() {
  imgx::ENTRIES allowed;
  for (int k = 0; k < 256; ++k) allowed[static_cast<size_t>(k)] = !colour_not_for_matching[k];
  return allowed;
}

// Nearest colours among the allowed ones; of equal colours the index the replaced picture had
// there. With every entry marked Not for matching there is nothing to match to: the error window,
// and FALSE.
boolean match(imgx::PNG_IMAGE* image, const uint8_t* former, const imgx::ENTRIES& allowed,
              const char* title) {
  if (allowed.none()) {
    do_error_message(title,
                     "Can't Match the Colours:\nEvery Colour is Marked Not for Matching\n"
                     "in the Palette Editor.");
    return FALSE;
  }
  imgx::MATCHER m(pal, allowed);
  std::vector<uint8_t> out = imgx::match_image(m, *image, false);
  imgx::prefer_former(*image, pal, former, &out, allowed);
  image->pixels.swap(out);
  image->indexed = true;
  return TRUE;
}

// The pixels of the picture that an image of this size replaces in the current slot, or null.
const uint8_t* replaced_pixels(const imgx::PNG_IMAGE& image) {
  const QOR_PICTURE* pic = current_picture();
  if (pic == nullptr || pic->data == nullptr || pic->width != image.width ||
      pic->height != image.height)
    return nullptr;
  return pic->data;
}

// Why the editor cannot take a PCX file of a size it takes, for its error window: the kinds it
// does not read are named.
const char* pcx_refusal(char* why, size_t size) {
  const int bits = pcx.header.bits_per_pixel, planes = pcx.header.num_color_planes;
  if (bits == 8 && (planes == 1 || planes == 3)) return "";
  std::snprintf(why, size, "\n%d-bit image: only 8-bit and 24-bit PCX", bits * planes);
  return why;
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

// The file read once; the error window when it cannot be taken.
boolean read_file(bool png, imgx::PNG_IMAGE* image) {
  const imgx::PNG_LIMITS limits = {MAX_IMPORT_PIXELS, MAX_IMPORT_PIXELS, MAX_IMPORT_PIXELS};
  std::string error;
  // The PCX object keeps the header of the file last read for the next save, also of one of a
  // kind refused here; a file of no size within the limit leaves it as it was.
  PCX_HEADER header = pcx.header;
  header.width = 0;
  errno = 0;
  const bool read = imgx::read_image(pcx_filename, image, &error, limits, &header);
  const int err = errno;
  if (!png && header.width > 0) pcx.header = header;
  if (read) return TRUE;
  if (png) {
    write_log_entry("PNG '%s': %s, read_image_named()", pcx_filename, error.c_str());
    do_error_message("PNG Error", "Could not load PNG File '%s'!\n%s%s", pcx_filename,
                     error.c_str(), system_reason_line(error, err));
  } else {
    char why[60];
    do_error_message(
        "PCX Error", "Could not load PCX File '%s'!%s", pcx_filename,
        header.width > 0 ? pcx_refusal(why, sizeof why) : system_reason_line(error, err));
  }
  return FALSE;
}

}  // namespace

boolean to_game_colours(imgx::PNG_IMAGE* image, const char* title) {
  const uint8_t* former = replaced_pixels(*image);
  const imgx::ENTRIES allowed = matching_entries();
  if (image->indexed) {
    std::vector<uint8_t> exact;
    // An image in the game palette keeps its indices, marked ones too: nothing is matched.
    const imgx::PALETTE_FIT fit = imgx::fit_palette(*image, pal, former, &exact, nullptr, allowed);
    if (fit == imgx::PALETTE_FIT::SAME) return TRUE;
    if (!get_choice("Match the colours to the game palette", title)) return TRUE;
    // Another program's palette of game colours: each colour back to its own index.
    if (fit == imgx::PALETTE_FIT::EXACT) {
      image->pixels.swap(exact);
      return TRUE;
    }
  }
  return match(image, former, allowed, title);
}

boolean read_image_named(imgx::PICTURE_IMAGE* picture) {
  const bool png = file_kind_of(pcx_filename) == FILE_KIND::PNG;
  imgx::PNG_IMAGE image;
  if (!read_file(png, &image)) return FALSE;
  // The header words before the colour question: an image refused for them asks nothing.
  std::string error;
  if (!imgx::take_header_words(image, picture, &error)) {
    write_log_entry("PNG '%s': %s, read_image_named()", pcx_filename, error.c_str());
    do_error_message("PNG Error", "Could not load PNG File '%s'!\n%s", pcx_filename, error.c_str());
    return FALSE;
  }
  if (!to_game_colours(&image, png ? "Import PNG" : "Import PCX")) return FALSE;
  picture->width = image.width;
  picture->height = image.height;
  picture->pixels.swap(image.pixels);
  return TRUE;
}

boolean save_png_named(const QOR_PICTURE& pic) {
  std::string error;
  errno = 0;
  if (imgx::write_png(pcx_filename, imgx::png_of(imgx::image_from_picture(pic), pal), &error))
    return TRUE;
  write_log_entry("PNG '%s': %s, save_png_named()", pcx_filename, error.c_str());
  do_error_message("File Error", "Error Saving PNG File '%s'!%s", pcx_filename,
                   system_reason_line(error, errno));
  return FALSE;
}
