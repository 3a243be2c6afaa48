// Tile picture tests: a fresh machine with two pages, a temporary directory that is current while
// a test runs, a log in it, and builders for tile picture files.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "fileutil.h"
#include "machine.h"
#include "pic.h"
#include "script_backend.h"
#include "xlib.h"

using Bytes = std::vector<uint8_t>;

// A planar bitmap (tile picture file) of 4*bw x bh pixels; pixel(c, r) gives each colour.
template <typename F>
Bytes planar(int bw, int bh, F pixel) {
  Bytes b(2 + 4 * bw * bh);
  b[0] = static_cast<uint8_t>(bw);
  b[1] = static_cast<uint8_t>(bh);
  for (int r = 0; r < bh; ++r)
    for (int c = 0; c < 4 * bw; ++c)
      b[2 + (c % 4) * bw * bh + r * bw + c / 4] = static_cast<uint8_t>(pixel(c, r));
  return b;
}

// Colour (c, r) of a planar bitmap.
inline int planar_pixel(const uint8_t* b, int c, int r) {
  return b[2 + (c % 4) * b[0] * b[1] + r * b[0] + c / 4];
}

// The pixel at (x, y) of a page of the scripted machine that the fixture attaches.
inline int page_pixel(unsigned page, int x, int y) {
  return static_cast<machine::ScriptBackend*>(machine::backend())->pixel(x, y, page);
}

class PicTest : public ::testing::Test {
 protected:
  void SetUp() override {
    backend_ = std::make_unique<machine::ScriptBackend>();
    x_set_mode(3, 360);
    x_set_doublebuffer(240);
    char tmpl[] = "/tmp/pic_test_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    old_dir_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_);
    open_log_file("test.log");
    for (int16_t* index : indices()) *index = -1;
    clear_animation_list();
  }
  void TearDown() override {
    clear_animation_list();
    close_log_file();
    std::filesystem::current_path(old_dir_);
    std::filesystem::remove_all(dir_);
    backend_.reset();
  }

  static std::vector<int16_t*> indices() {
    return {&Button_Tile_Index,   &Window_Corner_Index,  &Window_Horiz_Index,   &Window_Vert_Index,
            &Window_Middle_Index, &Normal_ItemBut_Index, &Select_ItemBut_Index, &Up_Arrow_Index,
            &Down_Arrow_Index,    &Middle_Index,         &Mouse_Index,          &MouseItem_Index};
  }

  void write(const std::string& name, const Bytes& b) {
    std::ofstream(name, std::ios::binary)
        .write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
  }
  void write_text(const std::string& name, const std::string& text) {
    std::ofstream(name, std::ios::binary) << text;
  }
  Bytes read(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  // The log's lines without their time prefix, the opening line left out.
  std::vector<std::string> log() {
    std::vector<std::string> lines;
    std::ifstream in("test.log");
    for (std::string l; std::getline(in, l);) {
      const size_t at = l.find(" - ");
      if (at != std::string::npos) l = l.substr(at + 3);
      if (l.rfind("Opened Log File", 0) != 0) lines.push_back(l);
    }
    return lines;
  }
  bool logged(const std::string& text) {
    for (const std::string& l : log())
      if (l.find(text) != std::string::npos) return true;
    return false;
  }

 private:
  std::unique_ptr<machine::ScriptBackend> backend_;
  std::string dir_;
  std::filesystem::path old_dir_;
};
