// load_img of any file under an upper-case .IMG name (so the headerless forms are reachable too):
// every pixel shown lies in the block, and a picture saved reads back the same.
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
  const char* name = fuzz_input_file("FUZZ.IMG", data, size);
  unsigned char pal[768];
  QOR_PICTURE pic;
  if (!pic.load_img(name, pal)) return 0;
  const size_t shown = static_cast<size_t>(pic.width) * pic.height;
  if (shown > 0 && pic.data == nullptr) __builtin_trap();
  if (shown > 0) {
    volatile unsigned char last = pic.data[shown - 1];
    (void)last;
  }
  if (!pic.save_img("copy.img")) __builtin_trap();
  QOR_PICTURE back;
  if (!back.load_img("copy.img", nullptr) || back.width != pic.width || back.height != pic.height ||
      back.image_size != pic.image_size || back.null_bytes != pic.null_bytes ||
      std::memcmp(back.data, pic.data, pic.image_size) != 0)
    __builtin_trap();
  return 0;
}
