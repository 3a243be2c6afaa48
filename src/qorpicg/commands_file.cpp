// The file commands: game pictures, PCX images, palettes, and leaving the program. Each asks for a
// name with the file dialog (the name buffer is both suggestion and result) and reports a failure
// in an error window.
#include <cstring>
#include <new>

#include "dos.h"
#include "genutil.h"
#include "gutil.h"
#include "imgx.h"
#include "pcx.h"
#include "pic.h"
#include "qorpicg.h"
#include "qorputil.h"
#include "xlib.h"

namespace {

const char* error_text() {
  return qor_error_code >= 0 && qor_error_code <= 5 ? qor_error_msgs[qor_error_code] : "";
}

// Last three characters of the name, compared without case, as the picture set picks its reader.
bool img_name(const char* name) {
  const size_t n = std::strlen(name);
  if (n < 3) return false;
  const char* tail = name + n - 3;
  return (tail[0] | 0x20) == 'i' && (tail[1] | 0x20) == 'm' && (tail[2] | 0x20) == 'g';
}

// A picture placed into the current slot must be counted by the set, or saving would drop it:
// the slot may lie beyond the set (a texture archive shorter than the index kept, or the slot
// after the last picture deleted), so step back to the first free one.
void current_slot_in_set() {
  if (current_pic > pictures.num_pics) current_pic = pictures.num_pics;
  if (current_pic >= MAX_QOR_PICS) current_pic = MAX_QOR_PICS - 1;
}

boolean asking_exit = FALSE;

}  // namespace

void ask_exit() {
  // The close box may be used while the question is already shown; it stays one question.
  if (asking_exit) return;
  asking_exit = TRUE;
  if (get_choice("Do you really wish to exit program", "Exit QorPicG")) done = TRUE;
  asking_exit = FALSE;
}

void button_exit() { ask_exit(); }

// ---- Game pictures ------------------------------------------------------------------------

boolean merge_pic_named() {
  if (img_name(pic_filename)) current_slot_in_set();
  if (pictures.load_pic(pic_filename, pal, current_pic)) {
    START_X = START_Y = 0;
    redraw_all = TRUE;
    return TRUE;
  }
  do_error_message("File Error", "Error Loading Pic File '%s'!\n%s", pic_filename, error_text());
  return FALSE;
}

void button_mergepic() {
  if (!do_file_list(pic_filename, "*.img;*.cif;texture.*", "Load", "Load Pic")) return;
  merge_pic_named();
}

void button_loadpic() {
  pictures.destroy();
  current_pic = 0;
  button_mergepic();
}

void button_savepic() {
  if (!do_file_list(pic_filename, "*.img;*.cif", "Save", "Save All Pictures")) return;
  if (!pictures.save_pic(pic_filename, current_pic))
    do_error_message("File Error", "Error Saving Pic File '%s'!\n%s", pic_filename, error_text());
}

void button_save1pic() {
  if (!do_file_list(pic_filename, "*.img", "Save", "Save Current Picture")) return;
  QOR_PICTURE* pic = current_picture();
  if (pic != nullptr && !pic->save_img(pic_filename))
    do_error_message("File Error", "Error Saving Pic File '%s'!\n%s", pic_filename, error_text());
}

// ---- PCX images ---------------------------------------------------------------------------

namespace {

// The picture's pixel count is a 16-bit field, and the PCX buffer holds the pixels plus 3 bytes.
bool pcx_size_fits(long width, long height) {
  return width > 0 && height > 0 && width * height + 3 <= 65535L;
}

QOR_PICTURE* current_slot_picture() {
  current_slot_in_set();
  QOR_PICTURE*& slot = pictures.pics[current_pic];
  if (slot == nullptr) {
    slot = new (std::nothrow) QOR_PICTURE;
    if (slot == nullptr)
      bug("Could not allocate memory for pointer!", "loadpcx() - *pics[] (%d)",
          static_cast<int>(sizeof(QOR_PICTURE)));
  }
  if (current_pic >= pictures.num_pics) pictures.num_pics = static_cast<int16_t>(current_pic + 1);
  return slot;
}

// pic_filename becomes the PCX name with its extension replaced by ".img".
void img_name_from_pcx() {
  char name[81];
  std::strncpy(name, pcx_filename, sizeof name - 5);
  name[sizeof name - 5] = '\0';
  char* dot = std::strrchr(name, '.');
  if (dot != nullptr) *dot = '\0';
  std::strcat(name, ".img");
  std::strcpy(pic_filename, name);
}

boolean take_over_pcx(PIC_TYPE& temp) {
  pcx.convert_to_lbm(&temp);
  const long width = temp.width, height = temp.height;
  if (temp.data == nullptr || !pcx_size_fits(width, height)) {
    do_error_message("PCX Error", "Could not load PCX File '%s'!", pcx_filename);
    return FALSE;
  }
  QOR_PICTURE* pic = current_slot_picture();
  const unsigned pixels = static_cast<unsigned>(width * height);
  pic->data = create_ptr(pixels + 1, pic->data);
  std::memcpy(pic->data, temp.data + 2, pixels);
  pic->width = static_cast<uint16_t>(width);
  pic->height = static_cast<uint16_t>(height);
  pic->image_size = static_cast<uint16_t>(pixels);
  pic->x_offset = pic->y_offset = 0;
  img_name_from_pcx();
  redraw_all = TRUE;
  START_X = START_Y = 0;
  return TRUE;
}

}  // namespace

