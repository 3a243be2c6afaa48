// load_cif of any file, appended twice: the set never passes 100 pictures, every picture in it
// has a block for every pixel shown, and the set saved as a CIF file reads back the same.
#include <stdlib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "dos.h"
#include "fuzz_input.h"
#include "qorputil.h"

static void check_set(const QORPIC_ARRAY& set) {
  if (set.num_pics < 0 || set.num_pics > MAX_QOR_PICS) __builtin_trap();
  for (int i = 0; i < set.num_pics; ++i) {
    const QOR_PICTURE* p = set.pics[i];
    if (p == nullptr) __builtin_trap();
    const size_t shown = static_cast<size_t>(p->width) * p->height;
    if (shown > 0) {
      volatile unsigned char last = p->data[shown - 1];
      (void)last;
    }
  }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const char* name = fuzz_input_file("fuzz.cif", data, size);
  QORPIC_ARRAY set;
  set.load_pic(name, nullptr, 0);
  set.load_cif(name);
  check_set(set);
  if (set.num_pics == 0 || !set.save_cif("copy.cif")) return 0;
  QORPIC_ARRAY back;
  if (!back.load_cif("copy.cif") || back.num_pics != set.num_pics) __builtin_trap();
  for (int i = 0; i < set.num_pics; ++i) {
    const QOR_PICTURE* a = set.pics[i];
    const QOR_PICTURE* b = back.pics[i];
    const size_t shown = static_cast<size_t>(a->width) * a->height;
    if (b->width != a->width || b->height != a->height || b->rle ||
        std::memcmp(a->data, b->data, shown) != 0)
      __builtin_trap();
  }
  return 0;
}
