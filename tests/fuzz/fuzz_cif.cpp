// load_cif of any file, appended twice: the set never passes 100 pictures, every picture in it
// has a block for every pixel shown, and the set saved as a CIF file reads back the same.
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
  const char* name = input_file("fuzz.cif", data, size);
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
