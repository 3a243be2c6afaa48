// load_pcx of any file: the buffer holds the image's size bytes and pixels, and the image saved
// (with the palette read, scaled back as the editor does) reads back the same. load_pcx_rgb of
// the same file: a 24-bit image of four bytes a pixel within the limit, or a refusal. The image
// exchange's one read of it, also past one buffer: an 8-bit image gives load_pcx's pixels and
// colours where both read it.
#include <stdlib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "dos.h"
#include "fuzz_input.h"
#include "imgx.h"
#include "pcx.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const char* name = fuzz_input_file("fuzz.pcx", data, size);
  int rw = 0, rh = 0;
  std::vector<uint8_t> rgba;
  if (load_pcx_rgb(name, 65532, &rw, &rh, &rgba) &&
      (rw < 1 || rh < 1 || static_cast<long>(rw) * rh > 65532 || rgba.size() != 4u * rw * rh))
    __builtin_trap();
  unsigned char pal[768];
  PCX_TYPE pcx;
  imgx::PNG_IMAGE image;
  std::string error;
  const imgx::PNG_LIMITS limits = {32767, 32767, 340 * 220};
  const bool read = imgx::read_pcx(name, &image, &error, limits);
  if (read && (image.width < 1 || image.height < 1 ||
               static_cast<long>(image.width) * image.height > 340 * 220 ||
               image.pixels.size() != (image.indexed ? 1u : 4u) * image.width * image.height))
    __builtin_trap();
  if (!pcx.load_pcx(name, pal)) return 0;
  const long w = pcx.header.width, h = pcx.header.height;
  if (w < 1 || h < 1 || w * h + 3 > 65535 || pcx.data[0] != (w & 0xFF) || pcx.data[1] != (h & 0xFF))
    __builtin_trap();
  const bool indexed = pcx.header.bits_per_pixel == 8 && pcx.header.num_color_planes == 1;
  if (indexed != (read && image.indexed)) __builtin_trap();
  if (indexed) {
    if (image.width != w || image.height != h ||
        std::memcmp(image.pixels.data(), pcx.data + 2, static_cast<size_t>(w * h)) != 0)
      __builtin_trap();
    for (int k = 0; k < 768; ++k)
      if (image.palette[k] != imgx::to8(pal[k])) __builtin_trap();
  }
  volatile unsigned char last = pcx.data[w * h + 2];
  (void)last;
  for (int k = 0; k < 256; ++k) {
    pcx.palette[k].red = static_cast<uint8_t>(pal[3 * k] << 2);
    pcx.palette[k].green = static_cast<uint8_t>(pal[3 * k + 1] << 2);
    pcx.palette[k].blue = static_cast<uint8_t>(pal[3 * k + 2] << 2);
  }
  if (!pcx.save_pcx("copy.pcx")) __builtin_trap();
  PCX_TYPE back;
  unsigned char back_pal[768];
  if (!back.load_pcx("copy.pcx", back_pal) || back.header.width != w || back.header.height != h ||
      std::memcmp(back.data + 2, pcx.data + 2, static_cast<size_t>(w * h)) != 0 ||
      std::memcmp(back_pal, pal, sizeof pal) != 0)
    __builtin_trap();
  return 0;
}
