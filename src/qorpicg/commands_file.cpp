// The file commands: game pictures, PCX images, palettes, and leaving the program. Each asks for a
// name with the file dialog (the name buffer is both suggestion and result) and reports a failure
// in an error window.
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <new>

#include "commands_image.h"
#include "document.h"
#include "dos.h"
#include "file_kinds.h"
#include "fileutil.h"
#include "genutil.h"
#include "gutil.h"
#include "history.h"
#include "imgx.h"
#include "palette_marks.h"
#include "pcx.h"
#include "qorpicg.h"
#include "qorputil.h"
#include "xlib.h"

namespace {

const char* error_text() {
  return qor_error_code >= 0 && qor_error_code <= 5 ? qor_error_msgs[qor_error_code] : "";
}

// The system's reason for a failed file call, as a further line of its error window ("" when
// errno, taken right after the call, names none).
class REASON {
 public:
  explicit REASON(int err) {
    const char* text = file_error_text(err);
    std::snprintf(line_, sizeof line_, "%s%s", text != nullptr ? "\n" : "",
                  text != nullptr ? text : "");
  }
  const char* line() const { return line_; }

 private:
  char line_[80];
};

// A format failure (a size, a count, an unknown name) has no system reason, whatever errno a
// call before it left.
int format_errno(int err) {
  return qor_error_code == QOR_ERR_OPEN || qor_error_code == QOR_ERR_SHORT ? err : 0;
}

// By the table of file kinds, as the picture set picks its reader.
bool img_name(const char* name) { return file_kind_of(name) == FILE_KIND::IMG; }

bool cif_name(const char* name) { return file_kind_of(name) == FILE_KIND::CIF; }

// A picture placed into the current slot must be counted by the set, or saving would drop it:
// the slot may lie beyond the set (a texture archive shorter than the index kept, or the slot
// after the last picture deleted), so step back to the first free one.
void current_slot_in_set() {
  if (current_pic > pictures.num_pics) current_pic = pictures.num_pics;
  if (current_pic >= MAX_QOR_PICS) current_pic = MAX_QOR_PICS - 1;
}

boolean asking_exit = FALSE;

// The file the last save wrote, also one of a single picture of several: saving over it again
// asks nothing.
FILE_ID last_written;

void wrote(const char* name) { last_written = file_id_of(name); }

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
  wrote(name);
  if (!whole) return;
  set_title_file(name);
  history_mark_clean_pictures();
}

// Save All into the named file, its error window included; TRUE when written.
boolean save_all_named(const char* name) {
  errno = 0;
  if (!pictures.save_pic(name, current_pic)) {
    const REASON why(format_errno(errno));
    do_error_message("File Error", "Error Saving Pic File '%s'!\n%s%s", name, error_text(),
                     why.line());
    return FALSE;
  }
  saved_whole_set(name, to_boolean(cif_name(name) || pictures.num_pics == 1));
  return TRUE;
}

// The set's own game file, which Save writes without a dialog: an IMG or CIF file, not a texture
// archive (read only) or an image, and one that holds the whole set (an IMG file one picture).
boolean own_game_file() {
  const char* own = title_file_name();
  return to_boolean(own[0] != '\0' &&
                    (cif_name(own) || (img_name(own) && pictures.num_pics == 1)) &&
                    file_id_of(own).known);
}

// The Save of the unsaved-changes question: Save (button_save); then the palette's dialog if it
// is unsaved too. TRUE when nothing unsaved is left (a failed or cancelled save keeps what the
// question would have given up).
boolean save_unsaved(boolean palette_too) {
  if (history_pictures_dirty()) button_save();
  if (palette_too && !history_pictures_dirty() && history_palette_dirty()) button_savepal();
  return to_boolean(!history_pictures_dirty() && (!palette_too || !history_palette_dirty()));
}

}  // namespace

boolean may_drop_pictures(const char* title) {
  if (!history_pictures_dirty()) return TRUE;
  switch (get_choice3("The pictures have unsaved changes.\nSave them first?", title, "Save",
                      "Discard", "Cancel")) {
    case 0: return save_unsaved(FALSE);
    case 1: return TRUE;
    default: return FALSE;
  }
}

boolean may_write_over(const char* name, const char* title, boolean whole) {
  const FILE_ID id = file_id_of(name);
  // The set's own file is written without a question only by a save of the whole set: one
  // picture of several over it would lose the others from the file.
  if (!id.known || (whole && id == title_file_id()) || id == last_written) return TRUE;
  char host[4096];
  struct stat st;
  // A folder or a device is no file to replace: the save refuses it with its reason.
  if (dos_resolve(name, host, sizeof host) != 0 || stat(host, &st) != 0 || !S_ISREG(st.st_mode))
    return TRUE;
  char question[120];
  std::snprintf(question, sizeof question, "%.60s exists.\nReplace it", name);
  return get_choice(question, title);
}

