// PCX_TYPE: 8-bit one-plane PCX files, read and written; any PCX the programs take (8 bits in one
// or three planes) read once into the image form of the image exchange. The hand-over to tile
// pictures is the toolkit's (pic_pcx.cpp).
#include "pcx.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#include <tmmintrin.h>
#endif

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "dos.h"
#include "fileutil.h"
#include "genutil.h"
#include "imgx.h"
#include "xlib.h"

namespace {

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "codes are stored as little-endian words");

constexpr int PCX_HEADER_SIZE = 128;
constexpr int PCX_RUN = 0xC0;  // code bytes from here on are runs of (code - 0xC0)
constexpr int PCX_MAX_RUN = 63;
constexpr int PCX_PALETTE_MARK = 12;

// Reads a file in large pieces; -1 past its end. The decoder works on the buffer directly while
// it holds enough bytes for a whole code.
class BYTE_READER {
 public:
  explicit BYTE_READER(std::FILE* f) : f_(f) {}
  int get() {
    if (pos == len && !refill()) return -1;
    return buf[pos++];
  }
  bool refill() {
    base += static_cast<long>(len);
    len = std::fread(buf, 1, sizeof buf, f_);
    pos = 0;
    at_end = len < sizeof buf;
    return len > 0;
  }

  unsigned char buf[65536];
  size_t pos = 0;
  size_t len = 0;
  long base = 0;        // file position of buf[0]
  bool at_end = false;  // the buffer holds the end of the file

 private:
  std::FILE* f_;
};

int16_t word_at(const unsigned char* b, int at) {
  return static_cast<int16_t>(b[at] | (b[at + 1] << 8));
}

void put_word(unsigned char* out, size_t& n, int16_t w) {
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

// One code from the reader: a pixel value and how many times it stands (0 to 63). FALSE at the
// end of the file.
bool next_code(BYTE_READER& in, int* value, long* count) {
  const int b = in.get();
  if (b < 0) return false;
  *value = b;
  *count = 1;
  if (b >= PCX_RUN) {
    *count = b - PCX_RUN;
    const int v = in.get();
    *value = v < 0 ? 0xFF : v;
  }
  return true;
}

#if defined(__SSE2__)
// Bit k set where byte k of the 64 at p is 0xC0 or above.
uint64_t high_bytes(const unsigned char* p) {
  const __m128i top = _mm_set1_epi8(static_cast<char>(PCX_RUN));
  uint64_t mask = 0;
  for (int k = 0; k < 4; ++k) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
    const unsigned m =
        static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_and_si128(x, top), top)));
    mask |= static_cast<uint64_t>(m) << (16 * k);
  }
  return mask;
}

// Of 64 bytes starting at a code, those that are the value byte of a run byte before them: in a
// stretch of high bytes every second one is a value, counted from the stretch's first (the
// carry-free form of the way JSON scanners find escaped characters).
uint64_t value_bytes(uint64_t high) {
  const uint64_t follows = high << 1;
  const uint64_t even = 0x5555555555555555ull;
  const uint64_t odd_starts = high & ~even & ~follows;
  const uint64_t even_sequences = odd_starts + high;
  return (even ^ (even_sequences << 1)) & follows;
}

void copy16(unsigned char* dst, const unsigned char* src) {
  _mm_storeu_si128(reinterpret_cast<__m128i*>(dst),
                   _mm_loadu_si128(reinterpret_cast<const __m128i*>(src)));
}

