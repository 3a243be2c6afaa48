// qorpic export and build: game pictures to PCX or PNG images and back.
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "fileutil.h"
#include "genutil.h"
#include "pcx.h"
#include "qorpic.h"

namespace qorpic {

bool write_pcx(const std::string& name, const IMAGE& image, const PALETTE& pal) {
  std::vector<uint8_t> buffer(2 + image.pixels.size());
  buffer[0] = static_cast<uint8_t>(image.width & 0xFF);
  buffer[1] = static_cast<uint8_t>(image.height & 0xFF);
  std::memcpy(buffer.data() + 2, image.pixels.data(), image.pixels.size());
  PCX_TYPE pcx;
  pcx.data = buffer.data();
  pcx.header.width = static_cast<int16_t>(image.width);
  pcx.header.height = static_cast<int16_t>(image.height);
  for (int k = 0; k < 256; ++k) {
    pcx.palette[k].red = to8(pal.rgb[3 * k]);
    pcx.palette[k].green = to8(pal.rgb[3 * k + 1]);
    pcx.palette[k].blue = to8(pal.rgb[3 * k + 2]);
  }
  const boolean ok = pcx.save_pcx(name.c_str());
  pcx.data = nullptr;  // the buffer is ours
  return ok == TRUE;
}

bool read_pcx(const std::string& name, IMAGE* image, std::string* error) {
  if (!fileexists(name.c_str())) {
    *error = with_reason("cannot open the file", name, false, 0);
    return false;
  }
  PCX_TYPE pcx;
  if (!pcx.load_pcx(name.c_str(), image->palette6)) {
    *error = "not a PCX image that fits one picture (at most 340 x 220 and 65000 pixels)";
    return false;
  }
  const PCX_HEADER& h = pcx.header;
  if (h.manufacturer != 10) {
    *error = "not a PCX file";
    return false;
  }
  if (h.bits_per_pixel != 8 || h.num_color_planes != 1) {
    *error = std::to_string(h.bits_per_pixel * h.num_color_planes) +
             "-bit PCX image: only 8-bit (256-colour, one plane) images have palette indices" +
             (h.bits_per_pixel == 8 && h.num_color_planes == 3
                  ? "; build with --match to match its colours"
                  : "");
    return false;
  }
  image->has_palette = true;
  image->width = h.width;
  image->height = h.height;
  image->pixels.assign(pcx.data + 2, pcx.data + 2 + static_cast<size_t>(h.width) * h.height);
  return true;
}

namespace {
LIMITS limits = PICTURE_LIMITS;
}  // namespace

void set_limits(const LIMITS& l) { limits = l; }
const LIMITS& current_limits() { return limits; }

bool within_limits(const IMAGE& image, std::string* error) {
  const long pixels = static_cast<long>(image.width) * image.height;
  if (image.width <= limits.width && image.height <= limits.height && pixels <= limits.pixels)
    return true;
  // Only the bounds that bind are named.
  const bool any_shape = limits.width >= limits.pixels && limits.height >= limits.pixels;
  const bool any_count = static_cast<long>(limits.width) * limits.height <= limits.pixels;
  std::string most = std::to_string(limits.width) + " x " + std::to_string(limits.height);
  if (any_shape) most = std::to_string(limits.pixels) + " pixels";
  if (!any_shape && !any_count) most += " and " + std::to_string(limits.pixels) + " pixels";
  *error = std::to_string(image.width) + " x " + std::to_string(image.height) +
           " is over the limit of a picture: at most " + most;
  return false;
}

bool read_image(const std::string& name, IMAGE* image, std::string* error) {
  if (matching_active()) return read_matched(name, image, error);
  const std::string ext = extension(name);
  if (ext == "pcx") return read_pcx(name, image, error) && within_limits(*image, error);
  if (ext == "png") return read_png(name, image, error) && within_limits(*image, error);
  *error = "unknown kind of image (give a .pcx or .png file)";
  return false;
}

QOR_PICTURE* to_picture(const IMAGE& image) {
  QOR_PICTURE* p = new QOR_PICTURE;
  p->x_offset = static_cast<int16_t>(image.x_offset);
  p->y_offset = static_cast<int16_t>(image.y_offset);
  p->width = static_cast<uint16_t>(image.width);
  p->height = static_cast<uint16_t>(image.height);
  p->image_size = static_cast<uint16_t>(image.pixels.size());
  p->null_bytes = static_cast<uint16_t>(image.null_bytes);
  p->data = create_ptr(image.pixels.size() + 1, static_cast<unsigned char*>(nullptr));
  std::memcpy(p->data, image.pixels.data(), image.pixels.size());
  return p;
}

int cmd_build(const std::vector<std::string>& given) {
  std::vector<std::string> args = given;
  MATCHING matching;
  if (!take_match_options(&args, &matching)) return 1;
  if (args.size() < 2) {
    complain("build: give the file to write and at least one image; see qorpic --help");
    return 1;
  }
  if (args.size() == 2 && extension(args[1]) == "json")
    return matching.on && !start_matching(matching) ? 1 : build_from_manifest(args[0], args[1]);
  const std::string out = args[0];
  const std::string kind = extension(out);
  if (kind != "img" && kind != "cif") {
    complain(out + ": the file to build must end in .img or .cif");
    return 1;
  }
  const size_t count = args.size() - 1;
  if (kind == "img" && count != 1) {
    complain(out + ": an IMG file holds one picture; give one image, or build a .cif file");
    return 1;
  }
  if (count > static_cast<size_t>(MAX_QOR_PICS)) {
    complain(out + ": a CIF file holds at most 100 pictures (" + std::to_string(count) + " given)");
    return 1;
  }
  if (matching.on && !start_matching(matching)) return 1;
  QORPIC_ARRAY set;
  for (size_t i = 1; i < args.size(); ++i) {
    IMAGE image;
    std::string error;
    if (!read_image(args[i], &image, &error)) {
      complain(args[i] + ": " + error);
      return 1;
    }
    set.pics[set.num_pics++] = to_picture(image);
  }
  return save_set(set, out);
}

int save_set(QORPIC_ARRAY& set, const std::string& out) {
  errno = 0;
  if (set.save_pic(out.c_str(), 0)) return 0;
  const int err = errno;
  complain(with_reason(out + ": " + qor_error_msgs[qor_error_code], out, true, err));
  return 1;
}

}  // namespace qorpic
