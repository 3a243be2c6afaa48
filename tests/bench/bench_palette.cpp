// The palette editor's exchanges and sorts with the pixels following (X-Swap, X-Sort) over a full
// set of 100 pictures of 320 x 200, each as the step a person makes (the operation and OK, which
// closes the undo step), against page_copy. Target: at most 8,900 page copies, the bound of Replace
// Colour in all pictures (replace_colour/set_of_100_step).
#include <benchmark/benchmark.h>

#include <chrono>

#include "bench_reference.h"
#include "genutil.h"
#include "history.h"
#include "palette_editor.h"
#include "qorpicg.h"
#include "qorputil.h"
#include "xlib.h"

namespace {

QOR_PICTURE* detailed(unsigned seed) {
  QOR_PICTURE* pic = new QOR_PICTURE;
  pic->width = 320;
  pic->height = 200;
  pic->image_size = 64000;
  pic->data = create_ptr(64001, static_cast<unsigned char*>(nullptr));
  for (int i = 0; i < 64000; ++i) {
    seed = seed * 1103515245u + 12345u;
    pic->data[i] = static_cast<unsigned char>((i % 320) / 2 + ((seed >> 16) & 63));
  }
  return pic;
}

void full_set() {
  x_set_mode(3, 360);
  if (pal == nullptr) pal = create_ptr(800, static_cast<uint8_t*>(nullptr));
  for (int i = 0; i < 768; ++i) pal[i] = static_cast<uint8_t>((i * 29) % 64);
  history_free();
  pictures.destroy();
  for (int i = 0; i < MAX_QOR_PICS; ++i)
    pictures.pics[i] = detailed(300u + static_cast<unsigned>(i));
  pictures.num_pics = MAX_QOR_PICS;
  current_pic = 0;
}

template <typename Op>
void BM_step(benchmark::State& state, Op op) {
  full_set();
  double ns = 0;
  long n = 0;
  for (auto _ : state) {
    PALETTE_EDIT edit;  // opening (the usage count) is timed by palette_editor/open
    const auto t0 = std::chrono::steady_clock::now();
    op(edit, n);
    edit.ok();
    ns += std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count();
    ++n;
    if (history_undo_count() > 200) history_free();
  }
  state.counters["x_page_copy"] = n > 0 ? ns / static_cast<double>(n) / page_copy_ns() : 0.0;
  history_free();
  pictures.destroy();
}

void xswap(PALETTE_EDIT& e, long n) {
  e.select(40 + static_cast<int>(n % 2), false);
  e.block(PALETTE_EDIT::X_SWAP, 100);
}

// Every entry reordered, so every pixel changes.
void xsort_all(PALETTE_EDIT& e, long n) {
  e.select(0, false);
  e.select(255, true);
  e.sort(n % 2 ? SORT_HUE : SORT_LIGHTNESS, true);
}

BENCHMARK_CAPTURE(BM_step, xswap, xswap)
    ->Name("palette_editor/xswap_set_of_100_step")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_step, xsort, xsort_all)
    ->Name("palette_editor/xsort_all_set_of_100_step")
    ->Unit(benchmark::kMillisecond);

// Undo of the X-Sort: the pixels back through the map's inverse.
void BM_undo_xsort(benchmark::State& state) {
  full_set();
  {
    PALETTE_EDIT e;
    xsort_all(e, 0);
    e.ok();
  }
  double ns = 0;
  long n = 0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    history_undo();
    ns += std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count();
    ++n;
    history_redo();
  }
  state.counters["x_page_copy"] = n > 0 ? ns / static_cast<double>(n) / page_copy_ns() : 0.0;
  history_free();
  pictures.destroy();
}
BENCHMARK(BM_undo_xsort)
    ->Name("palette_editor/undo_xsort_set_of_100")
    ->Unit(benchmark::kMillisecond);

}  // namespace