// 64 bytes of codes at a time while the image has room for all they can give (plus the slack of
// 16-byte stores): the runs are found from bit masks, the literals between them copied whole.
// Returns the bytes consumed; *i moves on by the pixels stored.
long decode_blocks(const unsigned char* p, const unsigned char* end, unsigned char* out, long* i,
                   long total) {
  constexpr long MOST_PIXELS = 64 + 32 * PCX_MAX_RUN + 16;
  const unsigned char* const start = p;
  long o = *i;
  while (total - o >= MOST_PIXELS && end - p >= 80) {
    const uint64_t high = high_bytes(p);
    uint64_t runs = high & ~value_bytes(high);
    int k = 0;
    while (runs != 0) {
      const int r = __builtin_ctzll(runs);
      runs &= runs - 1;
      for (int j = 0; j < r - k; j += 16) copy16(out + o + j, p + k + j);
      o += r - k;
      const int n = p[r] - PCX_RUN;
      const __m128i v = _mm_set1_epi8(static_cast<char>(p[r + 1]));
      for (int j = 0; j < n; j += 16) _mm_storeu_si128(reinterpret_cast<__m128i*>(out + o + j), v);
      o += n;
      k = r + 2;
    }
    for (int j = 0; j < 64 - k; j += 16) copy16(out + o + j, p + k + j);
    if (k < 64) o += 64 - k;
    p += k > 64 ? 65 : 64;
  }
  *i = o;
  return p - start;
}
#endif

// Lines without padding: the codes fill the pixels in one stream, in blocks where the buffer and
// the image have room for them, else code by code.
void decode_unpadded(BYTE_READER& in, unsigned char* out, long total) {
  long i = 0;
  while (i < total) {
    const unsigned char* p = in.buf + in.pos;
    const unsigned char* const end = in.buf + in.len;
#if defined(__SSE2__)
    p += decode_blocks(p, end, out, &i, total);
#endif
    while (i < total && end - p >= 2) {
      const unsigned b = p[0];
      const bool run = b >= PCX_RUN;
      const unsigned char v = run ? p[1] : static_cast<unsigned char>(b);
      const long n = run ? static_cast<long>(b - PCX_RUN) : 1;
      p += 1 + run;
      out[i] = v;
      if (n > 1) std::memset(out + i, v, static_cast<size_t>(std::min(n, total - i)));
      i += n;
    }
    in.pos = static_cast<size_t>(p - in.buf);
    if (i >= total) return;
    int v;
    long n;
    if (!next_code(in, &v, &n)) {
      std::memset(out + i, 0xFF, static_cast<size_t>(total - i));
      return;
    }
    if (n > 0) std::memset(out + i, v, static_cast<size_t>(std::min(n, total - i)));
    i += n;
  }
}

