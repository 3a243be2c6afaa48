// The editor's drawing costs, each also reported as a multiple of page_copy (a memcpy of one
// 360 x 240 page) measured in the same run: the counter x_page_copy.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <vector>

#include "genutil.h"
#include "gutil.h"
#include "machine.h"
#include "qorpicg.h"
#include "qorputil.h"
#include "xlib.h"

namespace {

constexpr size_t kPage = 360 * 240;

double page_copy_ns() {
  static const double ns = [] {
    std::vector<unsigned char> a(kPage, 1), b(kPage, 2);
    const int n = 20000;
    const auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < n; ++i) {
      a[i % kPage] = static_cast<unsigned char>(i);
      std::memcpy(b.data(), a.data(), kPage);
      benchmark::ClobberMemory();
    }
    const auto t1 = std::chrono::steady_clock::now();
    return std::chrono::duration<double, std::nano>(t1 - t0).count() / n;
  }();
  return ns;
}

// Reports the mean time of one iteration as a multiple of the page copy.
void relate(benchmark::State& state, std::chrono::steady_clock::time_point t0) {
  const double ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count();
  const double per = state.iterations() > 0 ? ns / static_cast<double>(state.iterations()) : 0.0;
  state.counters["x_page_copy"] = per / page_copy_ns();
}

// A headless machine in the editor's screen mode, with the toolkit and the bars set up once.
void screen() {
  static bool ready = false;
  if (ready) return;
  ready = true;
  machine::attach(nullptr);
  x_set_mode(3, 360);
  x_set_doublebuffer(240);
  x_set_cliprect(1, 13, 61, 188);
  init_text(nullptr);
  init_windows(FALSE);
  init_buttons(FALSE);
  make_bars();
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

}  // namespace
