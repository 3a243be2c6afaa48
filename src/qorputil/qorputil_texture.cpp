// The texture archive reader: the directory, the 28-byte picture headers, and the pixels, whose
// rows are interleaved among the pictures of a group.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <new>

#include "fileutil.h"
#include "genutil.h"
#include "qorputil.h"

using namespace qorputil_io;

namespace {

// Loads an archive in passes over one open file: load_texture reads the directory, then visits
// each picture's header to check its sizes and allocate its pixels, then sorts the pictures into
// groups, and only then reads rows. The order matters, since a group's byte total needs the
// image_size of every member. Errors after opening leave through fail(), which closes the file.
// load_texture_rows runs the same load with a thread-local log attached, so that read_group also
// notes where each row lies.
constexpr unsigned TEXTURE_PIC_HEADER = 28;  // bytes of a picture header, counted in image_size
constexpr long TEXTURE_GROUP_REACH = 10 * TEXTURE_PIC_HEADER;
constexpr int TEXTURE_MAX_STEPS = 32000;  // ends a group whose rows never add up
constexpr long TEXTURE_BUFFER = 8L << 20;

// Returns FALSE so that a caller can close, set the code and leave in one statement. Records built
// so far stay in the object until the next destroy().
boolean fail(std::FILE* f, int code) {
  std::fclose(f);
  qor_error_code = static_cast<int16_t>(code);
  return FALSE;
}

template <typename T>
T* new_record(const char* detail) {
  T* p = new (std::nothrow) T;
  if (p == nullptr)
    bug("Could not allocate memory for pointer!", detail, static_cast<int>(sizeof(T)));
  return p;
}

// Pictures are grouped by their header positions: a group's first member and a newcomer whose
// headers lie a multiple of 28 bytes apart, at most ten headers, share their rows.
typedef int GROUPS[MAX_TEXTURE_GROUPS][MAX_TEXTURE_SUBGROUPS];

// With a first header at 100, one at 156 joins (56 is 2 * 28), while one at 408 does not, because
// 308 is over the reach of 280.
bool near_group(const TEXTURE_HEADER& first, const TEXTURE_HEADER& pic) {
  // Signed 64-bit values let the difference go negative when the newcomer lies later in the file.
  long long d = static_cast<long long>(first.offset) - static_cast<long long>(pic.offset);
  if (d < 0) d = -d;
  return d % TEXTURE_PIC_HEADER == 0 && d <= TEXTURE_GROUP_REACH;
}

// Used groups are packed at the front and members at the front of each group, with -1 marking the
// first free slot. The picture joins the first group that matches, so the outcome depends on the
// order of the calls.
void add_to_groups(GROUPS& groups, TEXTURE_HEADER* const* header, int i) {
  int g = 0;
  while (g < MAX_TEXTURE_GROUPS && groups[g][0] != -1 &&
         !near_group(*header[groups[g][0]], *header[i]))
    ++g;
  if (g == MAX_TEXTURE_GROUPS) {
    write_log_entry("ERROR: Maximum number of texture groups exceeded (%d)", MAX_TEXTURE_GROUPS);
    return;
  }
  if (groups[g][0] == -1) {
    groups[g][0] = i;
    groups[g][1] = -1;
    write_log_entry("Created new texture group for pic #%d", i);
    return;
  }
  int k = 0;
  while (k < MAX_TEXTURE_SUBGROUPS && groups[g][k] != -1) ++k;
  if (k == MAX_TEXTURE_SUBGROUPS) {
    write_log_entry("ERROR: Maximum number of texture sub-groups exceeded (%d)",
                    MAX_TEXTURE_SUBGROUPS);
    return;
  }
  groups[g][k] = i;
  if (k + 1 < MAX_TEXTURE_SUBGROUPS) groups[g][k + 1] = -1;
  write_log_entry("Added pic #%d to texture group %d", i, g);
}

// The optional record of row positions of load_texture_rows; only that call sets it.
struct ROW_LOG {
  TEXTURE_ROW* rows = nullptr;
  long size = 0;
  long count = 0;
};
// Being per thread, a log attached here does not record loads running on other threads.
thread_local ROW_LOG* row_log = nullptr;

void log_row(int pic, unsigned first, unsigned width, long pos) {
  // A picture 0 pixels wide is visited at every step of its group, and holds nothing.
  if (row_log == nullptr || width == 0) return;
  if (row_log->count < row_log->size) row_log->rows[row_log->count] = {pic, first, width, pos};
  ++row_log->count;
}

// Reads the rows of one group, which follow the header of its member that lies last in the file:
// members in the order 0, 1, ..., n-1, n-1, ..., 0, 0, 1, ... while their rows fit.
boolean read_group(READER& in, TEXTURE_HEADER* const* header, TEXTURE_PIC* const* pics,
                   const int* members) {
  long size = 0;
  int last = members[0];
  for (int k = 0; k < MAX_TEXTURE_SUBGROUPS && members[k] != -1; ++k) {
    size += pics[members[k]]->image_size - TEXTURE_PIC_HEADER;
    if (header[members[k]]->offset > header[last]->offset) last = members[k];
  }
  unsigned bytes_read[MAX_TEXTURE_SUBGROUPS] = {};
  const long start = static_cast<long>(header[last]->offset) + TEXTURE_PIC_HEADER;
  in.seek(start);
  write_log_entry("Jumped to Offset %ld (#%d)", start, last);

  long total = 0;
  int steps = 0;
  int j = 0;
  int direction = 1;
  // Unfitting turns count as steps too. A picture with 10 bytes of room and a width of 4 takes two
  // rows and leaves 2 bytes that never fit, so total stays below size and the step limit ends the
  // loop.
  while (total < size && steps < TEXTURE_MAX_STEPS) {
    ++steps;
    // Stepping back onto the last member makes it take two turns in a row, as the first does at
    // the other end. For pictures of 4 x 2 and 6 x 1 the turns are 0, 1, 1, 0: the second turn of
    // 1 has no room left, and the fourth step completes the 14 bytes.
    if (j >= MAX_TEXTURE_SUBGROUPS || (j > 0 && members[j] == -1)) {
      direction = -1;
      --j;
    } else if (j < 0) {
      j = 0;
      direction = 1;
    }
    TEXTURE_PIC& p = *pics[members[j]];
    const unsigned room = p.image_size - TEXTURE_PIC_HEADER;
    // Keeps each row within the image_size - 28 bytes of its picture.
    if (bytes_read[j] + p.width <= room) {
      // Logged before the read, so a row that then fails to load is counted as well.
      log_row(members[j], bytes_read[j], p.width, in.tell());
      if (!in.read_all(p.data + bytes_read[j], p.width)) return FALSE;
      bytes_read[j] += p.width;
      total += p.width;
    }
    j += direction;
  }
  write_log_entry("Offset = %ld,  l = %ld,  Lines Read = %d", start + total, total, steps);
  return TRUE;
}

}  // namespace

