// load_shadetable of any file into a table of exactly the caller's levels: no write beyond it.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "dos.h"
#include "fileutil.h"

// The input as a file of its own, for the functions that read files.
static const char* input_file(const uint8_t* data, size_t size) {
  static std::string name;
  if (name.empty()) {
    char tmpl[] = "/tmp/qorpicg-fuzz-XXXXXX";
    const int fd = mkstemp(tmpl);
    if (fd < 0) abort();
    close(fd);
    name = tmpl;
    std::atexit([] { std::remove(name.c_str()); });
  }
  FILE* f = std::fopen(name.c_str(), "wb");
  if (!f) abort();
  if (size) std::fwrite(data, 1, size, f);
  std::fclose(f);
  return name.c_str();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The fuzzer's own memory is counted on the notional heap too: give it all the room.
  static const bool unlimited = (dos_set_heap_size(1L << 40), true);
  (void)unlimited;
  if (size == 0) return 0;
  const int num_levels = data[0] % 24;
  std::vector<unsigned char> table(static_cast<size_t>(num_levels) * 256);
  load_shadetable(input_file(data + 1, size - 1), table.empty() ? nullptr : table.data(), num_levels);
  if (farheapcheck() == -1) __builtin_trap();   // a write beyond a heap block
  return 0;
}
