// Byte-level fixtures for the format tests: little-endian builders and a fresh temporary
// directory that is the current directory while a test runs.
#pragma once

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "dos.h"

using Bytes = std::vector<uint8_t>;

inline void put16(Bytes& b, unsigned v) {
  b.push_back(static_cast<uint8_t>(v & 0xFF));
  b.push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
}

inline void put32(Bytes& b, unsigned long v) {
  put16(b, static_cast<unsigned>(v & 0xFFFF));
  put16(b, static_cast<unsigned>((v >> 16) & 0xFFFF));
}

inline void append(Bytes& b, const Bytes& more) { b.insert(b.end(), more.begin(), more.end()); }

// The 12-byte header of an IMG file or CIF entry, in file order.
inline Bytes qor_header(int xo, int yo, unsigned w, unsigned h, unsigned nb, unsigned size) {
  Bytes b;
  put16(b, static_cast<unsigned>(xo));
  put16(b, static_cast<unsigned>(yo));
  put16(b, w);
  put16(b, h);
  put16(b, nb);
  put16(b, size);
  return b;
}

// n pixels counting up from first.
inline Bytes ramp(size_t n, unsigned first = 0) {
  Bytes b(n);
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(first + i);
  return b;
}

inline void write_bytes(const std::string& path, const Bytes& b) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

inline Bytes read_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline bool exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

// An archive laid out byte by byte: count, text, records, and whatever is placed at positions.
class Archive {
 public:
  explicit Archive(unsigned count, unsigned records) {
    put16(b, count);
    for (int k = 0; k < 24; ++k) b.push_back(static_cast<uint8_t>('a' + k));
    b.resize(26 + 20 * records, 0);
  }
  void record(unsigned i, unsigned long offset) {
    Bytes r;
    put16(r, 0x1111);
    put32(r, offset);
    put16(r, 0x2222);
    r.resize(20, 0x33);
    at(26 + 20 * i, r);
  }
  void picture(unsigned long offset, unsigned w, unsigned h, unsigned size) {
    Bytes p = qor_header(-1, 2, w, h, 0x4444, size);
    p.resize(28, 0x55);
    at(offset, p);
  }
  void at(size_t pos, const Bytes& data) {
    if (b.size() < pos + data.size()) b.resize(pos + data.size(), 0);
    std::memcpy(&b[pos], data.data(), data.size());
  }
  // Fills [from, to) with values that tell their positions apart.
  void fill(size_t from, size_t to) {
    for (size_t pos = from; pos < to; ++pos) at(pos, {static_cast<uint8_t>(pos % 251)});
  }
  Bytes slice(size_t pos, size_t n) const { return Bytes(b.begin() + pos, b.begin() + pos + n); }
  Bytes b;
};

class TempDirTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/qorfmt-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    char cwd[4096];
    ASSERT_EQ(dos_getcwd(cwd, sizeof cwd), 0);
    old_cwd_ = cwd;
    ASSERT_EQ(dos_chdir(dir_.c_str()), 0);
  }
  void TearDown() override {
    dos_chdir(old_cwd_.c_str());
    std::string cmd = "rm -rf '" + dir_ + "'";
    if (std::system(cmd.c_str()) != 0) ADD_FAILURE() << "could not remove " << dir_;
  }
  std::string path(const std::string& name) const { return dir_ + "/" + name; }
  // Names of the files in the directory (a temporary file left behind shows here).
  std::vector<std::string> listing() const {
    std::vector<std::string> names;
    if (DIR* d = opendir(dir_.c_str())) {
      while (dirent* e = readdir(d)) {
        const std::string n = e->d_name;
        if (n != "." && n != "..") names.push_back(n);
      }
      closedir(d);
    }
    return names;
  }

  std::string dir_;
  std::string old_cwd_;
};
