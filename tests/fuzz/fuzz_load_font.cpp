// load_font of any file: the block is the file's size plus one, zero-terminated.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "dos.h"
#include "fileutil.h"
#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  unsigned char* font = nullptr;
  if (load_font(fuzz_input_file("fuzz.in", data, size), &font) && font) {
    volatile unsigned char last = font[size > 0xFFFF ? 0xFFFF : size];
    if (last != 0) __builtin_trap();
  }
  far_free(font);
  if (farheapcheck() == -1) __builtin_trap();  // a write beyond a heap block
  return 0;
}
