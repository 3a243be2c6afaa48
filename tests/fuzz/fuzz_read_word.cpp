// read_word over any bytes, with any line length: it must never write past its buffer.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "dos.h"
#include "fileutil.h"
#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const int msl = data[0] % 128;
  FILE* f = std::fopen(fuzz_input_file("fuzz.in", data + 1, size - 1), "rb");
  if (!f) return 0;
  // Exactly msl + 1 bytes on the heap, so that the sanitizer sees any write beyond.
  std::vector<char> buf(static_cast<size_t>(msl) + 1);
  for (int i = 0; i < 100000; i++) {
    char* target = (i % 3 == 2) ? nullptr : buf.data();  // also skip words
    if (read_word(f, target, msl) == 1) break;
  }
  std::fclose(f);
  if (farheapcheck() == -1) __builtin_trap();  // a write beyond a heap block
  return 0;
}
