// The file commands: game pictures, PCX images, palettes, and leaving the program. Each asks for a
// name with the file dialog (the name buffer is both suggestion and result) and reports a failure
// in an error window.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <new>

#include "commands_image.h"
#include "dos.h"
#include "genutil.h"
#include "gutil.h"
#include "history.h"
#include "imgx.h"
#include "pcx.h"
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
  const char* question =
      pictures_dirty() ? "The pictures have unsaved changes.\nDo you really wish to exit program"
                       : "Do you really wish to exit program";
  if (get_choice(question, "Exit QorPicG")) done = TRUE;
  asking_exit = FALSE;
}

void button_exit() { ask_exit(); }

// ---- Game pictures ------------------------------------------------------------------------

namespace {

bool cif_name(const char* name) {
  const size_t n = std::strlen(name);
  if (n < 3) return false;
  const char* tail = name + n - 3;
  return (tail[0] | 0x20) == 'c' && (tail[1] | 0x20) == 'i' && (tail[2] | 0x20) == 'f';
}

// A texture archive replaces the set inside the reader, which frees what it replaces: the set's
// pictures are taken out first (the history keeps them) and put back if the archive fails.
boolean load_texture_set() {
  QOR_PICTURE* kept[MAX_QOR_PICS];
  const int16_t kept_num = pictures.num_pics;
  std::copy(std::begin(pictures.pics), std::end(pictures.pics), kept);
  take_out_all_pictures();
  if (pictures.load_pic(pic_filename, pal, current_pic)) return TRUE;
  pictures.destroy();  // nothing was read into it
  std::copy(std::begin(kept), std::end(kept), pictures.pics);
  pictures.num_pics = kept_num;
  return FALSE;
}

}  // namespace

// Reads the named picture file into the set, as one step; TRUE when it was read. A file read
// into an empty set, or an archive that replaces it, is what the set now holds: its clean point.
boolean merge_pic_named() {
  HISTORY_STEP step;
  history_palette();  // a headerless IMG file carries a palette
  boolean whole = to_boolean(pictures.num_pics == 0);
  boolean ok = FALSE;
  if (img_name(pic_filename)) {
    current_slot_in_set();
    if (current_picture() != nullptr)
      history_picture(current_pic);
    else
      history_set();
    ok = pictures.load_pic(pic_filename, pal, current_pic);
  } else if (!cif_name(pic_filename) && istexture(pic_filename)) {
    ok = load_texture_set();
    whole = TRUE;
  } else {
    history_set();
    ok = pictures.load_pic(pic_filename, pal, current_pic);
  }
  // Also after a failure: a reader may have taken in part of a file.
  redraw_all = TRUE;
  if (ok) {
    START_X = START_Y = 0;
    if (whole) {
      set_title_file(pic_filename);
      history_mark_clean_pictures();
    }
  } else {
    do_error_message("File Error", "Error Loading Pic File '%s'!\n%s", pic_filename, error_text());
  }
  return ok;
}

namespace {

// The pictures to save, or a message saying there are none.
boolean have_pictures_to_save(const char* title) {
  for (int i = 0; i < pictures.num_pics && i < MAX_QOR_PICS; ++i)
    if (pictures.pics[i] != nullptr) return TRUE;
  do_message_window(title, "There are no pictures to save");
  return FALSE;
}

// A save that holds the whole set is its new clean point and names the title; one of a single
// picture of several does neither.
void saved_whole_set(const char* name, boolean whole) {
  if (!whole) return;
  set_title_file(name);
  history_mark_clean_pictures();
}

}  // namespace

void button_mergepic() {
  if (!do_file_list(pic_filename, "*.img;*.cif;texture.*", "Load", "Load Pic")) return;
  merge_pic_named();
}

// The set is replaced only once a file has been chosen.
void button_loadpic() {
  if (!do_file_list(pic_filename, "*.img;*.cif;texture.*", "Load", "Load Pic")) return;
  HISTORY_STEP step;
  take_out_all_pictures();
  current_pic = 0;
  merge_pic_named();
}

