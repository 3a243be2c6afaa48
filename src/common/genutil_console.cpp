// The text console helpers of GENUTIL, on the terminal behind dos.h's console.
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "dos.h"
#include "genutil.h"
#include "keybrd.h"

namespace {

constexpr size_t kTextBuffer = 101;  // 100 characters and the terminator

// Callers keep va_start and va_end to themselves; this only consumes the list. vsnprintf stops at
// the buffer size and still writes the terminator, so a long expansion loses its tail instead of
// overrunning buf.
std::string format_cut(const char* format, va_list ap) {
  char buf[kTextBuffer];
  vsnprintf(buf, sizeof buf, format, ap);
  return buf;
}

// While our own keyboard handler is installed the BIOS sees no keys: take them from its buffer.
int console_key() { return getvect(9) == KeyBoard ? getch() : con_getch(); }

// Changes ASCII capitals only, so the negative code for ended input reaches the caller's test
// intact.
int lower_key(int c) { return (c >= 'A' && c <= 'Z') ? c - 'A' + 'a' : c; }

// Keys that are no answer are swallowed and the loop waits on. The test for a negative code must
// stay, since without it ended input would keep the loop spinning forever.
int wait_answer(bool with_all) {
  for (;;) {
    const int c = lower_key(console_key());
    if (c == 'y') return 0;
    if (c == 'n') return 1;
    if (c == 27) return 2;
    if (with_all && c == 'a') return 3;
    if (c < 0) return 2;  // no more input: as Esc
  }
}

// Columns count from 1: ten characters on an 80-column row start at (80 - 10) / 2 + 1 = 36. Text
// wider than the row would give a column below 1 and is started at column 1 instead.
void put_centred(int row, int width, const std::string& text) {
  const int column = (width - static_cast<int>(text.size())) / 2 + 1;
  con_gotoxy(column < 1 ? 1 : column, row);
  con_puts(text.c_str());
}

}  // namespace

int get_textattr() { return con_get_textattr(); }
int get_text_color() { return get_textattr() & 0x0F; }
// The foreground is the low four bits and the background whatever lies above them: attribute 0x1F
// gives 15 and 1.
int get_back_color() { return get_textattr() >> 4; }
int get_char_textcolor(const int x, const int y) { return con_cell_attr(x, y) & 0x0F; }
int get_char_backcolor(const int x, const int y) { return con_cell_attr(x, y) >> 4; }
int get_screenwidth() { return con_screen_width(); }
int get_screenheight() { return con_screen_height(); }

int get_yesno() { return wait_answer(false); }
int get_yesnoall() { return wait_answer(true); }

// buffer needs msl + 1 bytes, and one byte even when msl is 0. It stays terminated after each key,
// so the text typed so far is still there on FALSE; a caller cannot take FALSE to mean an empty
// line.
boolean get_line(char* buffer, const int msl) {
  int len = 0;
  buffer[0] = 0;
  if (msl <= 0) return FALSE;
  for (;;) {
    const int c = console_key();
    if (c == 13 || c == 10) return TRUE;
    if (c == 27 || c < 0) return FALSE;
    if (c == 8 || c == 14 || c == 127) {  // Backspace: BIOS, keyboard handler or terminal code
      if (len > 0) buffer[--len] = 0;
    } else if (c >= 32 && c <= 126) {
      buffer[len++] = static_cast<char>(c);
      buffer[len] = 0;
    }
    // Redraws from the left edge of the row. The blank wipes the character a Backspace has just
    // removed, and the final \b puts the cursor back behind the text.
    std::string shown = "\r";
    shown += buffer;
    shown += " \b";
    con_puts(shown.c_str());
    // Tested after the redraw, so that the character filling the buffer is still shown.
    if (len >= msl) return FALSE;
  }
}

void printf_centx(const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  const std::string text = format_cut(format, ap);
  va_end(ap);
  // Centres on a fixed 80 columns in the cursor's current row, whereas the cprintf forms ask for
  // the screen width.
  put_centred(con_wherey(), 80, text);
}

void cprintf_centx(const int y, const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  const std::string text = format_cut(format, ap);
  va_end(ap);
  put_centred(y, get_screenwidth(), text);
}

void cprintf_cent(const int y, const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  const std::string text = format_cut(format, ap);
  va_end(ap);
  put_centred(get_screenheight() / 2 + y, get_screenwidth(), text);
}

void cprintf_centxy(const int y_offset, const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  const std::string text = format_cut(format, ap);
  va_end(ap);
  const int height = get_screenheight();
  // Rows count from 1, so 25 lines need the extra one: 25 / 2 + 1 = 13 is the true middle. A
  // 50-line screen uses row 25.
  put_centred(height / 2 + y_offset + (height <= 25 ? 1 : 0), get_screenwidth(), text);
}

void print_number(const unsigned long num) {
  if (num < 1000) {
    printf("%d", static_cast<int>(num));
    return;
  }
  // Groups of three digits, lowest first: 1000500 is stored as 500, 0, 1 and printed backwards as
  // 1,000,500. A 64-bit value fills at most seven entries. Values below 1000 have already
  // returned, so n is at least 2 and the leading group is never also the last one.
  int groups[8];
  int n = 0;
  for (unsigned long rest = num; rest > 0; rest /= 1000)
    groups[n++] = static_cast<int>(rest % 1000);
  printf("%d,", groups[n - 1]);
  for (int g = n - 2; g > 0; g--) printf("%03d,", groups[g]);
  printf("%03d", groups[0]);
}
