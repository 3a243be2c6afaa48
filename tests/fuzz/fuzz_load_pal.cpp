// load_pal of any file: always a 770-byte block, whatever the file's length.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "dos.h"
#include "fileutil.h"
#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  unsigned char* pal = nullptr;
  if (load_pal(fuzz_input_file("fuzz.in", data, size), &pal) && pal) {
    if (pal[768] != 0 || pal[769] != 0) __builtin_trap();
  }
  far_free(pal);
  if (farheapcheck() == -1) __builtin_trap();  // a write beyond a heap block
  return 0;
}
