// load_qorpal of any file; a palette read whole saves and reads back the same.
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
  const char* name = input_file("fuzz.pal", data, size);
  unsigned char pal[768], back[768];
  if (!load_qorpal(name, pal)) return 0;
  if (!save_qorpal("copy.pal", pal) || !load_qorpal("copy.pal", back) ||
      std::memcmp(pal, back, sizeof pal) != 0)
    __builtin_trap();
  return 0;
}
