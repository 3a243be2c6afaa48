// Tile pictures: reading and writing tile picture files, and the slanted shadow bitmap.
#include "pic.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "dos.h"
#include "fileutil.h"
#include "genutil.h"
#include "pbm.h"
#include "xlib.h"

PIC_TYPE::~PIC_TYPE() { delete_pic(); }

void PIC_TYPE::delete_pic() {
  width = height = 0;
  x_offset = y_offset = 0;
  animation_delay = animation_counter = 0;
  next = nullptr;
  if (data) far_free(data);
  data = nullptr;
  if (shadow) far_free(shadow);
  shadow = nullptr;
}

boolean PIC_TYPE::load_pic(const char* filename) {
  FILE* f = open_quietly(filename, "rb");  // a FIFO named in a table must not hang the start
  if (!f) return FALSE;

  unsigned char head[2];
  if (fread(head, 1, 2, f) != 2) {
    fclose(f);
    write_log_entry("Tile picture shorter than its 2 header bytes - PIC_TYPE::load_pic(%s)",
                    filename);
    return FALSE;
  }
  const unsigned w = 4u * head[0];
  const unsigned h = head[1];
  const unsigned size = w * h;
  // The whole picture must fit one pixel block with its header and spare byte.
  if (size > MAX_PIC_PIXELS) {
    fclose(f);
    write_log_entry("Tile picture of %u x %u pixels exceeds %u pixels - PIC_TYPE::load_pic(%s)", w,
                    h, MAX_PIC_PIXELS, filename);
    return FALSE;
  }

  if (data) {
    far_free(data);
    data = nullptr;
    next = nullptr;
    x_offset = y_offset = 0;
  }
  width = static_cast<uint16_t>(w);
  height = static_cast<uint16_t>(h);
  data = create_ptr(size + 3, data);
  data[0] = head[0];
  data[1] = head[1];

  const size_t got = fread(data + 2, 1, size, f);
  if (got < size)
    write_log_entry("Unexpected EOF: Expected %d bytes, received %d - PIC_TYPE::load_pic(%s)",
                    static_cast<int>(size), static_cast<int>(got), filename);
  fclose(f);
  return TRUE;
}

boolean PIC_TYPE::save_pic(const char* filename) {
  if (!data) return FALSE;
  FILE* f = open_replace(filename, "wb");
  if (!f) return FALSE;
  const size_t size = static_cast<size_t>(width) * height + 2;
  fwrite(data, 1, size, f);
  return close_replace(f);
}

void PIC_TYPE::create_shadow() {
  if (!data || static_cast<unsigned>(width) * height == 0) return;
  // The image is made on the screen: it must fit the screen's width (which also keeps its width
  // in columns of four within the header byte).
  const int shadow_w = 2 * width;
  const int shadow_h = height / 2;
  if (shadow_w > ScrnPhysicalPixelWidth) {
    write_log_entry("Shadow of %d x %d picture does not fit the screen - PIC_TYPE::create_shadow()",
                    width, height);
    return;
  }
  shadow = create_ptr(static_cast<unsigned>(width) * height + 3, shadow);

  x_hide_mouse();
  x_rect_fill(0, 0, shadow_w, shadow_h, HiddenPageOffs, 0);
  put_shadow_create(0, 0, HiddenPageOffs, data);
  x_get_pbm(0, 0, width / 2, shadow_h, HiddenPageOffs, shadow);

  // Give the hidden page back what the visible one shows: with rows of 320 pixels the copy walks
  // the first 19200 bytes of each plane, the whole width of the top 213 rows of the 360-pixel
  // screen, which holds the scratch area (at most 127 rows).
  x_cp_vid_rect(0, 0, 320, 240, 0, 0, VisiblePageOffs, HiddenPageOffs, 320, 320);
  x_show_mouse();
}

// ---- The resource table ---------------------------------------------------------------------

int16_t Button_Tile_Index = -1;
int16_t Window_Corner_Index = -1;
int16_t Window_Horiz_Index = -1;
int16_t Window_Vert_Index = -1;
int16_t Window_Middle_Index = -1;
int16_t Normal_ItemBut_Index = -1;
int16_t Select_ItemBut_Index = -1;
int16_t Up_Arrow_Index = -1;
int16_t Down_Arrow_Index = -1;
int16_t Middle_Index = -1;
int16_t Mouse_Index = -1;
int16_t MouseItem_Index = -1;

PIC_TYPE** animation_list[MAX_ANIMATIONS];
uint16_t num_animations = 0;

