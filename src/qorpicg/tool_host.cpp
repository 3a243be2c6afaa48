// What the host window adds around the canvas: the mouse wheel and the picture pixel under the
// pointer in the window's title. (F11 and Alt+Enter are the machine's own: see host.h.)
#include <cstdio>

#include "dos.h"
#include "host.h"
#include "keybrd.h"
#include "qorpicg.h"
#include "qorputil.h"
#include "tiled.h"
#include "tools.h"
#include "xlib.h"

namespace {

int limit(int v, int hi) { return v < 0 ? 0 : v > hi ? hi : v; }

// Scrolls as the arrow keys do, a tenth of the picture and a pixel a notch; positive notches
// (away from the user) show rows nearer the top, or with Shift columns nearer the left.
void wheel_scroll(const QOR_PICTURE* pic, int notches, bool sideways) {
  if (tiled_scroll(sideways ? -notches * (pic->width / 10 + 1) : 0,
                   sideways ? 0 : -notches * (pic->height / 10 + 1)))
    return;
  if (sideways)
    START_X = limit(START_X - notches * (pic->width / 10 + 1), pic->width > 2 ? pic->width - 2 : 0);
  else
    START_Y =
        limit(START_Y - notches * (pic->height / 10 + 1), pic->height > 2 ? pic->height - 2 : 0);
}

// One zoom step a notch, the picture pixel under the pointer staying where it is as far as the
// view held for the picture allows.
void wheel_zoom(int notches, int mx, int my) {
  const int to = BOX_SIZE + notches, box = to < 1 ? 1 : to > 5 ? 5 : to;
  if (box == BOX_SIZE) return;
  zoom_about(box, VIEW::current().screen_to_picture(mx, my), PIXEL_POS{mx, my});
}

void canvas_wheel() {
  const int notches = x_get_mouse_wheel();
  const QOR_PICTURE* pic = current_picture();
  if (notches == 0 || pic == nullptr || pic->data == nullptr || !on_canvas(MouseX, MouseY)) return;
  if (get_ctrl_state()) {
    wheel_zoom(notches, MouseX, MouseY);
    return;
  }
  wheel_scroll(pic, notches, get_shift_state() == TRUE);
  draw_picture(current_picture());
}

char shown_pointer[40] = "";
long pointer_tick = -2;

}  // namespace

void pointer_title(char* out, size_t size) {
  if (size == 0) return;
  out[0] = '\0';
  const QOR_PICTURE* pic = current_picture();
  if (pic == nullptr || pic->data == nullptr || !on_canvas(MouseX, MouseY)) return;
  const PIXEL_POS p = tiled_pixel(*pic, picture_pos(MouseX, MouseY));
  if (p.x < 0 || p.x >= pic->width || p.y < 0 || p.y >= pic->height) return;
  std::snprintf(out, size, " - %d,%d = %d", p.x, p.y,
                pic->data[static_cast<long>(p.y) * pic->width + p.x]);
}

void pointer_title_turn() {
  // Two ticks apart: at most nine new texts a second.
  const long now = bios_ticks();
  if (now - pointer_tick < 2 && now >= pointer_tick) return;
  pointer_tick = now;
  pointer_title(shown_pointer, sizeof shown_pointer);
}

const char* pointer_title_text() { return shown_pointer; }

boolean tool_turn(int code) {
  const boolean taken = to_boolean(code != 0 && tool_key(code));
  canvas_wheel();
  pointer_title_turn();
  return taken;
}
