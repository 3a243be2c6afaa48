// Matching a 320 x 200 truecolour image to a 256-colour game palette, also reported as a multiple
// of page_copy. scripts/bench-match compares these with Pillow's quantize on the same image and
// palette (given in QORPICG_BENCH_MATCH_RGB, 320 x 200 x 3 bytes, and QORPICG_BENCH_MATCH_PAL,
// 768 bytes of 6-bit values); without them a generated image and palette are used.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <vector>

#include "bench_reference.h"
#include "imgx.h"

namespace {

constexpr int W = 320, H = 200;

std::vector<uint8_t> file_or_empty(const char* variable) {
  const char* name = std::getenv(variable);
  if (name == nullptr) return {};
  std::ifstream in(name, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Smooth gradients with a little noise, many distinct colours, as in a picture drawn elsewhere.
std::vector<uint8_t> image_rgba() {
  std::vector<uint8_t> rgb = file_or_empty("QORPICG_BENCH_MATCH_RGB");
  if (rgb.size() != 3u * W * H) {
    rgb.resize(3u * W * H);
    uint32_t x = 12345;
    for (int y = 0; y < H; ++y)
      for (int c = 0; c < W; ++c) {
        x = x * 1103515245u + 12345u;
        const int n = static_cast<int>((x >> 24) % 13) - 6;
        const int v[3] = {c * 255 / W + n, y * 255 / H + n, (c + y) * 255 / (W + H) + n};
        for (int k = 0; k < 3; ++k)
          rgb[3 * (y * W + c) + k] = static_cast<uint8_t>(v[k] < 0 ? 0 : v[k] > 255 ? 255 : v[k]);
      }
  }
  std::vector<uint8_t> rgba(4u * W * H, 255);
  for (size_t k = 0; k < static_cast<size_t>(W) * H; ++k)
    for (int c = 0; c < 3; ++c) rgba[4 * k + c] = rgb[3 * k + c];
  return rgba;
}

std::vector<uint8_t> palette6() {
  std::vector<uint8_t> pal = file_or_empty("QORPICG_BENCH_MATCH_PAL");
  if (pal.size() != 768) {
    pal.resize(768);
    for (int k = 0; k < 768; ++k) pal[k] = static_cast<uint8_t>((k * 37) % 64);
  }
  return pal;
}

// fresh: a new matcher for every image, so nothing is cached (one image, everything included).
// Otherwise one matcher for the whole run, as a batch over many images of one palette uses it.
// excluded: entries 224 to 255 left out, as qorpic --exclude 224-255 leaves them.
void match(benchmark::State& state, bool fresh, bool dither, bool excluded = false) {
  const std::vector<uint8_t> rgba = image_rgba();
  const std::vector<uint8_t> pal = palette6();
  std::vector<uint8_t> out(static_cast<size_t>(W) * H);
  imgx::ENTRIES allowed = imgx::all_entries();
  if (excluded)
    for (size_t k = 224; k < 256; ++k) allowed.reset(k);
  imgx::MATCHER kept(pal.data(), allowed);
  const auto t0 = std::chrono::steady_clock::now();
  for (auto _ : state) {
    if (fresh) {
      imgx::MATCHER m(pal.data(), allowed);
      imgx::match_rgba(m, rgba.data(), W, H, out.data(), dither);
    } else {
      imgx::match_rgba(kept, rgba.data(), W, H, out.data(), dither);
    }
    benchmark::DoNotOptimize(out.data());
  }
  relate(state, t0);
}

void BM_match_320x200(benchmark::State& state) { match(state, true, false); }
BENCHMARK(BM_match_320x200)->Unit(benchmark::kMicrosecond);
void BM_match_320x200_cached(benchmark::State& state) { match(state, false, false); }
BENCHMARK(BM_match_320x200_cached)->Unit(benchmark::kMicrosecond);
void BM_match_320x200_dither(benchmark::State& state) { match(state, true, true); }
BENCHMARK(BM_match_320x200_dither)->Unit(benchmark::kMicrosecond);
void BM_match_320x200_excluded(benchmark::State& state) { match(state, true, false, true); }
BENCHMARK(BM_match_320x200_excluded)->Unit(benchmark::kMicrosecond);
void BM_match_320x200_cached_excluded(benchmark::State& state) { match(state, false, false, true); }
BENCHMARK(BM_match_320x200_cached_excluded)->Unit(benchmark::kMicrosecond);

}  // namespace
