// The game formats and PCX: load_texture of a 100-picture archive and load_cif of 100 pictures,
// each against reading the same file into memory in the same run (counter "x_plain_read"), and
// load_pcx / save_pcx of a 320 x 200 image, the save both as the program does it (flushed to the
// disk) and not flushed, as programs that do not flush save (scripts/bench-pcx compares them with
// Pillow; the file to load may be given in QORPICG_BENCH_PCX, the directory to work in, kept, in
// QORPICG_BENCH_DIR). A 24-bit PCX of 320 x 200 read once into the image form, as the imports read
// it, against the two reads of the same file that the editor's import made before (load_pcx, then
// load_pcx_rgb): "pcx24_read_once" and its reference "pcx24_read_twice".
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "dos.h"
#include "fileutil.h"
#include "imgx.h"
#include "pcx.h"
#include "qorputil.h"
#include "sample_writers.h"

namespace {

using samples::Bytes;

// A directory of this run, made the current one (texture archives are known by bare names).
const std::string& bench_dir() {
  static std::string dir;
  if (dir.empty()) {
    dos_set_heap_size(1L << 40);
    if (const char* given = std::getenv("QORPICG_BENCH_DIR")) {
      dir = given;
      if (dos_chdir(given) != 0) std::abort();
      return dir;
    }
    const char* tmp = std::getenv("TMPDIR");
    std::string tmpl = std::string(tmp && *tmp ? tmp : "/tmp") + "/qorpicg-bench-XXXXXX";
    if (!mkdtemp(&tmpl[0]) || dos_chdir(tmpl.c_str()) != 0) std::abort();
    dir = tmpl;
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(dir, ignored);
    });
  }
  return dir;
}

void write_file(const char* name, const Bytes& b) {
  FILE* f = std::fopen((bench_dir() + "/" + name).c_str(), "wb");
  if (!f || std::fwrite(b.data(), 1, b.size(), f) != b.size()) std::abort();
  std::fclose(f);
}

// A game-like picture: flat areas, gradients and some noise.
samples::PICTURE picture(int w, int h, int seed) {
  samples::PICTURE p;
  p.width = static_cast<uint16_t>(w);
  p.height = static_cast<uint16_t>(h);
  unsigned x = static_cast<unsigned>(seed) * 2654435761u;
  for (int r = 0; r < h; ++r)
    for (int c = 0; c < w; ++c) {
      x = x * 1103515245u + 12345u;
      const int v = r < h / 3 ? 32 + r / 4 : (c / 16 + r / 16) % 2 ? 100 + (seed & 15) : (x >> 24);
      p.pixels.push_back(static_cast<uint8_t>(v));
    }
  return p;
}

// The plain reference: the whole file into memory.
void read_whole(const char* name, std::vector<char>& buf) {
  FILE* f = dos_fopen(name, "rb");
  if (!f) std::abort();
  const size_t n = std::fread(buf.data(), 1, buf.size(), f);
  benchmark::DoNotOptimize(n);
  std::fclose(f);
}

double seconds_per_plain_read(const char* name, size_t size) {
  std::vector<char> buf(size + 1);
  const int reps = 300;
  const auto t0 = std::chrono::steady_clock::now();
  for (int i = 0; i < reps; ++i) read_whole(name, buf);
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() / reps;
}

// Runs body per iteration, timed, and reports its time relative to reading the file whole.
template <typename F>
void against_plain_read(benchmark::State& state, const char* name, size_t size, F body) {
  const double plain = seconds_per_plain_read(name, size);
  const auto t0 = std::chrono::steady_clock::now();
  for (auto _ : state) body();
  const double each = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() /
                      static_cast<double>(state.iterations());
  state.counters["x_plain_read"] = each / plain;
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
}

const Bytes& texture_file() {
  static Bytes file;
  if (file.empty()) {
    std::vector<std::vector<samples::PICTURE>> groups;
    for (int g = 0; g < 25; ++g) {
      groups.emplace_back();
      for (int k = 0; k < 4; ++k) groups.back().push_back(picture(64, 64, 4 * g + k));
    }
    file = samples::texture_archive(groups, "benchmark");
    write_file("TEXTURE.100", file);
  }
  return file;
}

const Bytes& cif_file() {
  static Bytes file;
  if (file.empty()) {
    for (int i = 0; i < 100; ++i) {
      const Bytes e = samples::cif_entry(picture(64, 64, i));
      file.insert(file.end(), e.begin(), e.end());
    }
    write_file("bench.cif", file);
  }
  return file;
}

void BM_load_texture_100(benchmark::State& state) {
  const size_t size = texture_file().size();
  against_plain_read(state, "TEXTURE.100", size, [] {
    TEXTURE_TYPE t;
    if (!t.load_texture("TEXTURE.100")) std::abort();
    benchmark::DoNotOptimize(t.pics[99]->data);
  });
}
BENCHMARK(BM_load_texture_100)->Unit(benchmark::kMicrosecond);

void BM_load_cif_100(benchmark::State& state) {
  const size_t size = cif_file().size();
  against_plain_read(state, "bench.cif", size, [] {
    QORPIC_ARRAY set;
    if (!set.load_cif("bench.cif") || set.num_pics != 100) std::abort();
    benchmark::DoNotOptimize(set.pics[99]->data);
  });
}
BENCHMARK(BM_load_cif_100)->Unit(benchmark::kMicrosecond);

