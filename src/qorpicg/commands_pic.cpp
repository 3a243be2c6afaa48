// The picture list, size, view and help commands.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "document.h"
#include "dos.h"
#include "fileutil.h"
#include "genutil.h"
#include "gui.h"
#include "gutil.h"
#include "history.h"
#include "keybrd.h"
#include "qorpicg.h"
#include "qorputil.h"
#include "xlib.h"

#ifndef QORPICG_BUG_CONTACT
#define QORPICG_BUG_CONTACT "the address in README.md"
#endif

namespace {

// The largest picture has 320 * 200 = 64000 pixels, which still fits the 16-bit image_size.
constexpr int MAX_WIDTH = 320, MAX_HEIGHT = 200;

// Asks for one dimension; FALSE when cancelled. Not a number gives 1; a negative number reads as
// a large unsigned value and gives the maximum.
boolean ask_dimension(const char* title, const char* msg, unsigned preset, unsigned limit,
                      unsigned& value) {
  char buffer[20];
  std::snprintf(buffer, sizeof buffer, "%u", preset);
  if (!do_input_window(80, 5, title, msg, buffer)) return FALSE;
  value = static_cast<unsigned>(std::atoi(buffer));
  if (value > limit) value = limit;
  if (value == 0) value = 1;
  return TRUE;
}

}  // namespace

QOR_PICTURE* insert_picture(int at, uint16_t width, uint16_t height) {
  return doc_insert(at, width, height);
}

void button_clearpic() {
  HISTORY_STEP step;
  doc_take_out_all();
  current_pic = 0;
  // The set no longer holds the file it came from: the title and Save All name the new one
  // (undo gives both back).
  doc_set_pic_filename("temp.img");
  set_title_file(pic_filename, FALSE);
}

void button_addpic() {
  if (pictures.num_pics >= MAX_QOR_PICS) {
    do_error_message("Too Many Pictures", "Warning: Can't Add Picture, Maximum %d Exceed!",
                     MAX_QOR_PICS);
    return;
  }
  QOR_PICTURE size;
  size.width = 24;
  size.height = 24;
  if (!get_picture_size(&size)) return;
  HISTORY_STEP step;
  // The new picture joins the set: a current slot beyond the set's end becomes the end.
  if (current_pic > pictures.num_pics) current_pic = pictures.num_pics;
  doc_insert(current_pic, size.width, size.height);
  START_X = START_Y = 0;
}

void button_delpic() {
  const int n = pictures.num_pics;
  if (current_pic < 0 || current_pic >= n || pictures.pics[current_pic] == nullptr) return;
  HISTORY_STEP step;
  doc_take_out(current_pic);  // the history keeps the picture taken out
}

// The answers are written into the picture only when both are given, so a cancel at the height
// leaves the old width too.
boolean get_picture_size(QOR_PICTURE* picture) {
  if (picture == nullptr) return FALSE;
  unsigned width = 0, height = 0;
  if (!ask_dimension("Image Width", "Enter Width for New Image", picture->width, MAX_WIDTH, width))
    return FALSE;
  if (!ask_dimension("Image Height", "Enter Height for New Image", picture->height, MAX_HEIGHT,
                     height))
    return FALSE;
  picture->width = static_cast<uint16_t>(width);
  picture->height = static_cast<uint16_t>(height);
  return TRUE;
}

boolean change_picture_size(QOR_PICTURE* picture) {
  if (picture == nullptr) return FALSE;
  // The dialogs ask on a record of the size alone; the picture changes once both are given.
  QOR_PICTURE size;
  size.width = picture->width;
  size.height = picture->height;
  const int w = picture->width, h = picture->height;
  if (!get_picture_size(&size)) return FALSE;
  const int W = size.width, H = size.height;
  if (W == w && H == h) return FALSE;
  unsigned char* block = create_ptr(W * H + 3, static_cast<unsigned char*>(nullptr));
  if (picture->data != nullptr) {
    const int rows = h < H ? h : H, cols = w < W ? w : W;
    for (int r = 0; r < rows; ++r) std::memcpy(block + r * W, picture->data + r * w, cols);
  }
  HISTORY_STEP step;
  doc_reshape(picture, size.width, size.height, block);
  return TRUE;
}

void change_size() {
  QOR_PICTURE* pic = current_picture();
  change_picture_size(pic);
  draw_picture(pic);
  redraw = TRUE;  // also without a picture
}

