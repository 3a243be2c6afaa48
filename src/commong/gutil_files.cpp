// GUTIL file selection dialog: the current directory, its subdirectories and the files matching
// a mask, a list of masks, a name field that can be typed into, an accept and a Cancel button.
// Directory changes made in the dialog stay in force after it returns.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "dos.h"
#include "fileutil.h"
#include "genutil.h"
#include "gui.h"
#include "gutil.h"
#include "keybrd.h"
#include "keybrda.h"
#include "line_edit.h"
#include "xlib.h"

namespace {

// The longest path the dialog reads from the system; what it shows is cut further.
constexpr int kPathMax = 4096;
// The directory line holds at most this many characters.
constexpr size_t kDirLineChars = 101;

bool is_separator(char c) { return c == '/' || c == '\\'; }

// Copies at most file_name_length characters of src into a buffer of file_name_length + 1.
void copy_name(char* dst, const char* src) {
  size_t n = 0;
  while (src && n < size_t(file_name_length) && src[n]) ++n;
  if (n) std::memcpy(dst, src, n);
  dst[n] = '\0';
}

// The end of s that fits into max_px pixels (and max_chars characters), with prefix in front
// when anything had to be cut.
std::string tail_that_fits(const std::string& s, int max_px, size_t max_chars, const char* prefix) {
  if (s.size() <= max_chars && x_strlen(s.c_str()) <= max_px) return s;
  int room = max_px - x_strlen(prefix);
  size_t start = s.size();
  while (start > 0 && s.size() - start < max_chars - std::strlen(prefix)) {
    const int w = x_get_char_width(s[start - 1]);
    if (w > room) break;
    room -= w;
    --start;
  }
  return prefix + s.substr(start);
}

class FileDialog {
 public:
  FileDialog(const char* initial, const char* masks, const char* btext, const char* title);
  ~FileDialog();
  boolean run();
  const char* name() const { return name_; }

 private:
  void split_masks(const char* masks);
  void redraw_lines();
  void draw_name();
  void draw_cursor();
  void check_mouse();
  void check_keys();
  void examine_name();
  void take_selected(LIST_TYPE& list, char* dst);
  void take_name(LIST_TYPE& list);
  int field_x() const { return file_list_.x; }
  int field_y() const { return file_list_.y; }

