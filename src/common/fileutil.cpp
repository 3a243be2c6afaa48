/*
 * Keeps a text log and, on top of it, opens, measures, reads and saves whole files. One helper
 * does the opening and refuses folders and special files; openfile wraps it with log lines and an
 * optional fatal report, while the existence and size tests use it silently. The block loaders
 * fill freshly zeroed memory, so a short file still leaves defined contents, and the savers write
 * to a replacement stream that has to end in close_replace or abort_replace. The log stream and
 * its open flag are shared by all of this, and the two change together.
 */
#include "fileutil.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

#include "dos.h"
#include "genutil.h"

FILE* log_file = nullptr;
boolean log_file_open = FALSE;

// ---- Log file ------------------------------------------------------------------------------

void open_log_file(const char* filename) {
  // A log that is still open gets its closing line and is closed first, or its stream would be
  // lost when log_file is overwritten.
  if (log_file_open) close_log_file();
  log_file = openfile(filename, "wt", FALSE);  // its own log lines go nowhere: no log yet
  if (!log_file) return;
  // Has to precede the first entry, because write_log_entry returns at once while the flag is
  // FALSE.
  log_file_open = TRUE;
  dos_date_t d;
  dos_getdate(&d);
  write_log_entry("Opened Log File %s on %d/%d/%d", filename, d.day, d.month, d.year);
  // Each successful open registers the handler again; an extra run at exit finds the flag FALSE
  // and does nothing.
  std::atexit(close_log_file);
}

void write_log_entry(const char* string, ...) {
  if (!log_file_open || !string) return;
  dos_time_t t;
  dos_gettime(&t);
  // Five past nine, 7 seconds and 3 hundredths gives the prefix " 9:05:07.03 - ".
  fprintf(log_file, "%2d:%02d:%02d.%02d - ", t.hour, t.minute, t.second, t.hsecond);
  va_list ap;
  va_start(ap, string);
  vfprintf(log_file, string, ap);
  va_end(ap);
  fputs("\n", log_file);
  // Without the flush, the last lines would still sit in the stream's buffer when the program
  // crashes.
  fflush(log_file);
}

void close_log_file() {
  // Comes before the fclose, while the flag still lets the line through.
  write_log_entry("Closing log file...");
  if (log_file_open) fclose(log_file);
  log_file = nullptr;
  log_file_open = FALSE;
}

void file_bug(const char* msg, const char* string, ...) {
  // bug takes no header argument: build_report reads these two globals, so they have to be set
  // before the call.
  err_header_string = "FILEUTIL v%s - January 1997, Kel Varrow";
  err_header_version = "0.20";
  // As long as the buffer bug formats into, so passing the text on through "%s" cuts nothing more.
  char buffer[101];
  buffer[0] = 0;
  if (string) {
    va_list ap;
    va_start(ap, string);
    vsnprintf(buffer, sizeof buffer, string, ap);
    va_end(ap);
  }
  // The expanded detail is text, not a format: a '%' in a file name must stay a '%'.
  if (string)
    bug(msg, "%s", buffer);
  else
    bug(msg, nullptr);
}

// ---- Opening and sizes ---------------------------------------------------------------------

namespace {

// A null pointer must not reach a "%s" of the printf family; it is shown as an empty text.
const char* shown(const char* s) { return s ? s : ""; }

bool is_directory(FILE* f) {
  struct stat st;
  return fstat(fileno(f), &st) == 0 && S_ISDIR(st.st_mode);
}

// Something that exists under the name and is neither a file nor a folder: opening a FIFO
// waits for a writer, a device may never end.
bool names_special_file(const char* filename) {
  char host[4096];
  struct stat st;
  // A name that does not resolve or does not exist yet counts as ordinary, so that dos_fopen can
  // create the file or report the error.
  return dos_resolve(filename, host, sizeof host) == 0 && stat(host, &st) == 0 &&
         !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode);
}

// As DOS: a directory is not a file that can be opened.
FILE* open_file(const char* filename, const char* mode) {
  if (!filename || !mode) return nullptr;
  if (names_special_file(filename)) {
    errno = FILE_NOT_REGULAR;
    return nullptr;
  }
  FILE* f = dos_fopen(filename, mode);
  // Opening a directory for reading can succeed on POSIX systems, so the test is made on the open
  // stream.
  if (f && is_directory(f)) {
    fclose(f);
    // Set after the fclose, which may change errno itself.
    errno = EISDIR;
    return nullptr;
  }
  return f;
}

}  // namespace

// The parameter hides the function bug inside this body; the fatal report goes through file_bug.
FILE* openfile(const char* filename, const char* mode, const boolean bug) {
  write_log_entry("Attempting to open file '%s' in mode '%s'", shown(filename), shown(mode));
  FILE* f = open_file(filename, mode);
  if (f) return f;
  const int err = errno;  // for the caller's message, whatever the log's writes leave
  if (bug)
    file_bug("Bad filename or file does not exist", "Filename = '%s'\n   Mode = '%s'",
             shown(filename), shown(mode));
  // Reached only when bug is FALSE, since file_bug does not return.
  write_log_entry("     Failed to open file!");
  if (err == FILE_NOT_REGULAR) write_log_entry("     '%s' is not a regular file", shown(filename));
  errno = err;
  return nullptr;
}

