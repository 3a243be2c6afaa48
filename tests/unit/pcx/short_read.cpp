// fread (and the fortified __fread_chk) wrapped at link time (-Wl,--wrap, see CMakeLists.txt).
#include "short_read.h"

#include <cstdio>

extern "C" {
// Calling plain fread in the wrappers would lead back into them; the linker binds these names to
// the library's own.
size_t __real_fread(void* ptr, size_t size, size_t n, FILE* f);
size_t __real___fread_chk(void* ptr, size_t room, size_t size, size_t n, FILE* f);
size_t __wrap_fread(void* ptr, size_t size, size_t n, FILE* f);
size_t __wrap___fread_chk(void* ptr, size_t room, size_t size, size_t n, FILE* f);
}

namespace {
size_t armed_below = 0;

// With size 1, n is the byte count. Armed at 65536, a request for 768 becomes 384, one for 1
// becomes 0, and one for 65536 stays whole.
size_t shortened(size_t size, size_t n) {
  return armed_below != 0 && size == 1 && n < armed_below ? n / 2 : n;
}
}  // namespace

namespace short_read {
void arm(size_t below) { armed_below = below; }
void disarm() { armed_below = 0; }
}  // namespace short_read

size_t __wrap_fread(void* ptr, size_t size, size_t n, FILE* f) {
  return __real_fread(ptr, size, shortened(size, n), f);
}

size_t __wrap___fread_chk(void* ptr, size_t room, size_t size, size_t n, FILE* f) {
  // The room stays as given, since the count can only shrink.
  return __real___fread_chk(ptr, room, size, shortened(size, n), f);
}
