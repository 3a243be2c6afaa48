// The document's changes: each notes its undo record first, then changes the set, the palette or
// the name, then marks what the screen must show anew.
#include "document.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "genutil.h"
#include "history.h"
#include "onion.h"
#include "qorpicg.h"
#include "qorputil.h"

namespace {

boolean canvas_marked = FALSE;

QOR_PICTURE* new_picture() {
  QOR_PICTURE* pic = new (std::nothrow) QOR_PICTURE;
  if (pic == nullptr)
    bug("Could not allocate memory for pointer!", "newpic() - *pics[] (%d)",
        static_cast<int>(sizeof(QOR_PICTURE)));
  return pic;
}

// A picture taken out of the set belongs to the open step; without a history (a benchmark) it
// is freed at once.
void give_up(QOR_PICTURE* pic) {
  if (!history_recording) delete pic;
}

// The current picture, or one the onion skin shows beside it.
void mark_if_current(const QOR_PICTURE* pic) {
  if (pic != nullptr && (pic == current_picture() || onion_shows(pic))) doc_mark(DOC_CANVAS);
}

}  // namespace

void doc_mark(unsigned marks) {
  if (marks & (DOC_CANVAS | DOC_SCREEN)) onion_changed();
  if (marks & DOC_CANVAS) canvas_marked = TRUE;
  if (marks & DOC_STATUS) redraw = TRUE;
  if (marks & DOC_SCREEN) redraw_all = TRUE;
}

boolean doc_take_canvas_mark() {
  const boolean marked = canvas_marked;
  canvas_marked = FALSE;
  return marked;
}

void doc_canvas_drawn() { canvas_marked = FALSE; }

QOR_PICTURE* doc_insert(int at, uint16_t width, uint16_t height, const uint8_t* pixels) {
  // Also frees a picture left in the slot past the end by a failed load, which the shift would
  // lose.
  history_set();
  for (int i = pictures.num_pics; i > at; --i) pictures.pics[i] = pictures.pics[i - 1];
  QOR_PICTURE* pic = new_picture();
  pictures.pics[at] = pic;
  pic->width = width;
  pic->height = height;
  pic->image_size = static_cast<uint16_t>(width * height);
  pic->x_offset = pic->y_offset = 0;
  pic->data = create_ptr(width * height + 1, static_cast<unsigned char*>(nullptr));
  if (pixels != nullptr) std::memcpy(pic->data, pixels, static_cast<size_t>(width) * height);
  pictures.num_pics += 1;
  doc_mark(DOC_CANVAS | DOC_STATUS);
  return pic;
}

void doc_take_out(int at) {
  const int n = pictures.num_pics;
  if (at < 0 || at >= n) return;
  history_set();
  QOR_PICTURE* gone = pictures.pics[at];
  for (int i = at; i < n - 1; ++i) pictures.pics[i] = pictures.pics[i + 1];
  pictures.pics[n - 1] = nullptr;
  pictures.num_pics = static_cast<int16_t>(n - 1);
  give_up(gone);
  doc_mark(DOC_CANVAS | DOC_STATUS);
}

void doc_take_out_all() {
  history_set();
  for (QOR_PICTURE*& slot : pictures.pics) {
    give_up(slot);
    slot = nullptr;
  }
  pictures.num_pics = 0;
  doc_mark(DOC_CANVAS | DOC_STATUS);
}

void doc_replace_set(QORPIC_ARRAY& from) {
  doc_take_out_all();
  for (int i = 0; i < from.num_pics && i < MAX_QOR_PICS; ++i) {
    pictures.pics[i] = from.pics[i];
    from.pics[i] = nullptr;
  }
  pictures.num_pics = from.num_pics;
  doc_mark(DOC_SCREEN);
}

