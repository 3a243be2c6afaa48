// The canvas redraw with the onion skin (the previous and the next picture as ghosts under the
// current one's colour 0) against the plain redraw of the same view, measured in the same run:
// the counter x_plain_redraw, target at most 2 at every zoom and with the gap. Also against
// page_copy (x_page_copy). onion_remade is the redraw that also makes the ghost anew, as the first
// one after a change to the pictures does (once per change, not per frame): shown, not held to
// the target.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>

#include "bench_reference.h"
#include "document.h"
#include "genutil.h"
#include "history.h"
#include "onion.h"
#include "qorpicg.h"
#include "qorputil.h"
#include "xlib.h"

namespace {

void canvas_screen() {
  x_set_mode(3, 360);
  x_set_doublebuffer(240);
  x_set_cliprect(1, 13, 61, 188);
  if (pal == nullptr) {  // hue ramps, as a game palette holds them
    pal = create_ptr(800, pal);
    for (int i = 0; i < 256; ++i)
      for (int k = 0; k < 3; ++k)
        pal[3 * i + k] = static_cast<uint8_t>(((i / 16 + k) % 3 == 0 ? 63 : 20) * (i % 16) / 15);
  }
}

// A 320 x 200 frame with detail everywhere and colour 0 on a third of it (a sprite's clear parts),
// so the ghost shows through across the canvas.
QOR_PICTURE* frame(unsigned seed, int x_offset, int y_offset) {
  QOR_PICTURE* pic = new QOR_PICTURE;
  pic->width = 320;
  pic->height = 200;
  pic->image_size = 64000;
  pic->x_offset = static_cast<int16_t>(x_offset);
  pic->y_offset = static_cast<int16_t>(y_offset);
  pic->data = create_ptr(64001, static_cast<unsigned char*>(nullptr));
  for (int i = 0; i < 64000; ++i) {
    seed = seed * 1103515245u + 12345u;
    const int c = (i % 320) / 2 + static_cast<int>((seed >> 16) & 15);
    pic->data[i] = ((seed >> 20) % 3 == 0) ? 0 : static_cast<unsigned char>(c);
  }
  return pic;
}

// Three frames with offsets of their own, the middle one current.
void three_frames() {
  history_free();
  pictures.destroy();
  pictures.pics[0] = frame(1, 0, 0);
  pictures.pics[1] = frame(2, 3, -2);
  pictures.pics[2] = frame(3, -5, 4);
  pictures.num_pics = 3;
  current_pic = 1;
}

void with_view(int box, int gap) {
  BOX_SIZE = box;
  GAP_SIZE = gap;
  START_X = START_Y = 0;
}

// The plain redraw of the current frame in this view, the best of a few batches.
double plain_ns() {
  set_onion_mode(ONION_OFF);
  double best = 1e30;
  for (int batch = 0; batch < 5; ++batch) {
    const int n = 2000;
    const auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < n; ++i) draw_picture(current_picture());
    best = std::min(
        best,
        std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count() /
            n);
  }
  return best;
}

void BM_onion(benchmark::State& state, int box, int gap, bool remade) {
  canvas_screen();
  three_frames();
  with_view(box, gap);
  const double plain = plain_ns();
  set_onion_mode(ONION_BOTH);
  draw_picture(current_picture());  // the ghost made once
  const auto t0 = std::chrono::steady_clock::now();
  for (auto _ : state) {
    if (remade) onion_changed();
    draw_picture(current_picture());
  }
  relate(state, t0);
  const double ns =
      std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count();
  state.counters["x_plain_redraw"] = ns / static_cast<double>(state.iterations()) / plain;
  set_onion_mode(ONION_OFF);
  doc_take_canvas_mark();
  pictures.destroy();
  with_view(1, 0);
}
BENCHMARK_CAPTURE(BM_onion, zoom1, 1, 0, false)->Name("draw_picture_onion/zoom1");
BENCHMARK_CAPTURE(BM_onion, zoom2, 2, 0, false)->Name("draw_picture_onion/zoom2");
BENCHMARK_CAPTURE(BM_onion, zoom3, 3, 0, false)->Name("draw_picture_onion/zoom3");
BENCHMARK_CAPTURE(BM_onion, zoom5, 5, 0, false)->Name("draw_picture_onion/zoom5");
BENCHMARK_CAPTURE(BM_onion, gap, 1, 1, false)->Name("draw_picture_onion/gap");
BENCHMARK_CAPTURE(BM_onion, gap3, 3, 1, false)->Name("draw_picture_onion/gap_zoom3");
BENCHMARK_CAPTURE(BM_onion, remade, 1, 0, true)->Name("draw_picture_onion/zoom1_remade");

}  // namespace