// Decodes width * height pixels into out. Every line is bytes_per_line bytes in the stream (at
// least width); the bytes past width are padding and dropped, also when a run covers them or
// carries on into the next line. Past the end of the file every byte reads as 0xFF, which makes
// the rest of the image colour 255.
void decode_pixels(BYTE_READER& in, unsigned char* out, long width, long height, long line) {
  const long total = width * height;
  if (line == width) {
    decode_unpadded(in, out, total);
    return;
  }
  long i = 0;
  long col = 0;
  while (i < total) {
    int v;
    long n;
    if (!next_code(in, &v, &n)) {
      std::memset(out + i, 0xFF, static_cast<size_t>(total - i));
      return;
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

// The last 768 bytes of the file as 6-bit colours; bytes that a file shorter than that does not
// have count as 0xFF. They are usually in the reader's buffer already. False when they cannot be
// read from the file (it cannot be measured, or it ends sooner than it said: it shrank, or the
// reading failed), with pal6 untouched: a palette is never made of bytes the file did not give.
bool read_palette(std::FILE* f, const BYTE_READER& in, unsigned char* pal6) {
  unsigned char raw[768];
  std::memset(raw, 0xFF, sizeof raw);
  if (in.at_end && (in.base == 0 || static_cast<long>(in.len) >= 768)) {
    const long size = in.base + static_cast<long>(in.len);
    const long from = std::max(size - 768, 0L);
    std::memcpy(raw + (768 - (size - from)), in.buf + (from - in.base),
                static_cast<size_t>(size - from));
  } else {
    const long size = get_filesize(f);
    if (size < 0) return false;
    const long start = size - 768;
    const size_t skip = start < 0 ? static_cast<size_t>(-start) : 0;
    if (std::fseek(f, start < 0 ? 0 : start, SEEK_SET) != 0 ||
        std::fread(raw + skip, 1, sizeof raw - skip, f) != sizeof raw - skip)
      return false;
  }
  for (int k = 0; k < 768; ++k) pal6[k] = static_cast<unsigned char>(raw[k] >> 2);
  return true;
}

// n bytes from the code stream into out; a run longer than what is left carries on in *pending
// (of *value) for the next call. Past the end of the file every byte is 0xFF.
void decode_span(BYTE_READER& in, unsigned char* out, long n, int* value, long* pending) {
  long i = 0;
  while (i < n) {
    if (*pending == 0 && !next_code(in, value, pending)) {
      std::memset(out + i, 0xFF, static_cast<size_t>(n - i));
      return;
    }
    const long k = std::min(*pending, n - i);
    std::memset(out + i, *value, static_cast<size_t>(k));
    i += k;
    *pending -= k;
  }
}

// The header from the first 128 bytes of the reader; bytes the file lacks read as 0xFF.
PCX_HEADER read_header(BYTE_READER& in) {
  unsigned char raw[PCX_HEADER_SIZE];
  std::memset(raw, 0xFF, sizeof raw);
  for (unsigned char& b : raw) {
    const int c = in.get();
    if (c < 0) break;
    b = static_cast<unsigned char>(c);
  }
  return parse_header(raw);
}

// ---- Encoding ----------------------------------------------------------------------------
// The image is encoded a piece of whole rows at a time. A bit map marks the pixels that equal
// the next one in the same row; runs start and end where the marks change, and the code visits
// only those places. The pixels between runs stand alone: each one a literal byte, or a run of
// one from 0xC0 on; they are stored 16 at a time where the processor can shuffle bytes. Lines
// are written unpadded, so the file's codes are those of the rows one after the other, and a
// piece's codes need nothing from the piece before.

constexpr long ENCODE_PIXELS = 8192;   // pixels of a piece: as many whole rows, at least one
constexpr long MAX_WIDTH = INT16_MAX;  // the header's signed word
constexpr long MAX_PIECE = std::max(ENCODE_PIXELS, MAX_WIDTH);
constexpr size_t CODE_SLACK = 16;  // bytes past its codes that encoding a piece may store

// The pixels of a piece, readable 16 at a time up to the end of the image (the last ones from a
// copy), as the vector code reads them.
class PIXELS {
 public:
  PIXELS(const unsigned char* p, long readable) : p_(p), readable_(readable) {
    pad_from_ = readable > 16 ? readable - 16 : 0;
    std::memset(pad_, 0, sizeof pad_);
    std::memcpy(pad_, p + pad_from_, static_cast<size_t>(readable - pad_from_));
  }
  unsigned char operator[](long i) const { return p_[i]; }
  const unsigned char* at16(long i) const {
    return i + 16 <= readable_ ? p_ + i : pad_ + (i - pad_from_);
  }

 private:
  const unsigned char* p_;
  long readable_;  // pixels from p_ on that belong to the image
  long pad_from_;
  unsigned char pad_[32];
};

// Bit i of same: pixel i equals pixel i + 1 of its row, for the px pixels from p on.
void find_same(const unsigned char* p, long px, long readable, int width, uint64_t* same) {
  const long words = (px + 63) / 64;
  long k = 0;
#if defined(__SSE2__)
  for (; k < words && 64 * k + 65 <= readable; ++k) {
    const unsigned char* q = p + 64 * k;
    uint64_t m = 0;
    for (int j = 0; j < 4; ++j) {
      const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q + 16 * j));
      const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q + 16 * j + 1));
      m |= static_cast<uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(a, b))))
           << (16 * j);
    }
    same[k] = m;
  }
#endif
  for (; k < words; ++k) {
    uint64_t m = 0;
    for (long i = 64 * k; i < 64 * k + 64 && i + 1 < readable; ++i)
      m |= static_cast<uint64_t>(p[i] == p[i + 1]) << (i - 64 * k);
    same[k] = m;
  }
  if (px % 64 != 0) same[words - 1] &= (1ull << (px % 64)) - 1;
  for (long last = width - 1; last < px; last += width) same[last / 64] &= ~(1ull << (last % 64));
}

