// The stand-in PC's drawing calls on their own, each also reported as a multiple of a memcpy of
// one 360 x 240 page measured in the same run (the counter x_page_copy). None of them polls, so
// they leave the machine's clock and input alone for the benchmarks around them.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <vector>

#include "bench_reference.h"
#include "xlib.h"

namespace {

// The editor's canvas as one planar bitmap: 240 x 176 pixels, a fifth of them colour 0.
std::vector<uint8_t> canvas_pbm() {
  const int bw = 60, h = 176;
  std::vector<uint8_t> pbm(2 + 4 * bw * h);
  pbm[0] = bw;
  pbm[1] = h;
  for (size_t i = 2; i < pbm.size(); ++i) pbm[i] = i % 5 == 0 ? 0 : static_cast<uint8_t>(i * 7);
  return pbm;
}

void BM_bitmap(benchmark::State& state, void (*draw)(int, int, unsigned, const uint8_t*), int x) {
  const std::vector<uint8_t> pbm = canvas_pbm();
  const auto t0 = std::chrono::steady_clock::now();
  for (auto _ : state) {
    draw(x, 13, HiddenPageOffs, pbm.data());
    benchmark::ClobberMemory();
  }
  relate(state, t0);
}
void flip(int x, int y, unsigned page, const uint8_t* pbm) { x_flip_pbm(x, y, page, pbm); }
BENCHMARK_CAPTURE(BM_bitmap, put, x_put_pbm, 4)->Name("platform/put_pbm/canvas");
BENCHMARK_CAPTURE(BM_bitmap, put_cut, x_put_pbm, 200)
    ->Name("platform/put_pbm/canvas_cut_at_the_right");
BENCHMARK_CAPTURE(BM_bitmap, masked, x_put_masked_pbm, 4)->Name("platform/put_masked_pbm/canvas");
BENCHMARK_CAPTURE(BM_bitmap, flip, flip, 243)->Name("platform/flip_pbm/canvas");

// The palette strip as the editor draws it: 256 swatches of 5 x 5.
void BM_swatches(benchmark::State& state) {
  const auto t0 = std::chrono::steady_clock::now();
  for (auto _ : state) {
    for (int c = 0; c < 256; ++c) {
      const int left = 5 + 6 * (c % 40), top = 193 + 6 * (c / 40);
      x_rect_fill(left, top, left + 4, top + 4, HiddenPageOffs, c);
    }
    benchmark::ClobberMemory();
  }
  relate(state, t0);
}
BENCHMARK(BM_swatches)->Name("platform/rect_fill/256_swatches");

// A frame of lines as the toolkit draws a button's border: rows and columns.
void BM_frames(benchmark::State& state) {
  const auto t0 = std::chrono::steady_clock::now();
  for (auto _ : state) {
    for (int i = 0; i < 20; ++i) {
      const int x = 250 + i % 2, y = 5 + 11 * i;
      x_line(x, y, x + 59, y, 83, HiddenPageOffs);
      x_line(x, y + 10, x + 59, y + 10, 93, HiddenPageOffs);
      x_line(x, y, x, y + 10, 93, HiddenPageOffs);
      x_line(x + 59, y, x + 59, y + 10, 83, HiddenPageOffs);
    }
    benchmark::ClobberMemory();
  }
  relate(state, t0);
}
BENCHMARK(BM_frames)->Name("platform/line/20_button_frames");

}  // namespace