namespace {

struct LABEL_TYPE {
  const char* label;
  int16_t* index;
};

const LABEL_TYPE labels[] = {
    {"buttontile", &Button_Tile_Index},
    {"wincornertile", &Window_Corner_Index},
    {"winhorizontaltile", &Window_Horiz_Index},
    {"winverticaltile", &Window_Vert_Index},
    {"winmiddletile", &Window_Middle_Index},
    {"normalitembutton", &Normal_ItemBut_Index},
    {"selectitembutton", &Select_ItemBut_Index},
    {"uparrowbar", &Up_Arrow_Index},
    {"downarrowbar", &Down_Arrow_Index},
    {"middlebar", &Middle_Index},
    {"mouse", &Mouse_Index},
    {"mouseitem", &MouseItem_Index},
};

// Decimal with leading blanks and a sign, 0 without digits; saturates instead of overflowing.
long read_number(const char* s) { return strtol(s, nullptr, 10); }

boolean valid_slot(long n) { return to_boolean(n >= 0 && n < MAX_MISC_PICS); }

boolean starts(const char* line, const char* keyword) {
  return to_boolean(strncmp(line, keyword, strlen(keyword)) == 0);
}

// One line of a picture block. Returns FALSE when the line ends the block.
boolean block_line(PIC_ARRAY& table, int n, const char* line, int next_pic[],
                   const char* filename) {
  if (n < 0) return to_boolean(!starts(line, "end"));  // a refused block: only its end counts
  const size_t len = strlen(line);
  PIC_TYPE* p = table.pics[n];  // field lines wait for a loaded picture

  if (starts(line, "name") && len >= 6) {
    table.load_pic(line + 5, n);
  } else if (starts(line, "animation_delay") && len >= 17) {
    if (p) p->animation_delay = static_cast<int16_t>(read_number(line + 16));
  } else if (starts(line, "label") && len >= 7) {
    const char* v = line + 6;
    while (*v == ' ' || *v == '\t') v++;
    for (const LABEL_TYPE& l : labels)
      if (strcmp(v, l.label) == 0) *l.index = static_cast<int16_t>(n);
  } else if (starts(line, "x_offset") && len >= 10) {
    if (p) p->x_offset = static_cast<int16_t>(read_number(line + 9));
  } else if (starts(line, "y_offset") && len >= 10) {
    if (p) p->y_offset = static_cast<int16_t>(read_number(line + 9));
  } else if (starts(line, "shadow_x_offset") && len >= 17) {
    if (p) p->shadow_x_offset = static_cast<int16_t>(read_number(line + 16));
  } else if (starts(line, "shadow_y_offset") && len >= 17) {
    if (p) p->shadow_y_offset = static_cast<int16_t>(read_number(line + 16));
  } else if (starts(line, "next_pic") && len >= 10) {
    const long next = read_number(line + 9);
    if (valid_slot(next))
      next_pic[n] = static_cast<int>(next);
    else
      write_log_entry("Slot %ld outside 0 to %d, next_pic ignored - PIC_ARRAY::load_pic_table(%s)",
                      next, MAX_MISC_PICS - 1, filename);
  } else if (starts(line, "shadow")) {
    if (p) p->create_shadow();
  } else if (starts(line, "end")) {
    return FALSE;
  }
  return TRUE;
}

// Reads one line into buf; a line longer than the buffer is cut and its rest skipped.
// Returns TRUE while more lines may follow.
boolean next_line(FILE* f, char* buf) {
  const int r = read_eol(f, buf, max_string_length);
  if (r == 1) return FALSE;
  if (r == 3) {
    // read_eol drops the character after a full buffer; when that was the line end there is
    // nothing left of this line to skip.
    if (fseek(f, -1, SEEK_CUR) == 0 && fgetc(f) != '\n') read_eol(f, nullptr, 0);
  }
  return TRUE;
}

// Blanks and tabs at the start skipped, lower case, the carriage return of a DOS line end
// dropped; null for an empty or comment line.
char* prepare_line(char* buf) {
  char* line = lstrip(buf);
  size_t len = strlen(line);
  if (len > 0 && line[len - 1] == '\r') line[--len] = '\0';
  for (char* c = line; *c; c++) *c = static_cast<char>(tolower(static_cast<unsigned char>(*c)));
  if (*line == '\0' || *line == ';' || *line == '#') return nullptr;
  return line;
}

}  // namespace

PIC_ARRAY::PIC_ARRAY() {
  for (int i = 0; i < MAX_MISC_PICS; i++) pics[i] = save[i] = nullptr;
}

PIC_ARRAY::~PIC_ARRAY() { clear_array(); }