const char* file_error_text(int err) {
  if (err == 0) return nullptr;
  if (err == FILE_NOT_REGULAR) return "not a regular file";
  return std::strerror(err);
}

FILE* open_quietly(const char* filename, const char* mode) { return open_file(filename, mode); }

// Really opens the file, in a mode that neither creates nor truncates; a file that exists but may
// not be read therefore gives FALSE.
boolean fileexists(const char* filename) {
  FILE* f = open_file(filename, "r");
  if (!f) return FALSE;
  fclose(f);
  return TRUE;
}

long get_filesize(const char* filename) {
  FILE* f = open_file(filename, "r");
  if (!f) return -1;
  const long size = get_filesize(f);
  fclose(f);
  return size;
}

long get_filesize(const FILE* f) {
  if (!f) return -1;
  struct stat st;
  // The status knows only what has reached the file: bytes still in the stream's write buffer are
  // not counted.
  if (fstat(fileno(const_cast<FILE*>(f)), &st) != 0) return -1;
  return static_cast<long>(st.st_size);
}

// ---- Text readers --------------------------------------------------------------------------

namespace {

// A line end is "\n", or "\r\n" as DOS text files have it.
bool take_line_end(FILE* f, int c) {
  if (c == '\n') return true;
  if (c != '\r') return false;
  // Looks one character ahead. After a lone "\r" that character is pushed back and the "\r" counts
  // as ordinary text, so "a\rb" is read as three characters.
  const int d = fgetc(f);
  if (d == '\n') return true;
  if (d != EOF) ungetc(d, f);
  return false;
}

}  // namespace

int read_eol(FILE* f, char* buf, const int msl) {
  const int limit = msl < 0 ? 0 : msl;
  int stored = 0;
  bool at_eof = !f;
  while (f) {
    const int c = fgetc(f);
    if (c == EOF) {
      at_eof = true;
      break;
    }
    // Tested before the limit, so a line of exactly msl characters has its line end consumed and
    // the next call starts on the following line.
    if (take_line_end(f, c)) break;
    if (buf && stored >= limit) break;  // consumed and lost; the rest waits for the next call
    if (buf) buf[stored] = static_cast<char>(c);
    stored++;
  }
  if (buf) buf[stored] = 0;
  // The end of the file outranks the length result. A last line without a line end is in buf even
  // though 1 is returned.
  if (at_eof) return 1;
  // With msl 3, "abcd" stores "abc", loses the "d" and gives 3; "abc" and a line end also gives 3,
  // with nothing lost. The value means a full buffer, not certain loss.
  if (buf && stored >= limit) {
    write_log_entry("Max string length exceeded, %d - read_eol()", msl);
    return 3;
  }
  return 0;
}

int read_word(FILE* f, char* buf, const int msl) {
  const int limit = msl < 0 ? 0 : msl;
  int stored = 0;
  // A null stream acts like one at its end: buf becomes empty and the result is 1.
  int c = f ? fgetc(f) : EOF;
  while (c == ' ' || c == '\t') c = fgetc(f);
  // Stays 1 only if the loop below runs into the end of the file; each break sets another value
  // first.
  int result = 1;
  for (; c != EOF; c = fgetc(f)) {
    if (c == ' ' || c == '\t') {
      result = 0;
      break;
    }
    if (take_line_end(f, c)) {
      result = 2;
      break;
    }
    if (buf && stored >= limit) {
      result = 0;
      break;
    }
    if (buf) buf[stored] = static_cast<char>(c);
    stored++;
  }
  if (buf) buf[stored] = 0;
  if (result == 1) return 1;
  // A full buffer replaces both 0 and 2, so a word of exactly msl characters at the end of a line
  // gives 3.
  if (buf && stored >= limit) {
    write_log_entry("Max string length exceeded, %d - read_word()", msl);
    return 3;
  }
  return result;
}

// ---- Whole-file loaders --------------------------------------------------------------------

namespace {

void log_short_read(const char* filename, long bytes) {
  write_log_entry("Warning: File read came up short");
  write_log_entry("File '%s' attempted to read %d bytes", shown(filename), static_cast<int>(bytes));
}

// Reads up to bytes bytes into block; the number read.
size_t read_block(FILE* f, void* block, size_t bytes) {
  // A count of zero skips fread, so load_shadetable may pass a null table with it.
  return bytes ? fread(block, 1, bytes, f) : 0;
}

}  // namespace

