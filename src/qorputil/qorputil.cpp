// The error codes and texts of the game formats, the helpers their readers and writers share, and
// the game palette files.
#include <algorithm>
#include <cstring>

#include "fileutil.h"
#include "genutil.h"
#include "qorputil.h"

// Holds the shared error state, the byte-level input and output under the picture readers and
// writers, and the loading and saving of palettes. READER keeps a window of the file in memory:
// buf_[pos_] up to buf_[len_ - 1] is still unread and start_ is the file position of buf_[0], so
// refill, read_slow and seek must move the three together. The helpers report failure only by
// their return value and leave the code to their caller, while the palette functions set
// qor_error_code themselves.
thread_local int16_t qor_error_code = QOR_ERR_NONE;

const char* const qor_error_msgs[6] = {
    "No Error Code Generated",     "Unknown File Format",
    "Failed to Open File",         "Short Count Received on File Read/Write",
    "Invalid Image Size Received", "Invalid Number of Images Received",
};

namespace qorputil_io {

uint16_t read_word(std::FILE* f) {
  // Two statements fix the order of the getc calls; inside one expression the compiler could take
  // the high byte first.
  const unsigned lo = static_cast<unsigned>(std::getc(f)) & 0xFF;  // EOF (-1) gives 0xFF
  const unsigned hi = static_cast<unsigned>(std::getc(f)) & 0xFF;
  return static_cast<uint16_t>(lo | (hi << 8));
}

void put_word(unsigned char* buf, int& pos, uint16_t w) {
  buf[pos++] = static_cast<unsigned char>(w & 0xFF);
  buf[pos++] = static_cast<unsigned char>(w >> 8);
}

boolean read_block(std::FILE* f, unsigned char* buf, unsigned long n) {
  if (n == 0) return TRUE;
  return to_boolean(std::fread(buf, 1, n, f) == n);
}

unsigned char* new_pixel_block(unsigned long pixels, uint16_t width, uint16_t height,
                               unsigned char* old) {
  // The editor shows width * height pixels from every block, whatever the file gave.
  const unsigned long shown = static_cast<unsigned long>(width) * height;
  // A 10 x 10 picture with 40 bytes in its file gets max(40, 100) + 1 = 101 bytes. The extra byte
  // keeps the request above zero for an empty picture.
  return create_ptr((pixels > shown ? pixels : shown) + 1, old);
}

READER::READER(std::FILE* f, size_t buffer_size)
    : f_(f),
      buf_(new unsigned char[buffer_size < 4096 ? 4096 : buffer_size]),
      size_(buffer_size < 4096 ? 4096 : buffer_size) {}

READER::~READER() { delete[] buf_; }

bool READER::refill() {
  // Must come before fread overwrites len_, since the old window's length is what start_ moves by.
  start_ += static_cast<long>(len_);
  pos_ = 0;
  len_ = std::fread(buf_, 1, size_, f_);
  return len_ > 0;
}

size_t READER::read_slow(unsigned char* dst, size_t n) {
  size_t done = 0;
  while (done < n) {
    if (pos_ == len_) {
      if (n - done >= size_) {  // a large block goes straight into place
        const size_t got = std::fread(dst + done, 1, n - done, f_);
        // The emptied window and the direct read both lie behind the new position: start_ 0, len_
        // 4096 and got 10000 make tell() 14096.
        start_ += static_cast<long>(len_ + got);
        pos_ = len_ = 0;
        return done + got;
      }
      if (!refill()) break;
    }
    const size_t k = std::min(n - done, len_ - pos_);
    std::memcpy(dst + done, buf_ + pos_, k);
    pos_ += k;
    done += k;
  }
  return done;
}

void READER::seek(long position) {
  // The end of the window counts as inside: pos_ then equals len_, and the next read refills from
  // where f_ already stands.
  if (position >= start_ && position <= start_ + static_cast<long>(len_)) {
    pos_ = static_cast<size_t>(position - start_);
    return;
  }
  std::fseek(f_, position, SEEK_SET);
  start_ = position;
  pos_ = len_ = 0;
}

boolean write_entry(std::FILE* f, const QOR_PICTURE& pic, uint16_t size) {
  unsigned char head[12];
  int pos = 0;
  put_word(head, pos, static_cast<uint16_t>(pic.x_offset));
  put_word(head, pos, static_cast<uint16_t>(pic.y_offset));
  put_word(head, pos, pic.width);
  put_word(head, pos, pic.height);
  put_word(head, pos, pic.null_bytes);
  put_word(head, pos, size);
  // The header is out before a null data is noticed, so a caller must discard the file on FALSE,
  // as save_img does with abort_replace.
  if (std::fwrite(head, 1, sizeof head, f) != sizeof head) return FALSE;
  if (size == 0) return TRUE;
  if (pic.data == nullptr) return FALSE;
  return to_boolean(std::fwrite(pic.data, 1, size, f) == size);
}

}  // namespace qorputil_io

// ---- Game palette files ---------------------------------------------------------------------

boolean load_qorpal(const char* filename, unsigned char* pal) {
  std::FILE* f = openfile(filename, "rb", FALSE);
  if (f == nullptr) {
    qor_error_code = QOR_ERR_OPEN;
    return FALSE;
  }
  // A 776-byte file carries an 8-byte header before the colours.
  if (get_filesize(f) == 776) std::fseek(f, 8, SEEK_SET);
  // Reads straight into pal, so a short file fails with the front of pal already overwritten.
  const size_t got = std::fread(pal, 1, 768, f);
  std::fclose(f);
  if (got < 768) {
    qor_error_code = QOR_ERR_SHORT;
    return FALSE;
  }
  return TRUE;
}

boolean save_qorpal(const char* filename, unsigned char* pal) {
  std::FILE* f = open_replace(filename, "wb");
  if (f == nullptr) {
    qor_error_code = QOR_ERR_OPEN;
    return FALSE;
  }
  if (std::fwrite(pal, 1, 768, f) != 768) {
    abort_replace(f);
    qor_error_code = QOR_ERR_SHORT;
    return FALSE;
  }
  if (!close_replace(f)) {
    qor_error_code = QOR_ERR_SHORT;
    return FALSE;
  }
  return TRUE;
}