void ask_exit() {
  // The close box may be used while the question is already shown; it stays one question.
  if (asking_exit) return;
  asking_exit = TRUE;
  if (!pictures_dirty()) {
    if (get_choice("Do you really wish to exit program", "Exit QorPicG")) done = TRUE;
  } else {
    switch (get_choice3("The pictures have unsaved changes.\nDo you really wish to exit program",
                        "Exit QorPicG", "Save", "Discard", "Cancel")) {
      case 0:
        if (save_unsaved(TRUE)) done = TRUE;
        break;
      case 1: done = TRUE; break;
      default: break;
    }
  }
  asking_exit = FALSE;
}

void button_exit() { ask_exit(); }

// ---- Game pictures ------------------------------------------------------------------------

namespace {

// The errno a reader left, taken right after it.
int read_errno = 0;

// A texture archive is read into a set of its own, which replaces the set once it has loaded.
boolean load_texture_set() {
  QORPIC_ARRAY read;
  const boolean ok = read.load_pic(pic_filename, pal, current_pic);
  read_errno = errno;
  if (ok) doc_replace_set(read);
  return ok;
}

// An IMG file into the current slot (a slot after the set's last picture adds one). The reader
// fills a picture of its own, which takes the slot as the reader left it: after a failure part-way
// (or in a new slot) as it is, otherwise the slot keeps its picture. A headerless file's palette
// is taken too.
boolean merge_img_named() {
  QOR_PICTURE* read = new (std::nothrow) QOR_PICTURE;
  if (read == nullptr)
    bug("Could not allocate memory for pointer!", "*pics[0] (%d)",
        static_cast<int>(sizeof(QOR_PICTURE)));
  unsigned char read_pal[768];
  std::memcpy(read_pal, pal, sizeof read_pal);
  const boolean ok = read->load_img(pic_filename, read_pal);
  read_errno = errno;
  doc_set_palette(read_pal);
  if (ok || current_picture() == nullptr || qor_error_code == QOR_ERR_SHORT)
    doc_put(current_pic, read);
  else
    delete read;
  return ok;
}

// A CIF file's pictures after the set's, as far as the reader took them (also when it failed
// part-way); any other name fails in the reader.
boolean append_pictures_named() {
  QORPIC_ARRAY read;
  const int first = pictures.num_pics;
  read.num_pics = pictures.num_pics;  // the reader appends from here, within the set's limit
  const boolean ok = read.load_pic(pic_filename, pal, current_pic);
  read_errno = errno;
  doc_append(read, first);
  return ok;
}

void show_load_error(const char* name, int err) {
  const REASON why(format_errno(err));
  do_error_message("File Error", "Error Loading Pic File '%s'!\n%s%s", name, error_text(),
                   why.line());
}

}  // namespace

// Reads the named picture file into the set, as one step; TRUE when it was read. A file read
// into an empty set, or an archive that replaces it, is what the set now holds: its clean point.
boolean merge_pic_named() {
  HISTORY_STEP step;
  boolean whole = to_boolean(pictures.num_pics == 0);
  boolean ok = FALSE;
  errno = 0;
  if (img_name(pic_filename)) {
    current_slot_in_set();
    ok = merge_img_named();
  } else if (file_kind_of(pic_filename) == FILE_KIND::TEXTURE) {
    ok = load_texture_set();
    whole = TRUE;
  } else {
    ok = append_pictures_named();
  }
  const int err = read_errno;
  // Also after a failure: a reader may have taken in part of a file.
  redraw_all = TRUE;
  if (ok) {
    START_X = START_Y = 0;
    if (whole) {
      set_title_file(pic_filename);
      history_mark_clean_pictures();
    }
  } else {
    show_load_error(pic_filename, err);
  }
  return ok;
}

boolean load_pic_named(boolean clean) { return load_pic_file(pic_filename, pic_filename, clean); }

boolean load_pic_file(const char* path, const char* name, boolean clean) {
  // Read into a set of its own: a file that fails part-way leaves the editor's set, names,
  // palette and history as they were.
  QORPIC_ARRAY loaded;
  unsigned char loaded_pal[768];
  std::memcpy(loaded_pal, pal, sizeof loaded_pal);
  errno = 0;
  if (!loaded.load_pic(path, loaded_pal, 0)) {
    show_load_error(path, errno);
    return FALSE;
  }
  {
    HISTORY_STEP step;
    doc_set_palette(loaded_pal);  // a headerless IMG file carries a palette
    doc_replace_set(loaded);
    current_pic = 0;
    doc_set_pic_filename(name);
    set_title_file(name, clean);
    if (clean) history_mark_clean_pictures();
  }
  // There is nothing to undo back into: the set before the load is given up, as asked.
  history_free();
  START_X = START_Y = 0;
  return TRUE;
}

