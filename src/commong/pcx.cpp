// PCX_TYPE: 8-bit one-plane PCX files, read and written, and their hand-over to tile pictures.
#include "pcx.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "dos.h"
#include "fileutil.h"
#include "genutil.h"
#include "pic.h"
#include "xlib.h"

namespace {

constexpr int PCX_HEADER_SIZE = 128;
constexpr int PCX_RUN = 0xC0;        // code bytes from here on are runs of (code - 0xC0)
constexpr int PCX_MAX_RUN = 63;
constexpr int PCX_PALETTE_MARK = 12;

// Reads a file in large pieces; -1 past its end.
class BYTE_READER {
 public:
  explicit BYTE_READER(std::FILE* f) : f_(f) {}
  int get() {
    if (pos_ == len_) {
      len_ = std::fread(buf_, 1, sizeof buf_, f_);
      pos_ = 0;
      if (len_ == 0) return -1;
    }
    return buf_[pos_++];
  }

 private:
  std::FILE* f_;
  unsigned char buf_[16384];
  size_t pos_ = 0;
  size_t len_ = 0;
};

int16_t word_at(const unsigned char* b, int at) {
  return static_cast<int16_t>(b[at] | (b[at + 1] << 8));
}

void put_word(std::vector<unsigned char>& out, size_t& n, int16_t w) {
  out[n++] = static_cast<unsigned char>(w & 0xFF);
  out[n++] = static_cast<unsigned char>((static_cast<uint16_t>(w) >> 8) & 0xFF);
}

PCX_HEADER parse_header(const unsigned char* b) {
  PCX_HEADER h;
  h.manufacturer = static_cast<int8_t>(b[0]);
  h.version = static_cast<int8_t>(b[1]);
  h.encoding = static_cast<int8_t>(b[2]);
  h.bits_per_pixel = static_cast<int8_t>(b[3]);
  h.x = word_at(b, 4);
  h.y = word_at(b, 6);
  h.width = word_at(b, 8);
  h.height = word_at(b, 10);
  h.horz_res = word_at(b, 12);
  h.vert_res = word_at(b, 14);
  std::memcpy(h.ega_palette, b + 16, 48);
  h.reserved = static_cast<int8_t>(b[64]);
  h.num_color_planes = static_cast<int8_t>(b[65]);
  h.bytes_per_line = word_at(b, 66);
  h.palette_type = word_at(b, 68);
  std::memcpy(h.padding, b + 70, 58);
  return h;
}

// Decodes width * height pixels into out. Every line is bytes_per_line bytes in the stream (at
// least width); the bytes past width are padding and dropped, also when a run covers them or
// carries on into the next line. Past the end of the file every byte reads as 0xFF, which makes
// the rest of the image colour 255.
void decode_pixels(BYTE_READER& in, unsigned char* out, long width, long height, long line) {
  const long total = width * height;
  long i = 0;
  long col = 0;
  while (i < total) {
    const int b = in.get();
    if (b < 0) {
      std::memset(out + i, 0xFF, static_cast<size_t>(total - i));
      return;
    }
    long n = 1;
    int v = b;
    if (b >= PCX_RUN) {
      n = b - PCX_RUN;
      v = in.get();
      if (v < 0) v = 0xFF;
    }
    while (n > 0 && i < total) {
      long k;
      if (col < width) {
        k = std::min(std::min(n, width - col), total - i);
        std::memset(out + i, v, static_cast<size_t>(k));
        i += k;
      } else {
        k = std::min(n, line - col);
      }
      col += k;
      n -= k;
      if (col == line) col = 0;
    }
  }
}

// The last 768 bytes of the file as 6-bit colours; bytes the file does not have count as 0xFF.
void read_palette(std::FILE* f, unsigned char* pal6) {
  unsigned char raw[768];
  std::memset(raw, 0xFF, sizeof raw);
  const long size = get_filesize(f);
  const long start = size - 768;
  const long skip = start < 0 ? -start : 0;
  if (std::fseek(f, start < 0 ? 0 : start, SEEK_SET) == 0)
    std::fread(raw + skip, 1, static_cast<size_t>(768 - skip), f);
  for (int k = 0; k < 768; ++k) pal6[k] = static_cast<unsigned char>(raw[k] >> 2);
}

// One row, runs of at most 63 equal pixels that never cross its end.
size_t encode_row(const unsigned char* row, int width, unsigned char* out) {
  size_t n = 0;
  int c = 0;
  while (c < width) {
    const unsigned char v = row[c];
    int run = 1;
    while (c + run < width && run < PCX_MAX_RUN && row[c + run] == v) ++run;
    if (run == 1 && v < PCX_RUN) {
      out[n++] = v;
    } else {
      out[n++] = static_cast<unsigned char>(PCX_RUN + run);
      out[n++] = v;
    }
    c += run;
  }
  return n;
}

}  // namespace

PCX_HEADER::PCX_HEADER()
    : manufacturer(10), version(5), encoding(1), bits_per_pixel(8), x(0), y(0), width(0),
      height(0), horz_res(300), vert_res(300), reserved(0), num_color_planes(1),
      bytes_per_line(0), palette_type(1) {
  std::memset(ega_palette, 0, sizeof ega_palette);
  std::memset(padding, 0, sizeof padding);
}

