// A PCX image's pixels lent to a tile picture and back, without a copy: the toolkit's side of
// PCX_TYPE, which the image exchange holds.
#include <cstdint>

#include "genutil.h"
#include "pcx.h"
#include "pic.h"

void PCX_TYPE::convert_to_lbm(PIC_TYPE* pic) {
  if (pic == nullptr) return;
  if (pic->data != nullptr && pic->data != data) far_free(pic->data);
  pic->data = data;
  pic->width = static_cast<uint16_t>(header.width);
  pic->height = static_cast<uint16_t>(header.height);
  pic->x_offset = 0;
  pic->y_offset = 0;
}

void PCX_TYPE::convert_from_lbm(PIC_TYPE* pic, unsigned char* pal) {
  if (pic == nullptr || pic->data == nullptr) return;
  if (data != nullptr && data != pic->data) far_free(data);
  data = pic->data;
  header.width = static_cast<int16_t>(pic->width);
  header.height = static_cast<int16_t>(pic->height);
  if (pal == nullptr) return;
  for (int k = 0; k < 256; ++k) {
    palette[k].red = static_cast<uint8_t>(pal[3 * k] * 4);
    palette[k].green = static_cast<uint8_t>(pal[3 * k + 1] * 4);
    palette[k].blue = static_cast<uint8_t>(pal[3 * k + 2] * 4);
  }
}
