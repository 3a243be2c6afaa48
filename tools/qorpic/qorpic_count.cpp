// qorpic: counting the pictures of a game file from its headers, by the loader's own rules of
// what it accepts (limits, what a byte past the end reads as), so that the count of a file the
// loader refuses is 0. The files are read through the formats' buffered reader, a few headers
// each; the pixels are skipped by position, never read.
#include "qorpic_count.h"

#include <cstdio>
#include <cstring>

#include "file_kinds.h"
#include "fileutil.h"
#include "qorputil.h"

namespace qorpic {

namespace {

using qorputil_io::READER;

constexpr size_t HEADER_BUFFER = 4096;  // one block: a header and what follows it
constexpr long RAW_IMG_LENGTH = 64000;
constexpr long RAW_IMG_PAL_LENGTH = RAW_IMG_LENGTH + 768;
constexpr long CIF_MIN_REST = 10;    // fewer bytes after an entry are junk, not an entry
constexpr long TEXTURE_TOP = 26;     // word count and 24 bytes of text
constexpr long TEXTURE_RECORD = 20;  // one directory record
constexpr long TEXTURE_PIC_HEADER = 28;

struct ENTRY {
  uint16_t width, height, image_size;
};

// The six header words as the loaders read them (offsets and null_bytes passed over).
ENTRY read_entry(READER& in) {
  ENTRY e;
  in.word();
  in.word();
  e.width = in.word();
  e.height = in.word();
  in.word();
  e.image_size = in.word();
  return e;
}

unsigned long pixels_of(const ENTRY& e) { return static_cast<unsigned long>(e.width) * e.height; }

int count_img(READER& in, long length, const std::string& base) {
  // The headerless forms, told by length under an ".img" name in any case.
  if (headerless_img_name(base.c_str()) &&
      (length == RAW_IMG_LENGTH || length == RAW_IMG_PAL_LENGTH))
    return 1;
  const ENTRY e = read_entry(in);
  if (e.image_size > MAX_QOR_IMAGE_SIZE || e.width > MAX_QOR_WIDTH || e.height > MAX_QOR_HEIGHT)
    return 0;
  return in.tell() + e.image_size <= length ? 1 : 0;
}

int count_cif(READER& in, long length) {
  int n = 0;
  for (;;) {
    const ENTRY e = read_entry(in);
    const unsigned long pixels = pixels_of(e);
    if (e.image_size > MAX_QOR_IMAGE_SIZE || e.width > MAX_QOR_WIDTH || e.height > MAX_QOR_HEIGHT ||
        pixels > MAX_QOR_IMAGE_SIZE)
      return 0;  // the loader refuses the whole file
    ++n;
    // A compressed entry is the last one read; its codes never fail (past the end is 0xFF).
    if (static_cast<uint16_t>(pixels) != e.image_size) return n;
    const long next = in.tell() + e.image_size;
    if (next > length) return 0;  // pixels cut short
    if (next + CIF_MIN_REST >= length || n >= MAX_QOR_PICS) return n;
    in.seek(next);
  }
}

int count_texture(READER& in, long length) {
  const unsigned records = in.word();
  if (records == 0) return 0;
  const int n = records < MAX_QOR_PICS ? static_cast<int>(records) : MAX_QOR_PICS;
  if (TEXTURE_TOP + TEXTURE_RECORD * n > length) return 0;  // the directory cut short
  uint32_t offset[MAX_QOR_PICS];
  for (int i = 0; i < n; ++i) {
    in.seek(TEXTURE_TOP + TEXTURE_RECORD * i + 2);
    const uint32_t lo = in.word();
    offset[i] = lo | (static_cast<uint32_t>(in.word()) << 16);
  }
  for (int i = 0; i < n; ++i) {
    const long at = static_cast<long>(offset[i]);
    if (at + TEXTURE_PIC_HEADER > length) return 0;
    in.seek(at);
    const ENTRY e = read_entry(in);
    if (pixels_of(e) > MAX_QOR_IMAGE_SIZE || e.image_size > MAX_QOR_IMAGE_SIZE ||
        e.image_size < TEXTURE_PIC_HEADER)
      return 0;
  }
  return n;
}

}  // namespace

int count_pictures(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  const FILE_KIND kind = file_kind_of(base.c_str());
  const bool img = kind == FILE_KIND::IMG, cif = kind == FILE_KIND::CIF;
  if (!img && !cif && kind != FILE_KIND::TEXTURE) return 0;
  std::FILE* f = openfile(path.c_str(), "rb", FALSE);
  if (f == nullptr) return 0;
  const long length = get_filesize(f);
  int n = 0;
  {
    READER in(f, HEADER_BUFFER);
    n = img ? count_img(in, length, base) : cif ? count_cif(in, length) : count_texture(in, length);
  }
  std::fclose(f);
  return n;
}

}  // namespace qorpic