  WINDOW_TYPE window_;
  LIST_TYPE file_list_;
  LIST_TYPE mask_list_;
  BUTTON_ARRAY buttons_;
  char name_[file_name_length + 1];
  LINE_EDIT edit_{name_, size_t(file_name_length)};
  char new_mask_[file_name_length + 1];
  std::string path_;
  int cursor_task_;
  boolean ret_ = TRUE;
  boolean redraw_ = TRUE;
  boolean change_dir_ = TRUE;
  boolean done_ = FALSE;
  boolean pre_curvis_ = FALSE;
};

FileDialog::FileDialog(const char* initial, const char* masks, const char* btext, const char* title)
    : window_(-1, -1, 180, 150, title, nullptr) {
  file_list_.init(window_.x + 7, 102, 65, 82, 9);
  mask_list_.init(file_list_.x + file_list_.width + 20, 142, 65, 42, 9);
  const int bx = window_.x + window_.width - 50;
  buttons_.new_button(bx, 75, 40, 16, btext, nullptr, nullptr, FALSE, 2, TRUE, nullptr, 89, 224,
                      FALSE);
  buttons_.new_button(bx, 100, 40, 14, "Cancel", nullptr, nullptr, FALSE, 2, TRUE, nullptr, 89, 224,
                      FALSE);
  cursor_task_ = add_task(blinking_cursor, 6);
  split_masks(masks);
  copy_name(name_, initial);
  edit_.suggest();
}

FileDialog::~FileDialog() {
  file_list_.delete_list();
  mask_list_.delete_list();
  window_.erase();
  ClearKeys();  // keys struck in the dialog stay in it
  if (cursor_task_ >= 0) delete_task(static_cast<unsigned>(cursor_task_));
}

// With a "|" in the text the entries are split there, and an entry may join several masks with
// ";"; without one, each ";"-separated mask is an entry of its own.
void FileDialog::split_masks(const char* masks) {
  copy_name(new_mask_, "*.*");
  if (masks) {
    const char separator = std::strchr(masks, '|') ? '|' : ';';
    const char* p = masks;
    for (bool first = true;; first = false) {
      const char* end = std::strchr(p, separator);
      const size_t n = end ? static_cast<size_t>(end - p) : std::strlen(p);
      std::string piece(p, n < size_t(file_name_length) ? n : size_t(file_name_length));
      mask_list_.add(piece.c_str());
      if (first) copy_name(new_mask_, piece.c_str());
      if (!end) break;
      p = end + 1;
    }
  }
  mask_list_.add("*.*");
}

void FileDialog::take_selected(LIST_TYPE& list, char* dst) {
  if (const char* s = list.get_selected()) copy_name(dst, s);
}

// A name picked from the list is a suggestion, as the first one was: typing replaces it.
void FileDialog::take_name(LIST_TYPE& list) {
  take_selected(list, name_);
  edit_.suggest();
}

void FileDialog::redraw_lines() {
  const int x = field_x();
  const int y = field_y();
  if (change_dir_) {
    char cwd[kPathMax];
    path_ = dos_getcwd(cwd, sizeof cwd) == 0 ? cwd : "";
    if (path_.empty() || !is_separator(path_.back())) path_ += dos_dir_separator();
    get_file_list(&file_list_, path_.c_str(), new_mask_);
    file_list_.draw();
    change_dir_ = FALSE;
  }
  x_hide_mouse();
  // The directory line ends before the accept button; a deep path keeps its end.
  const int line_end = buttons_.buttons[0]->x - 2;
  x_rect_fill(x + 1, y - 30, line_end, y - 22, VisiblePageOffs, window_.bg_color);
  const std::string shown_path = tail_that_fits(path_, line_end - (x + 2), kDirLineChars, "...");
  x_bgprintf(x + 2, y - 30, VisiblePageOffs, window_.low_color, window_.bg_color, "%s",
             shown_path.c_str());
  x_show_mouse();
  draw_name();
  redraw_ = FALSE;
}

// The name field, the cursor in its current phase; a long name shows the part around the
// cursor, its end where it can.
void FileDialog::draw_name() {
  const int x = field_x();
  const int y = field_y();
  const int field_end = x + file_list_.width + 20;
  pre_curvis_ = cursor_visible;
  x_hide_mouse();
  x_rect_fill(x, y - 20, field_end, y - 10, VisiblePageOffs, 0);
  edit_.draw(x + 2, y - 18, VisiblePageOffs, window_.text_color, 0, pre_curvis_,
             field_end - (x + 2));
  x_show_mouse();
}

void FileDialog::draw_cursor() {
  if (cursor_visible != pre_curvis_) draw_name();
}

void FileDialog::check_mouse() {
  const int event = x_get_mouse_event(0);
  const int r = file_list_.check(event);
  if (r == 1) {
    // A double click chooses the entry it was made on.
    take_name(file_list_);
    done_ = TRUE;
  } else if (r == 2) {
    take_name(file_list_);
    redraw_ = TRUE;
  } else {
    const int b = buttons_.check(event, FALSE);
    if (b == 0) {
      done_ = TRUE;
    } else if (b == 1) {
      done_ = TRUE;
      ret_ = FALSE;
    } else if (mask_list_.check(event) != 0) {
      // One click on a mask shows its files (a double click shows them too).
      take_selected(mask_list_, new_mask_);
      redraw_ = TRUE;
      change_dir_ = TRUE;
    }
  }
}

void FileDialog::check_keys() {
  switch (edit_.keys()) {
    case LINE_ENTER: done_ = TRUE; break;
    case LINE_ESC:
      done_ = TRUE;
      ret_ = FALSE;
      break;
    case LINE_ERASED:  // shown before the pause that paces a held Backspace
      draw_name();
      delay(150);
      break;
    case LINE_CHANGED: redraw_ = TRUE; break;
    case LINE_NONE: break;
  }
}

// Accepting a directory name enters it, accepting a wildcard makes it the mask; the dialog
// stays open in both cases.
void FileDialog::examine_name() {
  const size_t len = std::strlen(name_);
  if (len > 0 && is_separator(name_[len - 1])) {
    name_[len - 1] = '\0';
    // Names resolve case-insensitively, so the upper-case listed names enter their directory.
    // A directory that cannot be entered leaves the current one; the list is rebuilt anyway.
    dos_chdir(name_);
    edit_.suggest();
    change_dir_ = TRUE;
    redraw_ = TRUE;
    done_ = FALSE;
  } else if (iswildcard(name_)) {
    copy_name(new_mask_, name_);
    edit_.suggest();
    change_dir_ = TRUE;
    redraw_ = TRUE;
    done_ = FALSE;
  }
}

boolean FileDialog::run() {
  x_hide_mouse();
  window_.draw();
  buttons_.draw(FALSE);
  mask_list_.draw();
  x_show_mouse();
  while (!done_) {
    if (redraw_) redraw_lines();
    draw_cursor();
    check_mouse();
    check_keys();
    if (done_ && ret_) examine_name();
  }
  return ret_;
}

}  // namespace