boolean merge_pcx_named() {
  PIC_TYPE temp;  // takes over the PCX pixel buffer and frees it when done
  boolean loaded = FALSE;
  if (pcx.load_pcx(pcx_filename, nullptr))
    loaded = take_over_pcx(temp);
  else
    do_error_message("PCX Error", "Could not load PCX File '%s'!", pcx_filename);
  pcx.data = nullptr;
  return loaded;
}

void button_mergepcx() {
  if (!do_file_list(pcx_filename, "*.pcx", "Import", "Import PCX")) return;
  merge_pcx_named();
}

void button_loadpcx() {
  pictures.destroy();
  current_pic = 0;
  button_mergepcx();
}

void button_savepcx() {
  QOR_PICTURE* pic = current_picture();
  if (pic == nullptr || pic->data == nullptr) return;
  if (!do_file_list(pcx_filename, "*.pcx", "Save", "Save PCX")) return;
  // The PCX object works on a buffer with two size bytes before the pixels; lend it a copy laid
  // out that way rather than pointing it before the start of the picture's block.
  const unsigned pixels = static_cast<unsigned>(pic->width) * pic->height;
  unsigned char* buffer = create_ptr(pixels + 3, static_cast<unsigned char*>(nullptr));
  buffer[0] = static_cast<unsigned char>(pic->width);
  buffer[1] = static_cast<unsigned char>(pic->height);
  std::memcpy(buffer + 2, pic->data, pixels);
  pcx.data = buffer;
  pcx.header.width = static_cast<int16_t>(pic->width);
  pcx.header.height = static_cast<int16_t>(pic->height);
  for (int i = 0; i < 256; ++i) {
    pcx.palette[i].red = imgx::to8(pal[3 * i]);
    pcx.palette[i].green = imgx::to8(pal[3 * i + 1]);
    pcx.palette[i].blue = imgx::to8(pal[3 * i + 2]);
  }
  if (!pcx.save_pcx(pcx_filename))
    do_error_message("File Error", "Error Saving PCX File '%s'!", pcx_filename);
  pcx.data = nullptr;
  far_free(buffer);
  redraw = TRUE;
}

// ---- Palettes -----------------------------------------------------------------------------

void button_loadpal() {
  if (!do_file_list(qorpal_filename, "*.pal;*.col", "Load", "Load QOR PAL")) return;
  load_pal_named();
}

boolean load_pal_named() {
  // A short file would leave the palette half replaced while the screen shows the old one; read
  // into a copy and keep it only when the whole palette arrived.
  unsigned char loaded[768];
  std::memcpy(loaded, pal, sizeof loaded);
  if (load_qorpal(qorpal_filename, loaded)) {
    std::memcpy(pal, loaded, sizeof loaded);
    x_put_pal_raw(pal, 256, 0);
    redraw = TRUE;
    return TRUE;
  }
  do_error_message("File Error", "Error Loading QOR PAL File '%s'!\n%s", qorpal_filename, error_text());
  return FALSE;
}

void button_savepal() {
  if (!do_file_list(qorpal_filename, "*.pal", "Save", "Save QOR PAL")) return;
  if (!save_qorpal(qorpal_filename, pal))
    do_error_message("File Error", "Error Saving QOR PAL File '%s'!\n%s", qorpal_filename, error_text());
}