void button_savepic() {
  if (!have_pictures_to_save("Save All")) return;
  if (!do_file_list(pic_filename, "*.img;*.cif", "Save", "Save All Pictures")) return;
  if (!pictures.save_pic(pic_filename, current_pic))
    do_error_message("File Error", "Error Saving Pic File '%s'!\n%s", pic_filename, error_text());
  else
    saved_whole_set(pic_filename, to_boolean(cif_name(pic_filename) || pictures.num_pics == 1));
}

void button_save1pic() {
  if (!have_pictures_to_save("Save Current")) return;
  if (!do_file_list(pic_filename, "*.img", "Save", "Save Current Picture")) return;
  QOR_PICTURE* pic = current_picture();
  if (pic == nullptr) return;
  if (!pic->save_img(pic_filename))
    do_error_message("File Error", "Error Saving Pic File '%s'!\n%s", pic_filename, error_text());
  else
    saved_whole_set(pic_filename, to_boolean(pictures.num_pics == 1));
}

// ---- PCX images ---------------------------------------------------------------------------

namespace {

// The image commands take PNG files too, chosen by the name.
const char* const IMAGE_MASKS = "*.pcx;*.png";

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

// image into the current slot as an undoable change of the open step (offsets and null_bytes
// where the image carries them, else offsets 0 and null_bytes and rle kept), named after
// pcx_filename.
void place_image(const imgx::PICTURE_IMAGE& image) {
  current_slot_in_set();
  if (current_picture() != nullptr)
    history_picture(current_pic);
  else
    history_set();
  QOR_PICTURE* pic = current_slot_picture();
  imgx::picture_from_image(image, pic);
  img_name_from_pcx();
  redraw_all = TRUE;
  START_X = START_Y = 0;
}

}  // namespace

// Imports the named PCX or PNG image into the current slot, as one step; TRUE when it was
// taken. An image taken into an empty set is what the set now holds: its clean point.
boolean merge_pcx_named() {
  HISTORY_STEP step;
  const boolean whole = to_boolean(pictures.num_pics == 0);
  imgx::PICTURE_IMAGE image;
  const boolean ok = read_image_named(&image);
  if (ok) place_image(image);
  redraw_all = TRUE;
  if (ok && whole) {
    set_title_file(pcx_filename);
    history_mark_clean_pictures();
  }
  return ok;
}

void button_mergepcx() {
  if (!do_file_list(pcx_filename, IMAGE_MASKS, "Import", "Import PCX")) return;
  merge_pcx_named();
}

// As with Load Picture, the set is replaced only once a file has been chosen.
void button_loadpcx() {
  if (!do_file_list(pcx_filename, IMAGE_MASKS, "Import", "Import PCX")) return;
  HISTORY_STEP step;
  take_out_all_pictures();
  current_pic = 0;
  merge_pcx_named();
}

void button_savepcx() {
  if (!have_pictures_to_save("Save PCX")) return;
  QOR_PICTURE* pic = current_picture();
  if (pic == nullptr || pic->data == nullptr) return;
  if (!do_file_list(pcx_filename, IMAGE_MASKS, "Save", "Save PCX")) return;
  if (imgx::is_png_name(pcx_filename)) {
    if (save_png_named(*pic)) saved_whole_set(pcx_filename, to_boolean(pictures.num_pics == 1));
    redraw = TRUE;
    return;
  }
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
  else
    saved_whole_set(pcx_filename, to_boolean(pictures.num_pics == 1));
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
    {
      HISTORY_STEP step;
      history_palette();
      std::memcpy(pal, loaded, sizeof loaded);
    }
    history_mark_clean_palette();
    x_put_pal_raw(pal, 256, 0);
    redraw = TRUE;
    return TRUE;
  }
  do_error_message("File Error", "Error Loading QOR PAL File '%s'!\n%s", qorpal_filename,
                   error_text());
  return FALSE;
}

void button_savepal() {
  if (!do_file_list(qorpal_filename, "*.pal", "Save", "Save QOR PAL")) return;
  if (!save_qorpal(qorpal_filename, pal))
    do_error_message("File Error", "Error Saving QOR PAL File '%s'!\n%s", qorpal_filename,
                     error_text());
  else
    history_mark_clean_palette();
}
