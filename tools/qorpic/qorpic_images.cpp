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

namespace {

// Through the editor's own PCX writer, the colours by the one 6-bit to 8-bit rule.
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
  pcx.data = nullptr;   // the buffer is ours
  return ok == TRUE;
}

bool read_pcx(const std::string& name, IMAGE* image, std::string* error) {
  if (!fileexists(name.c_str())) {
    *error = with_reason("cannot open the file", name, false, 0);
    return false;
  }
  PCX_TYPE pcx;
  if (!pcx.load_pcx(name.c_str(), nullptr)) {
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
             "-bit PCX image: only 8-bit (256-colour, one plane) images have palette indices";
    return false;
  }
  image->width = h.width;
  image->height = h.height;
  image->pixels.assign(pcx.data + 2, pcx.data + 2 + static_cast<size_t>(h.width) * h.height);
  return true;
}

bool within_limits(const IMAGE& image, std::string* error) {
  if (image.width > MAX_W || image.height > MAX_H ||
      static_cast<long>(image.width) * image.height > MAX_PIXELS) {
    *error = std::to_string(image.width) + " x " + std::to_string(image.height) +
             " is over the limit of a picture: at most 340 x 220 and 65000 pixels";
    return false;
  }
  return true;
}

bool read_image(const std::string& name, IMAGE* image, std::string* error) {
  const std::string ext = extension(name);
  if (ext == "pcx") return read_pcx(name, image, error) && within_limits(*image, error);
  if (ext == "png") return read_png(name, image, error) && within_limits(*image, error);
  *error = "unknown kind of image (give a .pcx or .png file)";
  return false;
}

QOR_PICTURE* to_picture(const IMAGE& image) {
  QOR_PICTURE* p = new QOR_PICTURE;
  p->width = static_cast<uint16_t>(image.width);
  p->height = static_cast<uint16_t>(image.height);
  p->image_size = static_cast<uint16_t>(image.pixels.size());
  p->data = create_ptr(image.pixels.size() + 1, static_cast<unsigned char*>(nullptr));
  std::memcpy(p->data, image.pixels.data(), image.pixels.size());
  return p;
}

bool ensure_directory(const std::string& dir) {
  struct stat st;
  if (stat(dir.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
  return mkdir(dir.c_str(), 0777) == 0;
}

}  // namespace

int cmd_export(const std::vector<std::string>& args) {
  std::string file, palette_name, dir = ".";
  bool png = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if ((a == "-p" || a == "-o") && i + 1 < args.size()) {
      (a == "-p" ? palette_name : dir) = args[++i];
    } else if (a == "--png") {
      png = true;
    } else if (a.size() > 1 && a[0] == '-') {
      complain("export: unknown option or missing value '" + a + "'; see qorpic --help");
      return 1;
    } else if (file.empty()) {
      file = a;
    } else {
      complain("export: one file at a time ('" + a + "' is one too many)");
      return 1;
    }
  }
  if (file.empty()) {
    complain("export: no file given; see qorpic --help");
    return 1;
  }

  QORPIC_ARRAY set;
  PALETTE pal;
  bool own = false;
  if (!load_set(file.c_str(), set, &pal, &own)) {
    complain(load_failure(file));
    return 1;
  }
  std::string error;
  if (!palette_name.empty()) {
    if (!read_palette(palette_name, &pal, &error)) {
      complain(palette_name + ": " + error);
      return 1;
    }
  } else if (!own && !default_palette(&pal, &error)) {
    complain(error);
    return 1;
  }
  if (!ensure_directory(dir)) {
    complain(dir + ": not a directory that can be written to");
    return 1;
  }

  int status = 0;
  for (int i = 0; i < set.num_pics; ++i) {
    const QOR_PICTURE* p = set.pics[i];
    if (p == nullptr) continue;
    char number[8];
    std::snprintf(number, sizeof number, "%03d", i);
    const std::string out = dir + "/" + stem(file) + "-" + number + (png ? ".png" : ".pcx");
    if (p->width == 0 || p->height == 0) {
      complain(out + ": picture " + number + " is empty and was not written");
      status = 1;
      continue;
    }
    IMAGE image;
    image.width = p->width;
    image.height = p->height;
    image.pixels.assign(p->data, p->data + static_cast<size_t>(p->width) * p->height);
    errno = 0;
    const bool ok = png ? write_png(out, image, pal, &error) : write_pcx(out, image, pal);
    if (!ok) {
      const int err = errno;
      complain(with_reason(out + ": could not be written" + (png ? " (" + error + ")" : ""), out,
                           true, err));
      status = 1;
    }
  }
  return status;
}

int cmd_build(const std::vector<std::string>& args) {
  if (args.size() < 2) {
    complain("build: give the file to write and at least one image; see qorpic --help");
    return 1;
  }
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
  errno = 0;
  if (!set.save_pic(out.c_str(), 0)) {
    const int err = errno;
    complain(with_reason(out + ": " + qor_error_msgs[qor_error_code], out, true, err));
    return 1;
  }
  return 0;
}

}  // namespace qorpic
