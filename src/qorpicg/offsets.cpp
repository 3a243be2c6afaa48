// The offset editor: moves, copy and paste, shift and presets of pictures' offsets, each one step
// of the undo history, on the current picture or on the picture and range a view names.
#include "offsets.h"

#include <cstdio>

#include "document.h"
#include "history.h"
#include "keybrd.h"
#include "keybrda.h"
#include "keys.h"
#include "qorpicg.h"
#include "qorputil.h"
#include "tools.h"

int16_t clamp_offset(long v) {
  if (v < -32768) return -32768;
  if (v > 32767) return 32767;
  return static_cast<int16_t>(v);
}

void moved_offsets(int16_t* x, int16_t* y, int dx, int dy, PLACEMENT how) {
  const int sign = how == OFFSETS_ADDED ? 1 : -1;
  *x = clamp_offset(static_cast<long>(*x) + sign * dx);
  *y = clamp_offset(static_cast<long>(*y) + sign * dy);
}

void preset_offsets(OFFSET_PRESET preset, int width, int height, PLACEMENT how, int16_t* x,
                    int16_t* y) {
  long px = 0, py = 0;  // the anchor's point in the picture
  switch (preset) {
    case ANCHOR_BOTTOM_CENTRE:
      px = width / 2;
      py = height;
      break;
    case ANCHOR_CENTRE:
      px = width / 2;
      py = height / 2;
      break;
    case ANCHOR_TOP_LEFT: break;
  }
  const long sign = how == OFFSETS_ADDED ? -1 : 1;
  *x = clamp_offset(sign * px);
  *y = clamp_offset(sign * py);
}

namespace {

// What the commands act on: a picture of the set and a range of it.
struct TARGET {
  int pic, first, last;
};
bool in_view = false;
TARGET view_target{0, 0, 0};

TARGET target() { return in_view ? view_target : TARGET{current_pic, current_pic, current_pic}; }

QOR_PICTURE* picture_at(int i) {
  return i >= 0 && i < pictures.num_pics && i < MAX_QOR_PICS ? pictures.pics[i] : nullptr;
}

struct COPIED {
  bool has = false;
  int16_t x = 0, y = 0;
};
COPIED copied;

// One step in which each picture of first..last takes the offsets that change gives it. The step
// names the target's picture (or the range's first, when that lies outside it), so that undo
// shows a picture it changed; the current picture stays as it was.
template <class CHANGE>
void change_each(int first, int last, CHANGE change) {
  const TARGET t = target();
  const int keep = current_pic;
  current_pic = t.pic >= first && t.pic <= last ? t.pic : first;
  {
    HISTORY_STEP step;
    for (int i = first; i <= last; ++i)
      if (QOR_PICTURE* p = picture_at(i)) {
        int16_t x = p->x_offset, y = p->y_offset;
        change(*p, &x, &y);
        doc_set_offsets(p, x, y);
      }
  }
  current_pic = keep;
}

void range_preset(OFFSET_PRESET preset) {
  const TARGET t = target();
  const PLACEMENT how = preview_placement();
  change_each(t.first, t.last, [&](const QOR_PICTURE& p, int16_t* x, int16_t* y) {
    preset_offsets(preset, p.width, p.height, how, x, y);
  });
}

bool range_has_picture() {
  const TARGET t = target();
  for (int i = t.first; i <= t.last; ++i)
    if (picture_at(i) != nullptr) return true;
  return false;
}

}  // namespace

void move_offsets(int dx, int dy) {
  const TARGET t = target();
  const PLACEMENT how = preview_placement();
  change_each(t.pic, t.pic, [&](const QOR_PICTURE&, int16_t* x, int16_t* y) {
    moved_offsets(x, y, dx, dy, how);
  });
}

void offsets_arrow() {
  const int step = get_shift_state() ? 10 : 1;
  switch (scan_key & 0x7F) {
    case 0x48: move_offsets(0, -step); break;
    case 0x50: move_offsets(0, step); break;
    case 0x4B: move_offsets(-step, 0); break;
    case 0x4D: move_offsets(step, 0); break;
    default: break;
  }
}

void offsets_copy() {
  if (const QOR_PICTURE* p = picture_at(target().pic))
    copied = COPIED{true, p->x_offset, p->y_offset};
}

void offsets_paste() {
  if (!copied.has) return;
  const TARGET t = target();
  const COPIED c = copied;
  change_each(t.first, t.last, [&](const QOR_PICTURE&, int16_t* x, int16_t* y) {
    *x = c.x;
    *y = c.y;
  });
}

void offsets_shift() {
  if (!range_has_picture()) return;
  int dx = 0, dy = 0;
  if (!ask_offset("X Shift", "Enter Amount to Add to X Offset", 0, &dx)) return;
  if (!ask_offset("Y Shift", "Enter Amount to Add to Y Offset", 0, &dy)) return;
  const TARGET t = target();
  change_each(t.first, t.last, [&](const QOR_PICTURE&, int16_t* x, int16_t* y) {
    *x = clamp_offset(static_cast<long>(*x) + dx);
    *y = clamp_offset(static_cast<long>(*y) + dy);
  });
}

void offsets_bottom_centre() { range_preset(ANCHOR_BOTTOM_CENTRE); }
void offsets_centre() { range_preset(ANCHOR_CENTRE); }
void offsets_top_left() { range_preset(ANCHOR_TOP_LEFT); }

const char* offsets_title_text() {
  static char text[40];
  const QOR_PICTURE* p = current_picture();
  if (p == nullptr) return "";
  std::snprintf(text, sizeof text, " - offsets %d, %d", p->x_offset, p->y_offset);
  return text;
}

OFFSETS_KEY offsets_view_key(int code, int pic, int first, int last) {
  const KEY_ROW* k = typed_key_row(code);
  if (k == nullptr) return OFFSETS_KEY_NONE;
  if (k->run == button_undo || k->run == button_redo) {
    k->run();
    return OFFSETS_KEY_HISTORY;
  }
  static void (*const commands[])() = {offsets_arrow,   offsets_copy,          offsets_paste,
                                       offsets_shift,   offsets_bottom_centre, offsets_centre,
                                       offsets_top_left};
  for (void (*command)() : commands)
    if (k->run == command) {
      in_view = true;
      view_target = TARGET{pic, first, last};
      command();
      in_view = false;
      return OFFSETS_KEY_EDIT;
    }
  return OFFSETS_KEY_NONE;
}

void offsets_forget_copy() { copied = COPIED(); }
