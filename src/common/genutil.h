// GENUTIL: the bug report, heap blocks (create_ptr / create_farptr), in-place string helpers, the
// command dispatcher, small arithmetic and character helpers, text console helpers, and the task
// list run from the timer tick.
#pragma once

#include <climits>
#include <cstdint>
#include <type_traits>

#include "boolean.h"
#include "dos.h"

// ---- Bug report ----------------------------------------------------------------------------
// If err_header_string is set, the report begins with it, expanded with err_header_version.
extern const char* err_header_string;
extern const char* err_header_version;

// Prints the report (text mode, standard error, and a message box while a window is open) and
// ends the program with exit status 1 through the exit handlers. string is an optional detail
// format (null for none); the expanded detail is cut to 100 characters.
[[noreturn]] void bug(const char* msg, const char* string, ...)
    __attribute__((format(printf, 2, 3)));

// The line length of the text file formats, passed to read_eol.
extern uint16_t max_string_length;

// ---- Heap blocks ---------------------------------------------------------------------------
// Each frees ptr first (p = create_ptr(n, p) renews a block in one step). Text forms: null for a
// null text, else a copy with its terminator (the text must not lie in ptr). Size forms: null for
// 0, else l bytes, all zero (create_ptr) or only the first byte zero (create_farptr). Exhausted
// memory ends the program through bug. Release blocks with far_free (dos.h).
char* create_ptr(const char* string, char* ptr);
char* create_ptr(const unsigned l, char* ptr);
char* create_farptr(const char* string, char* ptr);
char* create_farptr(const unsigned l, char* ptr);

// The size forms for any integer size and any byte pointer (unsigned char pixel blocks ...), so
// that create_ptr(0, p) and create_ptr(w * h, pixels) pick the size form.
namespace genutil_detail {
template <typename N, typename P>
using size_form =
    std::enable_if_t<std::is_integral<N>::value && !std::is_same<N, bool>::value &&
                     (std::is_same<P, char>::value || std::is_same<P, unsigned char>::value ||
                      std::is_same<P, signed char>::value)>;
// Sizes that are negative or beyond unsigned become a request that cannot be met (and so a bug
// report) instead of wrapping to a small block.
template <typename N>
inline unsigned to_block_size(N l) {
  if constexpr (std::is_signed<N>::value) {
    if (l < 0) return UINT_MAX;
  }
  if (static_cast<unsigned long long>(l) > UINT_MAX) return UINT_MAX;
  return static_cast<unsigned>(l);
}
}  // namespace genutil_detail

template <typename N, typename P, typename = genutil_detail::size_form<N, P>>
inline P* create_ptr(N l, P* ptr) {
  return reinterpret_cast<P*>(
      create_ptr(genutil_detail::to_block_size(l), reinterpret_cast<char*>(ptr)));
}
template <typename N, typename P, typename = genutil_detail::size_form<N, P>>
inline P* create_farptr(N l, P* ptr) {
  return reinterpret_cast<P*>(
      create_farptr(genutil_detail::to_block_size(l), reinterpret_cast<char*>(ptr)));
}

// ---- In-place string operations (the caller provides the room) ------------------------------
void chrcat(char* buf, const char ch);
void chradd(char* string, const int where, const char ch);  // nothing if where < 0 or > length
void chrdel(char* string, const int where);                 // nothing if where < 0 or >= length
char* lstrip(char* string);   // first character not blank or tab; null gives null
char* rstrip(char* string);   // cuts trailing blanks and tabs; returns string
char* strprop(char* string);  // upper-cases the first character and each one after blanks
char* strcpy_b(char* str1, const char* str2, const int l);  // exactly l bytes, no terminator
// Position of the first match of the block str2 (l2 bytes) in str1 at positions start .. l1 - 1,
// or -1.
long strstr_b(const char* str1, const char* str2, int l1, int l2, int start);
boolean iscomment(const char ch);  // ';' or '#'

// ---- Command dispatcher --------------------------------------------------------------------
typedef boolean (*DO_COMMAND)(char* args);  // args: the text after the command, or null
struct COMMAND_TYPE {
  const char* name;
  DO_COMMAND do_command;
};
// Strips string in place and runs the first row whose name begins the text or is abbreviated by
// it (case-insensitive); the table ends with a row whose name or handler is null. Without a match
// lists the commands on standard output and returns FALSE.
boolean parse_command(char* string, const COMMAND_TYPE* cmd_table);

// ---- Character, number and rectangle helpers ------------------------------------------------
boolean isprintable(const char ch);  // codes 32 to 126
boolean ispunctuation(const unsigned char ch);
boolean iscontained(int x, int y, int x1, int y1, int width, int height);  // right/bottom out
boolean range(const int y, const int range, const int x);                  // |x - y| <= range
unsigned maximum(unsigned value1, unsigned value2);
int sign(const int i);
void swap(int& x, int& y);                           // x and y must be different variables
uint32_t pow2(const int p);                          // 1 for p <= 0
void int_to_hex(const unsigned i, char* buf);        // low byte, high byte, 0 (3 bytes)
void long_to_hex(const unsigned long i, char* buf);  // four bytes lowest first, 0 (5 bytes)
int w_strlen(const char* string);  // characters of the longest "\n"-separated line
int w_strhgt(const char* string);  // number of lines; 0 for null or empty

// ---- Text console helpers (the terminal) ---------------------------------------------------
int get_textattr();
int get_text_color();
int get_back_color();
int get_char_textcolor(const int x, const int y);
int get_char_backcolor(const int x, const int y);
int get_screenwidth();
int get_screenheight();
int get_yesno();                                // y 0, n 1, Esc 2
int get_yesnoall();                             // and a 3
boolean get_line(char* buffer, const int msl);  // TRUE on Enter; FALSE on Esc or at msl chars
// Centred texts (at most 100 characters of the expanded format are printed).
void printf_centx(const char* format, ...) __attribute__((format(printf, 1, 2)));
void cprintf_centx(const int y, const char* format, ...) __attribute__((format(printf, 2, 3)));
void cprintf_cent(const int y, const char* format, ...) __attribute__((format(printf, 2, 3)));
void cprintf_centxy(const int y_offset, const char* format, ...)
    __attribute__((format(printf, 2, 3)));
void print_number(const unsigned long num);  // 1,000,500 on standard output

// ---- Timer tick and task list --------------------------------------------------------------
constexpr int MAX_TASKS = 20;

struct TASK_TYPE {
  boolean active;
  uint16_t max_count;  // period in ticks; 0: every tick
  uint16_t count;      // ticks since the last call
  void (*task)();      // short; runs inside the tick: flags only, no log, no graphics
  TASK_TYPE();
};

extern TASK_TYPE task_list[MAX_TASKS];
extern uint16_t num_tasks;
extern boolean do_tasks;  // the tick runs the tasks only while TRUE
extern isr_t Old_Time_Isr;
extern boolean Old_Timer_Saved;

void set_timer_int(isr_t New_Time_Isr);  // on vector 0x1C; task processing off until do_tasks
void remove_timer_int();
void Timer();                                                  // runs the task list, then chains
int add_task(void (*function)(), const unsigned max_counter);  // slot index, or -1
void delete_task(unsigned i);                                  // later slots move down one place
void change_timer(const unsigned new_count);  // interval timer divisor (0 means 65536)
