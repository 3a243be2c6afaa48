// load_font of any file: the block is the file's size plus one, zero-terminated.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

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
  unsigned char* font = nullptr;
  if (load_font(input_file(data, size), &font) && font) {
    volatile unsigned char last = font[size > 0xFFFF ? 0xFFFF : size];
    if (last != 0) __builtin_trap();
  }
  far_free(font);
  if (farheapcheck() == -1) __builtin_trap();   // a write beyond a heap block
  return 0;
}
