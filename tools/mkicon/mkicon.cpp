// mkicon OUTDIR NAME: the program's icon, a 16 x 16 piece of pixel art in the editor's own
// 256-colour palette, written as 8-bit paletted PNGs of hicolor/SIZExSIZE/apps/NAME.png for every
// size the desktop asks for (whole multiples, so every art pixel stays a crisp square) and as
// hicolor/scalable/apps/NAME.svg, one square per art pixel.
#include <png.h>
#include <sys/stat.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "icon_art.h"
#include "mkdata.h"

namespace {

// Each size must be a multiple of 16, because write_png divides by 16 without a remainder: 48
// gives squares of 3 pixels, while 24 would give a scale of 1 and let x run past the 16 columns of
// the art.
const int kSizes[] = {16, 32, 48, 64, 128, 256};

// Makes each leading part of the path in turn, then the whole: a/b/c needs a, a/b and a/b/c.
// Starting at 1 keeps the slash of an absolute path from yielding an empty name. EEXIST counts as
// success, since the sizes share their parent folders and the tool may run again.
bool make_dirs(const std::string& path) {
  for (size_t i = 1; i <= path.size(); ++i)
    if (i == path.size() || path[i] == '/')
      if (mkdir(path.substr(0, i).c_str(), 0755) != 0 && errno != EEXIST) return false;
  return true;
}

bool write_png(const std::string& path, const std::vector<uint8_t>& art, const Bytes& pal,
               int size) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
  const int scale = size / 16;
  std::vector<uint8_t> row(static_cast<size_t>(size));
  bool ok = png != nullptr && info != nullptr;
  // With no error handler given, libpng reports a failure by jumping back here with a nonzero
  // value, which leads to the else branch and then to the common cleanup. The row vector is built
  // before this point, so the jump skips no destructor.
  if (ok && setjmp(png_jmpbuf(png)) == 0) {
    png_init_io(png, f);
    png_set_IHDR(png, info, size, size, 8, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_color colours[256];
    for (int i = 0; i < 256; ++i)
      colours[i] = {icon_wide(pal[3 * i]), icon_wide(pal[3 * i + 1]), icon_wide(pal[3 * i + 2])};
    png_set_PLTE(png, info, colours, 256);
    // A single alpha entry covers index 0 only, the art's transparent index; PNG takes palette
    // entries beyond the end of this table as opaque.
    png_byte alpha[1] = {0};
    png_set_tRNS(png, info, alpha, 1, nullptr);
    png_write_info(png, info);
    for (int y = 0; y < size; ++y) {
      // Integer division repeats each art pixel: at size 48 the scale is 3, so x from 6 to 8 all
      // read column 2.
      for (int x = 0; x < size; ++x) row[x] = art[(y / scale) * 16 + x / scale];
      png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
  } else {
    ok = false;
  }
  png_destroy_write_struct(&png, &info);
  // fclose stands first so that a failed image is closed too, and its result counts because
  // buffered bytes may only reach the disk here.
  return std::fclose(f) == 0 && ok;
}

bool write_svg(const std::string& path, const std::vector<uint8_t>& art, const Bytes& pal) {
  FILE* f = std::fopen(path.c_str(), "w");
  if (f == nullptr) return false;
  std::fprintf(f,
               "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 16 16\" width=\"256\" "
               "height=\"256\" "
               "shape-rendering=\"crispEdges\">\n");
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16;) {
      const uint8_t c = art[y * 16 + x];
      // Equal neighbours in a row become one rectangle. The first art row starts with 14
      // transparent pixels, so x goes from 0 to 14 in one step and nothing is drawn for them.
      int run = 1;
      while (x + run < 16 && art[y * 16 + x + run] == c) ++run;
      if (c != 0)
        std::fprintf(
            f, "<rect x=\"%d\" y=\"%d\" width=\"%d\" height=\"1\" fill=\"#%02x%02x%02x\"/>\n", x, y,
            run, icon_wide(pal[3 * c]), icon_wide(pal[3 * c + 1]), icon_wide(pal[3 * c + 2]));
      x += run;
    }
  std::fprintf(f, "</svg>\n");
  return std::fclose(f) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: mkicon OUTDIR NAME\n");
    return 2;
  }
  const std::string out = argv[1], name = argv[2];
  const IconArt icon = icon_art();
  const Bytes& pal = icon.palette;
  const std::vector<uint8_t>& art = icon.index;
  // The first size that fails ends the run with status 1; the icons already written stay in place.
  for (int size : kSizes) {
    const std::string dir =
        out + "/hicolor/" + std::to_string(size) + "x" + std::to_string(size) + "/apps";
    if (!make_dirs(dir) || !write_png(dir + "/" + name + ".png", art, pal, size)) {
      std::fprintf(stderr, "mkicon: cannot write %s/%s.png\n", dir.c_str(), name.c_str());
      return 1;
    }
  }
  const std::string svg_dir = out + "/hicolor/scalable/apps";
  if (!make_dirs(svg_dir) || !write_svg(svg_dir + "/" + name + ".svg", art, pal)) {
    std::fprintf(stderr, "mkicon: cannot write %s/%s.svg\n", svg_dir.c_str(), name.c_str());
    return 1;
  }
  return 0;
}
