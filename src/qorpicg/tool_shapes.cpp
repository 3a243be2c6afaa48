// The shapes of the drawing tools, as runs of picture pixels cut to the picture.
#include <climits>
#include <cstring>
#include <vector>

#include "palette_marks.h"
#include "qorputil.h"
#include "tiled.h"
#include "tools.h"
#include "xlib.h"

void SHAPE_TYPE::clear(int width, int height, boolean wrap) {
  width_ = width;
  height_ = height;
  wrap_ = wrap && width > 0 && height > 0;
  count_ = 0;
  top_ = 0;
  bottom_ = -1;
}

void SHAPE_TYPE::add(int y, int x0, int x1) {
  if (wrap_) y = VIEW::floor_mod(y, height_);
  if (y < 0 || y >= height_) return;
  row_runs(x0, x1, width_, wrap_, [&](int a, int b, int) { add_run(y, a, b); });
}

void SHAPE_TYPE::add_run(int y, int x0, int x1) {
  if (count_ > 0) {
    SPAN& last = spans_[count_ - 1];
    if (last.y == y && x0 <= last.x1 + 1 && x1 >= last.x0 - 1) {
      if (x0 < last.x0) last.x0 = x0;
      if (x1 > last.x1) last.x1 = x1;
      return;
    }
  }
  // A shape cut to a picture of at most 65,000 pixels never comes near this; were it to, the
  // rows it keeps would still be drawn and recorded alike.
  if (count_ == MAX_SPANS) return;
  spans_[count_++] = SPAN{y, x0, x1};
  if (count_ == 1 || y < top_) top_ = y;
  if (count_ == 1 || y > bottom_) bottom_ = y;
}

void SHAPE_TYPE::line(PIXEL_POS a, PIXEL_POS b, int size) {
  if (size <= 1) {
    x_line_points(a.x, a.y, b.x, b.y, [this](int x, int y) { point(x, y); });
    return;
  }
  // The squares of the walk's points, row by row: the walk moves a pixel at a time, so on each
  // row they overlap into one run, from the leftmost square to the rightmost.
  const int top = brush_first(a.y < b.y ? a.y : b.y, size);
  const int bottom = brush_first(a.y < b.y ? b.y : a.y, size) + size - 1;
  // Wrapped, every row of the walk is kept (add takes it round).
  const int y0 = top < 0 && !wrap_ ? 0 : top,
            y1 = bottom >= height_ && !wrap_ ? height_ - 1 : bottom;
  if (y1 < y0) return;
  std::vector<int> left(static_cast<size_t>(y1 - y0 + 1), INT_MAX), right(left.size(), INT_MIN);
  x_line_points(a.x, a.y, b.x, b.y, [&](int x, int y) {
    const int x0 = brush_first(x, size), first = brush_first(y, size);
    for (int row = first < y0 ? y0 : first; row < first + size && row <= y1; ++row) {
      int& l = left[static_cast<size_t>(row - y0)];
      int& r = right[static_cast<size_t>(row - y0)];
      if (x0 < l) l = x0;
      if (x0 + size - 1 > r) r = x0 + size - 1;
    }
  });
  for (int row = y0; row <= y1; ++row)
    if (left[static_cast<size_t>(row - y0)] <= right[static_cast<size_t>(row - y0)])
      add(row, left[static_cast<size_t>(row - y0)], right[static_cast<size_t>(row - y0)]);
}

void SHAPE_TYPE::rect(PIXEL_POS a, PIXEL_POS b, boolean filled) {
  const int x0 = a.x < b.x ? a.x : b.x, x1 = a.x < b.x ? b.x : a.x;
  const int y0 = a.y < b.y ? a.y : b.y, y1 = a.y < b.y ? b.y : a.y;
  for (int y = y0 < 0 && !wrap_ ? 0 : y0; y <= y1 && (y < height_ || wrap_); ++y) {
    if (filled || y == y0 || y == y1) {
      add(y, x0, x1);
    } else {
      point(x0, y);
      point(x1, y);
    }
  }
}

void SHAPE_TYPE::ellipse(PIXEL_POS a, PIXEL_POS b, boolean filled) {
  if (filled)
    ellipse_filled(a.x, a.y, b.x, b.y, [this](int y, int x0, int x1) { add(y, x0, x1); });
  else
    ellipse_outline(a.x, a.y, b.x, b.y, [this](int x, int y) { point(x, y); });
}

void SHAPE_TYPE::apply(QOR_PICTURE* pic, int c) const {
  if (pic == nullptr || pic->data == nullptr || pic->width != width_ || pic->height != height_)
    return;
  const bool guarded = any_protected();  // once for the shape: a preview frame has many spans
  for (int i = 0; i < count_; ++i) {
    const SPAN& s = spans_[i];
    uint8_t* p = pic->data + static_cast<long>(s.y) * width_ + s.x0;
    const size_t n = static_cast<size_t>(s.x1 - s.x0 + 1);
    if (guarded)
      guarded_fill(p, n, static_cast<uint8_t>(c));
    else
      std::memset(p, c, n);
  }
}
