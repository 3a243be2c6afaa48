// The table of game files that the GIMP plug-in's test opens and exports: OUT/in/NAME, and
// OUT/expect/NAME, what export must give back: the file itself where the program's own load and
// save give it back byte for byte, else what the editor's save writes (a compressed CIF entry as
// Save All writes it, a headerless IMG with its header). Texture archives are written back in
// place, so they must come back as they are. OUT/cases.txt lists "NAME same|saved".
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "dos.h"
#include "qorputil.h"
#include "sample_writers.h"

using samples::Bytes;
using samples::PICTURE;

namespace {

PICTURE pic(int w, int h, int xo, int yo, unsigned nb, int seed) {
  PICTURE p;
  p.width = static_cast<uint16_t>(w);
  p.height = static_cast<uint16_t>(h);
  p.x_offset = static_cast<int16_t>(xo);
  p.y_offset = static_cast<int16_t>(yo);
  p.null_bytes = static_cast<uint16_t>(nb);
  for (int i = 0; i < w * h; ++i)
    p.pixels.push_back(static_cast<uint8_t>((i * 7 + seed * 31) & 0xFF));
  return p;
}

Bytes cat(const std::vector<Bytes>& parts) {
  Bytes b;
  for (const Bytes& p : parts) b.insert(b.end(), p.begin(), p.end());
  return b;
}

bool write(const std::string& path, const Bytes& b) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
  return out.good();
}

Bytes read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// What the program itself writes after loading the file: the reference for GIMP's export.
bool program_save(const std::string& in, const std::string& out, bool texture) {
  if (texture) return write(out, read(in));
  QORPIC_ARRAY set;
  unsigned char pal[768];
  return set.load_pic(in.c_str(), pal, 0) && set.save_pic(out.c_str(), 0);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: gimp_cases DATADIR OUT\n");
    return 1;
  }
  dos_set_heap_size(64L << 20);
  const std::string data = argv[1], out = argv[2];
  struct CASE {
    std::string name;
    Bytes bytes;
  };
  std::vector<CASE> cases = {
      {"plain.img", samples::cif_entry(pic(7, 5, -3, -4, 0x1234, 1))},
      {"EDGE.IMG", samples::cif_entry(pic(340, 191, 32767, -32768, 65535, 2))},
      {"dot.img", samples::cif_entry(pic(1, 1, 0, 0, 0, 3))},
      {"empty.img", samples::cif_entry(pic(0, 0, 5, 6, 9, 0))},
      {"FULL.IMG", pic(320, 200, 0, 0, 0, 4).pixels},
      {"single.cif", samples::cif_entry(pic(16, 16, 0, 0, 0, 5))},
      {"placed.cif", cat({samples::cif_entry(pic(80, 60, -40, -60, 7, 6)),
                          samples::cif_entry(pic(32, 32, 0, 0, 0, 7)),
                          samples::cif_entry(pic(24, 40, -12, -40, 65535, 8))})},
      {"sizes.cif",
       cat({samples::cif_entry(pic(340, 191, 0, 0, 1, 9)),
            samples::cif_entry(pic(1, 220, -1, -220, 2, 10)),
            samples::cif_entry(pic(0, 0, 3, 3, 3, 0)), samples::cif_entry(pic(5, 0, 4, 4, 4, 0)),
            samples::cif_entry(pic(2, 3, 32767, 32767, 5, 11))})},
      {"packed.cif", cat({samples::cif_entry(pic(10, 10, 1, 2, 3, 12)),
                          samples::cif_compressed_entry(pic(30, 20, -5, -5, 4, 13)),
                          samples::cif_entry(pic(4, 4, 0, 0, 0, 14))})},
  };
  // Full-screen with its palette at the end: a 64,768-byte IMG.
  Bytes full_pal = pic(320, 200, 0, 0, 0, 15).pixels;
  for (int i = 0; i < 768; ++i) full_pal.push_back(static_cast<uint8_t>((i * 5) % 64));
  cases.push_back({"FULLPAL.IMG", full_pal});
  // A hundred pictures of many sizes, offsets and header words.
  std::vector<Bytes> hundred;
  for (int i = 0; i < 100; ++i)
    hundred.push_back(
        samples::cif_entry(pic(1 + (i * 13) % 40, 1 + (i * 7) % 30, (i * 37) % 200 - 100,
                               (i * 53) % 150 - 75, static_cast<unsigned>(i * 641), i)));
  cases.push_back({"hundred.cif", cat(hundred)});
  // A texture archive of its own: groups of one to four, a picture wider than an IMG may be.
  cases.push_back(
      {"texture.123", samples::texture_archive({{pic(8, 4, 0, 0, 0, 16)},
                                                {pic(16, 2, -8, -2, 1, 17), pic(16, 3, 0, 0, 2, 18),
                                                 pic(16, 1, 3, 3, 3, 19), pic(16, 2, 4, 4, 4, 20)},
                                                {pic(400, 2, 0, 0, 0, 21)}},
                                               "gimp test archive")});

  if (dos_chdir(out.c_str()) != 0) {
    std::fprintf(stderr, "gimp_cases: cannot enter %s\n", out.c_str());
    return 1;
  }
  std::FILE* list = std::fopen("cases.txt", "w");
  if (list == nullptr) return 1;
  std::vector<std::string> names;
  for (const CASE& c : cases) {
    if (!write("in/" + c.name, c.bytes)) return 1;
    names.push_back(c.name);
  }
  for (const char* sample : {"sample.img", "sample.cif", "TEXTURE.000"}) {
    if (!write(std::string("in/") + sample, read(data + "/" + sample))) return 1;
    names.push_back(sample);
  }
  for (const std::string& n : names) {
    const bool texture = istexture(n.c_str()) == TRUE;
    if (!program_save("in/" + n, "expect/" + n, texture)) {
      std::fprintf(stderr, "gimp_cases: the program cannot load and save %s (%s)\n", n.c_str(),
                   qor_error_msgs[qor_error_code]);
      return 1;
    }
    std::fprintf(list, "%s %s\n", n.c_str(),
                 read("in/" + n) == read("expect/" + n) ? "same" : "saved");
  }
  std::fclose(list);
  return 0;
}
