// QORPIC_ARRAY: the set of up to 100 pictures, its CIF files, and the choice of reader and
// writer by the file name.
#include <strings.h>
#include <algorithm>
#include <cstring>
#include <new>

#include "fileutil.h"
#include "genutil.h"
#include "qorputil.h"

using namespace qorputil_io;

namespace {

constexpr int CIF_SKIPPED_BYTES = 64;  // before the codes of a compressed entry
constexpr int CIF_FIRST_RUN = 162;     // code bytes from here on start a run
// Fewer bytes than this after an entry are trailing junk, not another entry.
constexpr long CIF_MIN_REST = 10;

enum class Kind { IMG, CIF, OTHER };

Kind kind_of(const char* filename) {
  const size_t n = std::strlen(filename);
  const char* tail = filename + (n > 3 ? n - 3 : 0);
  if (strcasecmp(tail, "IMG") == 0) return Kind::IMG;
  if (strcasecmp(tail, "CIF") == 0) return Kind::CIF;
  return Kind::OTHER;
}

boolean fail(std::FILE* f, int code) {
  if (f != nullptr) std::fclose(f);
  qor_error_code = static_cast<int16_t>(code);
  return FALSE;
}

// A run byte b stands for b - 161 pixels of the colour that follows it, so that 162 gives one
// pixel: the only way to store a single pixel of a colour of 162 or more. A byte past the end of
// the file is one pixel of 255, never a run byte: a stream cut short fills the positions left up
// to image_size one by one and stops there.
void decode_cif_codes(READER& in, QOR_PICTURE& pic) {
  const unsigned shown = static_cast<unsigned>(pic.width) * pic.height;
  const unsigned positions = pic.image_size;
  unsigned pos = 0;
  while (pos < positions) {
    const int code = in.get();
    if (code < CIF_FIRST_RUN) {
      if (pos < shown) pic.data[pos] = static_cast<unsigned char>(code < 0 ? 0xFF : code);
      ++pos;
      continue;
    }
    const unsigned char c = static_cast<unsigned char>(in.get() & 0xFF);
    const unsigned run = static_cast<unsigned>(code - CIF_FIRST_RUN + 1);
    const unsigned end = pos + run;
    for (unsigned k = pos; k < end && k < shown; ++k) pic.data[k] = c;
    pos = end;
  }
}

// Where load_cif stopped, for load_cif_extent; only that call sets it.
thread_local long* cif_end = nullptr;

}  // namespace

QORPIC_ARRAY::QORPIC_ARRAY() : num_pics(0) {
  for (QOR_PICTURE*& p : pics) p = nullptr;
}

QORPIC_ARRAY::~QORPIC_ARRAY() { destroy(); }

void QORPIC_ARRAY::destroy() {
  for (QOR_PICTURE*& p : pics) {
    delete p;
    p = nullptr;
  }
  num_pics = 0;
}

boolean QORPIC_ARRAY::load_pic(const char* filename, unsigned char* pal, const int index,
                               boolean* pal_read) {
  if (pal_read != nullptr) *pal_read = FALSE;
  switch (kind_of(filename)) {
    case Kind::IMG:
      if (index < 0 || index >= MAX_QOR_PICS) return fail(nullptr, QOR_ERR_NUM_IMAGES);
      if (pics[index] == nullptr) {
        pics[index] = new (std::nothrow) QOR_PICTURE;
        if (pics[index] == nullptr)
          bug("Could not allocate memory for pointer!", "*pics[0] (%d)",
              static_cast<int>(sizeof(QOR_PICTURE)));
        // Only by one, whatever the index: the slots between stay outside the set.
        if (index >= num_pics) ++num_pics;
      }
      return pics[index]->load_img(filename, pal, pal_read);
    case Kind::CIF: return load_cif(filename);
    case Kind::OTHER: break;
  }
  if (!istexture(filename)) return fail(nullptr, QOR_ERR_FORMAT);
  return load_texture(filename);
}