// Pixels standing alone, count from i on, one at a time: both bytes of a code are stored and the
// output moves on by one or two, without a jump that noisy pictures would mispredict.
struct PLAIN_SINGLES {
  static unsigned char* put(const PIXELS& px, long i, long count, unsigned char* o) {
    for (const long end = i + count; i < end; ++i) {
      const unsigned v = px[i];
      const unsigned high = (v + (256 - PCX_RUN)) >> 8;  // 1 from 0xC0 on
      const unsigned first = v ^ ((0u - high) & (v ^ (PCX_RUN + 1)));
      const uint16_t code = static_cast<uint16_t>(v << 8 | first);
      std::memcpy(o, &code, 2);
      o += 1 + high;
    }
    return o;
  }
};

unsigned char* put_run(unsigned char v, long n, unsigned char* o) {
  for (; n > PCX_MAX_RUN; n -= PCX_MAX_RUN) {
    o[0] = PCX_RUN + PCX_MAX_RUN;
    o[1] = v;
    o += 2;
  }
  const bool literal = (n == 1) & (v < PCX_RUN);
  o[0] = literal ? v : static_cast<unsigned char>(PCX_RUN + n);
  o[1] = v;
  return o + 2 - literal;
}

// rows rows of width pixels from p on, of which readable belong to the image; at most 2 bytes a
// pixel and CODE_SLACK more are stored in out. Returns the bytes of the codes.
template <class SINGLES>
size_t encode_piece(const unsigned char* p, int width, int rows, long readable,
                    unsigned char* out) {
  const long px = static_cast<long>(width) * rows;
  uint64_t same[(MAX_PIECE + 63) / 64];
  find_same(p, px, readable, width, same);
  const PIXELS pixels(p, readable);
  unsigned char* o = out;
  long next = 0;       // the first pixel not yet encoded
  long run = -1;       // the first pixel of the run being passed, or -1
  uint64_t carry = 0;  // the mark of the last pixel of the word before
  for (long w = 0; w * 64 < px; ++w) {
    // Where the marks change, a run starts (its first pixel) or ends (its last).
    uint64_t change = same[w] ^ (same[w] << 1 | carry);
    carry = same[w] >> 63;
    for (; change != 0; change &= change - 1) {
      const long at = w * 64 + __builtin_ctzll(change);
      if (run < 0) {
        if (at > next) o = SINGLES::put(pixels, next, at - next, o);
        run = at;
      } else {
        o = put_run(p[run], at - run + 1, o);
        next = at + 1;
        run = -1;
      }
    }
  }
  if (px > next) o = SINGLES::put(pixels, next, px - next, o);
  return static_cast<size_t>(o - out);
}

#if defined(__SSE2__)
// For each mask of pixels from 0xC0 on among 8, the shuffle that spreads the 8 over the output
// with a run byte of one (byte 8 of the source) before each of those, and how many there are.
struct SPREAD {
  unsigned char index[256][16];
  unsigned char added[256];
};

constexpr SPREAD make_spread() {
  SPREAD s{};
  for (int m = 0; m < 256; ++m) {
    int o = 0;
    for (int j = 0; j < 8; ++j) {
      if ((m >> j) & 1) s.index[m][o++] = 8;
      s.index[m][o++] = static_cast<unsigned char>(j);
    }
    s.added[m] = static_cast<unsigned char>(o - 8);
    while (o < 16) s.index[m][o++] = 0x80;
  }
  return s;
}

alignas(16) constexpr SPREAD spread = make_spread();

