// The text console: the 80 x 25 text screen is the terminal's standard error, with a model of its
// cells and attributes for the console helpers that read them back.
#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "dos.h"
#include "machine_state.h"

namespace {

// Text takes two paths: con_puts runs each character through put_cell into the cell arrays, then
// writes the same string to standard error. The cursor and current attribute are shared by all the
// writers, and the read-back functions answer from these arrays, not from the terminal. Positions
// are 0-based here and 1-based in the public calls. Keys come through con_getch, which alternates
// between the keyboard handler's buffer and standard input.
constexpr int kCols = 80, kRows = 25;
uint8_t cell_char[kRows][kCols];
uint8_t cell_attr[kRows][kCols];
int cur_col = 0, cur_row = 0;
uint8_t text_attr = 0x07;

// Called with cur_row at 25, one past the end; it is back at 24 before a cell is indexed with it.
// The freed row takes the current attribute.
void scroll() {
  std::memmove(cell_char[0], cell_char[1], sizeof cell_char - sizeof cell_char[0]);
  std::memmove(cell_attr[0], cell_attr[1], sizeof cell_attr - sizeof cell_attr[0]);
  std::memset(cell_char[kRows - 1], ' ', kCols);
  std::memset(cell_attr[kRows - 1], text_attr, kCols);
  cur_row = kRows - 1;
}

void put_cell(char c) {
  if (c == '\n') {
    cur_col = 0;
    if (++cur_row == kRows) scroll();
    return;
  }
  if (c == '\r') {
    cur_col = 0;
    return;
  }
  cell_char[cur_row][cur_col] = static_cast<uint8_t>(c);
  cell_attr[cur_row][cur_col] = text_attr;
  // Wraps as soon as column 79 is filled, so 80 characters followed by '\n' move the cursor down
  // two rows.
  if (++cur_col == kCols) {
    cur_col = 0;
    if (++cur_row == kRows) scroll();
  }
}

int stdin_key() {
  // Piped or redirected input is left unread.
  if (isatty(0) == 0) return -1;
  pollfd p{0, POLLIN, 0};
  // A zero timeout keeps this from blocking, so con_getch gets back to pumping.
  if (poll(&p, 1, 0) <= 0 || (p.revents & POLLIN) == 0) return -1;
  unsigned char c = 0;
  return read(0, &c, 1) == 1 ? c : -1;
}

}  // namespace

void con_text_mode() {
  std::memset(cell_char, ' ', sizeof cell_char);
  std::memset(cell_attr, text_attr, sizeof cell_attr);
  cur_col = cur_row = 0;
  if (isatty(2) != 0) std::fputs("\033[2J\033[H", stderr);
}

void con_puts(const char* text) {
  if (text == nullptr) return;
  for (const char* p = text; *p != 0; ++p) put_cell(*p);
  std::fputs(text, stderr);
  std::fflush(stderr);
}

int con_getch() {
  for (;;) {
    // Pumping delivers the keyboard bytes that fill the buffer read next.
    machine::pump();
    const int c = machine::detail::bios_getkey();
    if (c >= 0) return c;
    const int t = stdin_key();
    if (t >= 0) return t;
  }
}

void con_gotoxy(int column, int row) {
  // A position outside the screen leaves the cursor where it was, which keeps put_cell's indexes
  // in range.
  if (column < 1 || column > kCols || row < 1 || row > kRows) return;
  cur_col = column - 1;
  cur_row = row - 1;
  if (isatty(2) != 0) std::fprintf(stderr, "\033[%d;%dH", row, column);
}

int con_wherex() { return cur_col + 1; }
int con_wherey() { return cur_row + 1; }
int con_screen_width() { return kCols; }
int con_screen_height() { return kRows; }
void con_textattr(int attr) { text_attr = static_cast<uint8_t>(attr); }
int con_get_textattr() { return text_attr; }

int con_cell_attr(int column, int row) {
  if (column < 1 || column > kCols || row < 1 || row > kRows) return 0;
  return cell_attr[row - 1][column - 1];
}

int con_cell_char(int column, int row) {
  if (column < 1 || column > kCols || row < 1 || row > kRows) return 0;
  return cell_char[row - 1][column - 1];
}

void dos_fatal_message(const char* title, const char* text) {
  machine::detail::st().backend->fatal_message(title != nullptr ? title : "",
                                               text != nullptr ? text : "");
}
