// The game's picture formats: one picture (IMG file), the set of up to 100 pictures (CIF files),
// the read-only texture archives (TEXTURE.nnn) and the game palette files, with the error codes
// that every failing function leaves in qor_error_code.
//
// IMG / CIF entry header, six little-endian words: x_offset, y_offset, width, height, null_bytes,
// image_size, then image_size pixel bytes row by row. A CIF entry whose width * height differs
// from image_size is compressed: 64 skipped bytes, then codes (below 162 one pixel; 162 and above
// a run: b - 161 pixels of the colour byte that follows). A compressed entry is the last one read.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "boolean.h"

// Limits of a picture read from a file with a header.
constexpr unsigned MAX_QOR_WIDTH = 340;
constexpr unsigned MAX_QOR_HEIGHT = 220;
constexpr unsigned MAX_QOR_IMAGE_SIZE = 65000;
// Pictures in one set, and pictures read from one texture archive.
constexpr int MAX_QOR_PICS = 100;

// Codes of qor_error_code; the texts are qor_error_msgs[code].
enum {
  QOR_ERR_NONE = 0,       // "No Error Code Generated"
  QOR_ERR_FORMAT = 1,     // "Unknown File Format"
  QOR_ERR_OPEN = 2,       // "Failed to Open File"
  QOR_ERR_SHORT = 3,      // "Short Count Received on File Read/Write"
  QOR_ERR_SIZE = 4,       // "Invalid Image Size Received"
  QOR_ERR_NUM_IMAGES = 5  // "Invalid Number of Images Received"
};

// Set only when a function of the formats fails; never reset on success. Each thread has its own,
// so that files read on several threads at once report their own failures.
extern thread_local int16_t qor_error_code;
extern const char* const qor_error_msgs[6];

class QOR_PICTURE {
 public:
  int16_t x_offset;
  int16_t y_offset;
  uint16_t width;
  uint16_t height;
  uint16_t image_size;  // pixel bytes held in data (the file's sixth header word)
  uint16_t null_bytes;  // the file's fifth header word, carried unchanged
  unsigned char* data;  // width * height pixels row by row (at least), owned; may be null
  boolean rle;          // decoded from a compressed CIF entry

  QOR_PICTURE();
  ~QOR_PICTURE();
  QOR_PICTURE(const QOR_PICTURE&) = delete;
  QOR_PICTURE& operator=(const QOR_PICTURE&) = delete;

  // Frees the pixels and zeroes the fields; null_bytes keeps its value.
  void destroy();
  // Reads an IMG file: with a header, or (name containing ".img" in any case) a headerless 320 x
  // 200 file of 64000 bytes, or 64768 bytes whose last 768 go into pal. The pixel block always
  // holds at least width * height + 1 bytes (zeros beyond what the file gives). Fails with code 2,
  // 3 or 4; after code 2 or 4 the picture is unchanged. pal_read (if not null) tells whether pal
  // received one.
  boolean load_img(const char* filename, unsigned char* pal, boolean* pal_read = nullptr);
  // Writes an IMG file with a header; the old file is replaced only by a complete new one.
  boolean save_img(const char* filename);
  // What save_img writes, into an open stream (for example one in memory).
  boolean write_img(std::FILE* f) const;
};

class QORPIC_ARRAY {
 public:
  QOR_PICTURE* pics[MAX_QOR_PICS];
  int16_t num_pics;

  QORPIC_ARRAY();
  ~QORPIC_ARRAY();
  QORPIC_ARRAY(const QORPIC_ARRAY&) = delete;
  QORPIC_ARRAY& operator=(const QORPIC_ARRAY&) = delete;

  void destroy();
  // By the last three characters of the name (any case): "IMG" into pics[index], "CIF" appended,
  // a texture archive name (istexture) replaces the set; anything else fails with code 1. An
  // IMG index outside 0..99 fails with code 5. pal_read (if not null) tells whether pal received
  // an IMG file's palette.
  boolean load_pic(const char* filename, unsigned char* pal, const int index,
                   boolean* pal_read = nullptr);
  // Appends the entries of a CIF file; a full set adds nothing and fails with code 5.
  boolean load_cif(const char* filename);
  // Replaces the set by the pictures of the texture archive filename (whatever its name, so also
  // with a directory part); after a failure the set is unchanged.
  boolean load_texture(const char* filename);
  // "IMG": pics[index] as an IMG file (a missing picture fails with code 5, writing nothing);
  // "CIF": the whole set; anything else fails with code 1.
  boolean save_pic(const char* filename, const int index);
  // All pictures in use, uncompressed, skipping null entries; every entry's size word is its
  // width * height, so that it reads back as the picture shown. A picture beyond the reader's
  // limits fails with code 4 before anything is written.
  boolean save_cif(const char* filename);
  // What save_cif writes, into an open stream (for example one in memory); the same refusals.
  boolean write_cif(std::FILE* f) const;
  // The same for every picture, also one beyond the reader's limits (for work that must not be
  // lost: such a file reads back once the picture is cut down).
  boolean save_cif_unchecked(const char* filename);

 private:
  boolean cif_fits() const;
  boolean write_entries(std::FILE* f) const;
};

// load_cif, also telling where the reader stopped: *end receives the file position after the last
// entry it took (for a compressed entry, after the last code byte it decoded). Bytes from there
// on are not part of the set.
boolean load_cif_extent(QORPIC_ARRAY& set, const char* filename, long* end);

