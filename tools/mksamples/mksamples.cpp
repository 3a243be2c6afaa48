// Writes the sample game files into a directory: an IMG file with a header, a CIF file of several
// pictures ending in a compressed entry, and a texture archive with grouped pictures. Each file
// is read back with the program's own readers before the tool reports success.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "dos.h"
#include "fileutil.h"
#include "genutil.h"
#include "qorputil.h"
#include "sample_writers.h"

using samples::Bytes;
using samples::PICTURE;

namespace {

// Sample pictures are computed from formulas over x and y, so the expected pixels are known
// exactly without any input file. Each writer turns such pictures into one file and hands the same
// pictures to check_set, which loads the file again and compares picture by picture through same.
// main enters the target directory first, because the writers use bare file names, then runs them
// in table order and stops at the first failure.
PICTURE make(int w, int h, int xo, int yo, const std::function<int(int, int)>& colour) {
  PICTURE p;
  p.width = static_cast<uint16_t>(w);
  p.height = static_cast<uint16_t>(h);
  p.x_offset = static_cast<int16_t>(xo);
  p.y_offset = static_cast<int16_t>(yo);
  // y is the outer loop because PICTURE keeps its pixels row by row. The cast keeps only the low 8
  // bits, so colour must return 0 to 255.
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) p.pixels.push_back(static_cast<uint8_t>(colour(x, y)));
  return p;
}

PICTURE landscape() {
  return make(80, 60, -40, -60, [](int x, int y) {
    const int dx = x - 56, dy = y - 16;
    if (dx * dx + dy * dy < 64) return 44;  // the sun
    // The hill line lies between 34 and 45, so sky colours stay within 32 to 43 and never meet the
    // sun's 44.
    const int hill = 40 + ((x * 7) % 23) / 4 - (x > 30 && x < 60 ? 6 : 0);
    if (y > hill) return 112 + (y - hill) / 4;  // hills, darker below
    return 32 + y / 4;                          // sky
  });
}

PICTURE bricks(int tint) {
  return make(32, 32, 0, 0, [tint](int x, int y) {
    // Odd rows shift by 8, half a brick: mortar falls at x = 15 and 31 in row 0, but at x = 7 and
    // 23 in row 1.
    const int row = y / 8, shift = (row % 2) * 8;
    if (y % 8 == 7 || (x + shift) % 16 == 15) return 20;  // mortar
    return tint + ((x * 3 + y * 5) % 4);
  });
}

PICTURE stripes() {
  return make(24, 40, -12, -40, [](int x, int y) { return y < 8 ? 40 + x / 6 : 96 + (x + y) % 6; });
}

PICTURE checker() {
  return make(16, 16, 0, 0,
              [](int x, int y) { return ((x / 4 + y / 4) % 2) ? 0xC0 + x : 0xF0 + y; });
}

// Large flat areas, so that the compressed entry is mostly runs, with high colours among them.
PICTURE banner() {
  // Runs cross row ends: the top four rows are 256 pixels of 200, which the writer splits into
  // runs of 94, 94 and 68.
  return make(64, 40, -32, -20, [](int x, int y) {
    if (y < 4 || y >= 36) return 200;
    if (x < 4 || x >= 60) return 170;
    return (x / 16) % 2 ? 15 : 250 - y / 8;
  });
}

PICTURE floor_tile(int base) {
  return make(64, 16, 0, 0, [base](int x, int y) { return base + ((x / 8 + y / 4) % 3); });
}

PICTURE icon(int n) {
  return make(8, 8, -4, -4, [n](int x, int y) { return (x == y || x == 7 - y) ? 1 + n : 0; });
}

bool write_file(const char* name, const Bytes& b) {
  std::FILE* f = open_replace(name, "wb");
  if (f == nullptr) return false;
  // A short write is aborted, so close_replace is never reached with partial data.
  if (std::fwrite(b.data(), 1, b.size(), f) != b.size()) {
    abort_replace(f);
    return false;
  }
  return close_replace(f) == TRUE;
}

