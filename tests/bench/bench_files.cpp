// Names in big folders: a 50-picture export (save_img of new names, not flushed to the disk, so
// that the file system's flush does not hide the lookups) into a folder that already holds 50,000
// files, against the same export into an empty folder in the same run (counter "x_empty_folder",
// medians; the goal is about 1). "folder_reads" counts the folder listings read from the disk per
// pair of exports.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "dos.h"
#include "fileutil.h"
#include "qorputil.h"

namespace {

constexpr int kExport = 50;

// A scratch folder of this run holding `files` files, made once per size and removed at exit.
std::string folder_with(int files) {
  static std::string root;
  if (root.empty()) {
    dos_set_heap_size(1L << 40);
    const char* tmp = std::getenv("TMPDIR");
    std::string tmpl = std::string(tmp && *tmp ? tmp : "/tmp") + "/qorpicg-bench-files-XXXXXX";
    if (!mkdtemp(&tmpl[0])) std::abort();
    root = tmpl;
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(root, ignored);
    });
  }
  const std::string dir = root + "/n" + std::to_string(files);
  if (access(dir.c_str(), F_OK) == 0) return dir;
  std::filesystem::create_directory(dir);
  for (int i = 0; i < files; ++i) {
    char name[64];
    std::snprintf(name, sizeof name, "/Picture_%06d.IMG", i);
    const int fd = open((dir + name).c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    if (fd < 0) std::abort();
    close(fd);
  }
  return dir;
}

QOR_PICTURE& picture() {
  static QOR_PICTURE p;
  if (!p.data) {
    p.width = p.height = 64;
    p.image_size = 64 * 64;
    p.data = static_cast<unsigned char*>(far_malloc(p.image_size + 1));
    for (int i = 0; i < p.image_size; ++i) p.data[i] = static_cast<unsigned char>(i * 7);
  }
  return p;
}

// One export of kExport new names into dir (the current folder); the files are removed again
// through the program's own remove, so the next export writes new names too.
double export_ns(const std::string& dir) {
  if (dos_chdir(dir.c_str()) != 0) std::abort();
  replace_durable = FALSE;
  const auto t0 = std::chrono::steady_clock::now();
  for (int i = 0; i < kExport; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "export%02d.img", i);
    if (!picture().save_img(name)) std::abort();
  }
  const auto t1 = std::chrono::steady_clock::now();
  for (int i = 0; i < kExport; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "EXPORT%02d.IMG", i);
    if (dos_remove(name) != 0) std::abort();
  }
  replace_durable = TRUE;
  return std::chrono::duration<double, std::nano>(t1 - t0).count();
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

// Exports into the big folder and into the empty one alternate, so that both see the same load
// of the machine; the iteration time is the big folder's.
void BM_export_50_pictures_into_50000_files(benchmark::State& state) {
  // The exports change the current folder; the benchmarks after this one find theirs again.
  char cwd[PATH_MAX];
  if (getcwd(cwd, sizeof cwd) == nullptr) std::abort();
  const std::string big = folder_with(50000), empty = folder_with(0);
  export_ns(big);  // the folder's first listing is read here, as by the first save into it
  export_ns(empty);
  const long reads = dos_folder_reads();
  std::vector<double> in_big, in_empty;
  for (auto _ : state) {
    in_big.push_back(export_ns(big));
    in_empty.push_back(export_ns(empty));
    state.SetIterationTime(in_big.back() / 1e9);
  }
  state.counters["empty_folder_ms"] = median(in_empty) / 1e6;
  state.counters["x_empty_folder"] = median(in_big) / median(in_empty);
  state.counters["folder_reads"] =
      static_cast<double>(dos_folder_reads() - reads) / static_cast<double>(state.iterations());
  if (dos_chdir(cwd) != 0) std::abort();
}
BENCHMARK(BM_export_50_pictures_into_50000_files)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