namespace {

// The entries of a code's kinds: all of them together first, then each alone.
FILE_MASKS all_then_each(FILE_IO io) {
  FILE_MASKS masks = file_kind_masks(io);
  const FILE_MASKS each = file_kind_masks(io, false, '|');
  const size_t n = std::strlen(masks.text), m = std::strlen(each.text);
  if (n + 1 + m < sizeof masks.text) {
    masks.text[n] = '|';
    std::memcpy(masks.text + n + 1, each.text, m + 1);
  }
  return masks;
}

}  // namespace

void button_mergepic() {
  // Every game file first, then each kind.
  if (!do_file_list(pic_filename, all_then_each(FILE_IO::PICTURES).c_str(), "Load", "Load Pic"))
    return;
  merge_pic_named();
}

void button_loadpic() {
  if (!may_drop_pictures("Load Pic")) return;
  char kept[sizeof pic_filename];
  std::strcpy(kept, pic_filename);
  // Every game file first, then each kind.
  if (!do_file_list(pic_filename, all_then_each(FILE_IO::PICTURES).c_str(), "Load", "Load Pic"))
    return;
  if (!load_pic_named(TRUE)) doc_set_pic_filename(kept);
}

void button_savepic() {
  if (!have_pictures_to_save("Save All")) return;
  // The list shows the files of the suggested name's kind.
  const FILE_MASKS masks =
      file_kind_masks(FILE_IO::PICTURES, true, ';', file_kind_of(pic_filename));
  if (!do_file_list(pic_filename, masks.c_str(), "Save", "Save All Pictures")) return;
  const boolean whole = to_boolean(cif_name(pic_filename) || pictures.num_pics == 1);
  if (!may_write_over(pic_filename, "Save All", whole)) return;
  save_all_named(pic_filename);
}

void button_save() {
  if (!own_game_file()) {
    button_savepic();
    return;
  }
  if (!have_pictures_to_save("Save All")) return;
  char own[81];
  std::snprintf(own, sizeof own, "%s", title_file_name());
  save_all_named(own);
}

void button_save1pic() {
  if (!have_pictures_to_save("Save Current")) return;
  if (!do_file_list(pic_filename, file_kind_first(FILE_KIND::IMG)->mask, "Save",
                    "Save Current Picture"))
    return;
  QOR_PICTURE* pic = current_picture();
  if (pic == nullptr) return;
  if (!may_write_over(pic_filename, "Save Current", to_boolean(pictures.num_pics == 1))) return;
  errno = 0;
  if (!pic->save_img(pic_filename)) {
    const REASON why(format_errno(errno));
    do_error_message("File Error", "Error Saving Pic File '%s'!\n%s%s", pic_filename, error_text(),
                     why.line());
  } else {
    saved_whole_set(pic_filename, to_boolean(pictures.num_pics == 1));
  }
}

// ---- PCX images ---------------------------------------------------------------------------

namespace {

// pic_filename becomes the PCX name with its extension replaced by ".img".
void img_name_from_pcx() {
  char name[81];
  std::strncpy(name, pcx_filename, sizeof name - 5);
  name[sizeof name - 5] = '\0';
  char* dot = std::strrchr(name, '.');
  if (dot != nullptr) *dot = '\0';
  std::strcat(name, ".img");
  doc_set_pic_filename(name);
}

// image into the current slot as an undoable change of the open step (offsets and null_bytes
// where the image carries them, else offsets 0 and null_bytes and rle kept), named after
// pcx_filename; with replace as the whole new set, the old one taken out first.
void place_image(const imgx::PICTURE_IMAGE& image, boolean replace) {
  if (replace) {
    doc_take_out_all();
    current_pic = 0;
  }
  current_slot_in_set();
  QOR_PICTURE* taken = new (std::nothrow) QOR_PICTURE;
  if (taken == nullptr)
    bug("Could not allocate memory for pointer!", "loadpcx() - *pics[] (%d)",
        static_cast<int>(sizeof(QOR_PICTURE)));
  imgx::picture_from_image(image, taken);
  // The word a PCX, or a PNG made elsewhere, does not carry stays the replaced picture's.
  if (const QOR_PICTURE* held = current_picture()) {
    if (!image.has_null_bytes) taken->null_bytes = held->null_bytes;
    taken->rle = held->rle;
  }
  doc_put(current_pic, taken);
  img_name_from_pcx();
  START_X = START_Y = 0;
}

// Imports the named PCX or PNG image, as one step: into the current slot, or (replace) as the
// whole new set, which is taken out only once the image has been read. An image that is the
// whole set is its clean point.
boolean import_image_named(boolean replace) {
  HISTORY_STEP step;
  const boolean whole = to_boolean(replace || pictures.num_pics == 0);
  imgx::PICTURE_IMAGE image;
  const boolean ok = read_image_named(&image);
  if (ok) place_image(image, replace);
  redraw_all = TRUE;
  if (ok && whole) {
    set_title_file(pcx_filename);
    history_mark_clean_pictures();
  }
  return ok;
}

}  // namespace