PCX_TYPE::PCX_TYPE() : data(nullptr) {}

PCX_TYPE::~PCX_TYPE() {
  if (data != nullptr) far_free(data);
  data = nullptr;
}

boolean PCX_TYPE::load_pcx(const char* filename, unsigned char* pal) {
  std::FILE* f = dos_fopen(filename, "rb");
  if (f == nullptr) return FALSE;
  unsigned char raw[PCX_HEADER_SIZE];
  std::memset(raw, 0xFF, sizeof raw);
  BYTE_READER in(f);
  for (unsigned char& b : raw) {
    const int c = in.get();
    if (c < 0) break;
    b = static_cast<unsigned char>(c);
  }
  PCX_HEADER h = parse_header(raw);
  // The file holds the right and bottom edges; the image is taken to start at 0, 0.
  const long width = static_cast<long>(h.width) + 1;
  const long height = static_cast<long>(h.height) + 1;
  // The size must fit one buffer and, as the header holds it from now on, a signed word.
  if (width < 1 || height < 1 || width > INT16_MAX || height > INT16_MAX ||
      width * height + 3 > MAX_PCX_BUFFER) {
    std::fclose(f);
    return FALSE;
  }
  h.width = static_cast<int16_t>(width);
  h.height = static_cast<int16_t>(height);
  header = h;

  data = create_ptr(width * height + 3, data);
  data[0] = static_cast<unsigned char>(width & 0xFF);
  data[1] = static_cast<unsigned char>(height & 0xFF);
  const long line = h.bytes_per_line > width ? h.bytes_per_line : width;
  decode_pixels(in, data + 2, width, height, line);

  if (pal != nullptr) {
    read_palette(f, pal);
    for (int k = 0; k < 256; ++k) {
      palette[k].red = pal[3 * k];
      palette[k].green = pal[3 * k + 1];
      palette[k].blue = pal[3 * k + 2];
    }
  }
  std::fclose(f);
  return TRUE;
}

boolean PCX_TYPE::save_pcx(const char* filename) {
  const int width = header.width;
  const int height = header.height;
  if (data == nullptr || width < 1 || height < 1) return FALSE;

  // Worst case two bytes a pixel, then the mark and the palette.
  std::vector<unsigned char> out(PCX_HEADER_SIZE + 2 * static_cast<size_t>(width) * height + 769);
  size_t n = 0;
  // The fields that say how the data is laid out describe what is written here, whatever file
  // the header was kept from: 8 bits in one run-length plane, the 256-colour palette at the end.
  out[n++] = 10;
  out[n++] = 5;
  out[n++] = 1;
  out[n++] = 8;
  // The image always starts at 0, 0: other programs take the width as Xmax - Xmin + 1, while
  // our reader takes Xmax + 1, so an Xmin carried from an imported file would cut it for them.
  put_word(out, n, 0);
  put_word(out, n, 0);
  put_word(out, n, static_cast<int16_t>(width - 1));
  put_word(out, n, static_cast<int16_t>(height - 1));
  put_word(out, n, header.horz_res);
  put_word(out, n, header.vert_res);
  std::memcpy(&out[n], header.ega_palette, 48);
  n += 48;
  out[n++] = static_cast<unsigned char>(header.reserved);
  out[n++] = 1;
  put_word(out, n, static_cast<int16_t>(width));   // lines are written unpadded
  put_word(out, n, header.palette_type);
  std::memcpy(&out[n], header.padding, 58);
  n += 58;

  for (int r = 0; r < height; ++r)
    n += encode_row(data + 2 + static_cast<size_t>(r) * width, width, &out[n]);
  out[n++] = PCX_PALETTE_MARK;
  for (const RGB_COLOR& c : palette) {
    out[n++] = c.red;
    out[n++] = c.green;
    out[n++] = c.blue;
  }

  std::FILE* f = open_replace(filename, "wb");
  if (f == nullptr) return FALSE;
  if (std::fwrite(out.data(), 1, n, f) != n) {
    abort_replace(f);
    return FALSE;
  }
  return close_replace(f);
}

void PCX_TYPE::convert_to_lbm(PIC_TYPE* pic) {
  if (pic == nullptr) return;
  if (pic->data != nullptr && pic->data != data) far_free(pic->data);
  pic->data = data;
  pic->width = static_cast<uint16_t>(header.width);
  pic->height = static_cast<uint16_t>(header.height);
  pic->x_offset = 0;
  pic->y_offset = 0;
}

void PCX_TYPE::convert_from_lbm(PIC_TYPE* pic, unsigned char* pal) {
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

void PCX_TYPE::draw(const int x, const int y) {
  if (data == nullptr) return;
  // The buffer's own size bytes hold only the low 8 bits; the header has the whole size when it
  // agrees with them.
  int w = data[0];
  int h = data[1];
  if ((header.width & 0xFF) == w && (header.height & 0xFF) == h && header.width > 0 &&
      header.height > 0) {
    w = header.width;
    h = header.height;
  }
  x_hide_mouse();
  for (int r = 0; r < h; ++r)
    for (int c = 0; c < w; ++c)
      x_put_pix(x + c, y + r, VisiblePageOffs, data[2 + r * w + c]);
  x_show_mouse();
}
