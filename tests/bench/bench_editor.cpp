// The editor's drawing costs, each also reported as a multiple of page_copy (a memcpy of one
// 360 x 240 page) measured in the same run: the counter x_page_copy.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "dos.h"
#include "fileutil.h"
#include "genutil.h"
#include "gutil.h"
#include "keybrd.h"
#include "machine.h"
#include "pic.h"
#include "qorpicg.h"
#include "qorputil.h"
#include "script_backend.h"
#include "bench_reference.h"
#include "xlib.h"

namespace {

constexpr size_t kPage = 360 * 240;


// The build's data directory beside this executable (build/qorpicg_bench, build/data).
std::string data_dir() {
  char path[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  std::string dir(path, n > 0 ? static_cast<size_t>(n) : 0);
  return dir.substr(0, dir.rfind('/') + 1) + "data";
}

machine::ScriptBackend* script = nullptr;

// A scripted machine set up by the editor's own start-up steps, once, in a scratch directory of
// its own (the start-up writes the log into the current directory).
void screen() {
  if (script != nullptr) return;
  script = new machine::ScriptBackend;
  // Every flip moves the virtual clock on a little; a long run must not count as a hang.
  script->set_timeout(0x7FFFFFFF);
  dos_add_data_dir(data_dir().c_str());
  for (const char* mask : {"qorpicg.pal", "smalthin.fnt", "qorpicg.dat", "*.pic"}) dos_add_data_mask(mask);
  const char* tmp = std::getenv("TMPDIR");
  std::string scratch = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/qorpicg-bench-start-XXXXXX";
  char cwd[PATH_MAX];
  const bool moved =
      mkdtemp(&scratch[0]) != nullptr && getcwd(cwd, sizeof cwd) != nullptr && chdir(scratch.c_str()) == 0;
  qorpicg_start_up();
  if (!moved) return;
  close_log_file();
  std::remove("qorpicg.log");
  if (chdir(cwd) == 0) rmdir(scratch.c_str());
}

// A 320 x 200 picture with detail everywhere: no long runs of one colour.
QOR_PICTURE* picture(bool flat) {
  QOR_PICTURE* pic = new QOR_PICTURE;
  pic->width = 320;
  pic->height = 200;
  pic->image_size = 64000;
  pic->data = create_ptr(64001, static_cast<unsigned char*>(nullptr));
  unsigned seed = 12345;
  for (int i = 0; i < 64000; ++i) {
    seed = seed * 1103515245u + 12345u;
    pic->data[i] = flat ? 7 : static_cast<unsigned char>((i % 320) / 2 + ((seed >> 16) & 15));
  }
  return pic;
}

void with_view(int box, int gap) {
  BOX_SIZE = box;
  GAP_SIZE = gap;
  START_X = START_Y = 0;
}

void BM_page_copy(benchmark::State& state) {
  std::vector<unsigned char> a(kPage, 1), b(kPage, 2);
  const auto t0 = std::chrono::steady_clock::now();
  for (auto _ : state) {
    std::memcpy(b.data(), a.data(), kPage);
    benchmark::ClobberMemory();
  }
  relate(state, t0);
}
BENCHMARK(BM_page_copy)->Name("page_copy");

void BM_draw_picture(benchmark::State& state, int box, int gap) {
  screen();
  QOR_PICTURE* pic = picture(false);
  with_view(box, gap);
  const auto t0 = std::chrono::steady_clock::now();
  for (auto _ : state) draw_picture(pic);
  relate(state, t0);
  delete pic;
  with_view(1, 0);
}
BENCHMARK_CAPTURE(BM_draw_picture, zoom1, 1, 0)->Name("draw_picture/zoom1");
BENCHMARK_CAPTURE(BM_draw_picture, zoom3, 3, 0)->Name("draw_picture/zoom3");
BENCHMARK_CAPTURE(BM_draw_picture, zoom5, 5, 0)->Name("draw_picture/zoom5");
BENCHMARK_CAPTURE(BM_draw_picture, gap, 1, 1)->Name("draw_picture/gap");

void BM_change_pixel(benchmark::State& state) {
  screen();
  QOR_PICTURE* pic = picture(false);
  with_view(1, 0);
  int c = 0;
  const auto t0 = std::chrono::steady_clock::now();
  for (auto _ : state) {
    c ^= 1;
    benchmark::DoNotOptimize(change_pixel(100, 100, 200 + c, pic));
  }
  relate(state, t0);
  delete pic;
}
BENCHMARK(BM_change_pixel)->Name("change_pixel");

// The whole screen as the loop's turn redraws it after a load: screen, status and picture.
void BM_full_redraw(benchmark::State& state) {
  screen();
  QOR_PICTURE* pic = picture(false);
  pictures.pics[0] = pic;
  pictures.num_pics = 1;
  current_pic = 0;
  with_view(1, 0);
  const auto t0 = std::chrono::steady_clock::now();
  for (auto _ : state) {
    redraw_all = TRUE;
    redraw_screen();
    redraw_status();
  }
  relate(state, t0);
  pictures.destroy();
}
BENCHMARK(BM_full_redraw)->Name("full_redraw");

// A fill over the whole visible image of a one-colour picture, and its redraw.
void BM_flood_fill(benchmark::State& state) {
  screen();
  QOR_PICTURE* pic = picture(true);
  with_view(1, 0);
  int c = 0;
  const auto t0 = std::chrono::steady_clock::now();
  for (auto _ : state) {
    c ^= 1;
    do_flood_fill(20, 30, 30 + c, pic);
  }
  relate(state, t0);
  delete pic;
}
BENCHMARK(BM_flood_fill)->Name("do_flood_fill");

// Load Picture of the sample texture archive from the File menu's command to the first frame
// that shows it: the file dialog (accepted with Enter), the load, and the loop's full redraw.
void BM_load_texture(benchmark::State& state) {
  screen();
  char dir[] = "/tmp/qorpicg-editor-bench-XXXXXX";
  char cwd[PATH_MAX];
  if (mkdtemp(dir) == nullptr || getcwd(cwd, sizeof cwd) == nullptr) {
    state.SkipWithError("no temporary directory");
    return;
  }
  {
    std::ifstream in(data_dir() + "/TEXTURE.000", std::ios::binary);
    std::ofstream(std::string(dir) + "/TEXTURE.000", std::ios::binary) << in.rdbuf();
  }
  if (chdir(dir) != 0) return;
  const auto t0 = std::chrono::steady_clock::now();
  for (auto _ : state) {
    std::strcpy(pic_filename, "texture.000");
    script->at(script->now_ms() + 1).key(machine::key::kEnter);
    button_loadpic();
    loop_turn();
    if (pictures.num_pics != 10) state.SkipWithError("the archive did not load");
  }
  relate(state, t0);
  pictures.destroy();
  if (chdir(cwd) != 0) return;
  std::remove((std::string(dir) + "/TEXTURE.000").c_str());
  rmdir(dir);
}
BENCHMARK(BM_load_texture)->Name("load_texture_to_first_frame")->Unit(benchmark::kMillisecond);

}  // namespace
