// The editor in a window: the SDL backend under the machine, the program's data files found
// beside the executable or in the installed data directory when the current directory lacks them.
// qorpicg [FILE]: the command line is read first (see open_at_start.cpp).
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <string>
#include <vector>

#include "dos.h"
#include "icon_art.h"
#include "machine.h"
#include "qorpicg.h"
#include "sdl_backend.h"

namespace {

// The directory of the running executable, or "" if it cannot be told.
std::string executable_dir() {
  char path[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return "";
  path[n] = '\0';
  std::string dir(path);
  const size_t slash = dir.rfind('/');
  return slash == std::string::npos ? "" : dir.substr(0, slash);
}

}  // namespace

int main(int argc, char** argv) {
  // Help, version and usage errors end here, before any window opens.
  const int status = qorpicg_command_line(argc, argv);
  if (status >= 0) return status;
  static machine::SdlBackend window;
  if (!window.open(QORPICG_WM_CLASS)) {
    std::fprintf(stderr, "QorPicG: cannot open a window: %s\n", window.error());
    return 1;
  }
  // The installed icon's squares, 4 screen pixels each: the desktop scales it by whole steps.
  const std::vector<uint32_t> icon = icon_argb(4);
  window.set_icon(icon.data(), 4 * kIconArtSize, 4 * kIconArtSize);
  machine::attach(&window);
  const std::string dir = executable_dir();
  if (!dir.empty()) {
    dos_add_data_dir((dir + "/data").c_str());              // the build tree
    dos_add_data_dir((dir + "/../share/qorpicg").c_str());  // an installed tree, wherever it went
  }
  dos_add_data_dir(QORPICG_DATADIR);
  for (const char* mask : {"qorpicg.pal", "smalthin.fnt", "qorpicg.dat", "qorpicg.txt", "*.pic"})
    dos_add_data_mask(mask);
  return qorpicg_main();
}