// PLAIN_SINGLES 16 at a time, with byte shuffles; the stores reach up to 16 bytes past the codes.
struct SHUFFLED_SINGLES {
  __attribute__((target("ssse3"))) static unsigned char* spread8(__m128i source, unsigned high,
                                                                 unsigned n, unsigned char* o) {
    const __m128i index = _mm_load_si128(reinterpret_cast<const __m128i*>(spread.index[high]));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(o), _mm_shuffle_epi8(source, index));
    return o + n + spread.added[high];
  }

  __attribute__((target("ssse3"))) static unsigned char* put(const PIXELS& px, long i, long count,
                                                             unsigned char* o) {
    const __m128i one = _mm_set1_epi8(static_cast<char>(PCX_RUN + 1));
    const __m128i top = _mm_set1_epi8(static_cast<char>(PCX_RUN));
    for (const long end = i + count; i < end; i += 16) {
      const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(px.at16(i)));
      const unsigned n = end - i < 16 ? static_cast<unsigned>(end - i) : 16;
      const unsigned high =
          static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_and_si128(a, top), top))) &
          ((1u << n) - 1);
      const unsigned n1 = n < 8 ? n : 8;
      o = spread8(_mm_unpacklo_epi64(a, one), high & 0xFF, n1, o);
      o = spread8(_mm_unpackhi_epi64(a, one), high >> 8, n - n1, o);
    }
    return o;
  }
};

// All of the piece's code compiled for the processors that shuffle bytes, so that the shuffles
// are inline in its loops.
__attribute__((target("ssse3"), flatten)) size_t encode_piece_ssse3(const unsigned char* p,
                                                                    int width, int rows,
                                                                    long readable,
                                                                    unsigned char* out) {
  return encode_piece<SHUFFLED_SINGLES>(p, width, rows, readable, out);
}

bool has_ssse3() {
  static const bool has = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("ssse3") != 0;
  }();
  return has;
}
#endif

size_t encode_pixels(const unsigned char* p, int width, int rows, long readable,
                     unsigned char* out) {
#if defined(__SSE2__)
  if (has_ssse3()) return encode_piece_ssse3(p, width, rows, readable, out);
#endif
  return encode_piece<PLAIN_SINGLES>(p, width, rows, readable, out);
}

// The file as it is written: large pieces through an unbuffered stream.
class FILE_WRITER {
 public:
  explicit FILE_WRITER(std::FILE* f) : f_(f) {}
  // Room for at least need bytes at the returned place, written out by the next flush once
  // taken with took.
  unsigned char* room(size_t need) {
    if (n_ + need > sizeof buf_) flush();
    return buf_ + n_;
  }
  void took(size_t n) { n_ += n; }
  bool flush() {
    if (n_ > 0 && std::fwrite(buf_, 1, n_, f_) != n_) ok_ = false;
    n_ = 0;
    return ok_;
  }

 private:
  std::FILE* f_;
  bool ok_ = true;
  size_t n_ = 0;
  unsigned char buf_[PCX_HEADER_SIZE + 2 * MAX_PIECE + CODE_SLACK + 1024];
};

}  // namespace

PCX_HEADER::PCX_HEADER()
    : manufacturer(10),
      version(5),
      encoding(1),
      bits_per_pixel(8),
      x(0),
      y(0),
      width(0),
      height(0),
      horz_res(300),
      vert_res(300),
      reserved(0),
      num_color_planes(1),
      bytes_per_line(0),
      palette_type(1) {
  std::memset(ega_palette, 0, sizeof ega_palette);
  std::memset(padding, 0, sizeof padding);
}

PCX_TYPE::PCX_TYPE() : data(nullptr) {}

PCX_TYPE::~PCX_TYPE() {
  if (data != nullptr) far_free(data);
  data = nullptr;
}

