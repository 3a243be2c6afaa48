/*
 * Ends the program with an error report, makes and replaces heap blocks, edits strings in place,
 * matches typed commands against a table and offers small character, number and text-measuring
 * helpers. A failed allocation goes to bug, which gathers errno, heap figures and the header
 * strings into one text, switches to text mode, shows it and exits. The header strings are shared
 * state, set by a module before it calls bug. The string editors work directly in the caller's
 * buffer and do not check its capacity.
 */
#include "genutil.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "dos.h"
#include "xlib.h"

#ifndef QORPICG_BUG_CONTACT
// Has to be a string literal, also when the build defines it, because build_report joins it to the
// literals beside it.
#define QORPICG_BUG_CONTACT "qorpicg-bugs@example.org"
#endif

// Used as a printf format with err_header_version as its only argument, so it may hold one %s and
// no other conversion; null leaves the header out.
const char* err_header_string = nullptr;
const char* err_header_version = nullptr;
uint16_t max_string_length = 101;

// ---- Bug report ----------------------------------------------------------------------------

namespace {

// Formatted texts of the report are held like the program's other texts: 100 characters at most.
constexpr size_t kTextBuffer = 101;

// The caller starts and ends ap; after this call it must not read further arguments from it.
std::string format_cut(const char* format, va_list ap) {
  char buf[kTextBuffer];
  vsnprintf(buf, sizeof buf, format, ap);
  return buf;
}

std::string format_line(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string format_line(const char* format, ...) {
  char buf[256];
  va_list ap;
  va_start(ap, format);
  vsnprintf(buf, sizeof buf, format, ap);
  va_end(ap);
  return buf;
}

// The runtime's text for a system error code, or null for a code it has no text for.
const char* system_error_text(int code) {
  if (code < 0) return nullptr;
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 32))
  // Gives null for an unknown code, where strerror would make up a text.
  return strerrordesc_np(code);
#else
  // strerror returns a text even for unknown codes, so the bound is what yields null here.
  return code < 134 ? std::strerror(code) : nullptr;
#endif
}

std::string build_report(int err, const char* msg, const char* detail) {
  std::string r;
  if (err_header_string) {
    char head[256];
    snprintf(head, sizeof head, err_header_string, err_header_version ? err_header_version : "");
    r += head;
  }
  r += "An error has occured.  You should record this information along with\n";
  r += "conditions before the crash (filenames, actions, etc...), system info\n";
  r += "(CPU type, OS, memory, etc...) and send a bug report to...\n";
  r += "                 " QORPICG_BUG_CONTACT "\n\n";
  r += format_line("farheapcheck() = %1d   farcoreleft = %ld\n", farheapcheck(),
                   static_cast<long>(static_cast<uint32_t>(farcoreleft())));
  // Code 0 has a text too, so the line can appear when no system call failed.
  if (const char* text = system_error_text(err))
    r += format_line("System Error Code = %s (%d)\n\n", text, err);
  r += "BUG: ";
  r += msg ? msg : "";
  r += "\n";
  if (detail) {
    r += "    ";
    r += detail;
  }
  r += "\n\n\n";
  return r;
}

}  // namespace

void bug(const char* msg, const char* string, ...) {
  const int err = errno;  // before anything below can change it
  // Stays set while the exit handlers run, which is how a second call is recognised.
  static bool reporting = false;
  if (reporting) std::_Exit(1);  // a failure inside the exit handlers: stop, do not loop
  reporting = true;
  std::string detail;
  if (string) {
    va_list ap;
    va_start(ap, string);
    detail = format_cut(string, ap);
    va_end(ap);
  }
  // A null string leaves the detail out altogether; an empty expanded text still gets its indent.
  const std::string report = build_report(err, msg, string ? detail.c_str() : nullptr);
  // The report is already complete, so these calls cannot alter the error code or heap figures in
  // it. Text mode has to be set before con_puts for the text to be readable.
  x_text_mode();  // leaves the graphics mode
  con_text_mode();
  con_puts(report.c_str());
  dos_fatal_message("QorPicG - bug report", report.c_str());
  // Runs the exit handlers, among them the closing of the log and the removal of unfinished saves;
  // the _Exit above skips them.
  std::exit(1);  // a failure: scripts that run the program must not read it as success
}

// ---- Heap blocks ---------------------------------------------------------------------------

