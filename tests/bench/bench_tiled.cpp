// The tiled canvas's redraw against the plain one of the same zoom and gap, measured in the same
// run: the counter x_plain is the tiled redraw's time over the plain redraw's of a 320 x 200
// picture that fills the canvas (target: at most 2 at every zoom, with and without the gap, for
// a texture smaller than the canvas, a full-screen picture scrolled so that its edges cross the
// canvas, and a picture of one pixel). Also against page_copy.
#include <benchmark/benchmark.h>

#include <chrono>

#include "bench_reference.h"
#include "genutil.h"
#include "qorpicg.h"
#include "qorputil.h"
#include "tiled.h"
#include "xlib.h"

namespace {

// The editor's screen mode and canvas clip, on whatever machine is attached.
void canvas_screen() {
  x_set_mode(3, 360);
  x_set_doublebuffer(240);
  VIEW::set_clip();
}

QOR_PICTURE* detailed_picture(int w, int h) {
  QOR_PICTURE* pic = new QOR_PICTURE;
  pic->width = static_cast<uint16_t>(w);
  pic->height = static_cast<uint16_t>(h);
  pic->image_size = static_cast<uint16_t>(w * h);
  pic->data = create_ptr(w * h + 1, static_cast<unsigned char*>(nullptr));
  unsigned seed = 4321;
  for (int i = 0; i < w * h; ++i) {
    seed = seed * 1103515245u + 12345u;
    pic->data[i] = static_cast<unsigned char>((i % w) / 2 + ((seed >> 16) & 15));
  }
  return pic;
}

void with_view(int box, int gap, int sx, int sy) {
  BOX_SIZE = box;
  GAP_SIZE = gap;
  START_X = sx;
  START_Y = sy;
}

// The plain redraw of a 320 x 200 picture from its first pixel at this zoom and gap, the best
// of a few batches, once per run.
double plain_redraw_ns(int box, int gap) {
  static double ns[6][2] = {};
  if (ns[box][gap] > 0) return ns[box][gap];
  canvas_screen();
  QOR_PICTURE* pic = detailed_picture(320, 200);
  with_view(box, gap, 0, 0);
  tiled_view = FALSE;
  ns[box][gap] = best_batch_ns(300, [&] { draw_picture(pic); });
  delete pic;
  return ns[box][gap];
}

void BM_tiled_redraw(benchmark::State& state, int w, int h, int sx, int sy) {
  const int box = static_cast<int>(state.range(0)), gap = static_cast<int>(state.range(1));
  const double plain = plain_redraw_ns(box, gap);
  canvas_screen();
  QOR_PICTURE* pic = detailed_picture(w, h);
  with_view(box, gap, sx, sy);
  tiled_view = TRUE;
  const auto t0 = std::chrono::steady_clock::now();
  for (auto _ : state) draw_picture(pic);
  relate(state, t0);
  const double ns =
      std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count();
  state.counters["x_plain"] = ns / static_cast<double>(state.iterations()) / plain;
  tiled_view = FALSE;
  with_view(1, 0, 0, 0);
  delete pic;
}

void zooms(benchmark::internal::Benchmark* b) {
  for (int box = 1; box <= 5; ++box) b->Args({box, 0});
  b->Args({1, 1})->Args({3, 1})->Args({5, 1});
  b->ArgNames({"zoom", "gap"});
}

BENCHMARK_CAPTURE(BM_tiled_redraw, texture_64, 64, 64, 0, 0)
    ->Name("tiled_redraw/texture_64x64")
    ->Apply(zooms);
BENCHMARK_CAPTURE(BM_tiled_redraw, across_edges, 320, 200, 250, 150)
    ->Name("tiled_redraw/320x200_across_its_edges")
    ->Apply(zooms);
BENCHMARK_CAPTURE(BM_tiled_redraw, one_pixel, 1, 1, 0, 0)
    ->Name("tiled_redraw/one_pixel")
    ->Apply(zooms);

}  // namespace