namespace {

// The header of an image of at most max_pixels, its width and height made the image's size; false
// for one that is empty or larger (the file is closed then).
bool read_sized_header(std::FILE* f, BYTE_READER& in, long max_pixels, PCX_HEADER* h,
                       bool* cut = nullptr) {
  *h = read_header(in);
  // A file shorter than the header is no PCX image: its missing fields would be made up.
  if (in.base + static_cast<long>(in.pos) < PCX_HEADER_SIZE) {
    std::fclose(f);
    if (cut != nullptr) *cut = true;
    return false;
  }
  // The file holds the right and bottom edges; the image is taken to start at 0, 0.
  const long width = static_cast<long>(h->width) + 1;
  const long height = static_cast<long>(h->height) + 1;
  // The size must fit and, as the header holds it from now on, a signed word.
  if (width < 1 || height < 1 || width > INT16_MAX || height > INT16_MAX ||
      width * height > max_pixels) {
    std::fclose(f);
    return false;
  }
  h->width = static_cast<int16_t>(width);
  h->height = static_cast<int16_t>(height);
  return true;
}

long line_of(const PCX_HEADER& h) {
  return h.bytes_per_line > h.width ? h.bytes_per_line : h.width;
}

}  // namespace

boolean PCX_TYPE::load_pcx(const char* filename, unsigned char* pal) {
  std::FILE* f = open_quietly(filename, "rb");  // a FIFO or a device is refused, not waited on
  if (f == nullptr) return FALSE;
  BYTE_READER in(f);
  PCX_HEADER h;
  if (!read_sized_header(f, in, MAX_PCX_BUFFER - 3, &h)) return FALSE;  // one buffer holds it
  const long width = h.width;
  const long height = h.height;

  // Every byte is set below (the decoder fills all pixels), so the block need not be cleared. It
  // is a new one: a palette that cannot be read leaves the object as it was.
  unsigned char* pixels = create_farptr(width * height + 3, static_cast<unsigned char*>(nullptr));
  pixels[0] = static_cast<unsigned char>(width & 0xFF);
  pixels[1] = static_cast<unsigned char>(height & 0xFF);
  pixels[width * height + 2] = 0;
  decode_pixels(in, pixels + 2, width, height, line_of(h));

  unsigned char pal6[768];
  const bool read = pal == nullptr || read_palette(f, in, pal6);
  std::fclose(f);
  if (!read) {
    far_free(pixels);
    return FALSE;
  }
  if (data != nullptr) far_free(data);
  data = pixels;
  header = h;
  if (pal != nullptr) {
    std::memcpy(pal, pal6, sizeof pal6);
    for (int k = 0; k < 256; ++k) {
      palette[k].red = pal[3 * k];
      palette[k].green = pal[3 * k + 1];
      palette[k].blue = pal[3 * k + 2];
    }
  }
  return TRUE;
}

