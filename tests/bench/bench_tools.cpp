// The drawing tools' costs: one live preview frame of a line or a rectangle over a 320 x 200
// picture at 500 %, against the canvas redraw of the same view (x_draw_picture, which the whole
// screen's redraw only adds to), and Replace Colour over a full set of 100 such pictures, as the
// pixel pass alone and as the undoable step a person makes; each also against page_copy.
#include <benchmark/benchmark.h>

#include <chrono>

#include "bench_reference.h"
#include "genutil.h"
#include "history.h"
#include "palette_marks.h"
#include "qorpicg.h"
#include "qorputil.h"
#include "tools.h"
#include "xlib.h"

namespace {

// The editor's screen mode and canvas clip, on whatever machine is attached.
void canvas_screen() {
  x_set_mode(3, 360);
  x_set_doublebuffer(240);
  x_set_cliprect(1, 13, 61, 188);
}

QOR_PICTURE* detailed_picture(unsigned seed) {
  QOR_PICTURE* pic = new QOR_PICTURE;
  pic->width = 320;
  pic->height = 200;
  pic->image_size = 64000;
  pic->data = create_ptr(64001, static_cast<unsigned char*>(nullptr));
  for (int i = 0; i < 64000; ++i) {
    seed = seed * 1103515245u + 12345u;
    pic->data[i] = static_cast<unsigned char>((i % 320) / 2 + ((seed >> 16) & 15));
  }
  return pic;
}

void view_500() {
  BOX_SIZE = 5;
  GAP_SIZE = 0;
  START_X = START_Y = 0;
}

// The canvas redraw at 500 %, the best of a few batches, once per run.
double draw_picture_ns() {
  static const double ns = [] {
    canvas_screen();
    QOR_PICTURE* pic = detailed_picture(1);
    view_500();
    const double best = best_batch_ns(200, [&] { draw_picture(pic); });
    delete pic;
    return best;
  }();
  return ns;
}

void BM_preview(benchmark::State& state, SHAPE_KIND kind, boolean filled) {
  canvas_screen();
  QOR_PICTURE* pic = detailed_picture(7);
  view_500();
  const double redraw = draw_picture_ns();
  int i = 0;
  const auto t0 = std::chrono::steady_clock::now();
  for (auto _ : state) {
    // The far end follows the pointer across the visible part: 48 x 35 pixels at 500 %.
    const PIXEL_POS from{2, 3}, to{5 + i % 43, 4 + (i / 43) % 31};
    draw_shape_preview(pic, kind, filled, from, to, 200);
    ++i;
  }
  relate(state, t0);
  const double ns =
      std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count();
  state.counters["x_draw_picture"] = ns / static_cast<double>(state.iterations()) / redraw;
  delete pic;
}
BENCHMARK_CAPTURE(BM_preview, line, SHAPE_LINE, FALSE)->Name("tool_preview/line_500");
BENCHMARK_CAPTURE(BM_preview, rect, SHAPE_RECT, FALSE)->Name("tool_preview/rectangle_500");
BENCHMARK_CAPTURE(BM_preview, filled_ellipse, SHAPE_ELLIPSE, TRUE)
    ->Name("tool_preview/filled_ellipse_500");

// The same with protected colours in the picture: every pixel the shape covers is asked.
void BM_preview_guarded(benchmark::State& state, SHAPE_KIND kind, boolean filled) {
  colour_protected[20] = colour_protected[100] = true;
  BM_preview(state, kind, filled);
  colour_protected[20] = colour_protected[100] = false;
}
BENCHMARK_CAPTURE(BM_preview_guarded, line, SHAPE_LINE, FALSE)
    ->Name("tool_preview/line_500_protected");
BENCHMARK_CAPTURE(BM_preview_guarded, filled_ellipse, SHAPE_ELLIPSE, TRUE)
    ->Name("tool_preview/filled_ellipse_500_protected");

// A full set: 100 pictures of 320 x 200.
void full_set() {
  pictures.destroy();
  for (int i = 0; i < MAX_QOR_PICS; ++i)
    pictures.pics[i] = detailed_picture(100u + static_cast<unsigned>(i));
  pictures.num_pics = MAX_QOR_PICS;
  current_pic = 0;
}

void BM_replace_pixels(benchmark::State& state) {
  full_set();
  int from = 40, to = 41;
  const auto t0 = std::chrono::steady_clock::now();
  for (auto _ : state) {
    for (int i = 0; i < MAX_QOR_PICS; ++i)
      benchmark::DoNotOptimize(replace_color(pictures.pics[i], from, to));
    std::swap(from, to);
  }
  relate(state, t0);
  pictures.destroy();
}
BENCHMARK(BM_replace_pixels)
    ->Name("replace_colour/set_of_100_pixels")
    ->Unit(benchmark::kMillisecond);

// The step as Shift+X makes it: the rows holding the colour noted for undo, then replaced.
void BM_replace_step(benchmark::State& state) {
  full_set();
  int from = 40;
  const auto t0 = std::chrono::steady_clock::now();
  for (auto _ : state) {
    color = from == 40 ? 41 : 40;
    replace_colour_step(from, TRUE);
    from = color;
  }
  relate(state, t0);
  history_free();
  pictures.destroy();
}
BENCHMARK(BM_replace_step)->Name("replace_colour/set_of_100_step")->Unit(benchmark::kMillisecond);

}  // namespace