char* read_file(const char* filename) {
  FILE* f = openfile(filename, "rb", FALSE);
  if (!f) return nullptr;
  const long size = get_filesize(f);
  if (size > 65000) {
    fclose(f);
    file_bug("ERROR: *read_file() can only read files less than 65000b in size!",
             "Filename = '%s' (%d)", shown(filename),
             static_cast<int>(static_cast<uint16_t>(size)));
  }
  // A size that could not be determined (-1) counts as zero; the result is then a block of 16 zero
  // bytes.
  const size_t total = size > 0 ? static_cast<size_t>(size) : 0;
  char* block = create_ptr(total + 16, static_cast<char*>(nullptr));
  size_t done = 0;
  while (done < total) {
    // A file of 2500 bytes is read in pieces of 1000, 1000 and 500; a piece that comes up short
    // ends the loop and leaves the rest of the block zero.
    const size_t piece = total - done < 1000 ? total - done : 1000;
    const size_t got = fread(block + done, 1, piece, f);
    done += got;
    if (got < piece) break;
  }
  fclose(f);
  return block;
}

boolean load_font(const char* filename, unsigned char** font_ptr) {
  if (!font_ptr) return FALSE;
  FILE* f = openfile(filename, "rb", FALSE);
  // Returns before the old block is touched: *font_ptr is replaced only once the file is open.
  if (!f) return FALSE;
  long size = get_filesize(f);
  if (size < 0) size = 0;
  if (size > 0xFFFF) size = 0xFFFF;  // a font is one block below 64 KiB
  *font_ptr = create_ptr(static_cast<unsigned>(size) + 1, *font_ptr);
  if (read_block(f, *font_ptr, static_cast<size_t>(size)) < static_cast<size_t>(size))
    log_short_read(filename, size);
  fclose(f);
  return TRUE;
}

boolean load_pal(const char* filename, unsigned char** pal) {
  if (!pal) return FALSE;
  FILE* f = openfile(filename, "rb", FALSE);
  if (!f) return FALSE;
  *pal = create_ptr(770u, *pal);
  if (read_block(f, *pal, 768) < 768) log_short_read(filename, 768);
  fclose(f);
  return TRUE;
}

boolean load_shadetable(const char* filename, unsigned char* shd_table, const int num_levels) {
  FILE* f = openfile(filename, "rb", FALSE);
  if (!f) return FALSE;
  const int file_levels = fgetc(f);
  if (file_levels == EOF) {  // not even the level count: the table stays as it is
    log_short_read(filename, 1);
    fclose(f);
    return TRUE;
  }
  if (file_levels != num_levels)
    write_log_entry("Error: SHD file contains a different number of shade levels!");
  // Never more levels than the caller's table holds.
  const int levels = file_levels < num_levels ? file_levels : (num_levels > 0 ? num_levels : 0);
  const size_t bytes = shd_table ? static_cast<size_t>(levels) * 256 : 0;
  if (read_block(f, shd_table, bytes) < bytes) log_short_read(filename, static_cast<long>(bytes));
  fclose(f);
  return TRUE;
}

// ---- Savers --------------------------------------------------------------------------------

boolean save_pal(const char* filename, const unsigned char* pal) {
  if (!pal) return FALSE;
  FILE* f = open_replace(filename, "wb");
  if (!f) return FALSE;
  if (fwrite(pal, 1, 768, f) < 768) {
    write_log_entry("Warning: File write came up short");
    write_log_entry("File '%s' attempted to write %d bytes", shown(filename), 768);
    // The stream is listed among the saves in progress, so abort_replace has to end it, not
    // fclose.
    abort_replace(f);
    return FALSE;
  }
  // Written bytes may still be buffered, so a full disk can show up only here; this result decides
  // the save.
  return close_replace(f);
}

boolean save_shadetable(const char* filename, unsigned char* shd_table, const int num_levels) {
  // The level count is one byte: more levels could not be read back.
  if (!shd_table || num_levels < 0 || num_levels > 255) {
    write_log_entry("Error: %d shade levels cannot be stored in SHD file '%s'!", num_levels,
                    shown(filename));
    return FALSE;
  }
  FILE* f = open_replace(filename, "wb");
  if (!f) return FALSE;
  const size_t bytes = static_cast<size_t>(num_levels) * 256;
  // The level byte goes first, as load_shadetable expects: 2 levels make 1 + 512 bytes. With 0
  // levels fwrite returns 0, which equals bytes and counts as success.
  const bool ok = fputc(num_levels, f) != EOF && fwrite(shd_table, 1, bytes, f) == bytes;
  if (!ok) {
    write_log_entry("Warning: File write came up short!");
    write_log_entry("File '%s' attempted to write %d bytes.", shown(filename),
                    static_cast<int>(bytes));
    abort_replace(f);
    return FALSE;
  }
  return close_replace(f);
}

// ---- Directories ---------------------------------------------------------------------------

boolean isdirectory(const char* string) {
  if (!string) return FALSE;
  char name[13];
  std::strncpy(name, string, 12);
  // strncpy writes no terminator when string has 12 characters or more.
  name[12] = 0;
  rstrip(name);
  if (!*name) return FALSE;
  return to_boolean(dos_chdir(name) == 0);
}

boolean iswildcard(const char* string) {
  return to_boolean(string && (std::strchr(string, '*') || std::strchr(string, '?')));
}

boolean check_disk(const int drive) {
  dos_setdisk(drive);
  dos_find_t f;
  // The search result only decides whether there is a search to close.
  if (dos_findfirst("*.*", &f, FA_DIREC) == 0) dos_findclose(&f);
  return TRUE;
}