void zoom_about(int box, PIXEL_POS pixel, PIXEL_POS point) {
  box = box < 1 ? 1 : box > 5 ? 5 : box;
  const QOR_PICTURE* pic = current_picture();
  BOX_SIZE = box;
  if (pic != nullptr && pic->data != nullptr) {
    // How far into the view at the new zoom the point lies, from its first square.
    const PIXEL_POS into = VIEW{box, GAP_SIZE, 0, 0}.screen_to_picture(point.x, point.y);
    VIEW v = VIEW::current();
    v.start_x = pixel.x - into.x;
    v.start_y = pixel.y - into.y;
    v = v.held(pic->width, pic->height);
    START_X = v.start_x;
    START_Y = v.start_y;
  }
  draw_picture(current_picture());
}

namespace {

// The middle of one axis of the view: the pixel at the canvas's centre (into squares from the
// first), or where the picture ends before the canvas does, the middle of what it shows.
int view_middle(int start, int into, int fit, int size) {
  const int shown = size - start < fit ? size - start : fit;
  return start + (shown >= fit ? into : shown > 0 ? shown / 2 : 0);
}

// About the middle of the view (view_middle), which the canvas's centre then shows as far as the
// view held for the picture allows.
void zoom(int box) {
  const QOR_PICTURE* pic = current_picture();
  const VIEW v = VIEW::current();
  const PIXEL_POS centre{(VIEW::CLIP.x0 + VIEW::CLIP.x1) / 2, (VIEW::CLIP.y0 + VIEW::CLIP.y1) / 2};
  if (pic == nullptr || pic->data == nullptr) {
    zoom_about(box, PIXEL_POS{0, 0}, centre);
    return;
  }
  const PIXEL_POS into = VIEW{v.box, v.gap, 0, 0}.screen_to_picture(centre.x, centre.y);
  // Tiled, the picture fills the canvas whatever the view.
  const int w = v.tiled ? v.start_x + v.columns_fit() : pic->width;
  const int h = v.tiled ? v.start_y + v.rows_fit() : pic->height;
  zoom_about(box,
             PIXEL_POS{view_middle(v.start_x, into.x, v.columns_fit(), w),
                       view_middle(v.start_y, into.y, v.rows_fit(), h)},
             centre);
}

}  // namespace

void zoom_in() { zoom(BOX_SIZE + 1); }
void zoom_out() { zoom(BOX_SIZE - 1); }

void zoom_100() { zoom(1); }
void zoom_200() { zoom(2); }
void zoom_300() { zoom(3); }
void zoom_400() { zoom(4); }
void zoom_500() { zoom(5); }

void center() {
  START_X = START_Y = 0;
  draw_picture(current_picture());
}

void help_about() {
  ok_window.new_title("About QorPicG");
  ok_window.new_size(200, 145);
  ok_window.move_buttons();
  ok_window.draw();
  ok_window.printf_cent("QorPicG Version %s", "0.36g - January 1998");
  ok_window.printf_cent("Rebuilt by the QorPicG team");
  ok_window.printf_cent("Faults: %s", QORPICG_BUG_CONTACT);
  ok_window.printf_cent("%s", "");
  ok_window.printf("For the keys, menus and formats:");
  ok_window.printf_cent("Help - QorPicG.Txt");
  ok_window.printf("It lists every command, button and");
  ok_window.printf("key, and the game's file formats.");
  ok_window.printf_cent("QorPicG %s", QORPICG_VERSION);
  for (;;) {
    const int event = x_get_mouse_event(0);
    if (ok_window.buttons != nullptr && ok_window.buttons->check(event, FALSE) == 0) break;
    if (get_esc_state() || get_enter_state()) break;
  }
  ok_window.erase();
}

void help_status() { memory_window(static_cast<unsigned long>(initial_mem)); }

namespace {

// A help text of the current folder that cannot be read, is empty or holds bytes no text holds
// is put aside for the installed copy.
bool help_text_readable(const char* name) {
  if (get_filesize(name) <= 0) return false;  // also refuses a FIFO without opening it
  std::FILE* f = dos_fopen(name, "rb");
  if (f == nullptr) return false;
  long n = 0;
  bool text = true;
  for (int c; (c = std::fgetc(f)) != EOF && text; ++n) text = c != 0;
  std::fclose(f);
  return text && n > 0;
}

}  // namespace

void help_text() {
  static const char kHelp[] = "qorpicg.txt";
  char installed[4096];
  const char* name = kHelp;
  if (!help_text_readable(kHelp) &&
      installed_data_copy(kHelp, "cannot be read as text", installed, sizeof installed))
    name = installed;
  display_text_file(name, "QorPicG Help File", 0, 80);
}
