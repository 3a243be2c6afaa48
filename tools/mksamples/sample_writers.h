// Writers for the two game layouts the program itself never writes: compressed CIF entries and
// texture archives. Used to make the sample files, the benchmark files and the fuzz seeds.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace samples {

using Bytes = std::vector<uint8_t>;

struct PICTURE {
  int16_t x_offset = 0;
  int16_t y_offset = 0;
  uint16_t width = 0;
  uint16_t height = 0;
  uint16_t null_bytes = 0;
  Bytes pixels;  // width * height, row by row
};

inline void put16(Bytes& b, unsigned v) {
  b.push_back(static_cast<uint8_t>(v & 0xFF));
  b.push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
}

inline void put_header(Bytes& b, const PICTURE& p, unsigned image_size) {
  put16(b, static_cast<uint16_t>(p.x_offset));
  put16(b, static_cast<uint16_t>(p.y_offset));
  put16(b, p.width);
  put16(b, p.height);
  put16(b, p.null_bytes);
  put16(b, image_size);
}

// An uncompressed CIF entry (the same bytes as an IMG file).
inline Bytes cif_entry(const PICTURE& p) {
  Bytes b;
  put_header(b, p, static_cast<unsigned>(p.pixels.size()));
  b.insert(b.end(), p.pixels.begin(), p.pixels.end());
  return b;
}

// A compressed CIF entry: 64 bytes the reader skips, then codes: a byte below 162 is one pixel,
// a byte b of 162 or more is b - 161 pixels of the colour byte that follows. The size word must
// differ from width * height; it counts one position more, taken by a closing literal that lands
// beyond the picture, so the reader stops exactly at the end of the codes.
inline Bytes cif_compressed_entry(const PICTURE& p) {
  Bytes b;
  const size_t n = p.pixels.size();
  put_header(b, p, static_cast<unsigned>(n + 1));
  b.resize(b.size() + 64, 0);
  size_t i = 0;
  while (i < n) {
    const uint8_t v = p.pixels[i];
    size_t run = 1;
    while (i + run < n && run < 94 && p.pixels[i + run] == v) ++run;
    if (run == 1 && v < 162) {
      b.push_back(v);
    } else {
      b.push_back(static_cast<uint8_t>(161 + run));
      b.push_back(v);
    }
    i += run;
  }
  b.push_back(0);
  return b;
}

// A texture archive: each inner list is a group whose 28-byte headers lie side by side and whose
// rows follow the group's last header, interleaved in the order the reader visits the members
// (0, 1, ..., n-1, n-1, ..., 0, 0, 1, ...). Groups hold 1 to 10 pictures; 100 pictures at most.
inline Bytes texture_archive(const std::vector<std::vector<PICTURE>>& groups, const char* text) {
  size_t count = 0;
  for (const auto& g : groups) {
    if (g.empty() || g.size() > 10) throw std::invalid_argument("a group holds 1 to 10 pictures");
    count += g.size();
  }
  if (count == 0 || count > 100) throw std::invalid_argument("1 to 100 pictures");

  Bytes b;
  put16(b, static_cast<unsigned>(count));
  char t[24] = {};
  std::memcpy(t, text, std::min(std::strlen(text), sizeof t));
  b.insert(b.end(), t, t + sizeof t);
  const size_t directory = b.size();
  b.resize(directory + 20 * count, 0);

  std::vector<size_t> firsts;  // first header of every group so far
  size_t index = 0;
  for (const auto& g : groups) {
    // A group must not start within reach (a multiple of 28, at most 280) of an earlier one.
    size_t pos = b.size();
    for (bool near = true; near;) {
      near = false;
      for (size_t f : firsts)
        if ((pos - f) % 28 == 0 && pos - f <= 280) near = true;
      if (near) ++pos;
    }
    b.resize(pos, 0);
    firsts.push_back(pos);
    for (const PICTURE& p : g) {
      if (p.pixels.size() != static_cast<size_t>(p.width) * p.height ||
          p.pixels.size() + 28 > 65000)
        throw std::invalid_argument("pixels must be width * height, at most 64972");
      const size_t header = b.size();
      uint8_t* rec = &b[directory + 20 * index];
      rec[0] = static_cast<uint8_t>(index);  // type1: arbitrary, kept by the reader
      for (int k = 0; k < 4; ++k) rec[2 + k] = static_cast<uint8_t>(header >> (8 * k));
      put_header(b, p, static_cast<unsigned>(p.pixels.size() + 28));
      b.resize(b.size() + 16, 0);
      ++index;
    }
    const size_t n = g.size();
    size_t total = 0, size = 0;
    std::vector<size_t> done(n, 0);
    for (const PICTURE& p : g) size += p.pixels.size();
    long j = 0, direction = 1;
    for (int steps = 0; total < size; ++steps) {
      if (steps >= 32000) throw std::invalid_argument("group rows do not add up");
      if (j >= static_cast<long>(n)) {
        direction = -1;
        --j;
      } else if (j < 0) {
        j = 0;
        direction = 1;
      }
      const PICTURE& p = g[static_cast<size_t>(j)];
      if (done[j] + p.width <= p.pixels.size()) {
        b.insert(b.end(), p.pixels.begin() + static_cast<long>(done[j]),
                 p.pixels.begin() + static_cast<long>(done[j] + p.width));
        done[j] += p.width;
        total += p.width;
      }
      j += direction;
    }
  }
  return b;
}

}  // namespace samples