namespace {

std::string lower(const char* s) {
  std::string r(s);
  for (char& c : r) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return r;
}

// The files matching mask (which may name a folder of its own), lower case.
void add_matching_files(const std::string& dir, const std::string& mask,
                        std::vector<std::string>* files) {
  dos_find_t f;
  for (int r = dos_findfirst((dir + mask).c_str(), &f, 0); r == 0; r = dos_findnext(&f))
    if (std::strlen(f.name) <= size_t(file_name_length)) files->push_back(lower(f.name));
}

// The pieces of a mask that joins several with ";": those of plain names, and those that name a
// folder of their own.
void split_mask(const char* mask, std::vector<std::string>* plain, std::vector<std::string>* own) {
  for (const char* p = mask;;) {
    const char* end = std::strchr(p, ';');
    const std::string piece(p, end ? static_cast<size_t>(end - p) : std::strlen(p));
    if (!piece.empty() || end == nullptr)
      (piece.find_first_of("/\\:") == std::string::npos ? plain : own)->push_back(piece);
    if (!end) break;
    p = end + 1;
  }
}

bool matches_any(const std::vector<std::string>& masks, const char* name) {
  for (const std::string& m : masks)
    if (dos_match_mask(m.c_str(), name)) return true;
  return false;
}

}  // namespace

// One search of the folder gives its subdirectories and, for masks of plain names, its files too;
// the files are sorted once and appended in order, which lists them as inserting each in sorted
// place would. A mask may join several with ";": a file is listed once if it matches any.
void get_file_list(LIST_TYPE* list, const char* path, const char* mask) {
  if (!list) return;
  list->delete_list();
  const std::string dir = path ? path : "";
  std::vector<std::string> plain, own;
  split_mask(mask ? mask : "", &plain, &own);
  std::vector<std::string> files, dirs;
  bool parent = false;
  dos_find_t f;
  for (int r = dos_findfirst((dir + "*.*").c_str(), &f, FA_DIREC); r == 0; r = dos_findnext(&f)) {
    if ((f.attrib & FA_DIREC) == 0) {
      // A name the field cannot hold is not offered.
      if (std::strlen(f.name) <= size_t(file_name_length) && matches_any(plain, f.name))
        files.push_back(lower(f.name));
    } else if (f.attrib != FA_DIREC) {
      continue;  // further bits set: not listed
    } else if (f.name[0] == '.') {
      parent = parent || std::strcmp(f.name, "..") == 0;
    } else if (std::strlen(f.name) + 1 <= size_t(file_name_length)) {
      dirs.push_back(f.name);
    }
  }
  for (const std::string& m : own) add_matching_files(dir, m, &files);
  std::sort(files.begin(), files.end(), [](const std::string& a, const std::string& b) {
    return std::strcmp(a.c_str(), b.c_str()) < 0;
  });
  if (!own.empty()) files.erase(std::unique(files.begin(), files.end()), files.end());
  for (const std::string& name : files) list->add(name.c_str());
  // Subdirectories ahead of the files, upper case with the separator appended, the last found
  // first.
  for (std::string& entry : dirs) {
    for (char& c : entry) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    entry += dos_dir_separator();
    list->add_head(entry.c_str());
  }
  if (parent) list->add_head((std::string("..") + dos_dir_separator()).c_str());
}

boolean do_file_list(char* filename, const char* masks, const char* btext, const char* title) {
  FileDialog dialog(filename, masks, btext, title);
  const boolean ret = dialog.run();
  if (ret && filename) std::strcpy(filename, dialog.name());
  // A double click chooses on its second press: that press and its release belong to the
  // dialog, or the canvas under the pointer would take the held button as a paint stroke.
  while (MouseButtonStatus & 1) dos_idle();
  clear_mouse_events();
  return ret;
}
