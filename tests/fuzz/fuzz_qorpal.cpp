// load_qorpal of any file; a palette read whole saves and reads back the same.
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
  const char* name = fuzz_input_file("fuzz.pal", data, size);
  unsigned char pal[768], back[768];
  if (!load_qorpal(name, pal)) return 0;
  if (!save_qorpal("copy.pal", pal) || !load_qorpal("copy.pal", back) ||
      std::memcmp(pal, back, sizeof pal) != 0)
    __builtin_trap();
  return 0;
}