namespace {

// Replaces the file by what write puts into it, only once all of it is written.
template <class WRITE>
bool replace_by(const char* filename, WRITE write) {
  std::FILE* f = open_replace(filename, "wb");
  if (f == nullptr) return false;
  std::setvbuf(f, nullptr, _IONBF, 0);  // the writer's buffer holds large pieces already
  if (!write(f)) {
    abort_replace(f);
    return false;
  }
  return close_replace(f) == TRUE;
}

// The file of width * height pixels, row by row from pixels on, with the header's fields that do
// not describe the layout and the palette's 256 colours as they stand.
bool write_image(std::FILE* f, const PCX_HEADER& header, const RGB_COLOR* palette,
                 const unsigned char* pixels, int width, int height) {
  if (pixels == nullptr || width < 1 || height < 1 || width > MAX_WIDTH || height > INT16_MAX)
    return false;
  FILE_WRITER out(f);

  unsigned char* h = out.room(PCX_HEADER_SIZE);
  size_t n = 0;
  // The fields that say how the data is laid out describe what is written here, whatever file
  // the header was kept from: 8 bits in one run-length plane, the 256-colour palette at the end.
  h[n++] = 10;
  h[n++] = 5;
  h[n++] = 1;
  h[n++] = 8;
  // The image always starts at 0, 0: other programs take the width as Xmax - Xmin + 1, while
  // our reader takes Xmax + 1, so an Xmin carried from an imported file would cut it for them.
  put_word(h, n, 0);
  put_word(h, n, 0);
  put_word(h, n, static_cast<int16_t>(width - 1));
  put_word(h, n, static_cast<int16_t>(height - 1));
  put_word(h, n, header.horz_res);
  put_word(h, n, header.vert_res);
  std::memcpy(h + n, header.ega_palette, 48);
  n += 48;
  h[n++] = static_cast<unsigned char>(header.reserved);
  h[n++] = 1;
  put_word(h, n, static_cast<int16_t>(width));  // lines are written unpadded
  put_word(h, n, header.palette_type);
  std::memcpy(h + n, header.padding, 58);
  n += 58;
  out.took(n);

  const long total = static_cast<long>(width) * height;
  const int rows_per_piece = static_cast<int>(std::max(1L, ENCODE_PIXELS / width));
  for (int r = 0; r < height; r += rows_per_piece) {
    const int rows = std::min(rows_per_piece, height - r);
    const long first = static_cast<long>(r) * width;
    unsigned char* codes = out.room(2 * static_cast<size_t>(rows) * width + CODE_SLACK);
    out.took(encode_pixels(pixels + first, width, rows, total - first, codes));
  }

  unsigned char* p = out.room(769);
  p[0] = PCX_PALETTE_MARK;
  for (int k = 0; k < 256; ++k) {
    p[1 + 3 * k] = palette[k].red;
    p[2 + 3 * k] = palette[k].green;
    p[3 + 3 * k] = palette[k].blue;
  }
  out.took(769);
  return out.flush();
}

// A game palette's colours as a PCX file holds them, each by the one 6-bit to 8-bit rule.
void colours_of(const uint8_t* pal6, RGB_COLOR* palette) {
  for (int k = 0; k < 256; ++k) {
    palette[k].red = imgx::to8(pal6[3 * k]);
    palette[k].green = imgx::to8(pal6[3 * k + 1]);
    palette[k].blue = imgx::to8(pal6[3 * k + 2]);
  }
}

}  // namespace

boolean PCX_TYPE::save_pcx(const char* filename) {
  if (data == nullptr || header.width < 1 || header.height < 1) return FALSE;
  return to_boolean(replace_by(filename, [this](std::FILE* f) { return write_pcx(f) == TRUE; }));
}

boolean PCX_TYPE::write_pcx(std::FILE* f) {
  if (data == nullptr) return FALSE;
  return to_boolean(write_image(f, header, palette, data + 2, header.width, header.height));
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
    for (int c = 0; c < w; ++c) x_put_pix(x + c, y + r, VisiblePageOffs, data[2 + r * w + c]);
  x_show_mouse();
}

