// The picture count of the progress line against the loader, for any bytes under each kind of
// name: it must say what the loader takes (0 for a file the loader refuses). The one known
// difference: a texture archive whose rows are cut short (its headers all sound) fails to load
// but keeps its count.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "fuzz_input.h"
#include "qorpic_count.h"
#include "qorputil.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const char* const names[] = {"fuzz.img", "FUZZ.IMG", "fuzz.cif", "TEXTURE.001"};
  for (const char* name : names) {
    fuzz_input_file(name, data, size);
    QORPIC_ARRAY set;
    unsigned char pal[768];
    const bool ok = set.load_pic(name, pal, 0) == TRUE;
    const int loaded = ok ? set.num_pics : 0;
    const int counted = qorpic::count_pictures(name);
    if (counted == loaded) continue;
    if (name[0] != 'T' || ok) __builtin_trap();
    // Rows are read only once every header passed; a failure after the first row is theirs.
    TEXTURE_TYPE texture;
    long rows = 0;
    load_texture_rows(texture, name, nullptr, 0, &rows);
    if (rows == 0 || counted != std::min<int>(texture.num_images, MAX_QOR_PICS)) __builtin_trap();
  }
  return 0;
}