namespace {

char* copy_text(const char* string, char* ptr, const char* who) {
  // The old block goes before the copy is made, so string must not point into ptr.
  if (ptr) far_free(ptr);
  if (!string) return nullptr;
  const size_t n = std::strlen(string) + 1;
  char* p = static_cast<char*>(far_malloc(n));
  if (!p)
    bug("Could not allocate memory for pointer!", "%s() - *temp_ptr (%d)", who,
        static_cast<int>(n));
  std::memcpy(p, string, n);
  return p;
}

char* new_block(const unsigned l, char* ptr, const char* who, bool zero_all) {
  if (ptr) far_free(ptr);
  // A length of zero just frees the old block.
  if (l == 0) return nullptr;
  char* p = static_cast<char*>(far_malloc(l));
  if (!p)
    bug("Could not allocate memory for pointer!", "%s() - *temp_ptr (%d)", who,
        static_cast<int>(l));
  // create_ptr gets every byte zeroed; create_farptr gets only an empty string, and the bytes
  // after the first are undefined. The length is at least 1 here, so p[0] exists.
  if (zero_all)
    std::memset(p, 0, l);
  else
    p[0] = 0;
  return p;
}

}  // namespace

// In all four functions ptr is no longer valid afterwards, even when null comes back, so the
// caller has to store the result in its place.
char* create_ptr(const char* string, char* ptr) { return copy_text(string, ptr, "create_ptr"); }
char* create_ptr(const unsigned l, char* ptr) { return new_block(l, ptr, "create_ptr", true); }
char* create_farptr(const char* string, char* ptr) {
  return copy_text(string, ptr, "create_farptr");
}
char* create_farptr(const unsigned l, char* ptr) {
  return new_block(l, ptr, "create_farptr", false);
}

// ---- In-place string operations ------------------------------------------------------------

void chrcat(char* buf, const char ch) {
  // The buffer needs len + 2 bytes: the text, the new character and the terminator.
  const size_t len = std::strlen(buf);
  buf[len] = ch;
  buf[len + 1] = 0;
}

void chradd(char* string, const int where, const char ch) {
  const int len = static_cast<int>(std::strlen(string));
  if (where < 0 || where > len) return;
  // The count includes the terminator: inserting 'x' at 1 in "abc" moves 3 bytes and gives "axbc".
  // The buffer needs one spare byte, and where equal to len appends.
  std::memmove(string + where + 1, string + where, static_cast<size_t>(len - where + 1));
  string[where] = ch;
}

void chrdel(char* string, const int where) {
  const int len = static_cast<int>(std::strlen(string));
  // The position of the terminator is refused too; removing it would leave the string without an
  // end.
  if (where < 0 || where >= len) return;
  std::memmove(string + where, string + where + 1, static_cast<size_t>(len - where));
}

static bool is_blank(char c) { return c == ' ' || c == '\t'; }

// Moves no characters but returns a pointer into string, so a heap block has to be freed through
// the original pointer.
char* lstrip(char* string) {
  if (!string) return nullptr;
  while (is_blank(*string)) string++;
  return string;
}

// Writes the new terminator into string itself, which must be writable; a text of blanks becomes
// empty.
char* rstrip(char* string) {
  if (!string) return nullptr;
  size_t len = std::strlen(string);
  while (len > 0 && is_blank(string[len - 1])) len--;
  string[len] = 0;
  return string;
}

static char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }
static char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Letters inside a word keep their case: "mY dOG" becomes "MY DOG". Only a space starts a new
// word, a tab does not.
char* strprop(char* string) {
  if (!string) return nullptr;
  bool after_blank = true;  // the first character counts as following a blank
  for (char* p = string; *p; p++) {
    if (after_blank && *p != ' ') *p = upper(*p);
    after_blank = *p == ' ';
  }
  return string;
}

// Copies exactly l bytes, zeros included, and adds no terminator; the two areas may overlap.
char* strcpy_b(char* str1, const char* str2, const int l) {
  if (l > 0) std::memmove(str1, str2, static_cast<size_t>(l));
  return str1;
}

long strstr_b(const char* str1, const char* str2, int l1, int l2, int start) {
  if (l2 <= 0) return -1;
  int matched = 0;
  for (int i = start < 0 ? 0 : start; i < l1; i++) {
    if (str1[i] == str2[matched]) {
      // i is the last matching byte: with l2 = 3 and i = 7 the match began at 5.
      if (++matched == l2) return static_cast<long>(i) - l2 + 1;
    } else {
      matched = 0;  // the mismatching byte is not tried again as a first byte
    }
  }
  return -1;
}

boolean iscomment(const char ch) { return to_boolean(ch == ';' || ch == '#'); }

// ---- Command dispatcher --------------------------------------------------------------------

static bool same_start(const char* a, const char* b, size_t n) {
  for (size_t i = 0; i < n; i++) {
    if (lower(a[i]) != lower(b[i])) return false;
    // The characters are equal here, so a zero means that both texts have ended.
    if (!a[i]) return true;
  }
  return true;
}