namespace imgx {

namespace {

// The three planes of each line (red, green, blue bytes, plane bytes of each) as RGBA. The codes
// run on from line to line, so lines of little padding are decoded as one stream by the fast
// decoder of the 8-bit images; others (a damaged bytes-per-line could make the stream gigabytes)
// line by line.
void decode_rgb(BYTE_READER& in, long w, long ht, long plane, std::vector<uint8_t>* rgba) {
  rgba->assign(static_cast<size_t>(4 * w * ht), 255);
  const auto spread = [&](const unsigned char* line, long y) {
    uint8_t* out = rgba->data() + 4 * w * y;
    for (long x = 0; x < w; ++x)
      for (int c = 0; c < 3; ++c) out[4 * x + c] = line[c * plane + x];
  };
  if (plane <= w + 16) {
    std::vector<unsigned char> planes(static_cast<size_t>(3 * plane * ht));
    decode_unpadded(in, planes.data(), 3 * plane * ht);
    for (long y = 0; y < ht; ++y) spread(planes.data() + 3 * plane * y, y);
    return;
  }
  std::vector<unsigned char> line(static_cast<size_t>(3 * plane));
  int value = 0;
  long pending = 0;
  for (long y = 0; y < ht; ++y) {
    decode_span(in, line.data(), 3 * plane, &value, &pending);
    spread(line.data(), y);
  }
}

}  // namespace

const char PCX_CUT_HEADER[] = "not a PCX file: shorter than its 128-byte header";

bool read_pcx(const std::string& name, PNG_IMAGE* image, std::string* error,
              const PNG_LIMITS& limits, PCX_HEADER* header) {
  *image = PNG_IMAGE();
  std::FILE* f = open_quietly(name.c_str(), "rb");  // a FIFO or a device is refused, not waited on
  if (f == nullptr) {
    *error = "cannot open the file";
    return false;
  }
  BYTE_READER in(f);
  PCX_HEADER h;
  bool cut = false;
  const bool sized = read_sized_header(f, in, limits.max_pixels, &h, &cut);  // else closed
  if (cut) {
    *error = PCX_CUT_HEADER;
    return false;
  }
  if (sized && (h.width > limits.max_width || h.height > limits.max_height)) std::fclose(f);
  if (!sized || h.width > limits.max_width || h.height > limits.max_height) {
    *error = "an empty or too large image";
    return false;
  }
  if (header != nullptr) *header = h;
  const long w = h.width;
  const long ht = h.height;
  const bool indexed = h.bits_per_pixel == 8 && h.num_color_planes == 1;
  if (!indexed && !(h.bits_per_pixel == 8 && h.num_color_planes == 3)) {
    std::fclose(f);
    *error = std::to_string(h.bits_per_pixel * h.num_color_planes) + "-bit image";
    return false;
  }
  const long line = line_of(h);
  image->width = static_cast<int>(w);
  image->height = static_cast<int>(ht);
  image->indexed = indexed;
  if (indexed) {
    image->pixels.resize(static_cast<size_t>(w * ht));
    decode_pixels(in, image->pixels.data(), w, ht, line);
    // The colours as the game holds them, as load_pcx gives them: matching sees what a picture
    // shows, and the exact palette test compares 6-bit values either way.
    uint8_t pal6[768];
    if (!read_palette(f, in, pal6)) {
      std::fclose(f);
      *image = PNG_IMAGE();
      *error = "could not read the file's palette";
      return false;
    }
    palette_to8(pal6, image->palette);
    image->colours = 256;
  } else {
    image->kind = "truecolour";
    decode_rgb(in, w, ht, line, &image->pixels);
  }
  std::fclose(f);
  return true;
}

bool read_image(const std::string& name, PNG_IMAGE* image, std::string* error,
                const PNG_LIMITS& limits, PCX_HEADER* header) {
  if (is_png_name(name)) return read_png(name, image, error, limits);
  return read_pcx(name, image, error, limits, header);
}

bool save_pcx(const std::string& name, const PCX_HEADER& header, int width, int height,
              const uint8_t* pixels, const uint8_t* pal6) {
  RGB_COLOR palette[256];
  colours_of(pal6, palette);
  return replace_by(name.c_str(), [&](std::FILE* f) {
    return write_image(f, header, palette, pixels, width, height);
  });
}

bool encode_pcx(const PCX_HEADER& header, int width, int height, const uint8_t* pixels,
                const uint8_t* pal6, std::vector<uint8_t>* bytes) {
  RGB_COLOR palette[256];
  colours_of(pal6, palette);
  char* text = nullptr;
  size_t size = 0;
  std::FILE* f = open_memstream(&text, &size);
  bool ok = f != nullptr && write_image(f, header, palette, pixels, width, height);
  ok = f != nullptr && std::fclose(f) == 0 && ok;
  if (ok) bytes->assign(text, text + size);
  std::free(text);
  return ok;
}

}  // namespace imgx

boolean load_pcx_rgb(const char* filename, long max_pixels, int* width, int* height,
                     std::vector<uint8_t>* rgba) {
  imgx::PNG_IMAGE image;
  std::string error;
  imgx::PNG_LIMITS limits;
  limits.max_width = limits.max_height = INT16_MAX;
  limits.max_pixels = max_pixels;
  if (!imgx::read_pcx(filename, &image, &error, limits) || image.indexed) return FALSE;
  *width = image.width;
  *height = image.height;
  rgba->swap(image.pixels);
  return TRUE;
}
