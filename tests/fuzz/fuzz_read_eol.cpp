// read_eol over any bytes, with any line length: it must never write past its buffer.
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
  const int msl = data[0] % 128;
  FILE* f = std::fopen(input_file(data + 1, size - 1), "rb");
  if (!f) return 0;
  // Exactly msl + 1 bytes on the heap, so that the sanitizer sees any write beyond.
  std::vector<char> buf(static_cast<size_t>(msl) + 1);
  for (int i = 0; i < 100000; i++) {
    char* target = (i % 3 == 2) ? nullptr : buf.data();   // also skip lines
    if (read_eol(f, target, msl) == 1) break;
  }
  std::fclose(f);
  if (farheapcheck() == -1) __builtin_trap();   // a write beyond a heap block
  return 0;
}
