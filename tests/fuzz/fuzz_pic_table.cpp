// PIC_ARRAY::load_pic_table of any text, then animation steps: no slot outside the table is
// touched, nothing is read beyond a block, every picture is freed once.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "dos.h"
#include "machine.h"
#include "pic.h"
#include "xlib.h"

namespace {

// A directory of its own (under TMPDIR, removed at exit) holding two tile pictures the table may
// name, current while fuzzing.
std::string work_dir() {
  static std::string dir;
  const char* tmp = std::getenv("TMPDIR");
  dir = std::string(tmp && *tmp ? tmp : "/tmp") + "/qorpicg-fuzz-table-XXXXXX";
  if (!mkdtemp(&dir[0])) abort();
  if (chdir(dir.c_str()) != 0) abort();
  std::atexit([] {
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
  });
  const uint8_t a[] = {1, 2, 1, 2, 3, 4, 5, 6, 7, 8};
  const uint8_t b[] = {2, 1, 9, 9, 9, 9, 9, 9, 9, 9};
  for (auto file : {std::make_pair("a.pic", a), std::make_pair("b.pic", b)}) {
    FILE* f = std::fopen(file.first, "wb");
    if (!f) abort();
    std::fwrite(file.second, 1, sizeof a, f);
    std::fclose(f);
  }
  return dir;
}

PIC_ARRAY table;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = [] {
    dos_set_heap_size(1L << 40);  // the fuzzer's own memory is counted too
    machine::attach(nullptr);
    x_set_mode(3, 360);
    x_set_doublebuffer(240);
    work_dir();
    // A table may name any file; one that waits for input must not stall the run.
    if (!std::freopen("/dev/null", "r", stdin)) abort();
    return true;
  }();
  (void)ready;
  FILE* f = std::fopen("t.dat", "wb");
  if (!f) abort();
  if (size) std::fwrite(data, 1, size, f);
  std::fclose(f);

  clear_animation_list();
  if (table.load_pic_table("t.dat") == FALSE) __builtin_trap();
  for (int16_t index :
       {Button_Tile_Index, Window_Corner_Index, Window_Horiz_Index, Window_Vert_Index,
        Window_Middle_Index, Normal_ItemBut_Index, Select_ItemBut_Index, Up_Arrow_Index,
        Down_Arrow_Index, Middle_Index, Mouse_Index, MouseItem_Index})
    if (index < -1 || index >= MAX_MISC_PICS) __builtin_trap();
  for (int step = 0; step < 8; ++step) compute_animations();
  clear_animation_list();
  table.clear_array();
  if (farheapcheck() == -1) __builtin_trap();
  return 0;
}
