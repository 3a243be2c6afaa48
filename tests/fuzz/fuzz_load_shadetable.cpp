// load_shadetable of any file into a table of exactly the caller's levels: no write beyond it.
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
  const int num_levels = data[0] % 24;
  std::vector<unsigned char> table(static_cast<size_t>(num_levels) * 256);
  load_shadetable(fuzz_input_file("fuzz.in", data + 1, size - 1),
                  table.empty() ? nullptr : table.data(), num_levels);
  if (farheapcheck() == -1) __builtin_trap();  // a write beyond a heap block
  return 0;
}
