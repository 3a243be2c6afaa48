// The settings file of the palette marks, whatever it holds: read for a palette, then written
// anew with other marks, which must read back as written. "@PAL@" in the input stands for the
// palette's path (a fresh folder each run), so that the lines can name it.
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "dos.h"
#include "fuzz_input.h"
#include "machine.h"
#include "palette_marks.h"
#include "qorpicg.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static std::string palette;
  if (palette.empty()) {
    machine::attach(nullptr);
    fuzz_input_file("p.pal", data, 0);  // makes the private folder current
    char cwd[4096];
    if (dos_getcwd(cwd, sizeof cwd) != 0 || mkdir("config", 0700) != 0 ||
        mkdir("config/qorpicg", 0700) != 0)
      abort();
    palette = std::string(cwd) + "/p.pal";
    setenv("XDG_CONFIG_HOME", (std::string(cwd) + "/config").c_str(), 1);
  }
  std::string text(reinterpret_cast<const char*>(data), size);
  for (size_t at = 0; (at = text.find("@PAL@", at)) != std::string::npos; at += palette.size())
    text.replace(at, 5, palette);
  fuzz_input_file("config/qorpicg/settings", reinterpret_cast<const uint8_t*>(text.data()),
                  text.size());
  palette_marks_load_file("p.pal");
  // Other marks, from the input's first bytes, kept and read back.
  bool protect[256] = {}, not_for_matching[256] = {};
  for (size_t i = 0; i < size && i < 64; ++i) {
    protect[data[i]] = (i % 2) == 0;
    not_for_matching[data[i] ^ 0x5A] = (i % 3) == 0;
  }
  std::memcpy(colour_protected, protect, sizeof protect);
  std::memcpy(colour_not_for_matching, not_for_matching, sizeof not_for_matching);
  palette_marks_changed();
  palette_marks_load_file("p.pal");
  if (std::memcmp(colour_protected, protect, sizeof protect) != 0 ||
      std::memcmp(colour_not_for_matching, not_for_matching, sizeof not_for_matching) != 0)
    __builtin_trap();
  return 0;
}
