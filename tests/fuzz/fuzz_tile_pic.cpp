// PIC_TYPE::load_pic of any file, then its shadow: nothing read or drawn beyond a block.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "dos.h"
#include "fuzz_input.h"
#include "machine.h"
#include "pic.h"
#include "xlib.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = [] {
    dos_set_heap_size(1L << 40);  // the fuzzer's own memory is counted too
    machine::attach(nullptr);
    x_set_mode(3, 360);
    x_set_doublebuffer(240);
    return true;
  }();
  (void)ready;
  PIC_TYPE p;
  if (p.load_pic(fuzz_input_file("fuzz.in", data, size))) {
    if (!p.data || p.data[0] * 4u != p.width || p.data[1] != p.height) __builtin_trap();
    if (static_cast<unsigned>(p.width) * p.height > MAX_PIC_PIXELS) __builtin_trap();
    p.create_shadow();
  } else if (p.data) {
    __builtin_trap();
  }
  p.delete_pic();
  if (farheapcheck() == -1) __builtin_trap();
  return 0;
}