// ---- Texture archives (read only) ----------------------------------------------------------
// Word count, 24 bytes of text, count * 20-byte directory records (type1, 32-bit offset of the
// picture header, type2, 12 bytes), then 28-byte picture headers (the IMG header words with
// image_size = 28 + pixel bytes, and 16 bytes more). Pictures whose headers lie a multiple of 28
// bytes apart, at most 280, form a group; a group's rows follow its last header, interleaved in
// the member order 0, 1, ..., n-1, n-1, ..., 0, 0, 1, ...

class TEXTURE_HEADER {
 public:
  uint16_t type1;
  uint32_t offset;  // absolute position of the picture's header
  uint16_t type2;
  char extra_header[12];

  TEXTURE_HEADER();
};

class TEXTURE_PIC : public QOR_PICTURE {
 public:
  char extra_header[16];  // last 16 bytes of the 28-byte picture header
  // image_size here counts the 28-byte header too: image_size - 28 pixel bytes.

  TEXTURE_PIC();
  ~TEXTURE_PIC();
};

constexpr int MAX_TEXTURE_GROUPS = 50;
constexpr int MAX_TEXTURE_SUBGROUPS = 10;

class TEXTURE_TYPE {
 public:
  uint16_t num_images;  // records in the file (only the first 100 are read)
  char text[26];
  TEXTURE_HEADER* header[MAX_QOR_PICS];
  TEXTURE_PIC* pics[MAX_QOR_PICS];
  char* extra_file;
  uint32_t extra_file_length;

  TEXTURE_TYPE();
  ~TEXTURE_TYPE();
  TEXTURE_TYPE(const TEXTURE_TYPE&) = delete;
  TEXTURE_TYPE& operator=(const TEXTURE_TYPE&) = delete;

  // Deletes headers and pictures; num_images and text stay.
  void destroy();
  // Fails with code 2, 3, 4 (a picture over 65000 pixels or bytes, or with image_size below 28)
  // or 5 (no records). Every picture's block holds at least width * height + 1 bytes.
  boolean load_texture(const char* filename);
};

// Where load_texture found each row of pixels: picture pic's bytes from first (width of them, at
// least 1) came from the file position pos. Lets a tool write edited pictures back in place.
struct TEXTURE_ROW {
  int pic;
  unsigned first;
  unsigned width;
  long pos;
};
// load_texture, also telling where every row was read (rows, at most rows_size of them; *count
// receives how many were read, which may exceed rows_size).
boolean load_texture_rows(TEXTURE_TYPE& texture, const char* filename, TEXTURE_ROW* rows,
                          long rows_size, long* count);

// TRUE for an 11-character name "TEXTURE?ddd" (any case, three digits); no directory part.
boolean istexture(const char* filename);

// ---- Game palette files ---------------------------------------------------------------------
// 768 bytes of 6-bit red, green, blue; a file of exactly 776 bytes has 8 bytes before them.
boolean load_qorpal(const char* filename, unsigned char* pal);
// Writes the plain 768-byte form; the old file is replaced only by a complete new one.
boolean save_qorpal(const char* filename, unsigned char* pal);

// ---- Helpers shared by the readers and writers of this module ---------------------------------
namespace qorputil_io {
// One little-endian word read byte by byte; a byte past the end of the file counts as 0xFF.
uint16_t read_word(std::FILE* f);
// Appends a word, low byte first, to a header being built.
void put_word(unsigned char* buf, int& pos, uint16_t w);
// Reads n bytes into buf; TRUE if all arrived.
boolean read_block(std::FILE* f, unsigned char* buf, unsigned long n);
// A zero-filled pixel block of max(pixels, width * height) + 1 bytes, replacing old.
unsigned char* new_pixel_block(unsigned long pixels, uint16_t width, uint16_t height,
                               unsigned char* old);
// A read-only file through a large buffer of its own, so that the many short reads and the seeks
// between headers of a texture archive or CIF file stay inside memory (a buffer as large as the
// file reads it only once). Past the end of the file get gives -1 and word counts such bytes as
// 0xFF.
class READER {
 public:
  READER(std::FILE* f, size_t buffer_size);
  ~READER();
  READER(const READER&) = delete;
  READER& operator=(const READER&) = delete;
  int get() {
    if (pos_ == len_ && !refill()) return -1;
    return buf_[pos_++];
  }
  uint16_t word() {
    const unsigned lo = static_cast<unsigned>(get()) & 0xFF;
    const unsigned hi = static_cast<unsigned>(get()) & 0xFF;
    return static_cast<uint16_t>(lo | (hi << 8));
  }
  // Reads up to n bytes into dst; the number read.
  size_t read(unsigned char* dst, size_t n) {
    if (n <= len_ - pos_) {
      std::memcpy(dst, buf_ + pos_, n);
      pos_ += n;
      return n;
    }
    return read_slow(dst, n);
  }
  boolean read_all(unsigned char* dst, size_t n) { return to_boolean(read(dst, n) == n); }
  void seek(long position);
  long tell() const { return start_ + static_cast<long>(pos_); }

 private:
  bool refill();
  size_t read_slow(unsigned char* dst, size_t n);
  std::FILE* f_;
  unsigned char* buf_;
  size_t size_;
  long start_ = 0;  // file position of buf_[0]
  size_t pos_ = 0;
  size_t len_ = 0;
};

// Writes the 12-byte header with the given image_size, then size bytes of data; TRUE if all left.
boolean write_entry(std::FILE* f, const QOR_PICTURE& pic, uint16_t size);
}  // namespace qorputil_io