boolean QORPIC_ARRAY::load_texture(const char* filename) {
  TEXTURE_TYPE texture;
  if (!texture.load_texture(filename)) return FALSE;
  destroy();
  int i = 0;
  for (; i < texture.num_images && i < MAX_QOR_PICS; ++i) {
    TEXTURE_PIC* src = texture.pics[i];
    QOR_PICTURE* p = new (std::nothrow) QOR_PICTURE;
    if (p == nullptr)
      bug("Could not allocate memory for pointer!", "QORPIC_ARRAY::load_pic() - *pics[i] (%d)",
          static_cast<int>(sizeof(QOR_PICTURE)));
    pics[i] = p;
    p->x_offset = src->x_offset;
    p->y_offset = src->y_offset;
    p->width = src->width;
    p->height = src->height;
    p->null_bytes = src->null_bytes;
    // The archive counts the 28-byte picture header in image_size; the set counts pixels only.
    p->image_size = static_cast<uint16_t>(src->image_size - 28);
    p->data = src->data;
    src->data = nullptr;
  }
  num_pics = static_cast<int16_t>(i);
  return TRUE;
}

boolean QORPIC_ARRAY::load_cif(const char* filename) {
  std::FILE* f = openfile(filename, "rb", FALSE);
  if (f == nullptr) return fail(nullptr, QOR_ERR_OPEN);
  const long length = get_filesize(f);
  if (num_pics >= MAX_QOR_PICS) return fail(f, QOR_ERR_NUM_IMAGES);

  READER in(f, 1 << 16);
  for (;;) {
    if (pics[num_pics] == nullptr) {
      pics[num_pics] = new (std::nothrow) QOR_PICTURE;
      if (pics[num_pics] == nullptr)
        bug("Could not allocate memory for pointer!", "load_cif(%s) - *pics[] (%d)", filename,
            static_cast<int>(sizeof(QOR_PICTURE)));
    }
    QOR_PICTURE& p = *pics[num_pics];
    p.x_offset = static_cast<int16_t>(in.word());
    p.y_offset = static_cast<int16_t>(in.word());
    p.width = in.word();
    p.height = in.word();
    p.null_bytes = in.word();
    p.image_size = in.word();
    const unsigned long pixels = static_cast<unsigned long>(p.width) * p.height;
    p.rle = to_boolean(static_cast<uint16_t>(pixels) != p.image_size);

    if (p.image_size > MAX_QOR_IMAGE_SIZE || p.width > MAX_QOR_WIDTH || p.height > MAX_QOR_HEIGHT ||
        pixels > MAX_QOR_IMAGE_SIZE) {
      write_log_entry("ERROR: Cif Image #%d too Large (%d/%d) %d, Offset = %lX", num_pics, p.width,
                      p.height, p.image_size, static_cast<unsigned long>(in.tell()));
      // The slot is outside the set; it must not keep sizes its old block cannot back.
      p.destroy();
      return fail(f, QOR_ERR_SIZE);
    }
    p.data = new_pixel_block(pixels, p.width, p.height, p.data);

    if (!p.rle) {
      if (!in.read_all(p.data, p.image_size)) return fail(f, QOR_ERR_SHORT);
      ++num_pics;
      if (in.tell() + CIF_MIN_REST < length && num_pics < MAX_QOR_PICS) continue;
      if (cif_end != nullptr) *cif_end = in.tell();
      std::fclose(f);
      return TRUE;
    }

    // A compressed entry is the last one this reader takes from the file.
    in.seek(in.tell() + CIF_SKIPPED_BYTES);
    decode_cif_codes(in, p);
    p.image_size = static_cast<uint16_t>(pixels);
    ++num_pics;
    if (cif_end != nullptr) *cif_end = std::min(in.tell(), length);
    std::fclose(f);
    return TRUE;
  }
}

