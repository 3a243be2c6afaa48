// 256-colour PCX images: 8 bits per pixel, one plane, run-length encoded, palette at the end.
// The pixel buffer is a linear bitmap (byte 0 width, byte 1 height, low 8 bits each, then the
// rows), shared with a PIC_TYPE by convert_to_lbm / convert_from_lbm without copying. Imports
// read a PCX through imgx::read_pcx.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "boolean.h"
#include "dos.h"

// load_pcx refuses images whose buffer (width * height + 3 bytes) would not fit 16 bits.
constexpr long MAX_PCX_BUFFER = 65535;

class RGB_COLOR {
 public:
  uint8_t red = 0;
  uint8_t green = 0;
  uint8_t blue = 0;
};

// The 128 bytes at the start of a PCX file, in file order. In memory after a load, width and
// height hold the image's size (the file's Xmax + 1 and Ymax + 1).
class PCX_HEADER {
 public:
  int8_t manufacturer;
  int8_t version;
  int8_t encoding;
  int8_t bits_per_pixel;
  int16_t x;
  int16_t y;
  int16_t width;
  int16_t height;
  int16_t horz_res;
  int16_t vert_res;
  int8_t ega_palette[48];
  int8_t reserved;
  int8_t num_color_planes;
  int16_t bytes_per_line;
  int16_t palette_type;
  int8_t padding[58];

  PCX_HEADER();
};

class PCX_TYPE {
 public:
  PCX_HEADER header;
  RGB_COLOR palette[256];  // 0..63 after a load; 0..255 as the caller prepared them for a save
  unsigned char* data;     // linear bitmap with its 2-byte header, or null

  PCX_TYPE();
  ~PCX_TYPE();
  PCX_TYPE(const PCX_TYPE&) = delete;
  PCX_TYPE& operator=(const PCX_TYPE&) = delete;

  // Reads a PCX file into a new buffer of width * height + 3 bytes (a buffer still held is freed
  // first). pal, if not null, receives the file's palette as 768 bytes of 0..63 (and so does
  // palette). FALSE, with the object unchanged, when the file cannot be opened or the image is
  // empty, too large for one buffer or for the header's signed words, or when the palette asked
  // for cannot be read (the file ends sooner than it said, or the reading fails). A short file is
  // completed with colour 255, its palette with bytes of 255 before the file's start.
  boolean load_pcx(const char* filename, unsigned char* pal);
  // Writes the image: header fields as held, except those that describe the layout (an 8-bit,
  // one-plane, run-length encoded version 5 file starting at 0, 0, bytes per line = width);
  // width and height from the header, palette bytes as held; nothing of data past the
  // width * height pixels is read. FALSE without data or size, or when the file cannot be
  // written; the old file is replaced only by a complete new one.
  boolean save_pcx(const char* filename);
  // The same file written to an open stream (for example one in memory); FALSE as save_pcx.
  boolean write_pcx(std::FILE* f);
  // pic shows the object's buffer (shared); its offsets become 0. PIC is the toolkit's PIC_TYPE:
  // templates, so that the image exchange needs no toolkit (the tile picture's fields are known
  // where they are called).
  template <class PIC>
  void convert_to_lbm(PIC* pic);
  void convert_to_lbm(std::nullptr_t) {}
  // The object shares pic's buffer; palette = pal * 4.
  template <class PIC>
  void convert_from_lbm(PIC* pic, unsigned char* pal);
  void convert_from_lbm(std::nullptr_t, unsigned char*) {}
  // The image at (x, y) on the visible page, unclipped.
  void draw(const int x, const int y);
};

// A 24-bit PCX image (8 bits in 3 planes: each line holds its red, then its green, then its blue
// bytes, bytes_per_line of each) as 4 bytes a pixel, red, green, blue and an alpha of 255, read
// by imgx::read_pcx. FALSE when the file cannot be opened, is not 8 bits in 3 planes, or is empty
// or larger than max_pixels. As with the 8-bit reader, a short file is completed with bytes of 255.
boolean load_pcx_rgb(const char* filename, long max_pixels, int* width, int* height,
                     std::vector<uint8_t>* rgba);

template <class PIC>
void PCX_TYPE::convert_to_lbm(PIC* pic) {
  if (pic == nullptr) return;
  if (pic->data != nullptr && pic->data != data) far_free(pic->data);
  pic->data = data;
  pic->width = static_cast<uint16_t>(header.width);
  pic->height = static_cast<uint16_t>(header.height);
  pic->x_offset = 0;
  pic->y_offset = 0;
}

template <class PIC>
void PCX_TYPE::convert_from_lbm(PIC* pic, unsigned char* pal) {
  if (pic == nullptr || pic->data == nullptr) return;
  if (data != nullptr && data != pic->data) far_free(data);
  data = pic->data;
  header.width = static_cast<int16_t>(pic->width);
  header.height = static_cast<int16_t>(pic->height);
  if (pal == nullptr) return;
  for (int k = 0; k < 256; ++k) {
    palette[k].red = static_cast<uint8_t>(pal[3 * k] * 4);
    palette[k].green = static_cast<uint8_t>(pal[3 * k + 1] * 4);
    palette[k].blue = static_cast<uint8_t>(pal[3 * k + 2] * 4);
  }
}