TEXTURE_HEADER::TEXTURE_HEADER() : type1(0), offset(0), type2(0) {
  std::memset(extra_header, 0, sizeof extra_header);
}

TEXTURE_PIC::TEXTURE_PIC() { std::memset(extra_header, 0, sizeof extra_header); }

TEXTURE_PIC::~TEXTURE_PIC() {
  std::memset(extra_header, 0, sizeof extra_header);
  destroy();
}

TEXTURE_TYPE::TEXTURE_TYPE() : num_images(0), extra_file(nullptr), extra_file_length(0) {
  std::memset(text, 0, sizeof text);
  // load_texture calls destroy() before it fills anything, so the pointers must be null from the
  // start.
  for (int i = 0; i < MAX_QOR_PICS; ++i) {
    header[i] = nullptr;
    pics[i] = nullptr;
  }
}

TEXTURE_TYPE::~TEXTURE_TYPE() { destroy(); }

// Nulling each pointer makes a repeated call harmless, and slots that a failed load never reached
// are simply null.
void TEXTURE_TYPE::destroy() {
  for (int i = 0; i < MAX_QOR_PICS; ++i) {
    delete pics[i];
    pics[i] = nullptr;
    delete header[i];
    header[i] = nullptr;
  }
  if (extra_file != nullptr) far_free(extra_file);
  extra_file = nullptr;
}

// Takes a bare name in either case: "texture.000" passes, while a name with a folder in front
// fails on its length.
boolean istexture(const char* filename) {
  if (std::strlen(filename) != 11) return FALSE;
  static const char stem[] = "TEXTURE";
  for (int i = 0; i < 7; ++i)
    if (std::toupper(static_cast<unsigned char>(filename[i])) != stem[i]) return FALSE;
  for (int i = 8; i < 11; ++i)
    if (!std::isdigit(static_cast<unsigned char>(filename[i]))) return FALSE;
  return TRUE;
}