boolean parse_command(char* string, const COMMAND_TYPE* cmd_table) {
  if (!string || !*string) return FALSE;
  char* text = rstrip(lstrip(string));
  const size_t text_len = std::strlen(text);
  // The first row without a name or a function ends the table. The first match wins, so order
  // matters: with "save" ahead of "saveas", the text "saveas x" runs "save".
  for (const COMMAND_TYPE* row = cmd_table; row && row->name && row->do_command; row++) {
    const size_t name_len = std::strlen(row->name);
    const bool begins_with_name = text_len >= name_len && same_start(text, row->name, name_len);
    // Compares the whole text, so an abbreviation matches only when no argument follows it.
    const bool abbreviates_name = text_len <= name_len && same_start(row->name, text, text_len);
    if (begins_with_name || abbreviates_name) {
      char* blank = std::strchr(text, ' ');
      // The argument points into the caller's string and starts after the first space; a command
      // without one gets null.
      row->do_command(blank ? lstrip(blank + 1) : nullptr);
      return TRUE;
    }
  }
  if (!*text) return FALSE;
  printf("\n   Possible commands are...");
  for (const COMMAND_TYPE* row = cmd_table; row && row->name && row->do_command; row++)
    printf("\n      %s", row->name);
  return FALSE;
}

// ---- Character, number and rectangle helpers ------------------------------------------------

boolean isprintable(const char ch) {
  // char may be signed; without the cast, bytes from 128 up could be negative.
  const unsigned char c = static_cast<unsigned char>(ch);
  return to_boolean(c >= 32 && c <= 126);
}

boolean ispunctuation(const unsigned char ch) {
  return to_boolean((ch >= 32 && ch <= 34) || (ch >= 39 && ch <= 41) || (ch >= 44 && ch <= 46) ||
                    ch == 58 || ch == 59 || ch == 63 || ch == 91 || ch == 93 || ch == 96 ||
                    ch >= 252);
}

boolean iscontained(int x, int y, int x1, int y1, int width, int height) {
  // The far edges lie outside: x1 = 10 with width 5 takes 10 to 14, and a width of 0 contains
  // nothing.
  return to_boolean(x1 <= x && x < x1 + width && y1 <= y && y < y1 + height);
}

boolean range(const int y, const int range, const int x) {
  // Both ends count: y = 10 with range 3 accepts 7 to 13.
  return to_boolean(y - range <= x && x <= y + range);
}

unsigned maximum(unsigned value1, unsigned value2) { return value1 > value2 ? value1 : value2; }

int sign(const int i) { return i > 0 ? 1 : (i < 0 ? -1 : 0); }

void swap(int& x, int& y) {
  if (&x == &y) return;  // the exclusive-or exchange would zero a variable swapped with itself
  // With x = 5 and y = 3: x becomes 6, y becomes 5, x becomes 3.
  x ^= y;
  y ^= x;
  x ^= y;
}

uint32_t pow2(const int p) {
  if (p >= 32) return 0;  // what 32 or more doublings of a 32-bit value leave
  uint32_t r = 1;
  // A negative p runs no doubling and gives 1.
  for (int i = 0; i < p; i++) r *= 2;
  return r;
}

// Stores raw bytes, lowest first, not digits: 0x4142 gives 0x42, 0x41 and a terminator, so buf
// needs 3 bytes. A zero byte in the value ends the text early.
void int_to_hex(const unsigned i, char* buf) {
  buf[0] = static_cast<char>(i & 0xFF);
  buf[1] = static_cast<char>((i >> 8) & 0xFF);
  buf[2] = 0;
}

void long_to_hex(const unsigned long i, char* buf) {
  // Keeps the low 32 bits, lowest byte first; buf needs 5 bytes.
  for (int b = 0; b < 4; b++) buf[b] = static_cast<char>((i >> (8 * b)) & 0xFF);
  buf[4] = 0;
}

int w_strlen(const char* string) {
  if (!string) return 0;
  int longest = 0, current = 0;
  for (const char* p = string; *p; p++) {
    if (*p == '\n') {
      current = 0;
    } else if (++current > longest) {
      // Updated as the line grows, so a last line without "\n" counts: "ab\nabcd" gives 4.
      longest = current;
    }
  }
  return longest;
}

int w_strhgt(const char* string) {
  if (!string || !*string) return 0;
  // Counts the line after the last "\n" even when it is empty: "a\n" gives 2.
  int lines = 1;
  for (const char* p = string; *p; p++)
    if (*p == '\n') lines++;
  return lines;
}
