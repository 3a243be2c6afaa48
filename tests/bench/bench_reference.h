// The reference every benchmark here is measured against: a memcpy of one 360 x 240 page.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <vector>

// The page copy's time, the best of a few batches, measured once per run.
inline double page_copy_ns() {
  constexpr size_t kPage = 360 * 240;
  static const double ns = [] {
    std::vector<unsigned char> a(kPage, 1), b(kPage, 2);
    double best = 1e30;
    for (int batch = 0; batch < 5; ++batch) {
      const int n = 5000;
      const auto t0 = std::chrono::steady_clock::now();
      for (int i = 0; i < n; ++i) {
        a[i % kPage] = static_cast<unsigned char>(i);
        std::memcpy(b.data(), a.data(), kPage);
        benchmark::ClobberMemory();
      }
      const auto t1 = std::chrono::steady_clock::now();
      best = std::min(best, std::chrono::duration<double, std::nano>(t1 - t0).count() / n);
    }
    return best;
  }();
  return ns;
}

// The time of one call of body, the best of a few batches of n calls.
template <typename Body>
double best_batch_ns(int n, Body body) {
  double best = 1e30;
  for (int batch = 0; batch < 5; ++batch) {
    const auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < n; ++i) body();
    best = std::min(
        best,
        std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count() /
            n);
  }
  return best;
}

// Reports the mean time of one iteration since t0 as a multiple of the page copy.
inline void relate(benchmark::State& state, std::chrono::steady_clock::time_point t0) {
  const double ns =
      std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count();
  const double per = state.iterations() > 0 ? ns / static_cast<double>(state.iterations()) : 0.0;
  state.counters["x_page_copy"] = per / page_copy_ns();
}