boolean merge_pcx_named() { return import_image_named(FALSE); }

boolean load_pcx_named() {
  if (!import_image_named(TRUE)) return FALSE;
  history_free();  // as a Load Picture: nothing to undo back into
  return TRUE;
}

void button_mergepcx() {
  if (!do_file_list(pcx_filename, all_then_each(FILE_IO::IMAGE).c_str(), "Import", "Import PCX"))
    return;
  merge_pcx_named();
}

void button_loadpcx() {
  if (!may_drop_pictures("Import PCX")) return;
  char kept[sizeof pcx_filename];
  std::strcpy(kept, pcx_filename);
  if (!do_file_list(pcx_filename, all_then_each(FILE_IO::IMAGE).c_str(), "Import", "Import PCX"))
    return;
  if (!load_pcx_named()) std::strcpy(pcx_filename, kept);
}

void button_savepcx() {
  if (!have_pictures_to_save("Save PCX")) return;
  QOR_PICTURE* pic = current_picture();
  if (pic == nullptr || pic->data == nullptr) return;
  if (!do_file_list(pcx_filename, all_then_each(FILE_IO::IMAGE).c_str(), "Save", "Save PCX"))
    return;
  if (!may_write_over(pcx_filename, "Save PCX", to_boolean(pictures.num_pics == 1))) return;
  if (file_kind_of(pcx_filename) == FILE_KIND::PNG) {
    if (save_png_named(*pic)) saved_whole_set(pcx_filename, to_boolean(pictures.num_pics == 1));
    redraw = TRUE;
    return;
  }
  // With the header of the PCX file imported last.
  errno = 0;
  if (!imgx::save_pcx(pcx_filename, pcx.header, pic->width, pic->height, pic->data, pal)) {
    const REASON why(errno);
    do_error_message("File Error", "Error Saving PCX File '%s'!%s", pcx_filename, why.line());
  } else {
    saved_whole_set(pcx_filename, to_boolean(pictures.num_pics == 1));
  }
  redraw = TRUE;
}

// ---- Palettes -----------------------------------------------------------------------------

void button_loadpal() {
  char kept[sizeof qorpal_filename];
  std::strcpy(kept, qorpal_filename);
  if (!do_file_list(qorpal_filename, file_kind_masks(FILE_IO::GAME_PALETTE).c_str(), "Load",
                    "Load QOR PAL"))
    return;
  if (!load_pal_named()) std::strcpy(qorpal_filename, kept);
}

boolean load_pal_named() {
  // A short file would leave the palette half replaced while the screen shows the old one; read
  // into a copy and keep it only when the whole palette arrived.
  unsigned char loaded[768];
  std::memcpy(loaded, pal, sizeof loaded);
  errno = 0;
  if (load_qorpal(qorpal_filename, loaded)) {
    {
      HISTORY_STEP step;
      doc_set_palette(loaded);
    }
    history_mark_clean_palette();
    palette_marks_load();
    x_put_pal_raw(pal, 256, 0);
    redraw = TRUE;
    return TRUE;
  }
  const REASON why(format_errno(errno));
  do_error_message("File Error", "Error Loading QOR PAL File '%s'!\n%s%s", qorpal_filename,
                   error_text(), why.line());
  return FALSE;
}

void button_savepal() {
  if (!do_file_list(qorpal_filename, file_kind_first(FILE_KIND::GAME_PALETTE)->mask, "Save",
                    "Save QOR PAL"))
    return;
  errno = 0;
  if (!save_qorpal(qorpal_filename, pal)) {
    const REASON why(format_errno(errno));
    do_error_message("File Error", "Error Saving QOR PAL File '%s'!\n%s%s", qorpal_filename,
                     error_text(), why.line());
  } else {
    history_mark_clean_palette();
    palette_marks_saved();
  }
}
