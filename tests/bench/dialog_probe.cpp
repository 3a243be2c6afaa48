// Opening the file dialog on a folder, timed by scripts/bench-dialog: the editor's own start-up
// (headless, in a scratch directory), then the Load Picture dialog on FOLDER with the masks of the
// Load Picture command, left with Esc as soon as it is shown. Prints the microseconds from the
// call to the dialog's return (its list filled and drawn) and the number of entries it listed.
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "dos.h"
#include "fileutil.h"
#include "gui.h"
#include "gutil.h"
#include "machine.h"
#include "qorpicg.h"
#include "script_backend.h"

namespace {

// Counts the entries the dialog's file list is filled with, through the same call it makes.
long listed_entries(const char* folder) {
  LIST_TYPE list;
  list.init(10, 10, 65, 82, 9);
  get_file_list(&list, (std::string(folder) + "/").c_str(), "*.img");
  return static_cast<long>(list.count());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s DATA_DIR FOLDER   (run in a scratch directory)\n", argv[0]);
    return 2;
  }
  static machine::ScriptBackend backend;
  backend.set_timeout(0x7FFFFFFF);
  dos_set_heap_size(1L << 40);
  dos_add_data_dir(argv[1]);
  for (const char* mask : {"qorpicg.pal", "smalthin.fnt", "qorpicg.dat", "*.pic"})
    dos_add_data_mask(mask);
  qorpicg_start_up();
  char start[PATH_MAX];
  if (getcwd(start, sizeof start) == nullptr || dos_chdir(argv[2]) != 0) return 2;
  backend.wait(50).key(machine::key::kEsc);
  char name[81] = "";
  const auto t0 = std::chrono::steady_clock::now();
  do_file_list(name, "*.img;*.cif;texture.*", "Load", "Load Pic");
  const auto t1 = std::chrono::steady_clock::now();
  std::printf("%lld %ld\n",
              static_cast<long long>(
                  std::chrono::duration_cast<std::chrono::microseconds>(t1 - t0).count()),
              listed_entries(argv[2]));
  std::fflush(stdout);
  if (chdir(start) != 0) return 2;
  _exit(0);  // the editor's shutdown is not part of what is measured
}