Bytes read_file_bytes(const char* name) {
  Bytes b;
  if (std::FILE* f = dos_fopen(name, "rb")) {
    // An int, so that a byte of 0xFF stays distinct from EOF.
    int c;
    while ((c = std::getc(f)) != EOF) b.push_back(static_cast<uint8_t>(c));
    std::fclose(f);
  }
  return b;
}

QOR_PICTURE* to_qor(const PICTURE& p) {
  QOR_PICTURE* q = new QOR_PICTURE;
  q->x_offset = p.x_offset;
  q->y_offset = p.y_offset;
  q->width = p.width;
  q->height = p.height;
  // The size field has 16 bits, so a picture must stay below 65536 pixels; the largest here has
  // 4800.
  q->image_size = static_cast<uint16_t>(p.pixels.size());
  q->data = create_ptr(p.pixels.size() + 1, static_cast<unsigned char*>(nullptr));
  std::copy(p.pixels.begin(), p.pixels.end(), q->data);
  return q;
}

bool same(const QOR_PICTURE* q, const PICTURE& p) {
  // The dimensions are compared first, so the pixel data is read only once they agree.
  return q != nullptr && q->width == p.width && q->height == p.height &&
         q->x_offset == p.x_offset && q->y_offset == p.y_offset &&
         Bytes(q->data, q->data + p.pixels.size()) == p.pixels;
}

bool check_set(const char* name, const std::vector<PICTURE>& expect) {
  QORPIC_ARRAY set;
  // The count must match before the loop, which indexes set.pics by the expected size.
  if (!set.load_pic(name, nullptr, 0) || set.num_pics != static_cast<int>(expect.size()))
    return false;
  for (size_t i = 0; i < expect.size(); ++i)
    if (!same(set.pics[i], expect[i])) return false;
  return true;
}

bool write_img(const char* name) {
  const PICTURE p = landscape();
  QOR_PICTURE* q = to_qor(p);
  const bool ok = q->save_img(name) == TRUE;
  delete q;
  return ok && check_set(name, {p});
}

bool write_cif(const char* name) {
  const std::vector<PICTURE> plain = {bricks(64), stripes(), checker()};
  const PICTURE last = banner();
  QORPIC_ARRAY set;
  for (const PICTURE& p : plain) set.pics[set.num_pics++] = to_qor(p);
  if (!set.save_cif(name)) return false;
  // save_cif has written the three plain entries; the packed one is appended in memory and the
  // whole file written again. If reading back gave nothing, check_set would still fail, as it
  // expects four pictures.
  Bytes file = read_file_bytes(name);
  const Bytes packed = samples::cif_compressed_entry(last);
  file.insert(file.end(), packed.begin(), packed.end());
  std::vector<PICTURE> all = plain;
  all.push_back(last);
  return write_file(name, file) && check_set(name, all);
}

bool write_texture(const char* name) {
  const std::vector<std::vector<PICTURE>> groups = {
      {bricks(64), bricks(80), bricks(144)},
      {floor_tile(112), floor_tile(128)},
      {landscape()},
      {icon(0), icon(1), icon(2), icon(3)},
  };
  // The title has 23 characters and fits the archive's 24-byte text field.
  if (!write_file(name, samples::texture_archive(groups, "QorPicG sample textures"))) return false;
  std::vector<PICTURE> all;
  // Flattened in group order, the ten pictures match the order of the archive's directory.
  for (const auto& g : groups) all.insert(all.end(), g.begin(), g.end());
  return check_set(name, all);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: mksamples DIRECTORY\n");
    return 1;
  }
  dos_set_heap_size(64L * 1024 * 1024);
  if (dos_chdir(argv[1]) != 0) {
    std::fprintf(stderr, "mksamples: cannot enter directory %s\n", argv[1]);
    return 1;
  }
  const struct {
    const char* name;
    bool (*write)(const char*);
  } files[] = {
      {"sample.img", write_img}, {"sample.cif", write_cif}, {"TEXTURE.000", write_texture}};
  for (const auto& f : files) {
    if (!f.write(f.name)) {
      std::fprintf(stderr, "mksamples: could not write %s/%s (%s)\n", argv[1], f.name,
                   qor_error_msgs[qor_error_code]);
      return 1;
    }
  }
  return 0;
}
