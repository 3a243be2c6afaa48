// qorpic export and build: game pictures to PCX or PNG images and back.
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "fileutil.h"
#include "genutil.h"
#include "pcx.h"
#include "qorpic.h"

namespace qorpic {

namespace {

// Reads PCX images into memory and builds IMG or CIF game files from images. The size limits are
// one shared variable that set_limits replaces and the size check and PCX reader consult on each
// call, so they must be set before the images they apply to are read. cmd_build checks its
// arguments first, reads the images between start_intake and finish_intake, and has save_set write
// the file last. A manifest given as the sole input goes to build_from_manifest instead.
LIMITS limits = PICTURE_LIMITS;

// "at most ...", naming only the bounds that bind.
std::string limits_text() {
  // If both sides may be as long as the pixel limit, only the count can refuse a picture: 100 x
  // 100 with 100 pixels gives "at most 100 pixels". With 320 x 200 and 64000 pixels the count
  // refuses nothing that the sides allow, so only the sides are named.
  const bool any_shape = limits.width >= limits.pixels && limits.height >= limits.pixels;
  const bool any_count = static_cast<long>(limits.width) * limits.height <= limits.pixels;
  std::string most = std::to_string(limits.width) + " x " + std::to_string(limits.height);
  if (any_shape) most = std::to_string(limits.pixels) + " pixels";
  if (!any_shape && !any_count) most += " and " + std::to_string(limits.pixels) + " pixels";
  return "at most " + most;
}

}  // namespace

void set_limits(const LIMITS& l) { limits = l; }
const LIMITS& current_limits() { return limits; }

bool within_limits(const IMAGE& image, std::string* error) {
  const long pixels = static_cast<long>(image.width) * image.height;
  if (image.width <= limits.width && image.height <= limits.height && pixels <= limits.pixels)
    return true;
  *error = std::to_string(image.width) + " x " + std::to_string(image.height) +
           " is over the limit of a picture: " + limits_text();
  return false;
}

bool read_pcx(const std::string& name, imgx::PNG_IMAGE* png, std::string* error, bool colours,
              const char* command) {
  if (!fileexists(name.c_str())) {
    *error = with_reason("cannot open the file", name, false, 0);
    return false;
  }
  // Up to one buffer of the editor's reader, or more where the file being written takes more.
  const long most = std::max(limits.pixels, MAX_PCX_BUFFER - 3);
  imgx::PNG_LIMITS read_limits;
  read_limits.max_width = read_limits.max_height = INT16_MAX;
  read_limits.max_pixels = colours ? std::max(1L << 24, most) : most;
  PCX_HEADER h;
  h.width = 0;  // a size once the reader took the header
  std::string why;
  const bool read = imgx::read_pcx(name, png, &why, read_limits, &h);
  // Only images without palette indices leave here. An indexed one must still pass the size test
  // against most, since with colours set the reader takes 2^24 pixels or more.
  if (read && !png->indexed && colours) return true;
  if (!read && why == imgx::PCX_CUT_HEADER) {
    *error = why;
    return false;
  }
  // A width still at 0 means the reader never took the header, so this test comes before those
  // that use its other fields.
  if (h.width < 1 || static_cast<long>(h.width) * h.height > most) {
    *error = "not a PCX image that fits one picture (" + limits_text() + ")";
    return false;
  }
  if (h.manufacturer != 10) {
    *error = "not a PCX file";
    return false;
  }
  // 8 bits in 3 planes are reported as 24-bit, the one case that gets the hint about --match.
  if (!read || !png->indexed) {
    *error = std::to_string(h.bits_per_pixel * h.num_color_planes) +
             "-bit PCX image: only 8-bit (256-colour, one plane) images have palette indices" +
             (h.bits_per_pixel == 8 && h.num_color_planes == 3
                  ? std::string("; ") + command + " with --match to match its colours"
                  : std::string());
    return false;
  }
  return true;
}

bool read_pcx(const std::string& name, IMAGE* image, std::string* error, const char* command) {
  imgx::PNG_IMAGE png;
  if (!read_pcx(name, &png, error, false, command)) return false;
  image->has_palette = true;
  imgx::palette_to6(png.palette, image->palette6);
  image->width = png.width;
  image->height = png.height;
  image->pixels.swap(png.pixels);
  return true;
}

// The caller takes over the new object; cmd_build stores it in set.pics.
QOR_PICTURE* to_picture(const IMAGE& image) {
  QOR_PICTURE* p = new QOR_PICTURE;
  imgx::picture_from_image(image, p);
  return p;
}

int cmd_build(const std::vector<std::string>& given) {
  std::vector<std::string> args = given;
  MATCHING matching;
  if (!take_match_options(&args, &matching, "build")) return 1;
  if (args.size() < 2) {
    complain("build: give the file to write and at least one image; see qorpic --help");
    return 1;
  }
  if (args.size() == 2 && file_kind_of(args[1].c_str()) == FILE_KIND::MANIFEST)
    return build_from_manifest(args[0], args[1], matching);
  const std::string out = args[0];
  if (!built_game_file(out)) {
    complain(out + ": the file to build must end in .img or .cif");
    return 1;
  }
  const size_t count = args.size() - 1;
  if (file_kind_of(out.c_str()) == FILE_KIND::IMG && count != 1) {
    complain(out + ": an IMG file holds one picture; give one image, or build a .cif file");
    return 1;
  }
  // The loop below stores pictures without a bounds test, so too many must be refused here.
  if (count > static_cast<size_t>(MAX_QOR_PICS)) {
    complain(out + ": a CIF file holds at most 100 pictures (" + std::to_string(count) + " given)");
    return 1;
  }
  if (!start_intake(matching, "build", nullptr)) return 1;
  QORPIC_ARRAY set;
  for (size_t i = 1; i < args.size(); ++i) {
    IMAGE image;
    std::string error;
    if (!regular_file(args[i], &error) || !read_image(args[i], &image, &error)) {
      complain(args[i] + ": " + error);
      return 1;
    }
    set.pics[set.num_pics++] = to_picture(image);
  }
  finish_intake();
  return save_set(set, out);
}

int save_set(QORPIC_ARRAY& set, const std::string& out) {
  // Cleared so that a failure that sets no errno is not explained by an older one.
  errno = 0;
  if (set.save_pic(out.c_str(), 0)) return 0;
  // Copied at once, since building the message may change errno.
  const int err = errno;
  complain(with_reason(out + ": " + qor_error_msgs[qor_error_code], out, true, err));
  return 1;
}

}  // namespace qorpic
