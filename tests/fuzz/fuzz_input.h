// The fuzz input as a file, for readers that take a file name: written under the given name into a
// private directory that is made current at the first call and removed at exit.
#pragma once

#include <stdlib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "dos.h"

inline const char* fuzz_input_file(const char* name, const uint8_t* data, size_t size) {
  static std::string dir;
  if (dir.empty()) {
    dos_set_heap_size(1L << 40);  // the fuzzer's own memory is counted on the notional heap too
    const char* tmp = std::getenv("TMPDIR");
    std::string tmpl = std::string(tmp && *tmp ? tmp : "/tmp") + "/qorpicg-fuzz-XXXXXX";
    if (!mkdtemp(&tmpl[0]) || dos_chdir(tmpl.c_str()) != 0) abort();
    dir = tmpl;
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(dir, ignored);
    });
  }
  FILE* f = std::fopen((dir + "/" + name).c_str(), "wb");
  if (!f) abort();
  if (size) std::fwrite(data, 1, size, f);
  std::fclose(f);
  return name;
}