// The 320 x 200 image as a PCX_TYPE buffer (size bytes, then the pixels).
Bytes pcx_buffer() {
  const samples::PICTURE p = picture(320, 200, 7);
  Bytes b(2 + p.pixels.size());
  b[0] = 320 & 0xFF;
  b[1] = 200;
  std::copy(p.pixels.begin(), p.pixels.end(), b.begin() + 2);
  return b;
}

std::string pcx_to_load() {
  if (const char* given = std::getenv("QORPICG_BENCH_PCX")) return given;
  bench_dir();
  Bytes buffer = pcx_buffer();
  PCX_TYPE pcx;
  pcx.data = buffer.data();
  pcx.header.width = 320;
  pcx.header.height = 200;
  const boolean ok = pcx.save_pcx("load.pcx");
  pcx.data = nullptr;
  if (!ok) std::abort();
  return "load.pcx";
}

void BM_pcx_load_320x200(benchmark::State& state) {
  const std::string name = pcx_to_load();
  unsigned char pal[768];
  for (auto _ : state) {
    PCX_TYPE pcx;
    if (!pcx.load_pcx(name.c_str(), pal)) std::abort();
    benchmark::DoNotOptimize(pcx.data);
  }
}
BENCHMARK(BM_pcx_load_320x200)->Unit(benchmark::kMicrosecond);

// A 320 x 200 PCX of 8 bits in three planes of noise, coded as encoders code it: a byte below 0xC0
// stands for itself, one above it as a run of one.
std::string pcx24_to_load() {
  bench_dir();
  Bytes file(128 + 2 * 3 * 320 * 200, 0);
  file[0] = 10, file[1] = 5, file[2] = 1, file[3] = 8;
  file[8] = 319 & 0xFF, file[9] = 319 >> 8, file[10] = 199;
  file[65] = 3, file[66] = 320 & 0xFF, file[67] = 320 >> 8, file[68] = 1;
  const samples::PICTURE p = picture(320, 200, 9);
  size_t at = 128;
  for (int y = 0; y < 200; ++y)
    for (int c = 0; c < 3; ++c)
      for (int x = 0; x < 320; ++x) {
        const uint8_t v =
            static_cast<uint8_t>(p.pixels[static_cast<size_t>(y) * 320 + x] * (c + 1));
        if (v >= 0xC0) file[at++] = 0xC1;
        file[at++] = v;
      }
  file.resize(at);
  std::FILE* f = std::fopen("rgb24.pcx", "wb");
  if (f == nullptr || std::fwrite(file.data(), 1, file.size(), f) != file.size()) std::abort();
  std::fclose(f);
  return "rgb24.pcx";
}

void BM_pcx24_read_once(benchmark::State& state) {
  const std::string name = pcx24_to_load();
  const imgx::PNG_LIMITS limits = {65532, 65532, 65532};
  for (auto _ : state) {
    imgx::PNG_IMAGE image;
    std::string error;
    PCX_HEADER header;
    if (!imgx::read_pcx(name, &image, &error, limits, &header) || image.indexed) std::abort();
    benchmark::DoNotOptimize(image.pixels.data());
  }
}
BENCHMARK(BM_pcx24_read_once)->Unit(benchmark::kMicrosecond);

void BM_pcx24_read_twice(benchmark::State& state) {
  const std::string name = pcx24_to_load();
  unsigned char pal[768];
  for (auto _ : state) {
    PCX_TYPE pcx;
    if (!pcx.load_pcx(name.c_str(), pal)) std::abort();
    int w = 0, h = 0;
    std::vector<uint8_t> rgba;
    if (!load_pcx_rgb(name.c_str(), 65532, &w, &h, &rgba)) std::abort();
    benchmark::DoNotOptimize(rgba.data());
  }
}
BENCHMARK(BM_pcx24_read_twice)->Unit(benchmark::kMicrosecond);

// The same image saved over and over; durable: as the program saves (flushed to the disk before
// it replaces the old file), else not flushed.
void pcx_save(benchmark::State& state, boolean durable) {
  bench_dir();
  Bytes buffer = pcx_buffer();
  if (const char* given = std::getenv("QORPICG_BENCH_PCX")) {  // the same image as the load
    PCX_TYPE in;
    if (!in.load_pcx(given, nullptr) || in.header.width != 320 || in.header.height != 200)
      std::abort();
    buffer.assign(in.data, in.data + 2 + 320 * 200);
  }
  PCX_TYPE pcx;
  pcx.data = buffer.data();
  pcx.header.width = 320;
  pcx.header.height = 200;
  replace_durable = durable;
  for (auto _ : state)
    if (!pcx.save_pcx("save.pcx")) std::abort();
  replace_durable = TRUE;
  pcx.data = nullptr;
}

void BM_pcx_save_320x200(benchmark::State& state) { pcx_save(state, TRUE); }
BENCHMARK(BM_pcx_save_320x200)->Unit(benchmark::kMicrosecond);

void BM_pcx_save_320x200_unflushed(benchmark::State& state) { pcx_save(state, FALSE); }
BENCHMARK(BM_pcx_save_320x200_unflushed)->Unit(benchmark::kMicrosecond);

}  // namespace
