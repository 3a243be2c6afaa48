// A texture archive of any content, read into a picture set: at most 100 pictures, each with a
// block for every pixel shown.
#include <stdlib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "dos.h"
#include "fuzz_input.h"
#include "qorputil.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const char* name = fuzz_input_file("TEXTURE.000", data, size);
  QORPIC_ARRAY set;
  if (!set.load_pic(name, nullptr, 0)) {
    if (set.num_pics != 0) __builtin_trap();  // a failed archive leaves the set as it was
    return 0;
  }
  if (set.num_pics < 1 || set.num_pics > MAX_QOR_PICS) __builtin_trap();
  for (int i = 0; i < set.num_pics; ++i) {
    const QOR_PICTURE* p = set.pics[i];
    const size_t shown = static_cast<size_t>(p->width) * p->height;
    if (shown > 0) {
      volatile unsigned char last = p->data[shown - 1];
      (void)last;
    }
    if (p->image_size > 0) {
      volatile unsigned char last = p->data[p->image_size - 1];
      (void)last;
    }
  }
  // Every row the reader records for writing back lies within the file and within its picture.
  static TEXTURE_ROW rows[1 << 16];
  long count = 0;
  TEXTURE_TYPE texture;
  if (!load_texture_rows(texture, name, rows, sizeof rows / sizeof rows[0], &count))
    __builtin_trap();
  for (long k = 0; k < count && k < static_cast<long>(sizeof rows / sizeof rows[0]); ++k) {
    const TEXTURE_ROW& r = rows[k];
    if (r.pic < 0 || r.pic >= MAX_QOR_PICS || texture.pics[r.pic] == nullptr || r.pos < 0 ||
        static_cast<size_t>(r.pos) + r.width > size ||
        r.first + r.width > static_cast<unsigned>(texture.pics[r.pic]->image_size - 28))
      __builtin_trap();
  }
  return 0;
}