void PIC_ARRAY::clear_array() {
  // Every picture once: a slot filled by load_pic outside a table holds a picture that is not
  // in save, and animated slots share pictures with other slots.
  PIC_TYPE* owned[2 * MAX_MISC_PICS];
  int count = 0;
  for (PIC_TYPE** table : {save, pics})
    for (int i = 0; i < MAX_MISC_PICS; i++) {
      PIC_TYPE* p = table[i];
      if (!p) continue;
      boolean seen = FALSE;
      for (int k = 0; k < count && !seen; k++) seen = to_boolean(owned[k] == p);
      if (!seen) owned[count++] = p;
    }
  for (int k = 0; k < count; k++) delete owned[k];
  for (int i = 0; i < MAX_MISC_PICS; i++) save[i] = nullptr;
  for (int i = 0; i < MAX_MISC_PICS; i++) pics[i] = nullptr;
}

boolean PIC_ARRAY::load_pic(const char* filename, const int i) {
  if (!valid_slot(i)) {
    write_log_entry("Slot %d outside 0 to %d - PIC_ARRAY::load_pic(%s)", i, MAX_MISC_PICS - 1,
                    filename);
    return FALSE;
  }
  if (!pics[i])
    pics[i] = new PIC_TYPE;
  else
    write_log_entry("Warning: pics[%d] entry already allocated - PIC_ARRAY::load_pic(%s)", i,
                    filename);
  return pics[i]->load_pic(filename);
}

boolean PIC_ARRAY::load_pic_table(const char* filename) {
  char* buf = create_ptr(static_cast<unsigned>(max_string_length) + 1, static_cast<char*>(nullptr));
  int next_pic[MAX_MISC_PICS];
  for (int& n : next_pic) n = -1;

  FILE* f = openfile(filename, "rt", FALSE);
  if (!f) {
    far_free(buf);
    return FALSE;
  }
  clear_array();

  boolean in_block = FALSE;
  int n = -1;
  boolean more = TRUE;
  while (more) {
    more = next_line(f, buf);
    char* line = prepare_line(buf);
    if (!line) continue;
    if (in_block) {
      in_block = block_line(*this, n, line, next_pic, filename);
    } else if (starts(line, "pic") && strlen(line) >= 5) {
      const long slot = read_number(line + 4);
      in_block = TRUE;
      n = valid_slot(slot) ? static_cast<int>(slot) : -1;
      if (n < 0)
        write_log_entry("Slot %ld outside 0 to %d, block ignored - PIC_ARRAY::load_pic_table(%s)",
                        slot, MAX_MISC_PICS - 1, filename);
    } else if (starts(line, "end")) {
      break;
    }
  }
  fclose(f);

  for (int i = 0; i < MAX_MISC_PICS; i++) {
    if (next_pic[i] != -1 && pics[i] && pics[next_pic[i]]) {
      pics[i]->next = pics[next_pic[i]];
      add_animation(&pics[i]);
    }
    if (pics[i]) save[i] = pics[i];
  }
  far_free(buf);
  return TRUE;
}

// ---- Animations -----------------------------------------------------------------------------

void add_animation(PIC_TYPE** slot) {
  if (num_animations < MAX_ANIMATIONS)
    animation_list[num_animations++] = slot;
  else
    write_log_entry("Maximum number of animations exceeded (%d) - add_animation()", MAX_ANIMATIONS);
}

void clear_animation_list() {
  for (PIC_TYPE**& slot : animation_list) slot = nullptr;
  num_animations = 0;
}

void compute_animations() {
  for (int k = 0; k < num_animations; k++) {
    PIC_TYPE** slot = animation_list[k];
    if (!slot || !*slot) continue;  // a slot emptied by a later table load
    PIC_TYPE* p = *slot;
    p->animation_counter++;
    if (p->animation_counter >= p->animation_delay) {
      p->animation_counter = 0;
      // The last picture of an open chain stays.
      if (p->next) {
        *slot = p->next;
        (*slot)->animation_counter = 0;
      }
    }
  }
}

void check_misc_index() {
  const struct {
    int16_t index;
    const char* msg;
  } needed[] = {
      {Button_Tile_Index, "Button Tile Picture not Loaded"},
      {Window_Corner_Index, "Window Corner Picture not Loaded"},
      {Window_Horiz_Index, "Window Horizonal Picture not Loaded"},
      {Window_Vert_Index, "Window Veritical Picture not Loaded"},
      {Window_Middle_Index, "Window Middle Picture not Loaded"},
      {Normal_ItemBut_Index, "Normal Item Button Picture not Loaded"},
      {Select_ItemBut_Index, "Selected Item Button Picture not Loaded"},
      {Up_Arrow_Index, "Bar Up Arrow Picture not Loaded"},
      {Down_Arrow_Index, "Bar Down Arrow Picture not Loaded"},
      {Middle_Index, "Bar Middle Picture not Loaded"},
  };
  for (const auto& n : needed)
    if (n.index == -1) bug(n.msg, nullptr);
}