boolean QORPIC_ARRAY::save_pic(const char* filename, const int index) {
  switch (kind_of(filename)) {
    case Kind::IMG:
      // Nothing to write: the old file stays as it is.
      if (index < 0 || index >= MAX_QOR_PICS || pics[index] == nullptr)
        return fail(nullptr, QOR_ERR_NUM_IMAGES);
      return pics[index]->save_img(filename);
    case Kind::CIF: return save_cif(filename);
    case Kind::OTHER: break;
  }
  return fail(nullptr, QOR_ERR_FORMAT);
}

boolean QORPIC_ARRAY::cif_fits() const {
  // An entry must read back as the uncompressed picture shown, so its size word is its pixel
  // count; a picture the reader would refuse is not written at all.
  for (int i = 0; i < num_pics; ++i) {
    const QOR_PICTURE* p = pics[i];
    if (p == nullptr) continue;
    const unsigned long pixels = static_cast<unsigned long>(p->width) * p->height;
    if (p->width > MAX_QOR_WIDTH || p->height > MAX_QOR_HEIGHT || pixels > MAX_QOR_IMAGE_SIZE)
      return fail(nullptr, QOR_ERR_SIZE);
  }
  return TRUE;
}

namespace {

// An entry whose size word holds its pixel count. A picture of more pixels than the word can
// count (an IMG file of 340 x 220 read with zeros beyond its pixels) keeps the rows that fit.
boolean write_whole_entry(std::FILE* f, const QOR_PICTURE& p) {
  const unsigned long pixels = static_cast<unsigned long>(p.width) * p.height;
  if (pixels <= 0xFFFF) return write_entry(f, p, static_cast<uint16_t>(pixels));
  const uint16_t rows = static_cast<uint16_t>(0xFFFF / p.width);
  unsigned char head[12];
  int pos = 0;
  put_word(head, pos, static_cast<uint16_t>(p.x_offset));
  put_word(head, pos, static_cast<uint16_t>(p.y_offset));
  put_word(head, pos, p.width);
  put_word(head, pos, rows);
  put_word(head, pos, p.null_bytes);
  const size_t size = static_cast<size_t>(p.width) * rows;
  put_word(head, pos, static_cast<uint16_t>(size));
  write_log_entry("Picture of %u x %u kept as %u x %u rows, save_cif_unchecked()", p.width,
                  p.height, p.width, rows);
  return to_boolean(std::fwrite(head, 1, sizeof head, f) == sizeof head && p.data != nullptr &&
                    std::fwrite(p.data, 1, size, f) == size);
}

}  // namespace

boolean QORPIC_ARRAY::write_entries(std::FILE* f) const {
  for (int i = 0; i < num_pics; ++i) {
    const QOR_PICTURE* p = pics[i];
    if (p == nullptr) continue;
    if (!write_whole_entry(f, *p)) return fail(nullptr, QOR_ERR_SHORT);
  }
  return TRUE;
}

boolean QORPIC_ARRAY::write_cif(std::FILE* f) const {
  return to_boolean(cif_fits() && write_entries(f));
}

boolean QORPIC_ARRAY::save_cif(const char* filename) {
  if (!cif_fits()) return FALSE;
  return save_cif_unchecked(filename);
}

boolean QORPIC_ARRAY::save_cif_unchecked(const char* filename) {
  std::FILE* f = open_replace(filename, "wb");
  if (f == nullptr) return fail(nullptr, QOR_ERR_OPEN);
  if (!write_entries(f)) {
    abort_replace(f);
    return FALSE;
  }
  if (!close_replace(f)) return fail(nullptr, QOR_ERR_SHORT);
  return TRUE;
}

boolean load_cif_extent(QORPIC_ARRAY& set, const char* filename, long* end) {
  *end = -1;
  cif_end = end;
  const boolean ok = set.load_cif(filename);
  cif_end = nullptr;
  return ok;
}
