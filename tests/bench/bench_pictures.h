// The pictures the benchmarks draw and change: a gradient across with noise, detailed as painted
// pictures are, so that runs of equal pixels are short as they would be in real work.
#pragma once

#include "genutil.h"
#include "qorputil.h"

// A w x h picture: column / 2 plus noise below spread (a power of two) drawn from seed.
inline QOR_PICTURE* detailed_picture(unsigned seed, int w = 320, int h = 200,
                                     unsigned spread = 16) {
  QOR_PICTURE* pic = new QOR_PICTURE;
  pic->width = static_cast<uint16_t>(w);
  pic->height = static_cast<uint16_t>(h);
  pic->image_size = static_cast<uint16_t>(w * h);
  pic->data = create_ptr(w * h + 1, static_cast<unsigned char*>(nullptr));
  for (int i = 0; i < w * h; ++i) {
    seed = seed * 1103515245u + 12345u;
    pic->data[i] = static_cast<unsigned char>((i % w) / 2 + ((seed >> 16) & (spread - 1)));
  }
  return pic;
}
