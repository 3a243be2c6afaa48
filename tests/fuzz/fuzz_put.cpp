// put's core on an archive of any content, every picture changed: either nothing is written, or
// the new archive has the old one's length, directory and headers, reads back with the new
// pixels, and differs from the old only within the rows the reader took.
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "fileutil.h"
#include "fuzz_input.h"
#include "qorpic_put_core.h"
#include "qorputil.h"

namespace {

std::vector<uint8_t> file_bytes(const char* name) {
  std::vector<uint8_t> bytes;
  if (std::FILE* f = std::fopen(name, "rb")) {
    uint8_t buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) bytes.insert(bytes.end(), buf, buf + n);
    std::fclose(f);
  }
  return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  replace_durable = FALSE;  // what is checked is the bytes, not their way to the disk
  const char* name = fuzz_input_file("TEXTURE.000", data, size);
  qorpic::PUT_ARCHIVE a;
  qorpic::PUT_FAILURE failure;
  if (!qorpic::load_put_archive(name, &a, &failure)) return 0;
  std::vector<qorpic::PUT_PICTURE> pictures;
  for (int i = 0; i < a.pictures; ++i) {
    const TEXTURE_PIC& t = *a.texture.pics[i];
    qorpic::PUT_PICTURE p;
    p.index = i;
    p.width = t.width;
    p.height = t.height;
    p.pixels.assign(t.data, t.data + static_cast<size_t>(t.width) * t.height);
    for (uint8_t& v : p.pixels) v ^= static_cast<uint8_t>(0x5A + i);
    pictures.push_back(p);
  }
  std::vector<qorpic::PUT_FAILURE> failures;
  const char* out = "OUT.000";
  unlink(out);
  if (!qorpic::put_pictures(a, pictures, out, &failures)) {
    if (failures.empty() || access(out, F_OK) == 0) __builtin_trap();
    return 0;
  }
  const std::vector<uint8_t> got = file_bytes(out);
  unlink(out);
  if (got.size() != size) __builtin_trap();
  // Bytes outside the rows stay, the directory and headers with them.
  std::vector<bool> row(size, false);
  for (const TEXTURE_ROW& r : a.rows) {
    const size_t from = std::min(static_cast<size_t>(r.pos), size);
    std::fill(row.begin() + from, row.begin() + std::min(from + r.width, size), true);
  }
  const size_t directory = 26 + 20 * static_cast<size_t>(a.texture.num_images);
  for (size_t k = 0; k < size; ++k)
    if (got[k] != data[k] && (!row[k] || k < directory)) __builtin_trap();
  for (int i = 0; i < a.pictures; ++i)
    for (size_t k = 0; k < 28; ++k) {
      const size_t at = a.texture.header[i]->offset + k;
      if (at < size && got[at] != data[at]) __builtin_trap();
    }
  // The new archive reads back with every new pixel.
  const char* back = fuzz_input_file("TEXTURE.001", got.data(), got.size());
  TEXTURE_TYPE t;
  if (!t.load_texture(back)) __builtin_trap();
  for (const qorpic::PUT_PICTURE& p : pictures)
    for (size_t k = 0; k < p.pixels.size(); ++k)
      if (t.pics[p.index]->data[k] != p.pixels[k]) __builtin_trap();
  return 0;
}
