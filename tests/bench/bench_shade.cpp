// The shade table that the editor computes at every start: 19 levels from a full 256-colour
// palette. Reference in the same run: one copy of a 360 x 240 page.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "gutil.h"

namespace {

// A painting palette: greys and hue ramps of 6-bit values, as a game palette holds them.
std::vector<unsigned char> full_palette() {
  std::vector<unsigned char> pal(768);
  for (int i = 0; i < 256; ++i) {
    const int ramp = i / 16, step = i % 16;
    const int v = step * 4 + 3;
    pal[3 * i] = static_cast<unsigned char>((ramp & 1) || ramp == 0 ? v : v / (ramp % 5 + 1));
    pal[3 * i + 1] = static_cast<unsigned char>((ramp & 2) || ramp == 0 ? v : v / (ramp % 3 + 1));
    pal[3 * i + 2] = static_cast<unsigned char>((ramp & 4) || ramp == 0 ? v : v / (ramp % 7 + 1));
  }
  return pal;
}

void BM_create_shadetable_19(benchmark::State& state) {
  const std::vector<unsigned char> pal = full_palette();
  std::vector<unsigned char> table(20 * 256 + 1, 0);
  for (auto _ : state) {
    create_shadetable(19, pal.data(), table.data());
    benchmark::DoNotOptimize(table.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_create_shadetable_19)->Unit(benchmark::kMicrosecond);

void BM_shade_reference_page_copy(benchmark::State& state) {
  std::vector<unsigned char> a(360 * 240, 7), b(360 * 240);
  for (auto _ : state) {
    std::memcpy(b.data(), a.data(), a.size());
    benchmark::DoNotOptimize(b.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_shade_reference_page_copy)->Unit(benchmark::kMicrosecond);

}  // namespace
