// load_img of any file under an upper-case .IMG name (so the headerless forms are reachable too):
// every pixel shown lies in the block, and a picture saved reads back the same.
#include <stdlib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "dos.h"
#include "qorputil.h"

// The input as a file of the given name in a directory of this process, made the current one
// (the readers choose by name, and texture archives are known by bare names only).
static const char* input_file(const char* name, const uint8_t* data, size_t size) {
  static std::string dir;
  if (dir.empty()) {
    dos_set_heap_size(1L << 40);   // the fuzzer's own memory is counted on the notional heap too
    char tmpl[] = "/tmp/qorpicg-fuzz-XXXXXX";
    if (!mkdtemp(tmpl) || dos_chdir(tmpl) != 0) abort();
    dir = tmpl;
    std::atexit([] { std::system(("rm -rf " + dir).c_str()); });
  }
  FILE* f = std::fopen((dir + "/" + name).c_str(), "wb");
  if (!f) abort();
  if (size) std::fwrite(data, 1, size, f);
  std::fclose(f);
  return name;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const char* name = input_file("FUZZ.IMG", data, size);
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