int doc_append(QORPIC_ARRAY& from, int first) {
  if (first != pictures.num_pics || from.num_pics <= first) return 0;
  history_set();
  for (int i = first; i < from.num_pics && i < MAX_QOR_PICS; ++i) {
    pictures.pics[i] = from.pics[i];
    from.pics[i] = nullptr;
  }
  pictures.num_pics = from.num_pics;
  doc_mark(DOC_SCREEN);
  return from.num_pics - first;
}

void doc_put(int at, QOR_PICTURE* pic) {
  if (at < 0 || at >= MAX_QOR_PICS || at > pictures.num_pics) {
    delete pic;
    return;
  }
  if (at < pictures.num_pics && pictures.pics[at] != nullptr) {
    // The picture object stays (the history's records name it); it takes the new contents.
    QOR_PICTURE* held = pictures.pics[at];
    history_picture(at);
    swap_pictures(held, pic);
    delete pic;
  } else {
    history_set();
    pictures.pics[at] = pic;
    if (at == pictures.num_pics) pictures.num_pics += 1;
  }
  doc_mark(DOC_SCREEN);
}

void doc_free() { pictures.destroy(); }

uint8_t* doc_rows(QOR_PICTURE* pic, int y0, int y1) {
  history_rows(picture_slot(pic), y0, y1);
  mark_if_current(pic);
  return pic->data;
}

void doc_pixel(QOR_PICTURE* pic, int x, int y, uint8_t colour) {
  history_pixel(picture_slot(pic), x, y);
  pic->data[static_cast<long>(y) * pic->width + x] = colour;
}

void doc_reshape(QOR_PICTURE* pic, uint16_t width, uint16_t height, unsigned char* block) {
  history_picture(picture_slot(pic));
  if (pic->data != nullptr) far_free(pic->data);
  pic->data = block;
  pic->width = width;
  pic->height = height;
  pic->image_size = static_cast<uint16_t>(width * height);
  mark_if_current(pic);
  doc_mark(DOC_STATUS);  // the size line
}

void doc_set_offsets(QOR_PICTURE* pic, int16_t x, int16_t y) {
  if (pic->x_offset == x && pic->y_offset == y) return;
  history_offsets(picture_slot(pic), x, y);
  pic->x_offset = x;
  pic->y_offset = y;
  // The canvas too: what is drawn beside the picture (a neighbour's ghost) is placed by them.
  doc_mark(DOC_CANVAS | DOC_STATUS);
}

void doc_set_null_bytes(QOR_PICTURE* pic, uint16_t value) {
  if (pic->null_bytes == value) return;
  history_picture(picture_slot(pic));
  pic->null_bytes = value;
}

void doc_set_palette(const uint8_t* palette) {
  if (pal == nullptr || std::memcmp(pal, palette, 768) == 0) return;
  history_palette();
  std::memcpy(pal, palette, 768);
  // The onion skin's ghost is darkened through the palette's own shades.
  doc_mark(onion_mode() != ONION_OFF ? DOC_STATUS | DOC_CANVAS : DOC_STATUS);
}

void doc_remap_pixels(const uint8_t* map) {
  bool seen[256] = {};
  bool permutation = true;
  for (int i = 0; i < 256 && permutation; ++i) {
    permutation = !seen[map[i]];
    seen[map[i]] = true;
  }
  if (permutation) history_remap(map);
  for (int i = 0; i < pictures.num_pics && i < MAX_QOR_PICS; ++i) {
    QOR_PICTURE* pic = pictures.pics[i];
    if (pic == nullptr || pic->data == nullptr || pic->width == 0 || pic->height == 0) continue;
    if (!permutation) doc_rows(pic, 0, pic->height - 1);
    remap_pixels(pic->data, static_cast<size_t>(pic->width) * pic->height, map);
  }
  doc_mark(DOC_CANVAS);
}

void doc_set_pic_filename(const char* name) {
  if (name != pic_filename) std::snprintf(pic_filename, sizeof pic_filename, "%s", name);
  doc_mark(DOC_STATUS);
}
