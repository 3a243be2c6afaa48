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

#include "bench_reference.h"
#include "dos.h"
#include "fileutil.h"
#include "genutil.h"
#include "gutil.h"
#include "history.h"
#include "keybrd.h"
#include "machine.h"
#include "palette_editor.h"
#include "pic.h"
#include "qorpicg.h"
#include "qorputil.h"
#include "script_backend.h"
#include "tools.h"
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
  for (const char* mask : {"qorpicg.pal", "smalthin.fnt", "qorpicg.dat", "*.pic"})
    dos_add_data_mask(mask);
  const char* tmp = std::getenv("TMPDIR");
  std::string scratch =
      std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/qorpicg-bench-start-XXXXXX";
  char cwd[PATH_MAX];
  const bool moved = mkdtemp(&scratch[0]) != nullptr && getcwd(cwd, sizeof cwd) != nullptr &&
                     chdir(scratch.c_str()) == 0;
  qorpicg_start_up();
  recovery_disarm();  // a benchmark's pictures are no one's unsaved work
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

// A set of one detailed 320 x 200 picture, current, with no history.
void one_picture_set() {
  history_free();
  pictures.destroy();
  pictures.pics[0] = picture(false);
  pictures.num_pics = 1;
  current_pic = 0;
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
// Targets: zoom 1 within 2 page copies, every other zoom and the gap within 4.
BENCHMARK_CAPTURE(BM_draw_picture, zoom1, 1, 0)->Name("draw_picture/zoom1");
BENCHMARK_CAPTURE(BM_draw_picture, zoom2, 2, 0)->Name("draw_picture/zoom2");
BENCHMARK_CAPTURE(BM_draw_picture, zoom3, 3, 0)->Name("draw_picture/zoom3");
BENCHMARK_CAPTURE(BM_draw_picture, zoom4, 4, 0)->Name("draw_picture/zoom4");
BENCHMARK_CAPTURE(BM_draw_picture, zoom5, 5, 0)->Name("draw_picture/zoom5");
BENCHMARK_CAPTURE(BM_draw_picture, gap, 1, 1)->Name("draw_picture/gap");
BENCHMARK_CAPTURE(BM_draw_picture, gap3, 3, 1)->Name("draw_picture/gap_zoom3");
BENCHMARK_CAPTURE(BM_draw_picture, gap5, 5, 1)->Name("draw_picture/gap_zoom5");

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

// The whole screen as the loop's turn redraws it after a load: screen, status and picture
// (target: within 15 page copies).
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

// A fill of the whole of a one-colour 320 x 200 picture (more than the canvas shows), and its
// redraw (target: within 40 page copies).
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

// The fill alone over a 320 x 200 region: one colour, and a comb (full rows with every other
// pixel between them), where every span has a run beside it at every other column.
void BM_fill_region(benchmark::State& state, bool comb) {
  QOR_PICTURE* pic = picture(true);
  if (comb)
    for (int i = 0; i < 64000; ++i) pic->data[i] = (i / 320) % 2 == 1 && i % 2 == 1 ? 200 : 7;
  int c = 7;
  const auto t0 = std::chrono::steady_clock::now();
  for (auto _ : state) {
    const int next = c == 7 ? 8 : 7;
    benchmark::DoNotOptimize(fill_region(pic, PIXEL_POS{0, 0}, next, nullptr, nullptr));
    c = next;
  }
  relate(state, t0);
  delete pic;
}
BENCHMARK_CAPTURE(BM_fill_region, flat, false)->Name("fill_region/whole_picture");
BENCHMARK_CAPTURE(BM_fill_region, comb, true)->Name("fill_region/comb");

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
  // Unsaved changes that a benchmark run before left would make Load ask about them first.
  history_free();
  history_mark_clean();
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

// ---- Undo and redo ----------------------------------------------------------------------
// Each reports its own operation's mean time (the steps between are set up untimed) as a
// multiple of page_copy.

void report(benchmark::State& state, double ns, long count) {
  state.counters["x_page_copy"] =
      count > 0 ? ns / static_cast<double>(count) / page_copy_ns() : 0.0;
}

template <typename Fn>
double timed(Fn fn) {
  const auto t0 = std::chrono::steady_clock::now();
  fn();
  return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count();
}

// A 320 x 200 picture as the set's only picture, and one Fill step over all of it.
void fill_step() {
  one_picture_set();
  HISTORY_STEP step;
  history_rows(0, 0, 199);
  std::memset(pictures.pics[0]->data, 9, 64000);
}

void BM_undo_fill(benchmark::State& state, bool undo) {
  screen();
  fill_step();
  if (!undo) history_undo();
  double ns = 0;
  long n = 0;
  for (auto _ : state) {
    ns += timed([&] { benchmark::DoNotOptimize(undo ? history_undo() : history_redo()); });
    ++n;
    undo ? history_redo() : history_undo();
  }
  report(state, ns, n);
  history_free();
  pictures.destroy();
}
BENCHMARK_CAPTURE(BM_undo_fill, undo, true)->Name("undo_fill_320x200");
BENCHMARK_CAPTURE(BM_undo_fill, redo, false)->Name("redo_fill_320x200");

// The same with what the Undo command adds: the picture redrawn and the palette loaded.
void BM_undo_fill_shown(benchmark::State& state) {
  screen();
  fill_step();
  double ns = 0;
  long n = 0;
  for (auto _ : state) {
    ns += timed(button_undo);
    ++n;
    history_redo();
  }
  report(state, ns, n);
  history_free();
  pictures.destroy();
}
BENCHMARK(BM_undo_fill_shown)->Name("undo_fill_320x200_shown");

// The painting pass of one stroke, 2000 pixels over 100 rows, with and without its recording (the
// step's rows noted as it goes and diffed at its end).
void BM_stroke(benchmark::State& state, bool recording) {
  screen();
  one_picture_set();
  with_view(1, 0);
  history_recording = recording ? TRUE : FALSE;
  int c = 0;
  double ns = 0;
  long n = 0;
  for (auto _ : state) {
    c ^= 1;
    ns += timed([&] {
      begin_stroke();
      for (int i = 0; i < 2000; ++i)
        change_pixel(20 + i / 10, 20 + (i % 200) / 2, 200 + c, pictures.pics[0]);
      end_stroke();
    });
    ++n;
    if (history_undo_count() > 500) history_free();
  }
  report(state, ns, n);
  history_recording = TRUE;
  history_free();
  pictures.destroy();
}
BENCHMARK_CAPTURE(BM_stroke, plain, false)->Name("stroke_2000_pixels/not_recorded");
BENCHMARK_CAPTURE(BM_stroke, recorded, true)->Name("stroke_2000_pixels/recorded");

// The same recording in the pass it belongs to: the event loop's turns while the left button is
// held and the pointer crosses 500 pixels of the canvas, press to release.
void BM_stroke_loop(benchmark::State& state, bool recording) {
  screen();
  one_picture_set();
  with_view(1, 0);
  redraw_all = TRUE;
  loop_turn();
  history_recording = recording ? TRUE : FALSE;
  int c = 0;
  double ns = 0;
  long n = 0;
  for (auto _ : state) {
    c ^= 1;
    color = 200 + c;
    script->at(script->now_ms() + 1).move(20, 20).press();
    for (int i = 0; i < 500; ++i) script->wait(2).move(20 + i / 4, 20 + (i % 100) / 2);
    script->wait(2).release().wait(20);
    ns += timed([] {
      while (!script->finished()) loop_turn();
      loop_turn();  // the turn that sees the button up ends the stroke
    });
    ++n;
    if (pictures.pics[0]->data[6 * 320 + 15] != color || stroke_active())
      state.SkipWithError("nothing painted");
    if (history_undo_count() > 500) history_free();
  }
  report(state, ns, n);
  history_recording = TRUE;
  history_free();
  pictures.destroy();
}
BENCHMARK_CAPTURE(BM_stroke_loop, plain, false)
    ->Name("stroke_500_loop_turns/not_recorded")
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_stroke_loop, recorded, true)
    ->Name("stroke_500_loop_turns/recorded")
    ->Unit(benchmark::kMicrosecond);

// ---- The palette editor ----------------------------------------------------------------
// Key P to the window shown, over a full set of 100 pictures of 320 x 200 (the usage of every
// entry counted, the window drawn), and back by Esc with the screen drawn anew; as a multiple of
// page_copy and of one frame at 60 Hz (target: within one frame).
void BM_palette_open(benchmark::State& state) {
  screen();
  history_free();
  pictures.destroy();
  for (int i = 0; i < MAX_QOR_PICS; ++i) pictures.pics[i] = picture(false);
  pictures.num_pics = MAX_QOR_PICS;
  current_pic = 0;
  redraw_all = TRUE;
  redraw_marked();
  double ns = 0;
  long n = 0;
  for (auto _ : state) {
    script->at(script->now_ms() + 1).key(machine::key::kEsc);
    ns += timed(button_palette);
    ++n;
  }
  report(state, ns, n);
  state.counters["frames"] = n > 0 ? ns / static_cast<double>(n) / (1e9 / 60.0) : 0.0;
  history_free();
  pictures.destroy();
}
BENCHMARK(BM_palette_open)->Name("palette_editor/open_and_close")->Unit(benchmark::kMillisecond);

}  // namespace
