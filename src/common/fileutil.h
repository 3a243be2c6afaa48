// FILEUTIL: the log file, the file variant of the bug report, logged opens, file sizes, the line
// and word readers of the text formats, whole-file loaders (font, raw palette, shade table), safe
// replacement of files on saving, and a few directory tests. Files are opened through dos_fopen,
// so names resolve as on DOS.
#pragma once

#include <cstdio>

#include "boolean.h"

// ---- Log file ------------------------------------------------------------------------------
extern FILE* log_file;
extern boolean log_file_open;  // every log function tests it first

// Truncates/creates the log, writes "Opened Log File ..." and registers close_log_file as an
// exit handler. If the file cannot be created the program runs on without a log.
void open_log_file(const char* filename);
// One line: the time-of-day prefix, the expanded format, a line end; flushed at once. Does
// nothing while no log is open or for a null format.
void write_log_entry(const char* string, ...) __attribute__((format(printf, 1, 2)));
void close_log_file();  // "Closing log file..." and close; harmless when closed

// The bug report with the FILEUTIL header line; the detail is cut to 100 characters.
[[noreturn]] void file_bug(const char* msg, const char* string, ...)
    __attribute__((format(printf, 2, 3)));

// ---- Opening and sizes ---------------------------------------------------------------------
// Logs the attempt; on failure logs "     Failed to open file!" and returns null, or, with bug
// TRUE, ends the program through file_bug.
// A name that leads to something other than a file or a folder (a FIFO, a device) is refused at
// once, without opening it (which could wait for ever), with errno FILE_NOT_REGULAR.
FILE* openfile(const char* filename, const char* mode, const boolean bug);
constexpr int FILE_NOT_REGULAR = 0x10000;  // beyond the system's errno values
// The text of an errno value for a message: the system's, "not a regular file" for
// FILE_NOT_REGULAR, null for 0.
const char* file_error_text(int err);
boolean fileexists(const char* filename);  // openable for reading; nothing logged
// As openfile, without logging: folders, FIFOs and devices are refused.
FILE* open_quietly(const char* filename, const char* mode);
long get_filesize(const char* filename);  // -1 if it cannot be opened; nothing logged
long get_filesize(const FILE* f);         // from the file's status; position unchanged

// ---- Saving without losing the old file ----------------------------------------------------
// open_replace opens a temporary file beside filename (logged as openfile does) and returns its
// stream, or null on failure (nothing is changed then). Write to it, then:
//   close_replace(f)  checks that everything was written, closes, gives the new file the old
//                     one's permission bits and renames it over filename; TRUE on success. On any
//                     failure the old file is untouched, the temporary one removed, FALSE.
//   abort_replace(f)  closes and removes the temporary file; the old file is untouched.
// Every stream from open_replace must end in exactly one of the two; never fclose it yourself.
// replace_durable: whether close_replace flushes the new file to the disk before it replaces the
// old one (TRUE unless changed); only benchmarks turn it off, to compare with programs that do not.
extern boolean replace_durable;
FILE* open_replace(const char* filename, const char* mode = "wb");
// The same for a host path taken exactly as it stands (no case-insensitive lookup) that is never
// written through a symbolic link: a link at the name fails with errno ELOOP.
FILE* open_replace_exact(const char* host_path, const char* mode = "wb");
boolean close_replace(FILE* f);
void abort_replace(FILE* f);

// ---- Text readers --------------------------------------------------------------------------
// read_eol: one line into buf (msl + 1 bytes; null buf skips the line). Returns 1 at the end of
// the file, 3 when msl characters were stored (the next character of the line is lost; logged),
// else 0. Never writes more than msl characters and the terminator.
int read_eol(FILE* f, char* buf, const int msl);
// read_word: skips blanks and tabs, reads up to a blank, tab or line end (consumed). Returns 1 at
// the end of the file, 3 when msl characters were stored (logged), 2 when the word ended with a
// line end, 0 when with a blank or tab.
int read_word(FILE* f, char* buf, const int msl);

// ---- Whole-file loaders and savers ---------------------------------------------------------
// read_file: a file of at most 65,000 bytes (larger ends the program through file_bug) in a new
// zero-filled block of its size + 16 bytes (so NUL-terminated); null if it cannot be opened. The
// block starts at the returned address: release it with far_free.
char* read_file(const char* filename);
// The loaders free *ptr if set and store a new zero-filled block (font: file size + 1 bytes;
// palette: 770 bytes of which 768 are read). FALSE only if the file cannot be opened; a short
// file is logged and leaves the rest zero.
boolean load_font(const char* filename, unsigned char** font_ptr);
boolean load_pal(const char* filename, unsigned char** pal);
// Writes the 768 bytes of pal through open_replace; FALSE (old file kept) on any failure.
boolean save_pal(const char* filename, const unsigned char* pal);
// Shade table file: one byte with the number of levels N, then N * 256 bytes. load reads at most
// num_levels levels into shd_table (which holds num_levels * 256 bytes); an empty file changes
// nothing. save writes through open_replace; FALSE (old file kept) on any failure.
boolean load_shadetable(const char* filename, unsigned char* shd_table, const int num_levels);
boolean save_shadetable(const char* filename, unsigned char* shd_table, const int num_levels);

// ---- Directories ---------------------------------------------------------------------------
// The first 12 characters of string, trailing blanks and tabs cut, become the current directory
// if they can; TRUE then (the directory stays changed).
boolean isdirectory(const char* string);
boolean iswildcard(const char* string);  // contains '*' or '?'
// Makes drive current (0 A:, 1 B:, 2 C: ...) and searches it for "*.*" with directories; TRUE.
boolean check_disk(const int drive);