boolean TEXTURE_TYPE::load_texture(const char* filename) {
  std::FILE* f = openfile(filename, "rb", FALSE);
  if (f == nullptr) {
    qor_error_code = QOR_ERR_OPEN;
    return FALSE;
  }
  // Done only once the file is open, so a failed open leaves the pictures already loaded
  // untouched.
  destroy();
  // The whole archive in memory (up to a limit): its headers and rows are visited twice.
  const long length = get_filesize(f);
  // The buffer is the file's length held between 64 KiB and 8 MiB: a 10,000-byte archive gets
  // 65,536 bytes.
  READER in(f, static_cast<size_t>(std::min(std::max(length, 1L << 16), TEXTURE_BUFFER)));
  num_images = in.word();
  if (num_images == 0) return fail(f, QOR_ERR_NUM_IMAGES);
  std::memset(text, 0, sizeof text);
  if (!in.read_all(reinterpret_cast<unsigned char*>(text), 24)) return fail(f, QOR_ERR_SHORT);
  const int n = num_images < MAX_QOR_PICS ? num_images : MAX_QOR_PICS;

  for (int i = 0; i < n; ++i) {
    TEXTURE_HEADER* h = header[i] =
        new_record<TEXTURE_HEADER>("TEXTURE_TYPE::load_texture() - header[] (%d)");
    h->type1 = in.word();
    // The low word comes first and is read in its own statement, because the operands of | have no
    // fixed order of evaluation. Words 0x1234 and 0x0001 give 0x00011234.
    const uint32_t lo = in.word();
    h->offset = lo | (static_cast<uint32_t>(in.word()) << 16);
    h->type2 = in.word();
    if (!in.read_all(reinterpret_cast<unsigned char*>(h->extra_header), sizeof h->extra_header))
      return fail(f, QOR_ERR_SHORT);
    write_log_entry("Texture Offset: %ld", static_cast<long>(h->offset));
  }

  for (int i = 0; i < n; ++i) {
    TEXTURE_PIC* p = pics[i] =
        new_record<TEXTURE_PIC>("TEXTURE_TYPE::load_texture() - pics[] (%d)");
    in.seek(static_cast<long>(header[i]->offset));
    // The cast restores the sign: 0xFFFF becomes -1.
    p->x_offset = static_cast<int16_t>(in.word());
    p->y_offset = static_cast<int16_t>(in.word());
    p->width = in.word();
    p->height = in.word();
    p->null_bytes = in.word();
    p->image_size = in.word();
    if (!in.read_all(reinterpret_cast<unsigned char*>(p->extra_header), sizeof p->extra_header))
      return fail(f, QOR_ERR_SHORT);
    const unsigned long pixels = static_cast<unsigned long>(p->width) * p->height;
    // The full product counts: a block sized from a wrapped one would be too small to show.
    if (pixels > MAX_QOR_IMAGE_SIZE || p->image_size > MAX_QOR_IMAGE_SIZE ||
        p->image_size < TEXTURE_PIC_HEADER)
      return fail(f, QOR_ERR_SIZE);
    // The check above ensures image_size is at least 28, so this subtraction cannot go below zero.
    p->data = new_pixel_block(p->image_size - TEXTURE_PIC_HEADER, p->width, p->height, nullptr);
  }

  GROUPS groups;
  // Zero is a valid picture index, so empty slots need -1.
  for (auto& g : groups)
    for (int& slot : g) slot = -1;
  for (int i = 0; i < n; ++i) add_to_groups(groups, header, i);

  for (int g = 0; g < MAX_TEXTURE_GROUPS && groups[g][0] != -1; ++g)
    if (!read_group(in, header, pics, groups[g])) return fail(f, QOR_ERR_SHORT);
  std::fclose(f);
  return TRUE;
}

boolean load_texture_rows(TEXTURE_TYPE& texture, const char* filename, TEXTURE_ROW* rows,
                          long rows_size, long* count) {
  ROW_LOG log;
  log.rows = rows;
  log.size = rows_size;
  // The log lives on this call's stack, so the pointer must be cleared before returning, or a
  // later load would write through it.
  row_log = &log;
  const boolean ok = texture.load_texture(filename);
  row_log = nullptr;
  *count = log.count;
  return ok;
}
