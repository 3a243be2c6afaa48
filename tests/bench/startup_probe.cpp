// Launch to first frame: the editor's whole start-up, headless or in a real window (--window). At
// the first present it prints the wall-clock time (ns since 1970) and ends, so a script can time it
// from before the launch.
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <string>

#include "dos.h"
#include "machine.h"
#include "qorpicg.h"
#include "script_backend.h"
#ifdef QORPICG_PROBE_SDL
#include "sdl_backend.h"
#endif

namespace {

void first_frame_shown() {
  timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  std::printf("%lld\n", static_cast<long long>(ts.tv_sec) * 1000000000LL + ts.tv_nsec);
  std::fflush(stdout);
  _exit(0);
}

class Headless : public machine::ScriptBackend {
 public:
  Headless() : ScriptBackend(false) {}
  void present(const uint8_t*, const uint8_t*, const uint8_t*, int, int, uint8_t, bool) override {
    first_frame_shown();
  }
};

#ifdef QORPICG_PROBE_SDL
class Window : public machine::SdlBackend {
 public:
  void present(const uint8_t* page, const uint8_t* palette, const uint8_t* cursor_pbm, int cursor_x,
               int cursor_y, uint8_t cursor_color, bool own_colors) override {
    SdlBackend::present(page, palette, cursor_pbm, cursor_x, cursor_y, cursor_color, own_colors);
    first_frame_shown();
  }
};
#endif

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s DATA_DIR [--window]   (run in a scratch directory)\n", argv[0]);
    return 2;
  }
  const bool window = argc > 2 && std::string(argv[2]) == "--window";
  if (window) {
#ifdef QORPICG_PROBE_SDL
    static Window backend;
    if (!backend.open()) return 2;
    machine::attach(&backend);
#else
    return 2;
#endif
  } else {
    static Headless backend;
    machine::attach(&backend);
  }
  dos_add_data_dir(argv[1]);
  for (const char* mask : {"qorpicg.pal", "smalthin.fnt", "qorpicg.dat", "qorpicg.txt", "*.pic"})
    dos_add_data_mask(mask);
  qorpicg_main();
  return 1;  // no frame was ever presented
}
