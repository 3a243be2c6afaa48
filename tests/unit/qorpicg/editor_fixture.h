// A headless machine in the editor's screen mode, and pictures built in the test.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "genutil.h"
#include "machine.h"
#include "qorpicg.h"
#include "qorputil.h"
#include "xlib.h"

namespace editor_test {

using Pixel = std::function<int(int c, int r)>;

// Calls pixel row by row from the top left, so a function with state, such as a random generator,
// gives the same picture on each run. image_size is cut to 16 bits: 320 x 200 gives 64000 and
// fits, while an area above 65535 would wrap. The buffer is one byte longer than the pixels.
inline std::unique_ptr<QOR_PICTURE> make_picture(int w, int h, const Pixel& pixel) {
  auto pic = std::make_unique<QOR_PICTURE>();
  pic->width = static_cast<uint16_t>(w);
  pic->height = static_cast<uint16_t>(h);
  pic->image_size = static_cast<uint16_t>(w * h);
  pic->data = create_ptr(w * h + 1, static_cast<unsigned char*>(nullptr));
  for (int r = 0; r < h; ++r)
    for (int c = 0; c < w; ++c) pic->data[r * w + c] = static_cast<unsigned char>(pixel(c, r));
  return pic;
}

// The whole set as bytes: count, then each picture's header words and pixels (0xEE for an empty
// slot), so that two states compare byte for byte.
inline std::vector<uint8_t> set_bytes() {
  std::vector<uint8_t> b{static_cast<uint8_t>(pictures.num_pics)};
  for (int i = 0; i < pictures.num_pics; ++i) {
    const QOR_PICTURE* p = pictures.pics[i];
    if (p == nullptr) {
      b.push_back(0xEE);
      continue;
    }
    for (int v : {int(p->x_offset), int(p->y_offset), int(p->width), int(p->height),
                  int(p->image_size), int(p->null_bytes)})
      b.insert(b.end(), {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)});
    if (p->data != nullptr) b.insert(b.end(), p->data, p->data + p->width * p->height);
  }
  return b;
}

inline int at(const QOR_PICTURE& pic, int c, int r) { return pic.data[r * pic.width + c]; }

inline int visible(int x, int y) { return machine::visible_page()[y * 360 + x]; }
inline int hidden(int x, int y) { return machine::page_pixels(HiddenPageOffs)[y * 360 + x]; }

// The screen as the editor's full redraw leaves it around the canvas: background 92, canvas 0.
class Screen : public ::testing::Test {
 protected:
  // Rebuilds mode, clip, both pages and view before each test, so nothing a test changes here
  // reaches the next. The clip's x values count groups of 4 pixels, its y values single rows.
  void SetUp() override {
    machine::attach(nullptr);
    x_set_mode(3, 360);
    x_set_doublebuffer(240);
    x_set_cliprect(1, 13, 61, 188);
    for (unsigned page : {VisiblePageOffs, HiddenPageOffs}) {
      x_rect_fill(0, 0, 359, 239, page, 92);
      x_rect_fill(4, 13, 245, 189, page, 0);
    }
    view(1, 0, 0, 0);
  }
  static void view(int box, int gap, int sx, int sy) {
    BOX_SIZE = box;
    GAP_SIZE = gap;
    START_X = sx;
    START_Y = sy;
  }
};

}  // namespace editor_test
