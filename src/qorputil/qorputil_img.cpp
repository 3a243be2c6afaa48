// QOR_PICTURE: one game picture and its IMG file (with a header, or headerless 320 x 200).
#include <cstring>

#include "fileutil.h"
#include "genutil.h"
#include "qorputil.h"

using namespace qorputil_io;

namespace {

// Loads, saves and frees a single picture. load_img tells a headerless file from one with a header
// by name and exact length, then reads the pixels into a new block; save_img writes the header
// form through write_entry. The picture owns data, so a load passes the old block to
// new_pixel_block for replacement, and destroy frees it.
constexpr long RAW_IMG_LENGTH = 64000;                     // 320 x 200 pixels, nothing else
constexpr long RAW_IMG_PAL_LENGTH = RAW_IMG_LENGTH + 768;  // the same, then a palette

// ".img" anywhere in the name, in any case: a file listed as "full.img" may be FULL.IMG on the
// disk, and the name a user types may be in either case. No file with a header has one of the two
// headerless lengths within the size limits, so the name only confirms what the length says.
bool raw_img_name(const char* filename) {
  for (const char* p = filename; p[0] != '\0' && p[1] != '\0' && p[2] != '\0' && p[3] != '\0'; ++p)
    if (p[0] == '.' && (p[1] | 0x20) == 'i' && (p[2] | 0x20) == 'm' && (p[3] | 0x20) == 'g')
      return true;
  return false;
}

boolean fail(std::FILE* f, int code) {
  if (f != nullptr) std::fclose(f);
  qor_error_code = static_cast<int16_t>(code);
  return FALSE;
}

}  // namespace

QOR_PICTURE::QOR_PICTURE()
    : x_offset(0),
      y_offset(0),
      width(0),
      height(0),
      image_size(0),
      null_bytes(0),
      data(nullptr),
      rle(FALSE) {}

QOR_PICTURE::~QOR_PICTURE() { destroy(); }

void QOR_PICTURE::destroy() {
  if (data != nullptr) far_free(data);
  // The null lets destroy run twice, as when the destructor follows an explicit call.
  data = nullptr;
  x_offset = y_offset = 0;
  width = height = image_size = 0;
  rle = FALSE;
}

boolean QOR_PICTURE::load_img(const char* filename, unsigned char* pal, boolean* pal_read) {
  if (pal_read != nullptr) *pal_read = FALSE;
  std::FILE* f = openfile(filename, "rb", FALSE);
  if (f == nullptr) return fail(nullptr, QOR_ERR_OPEN);
  const long length = get_filesize(f);
  // The headerless forms are told by their length, under an ".img" name.
  const bool raw_name = raw_img_name(filename);
  if (raw_name && (length == RAW_IMG_LENGTH || length == RAW_IMG_PAL_LENGTH)) {
    x_offset = y_offset = 0;
    width = 320;
    height = 200;
    image_size = static_cast<uint16_t>(RAW_IMG_LENGTH);
    null_bytes = 0;
    rle = FALSE;
    data = new_pixel_block(image_size, width, height, data);
    if (!read_block(f, data, image_size)) return fail(f, QOR_ERR_SHORT);
    if (length == RAW_IMG_PAL_LENGTH && pal != nullptr) {
      if (!read_block(f, pal, 768)) return fail(f, QOR_ERR_SHORT);
      if (pal_read != nullptr) *pal_read = TRUE;
    }
    std::fclose(f);
    return TRUE;
  }

  const uint16_t xo = read_word(f), yo = read_word(f), w = read_word(f), h = read_word(f);
  const uint16_t nb = read_word(f), size = read_word(f);
  // A rejected header leaves the picture as it was.
  if (size > MAX_QOR_IMAGE_SIZE || w > MAX_QOR_WIDTH || h > MAX_QOR_HEIGHT)
    return fail(f, QOR_ERR_SIZE);
  x_offset = static_cast<int16_t>(xo);
  y_offset = static_cast<int16_t>(yo);
  width = w;
  height = h;
  null_bytes = nb;
  image_size = size;
  rle = FALSE;
  data = new_pixel_block(image_size, width, height, data);
  if (!read_block(f, data, image_size)) return fail(f, QOR_ERR_SHORT);
  std::fclose(f);
  return TRUE;
}

boolean QOR_PICTURE::save_img(const char* filename) {
  std::FILE* f = open_replace(filename, "wb");
  if (f == nullptr) {
    qor_error_code = QOR_ERR_OPEN;
    return FALSE;
  }
  if (!write_img(f)) {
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

boolean QOR_PICTURE::write_img(std::FILE* f) const {
  if (write_entry(f, *this, image_size)) return TRUE;
  qor_error_code = QOR_ERR_SHORT;
  return FALSE;
}
