// The operating system and BIOS services of the stand-in PC: interrupt vectors and I/O ports, the
// tick clock and delays, date and time, the current directory, directory search with DOS masks,
// file names resolved as DOS did, the far heap, and the text console.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

// ---- Interrupts and ports ----------------------------------------------------------------
// Vector 9 is called once per keyboard byte, which the handler reads from port 0x60; vector 0x1C
// is called on every timer tick (18.2 Hz unless the interval timer is reprogrammed through ports
// 0x43 and 0x40). A handler "chains" by calling the handler it replaced.
typedef void (*isr_t)();
isr_t getvect(int vector);
void setvect(int vector, isr_t handler);
uint8_t inportb(unsigned port);
void outportb(unsigned port, uint8_t value);
void disable();  // interrupts are only delivered while the program polls; kept for the handlers'
void enable();   // critical sections, which nest no deeper than one level
// A loop that watches what a handler fills (the keyboard's key table) calls one of these on every
// pass: the machine delivers what is due (keyboard bytes through vector 9, ticks, a present of the
// visible page). dos_idle also says the caller found nothing to do and waits for input, so the
// host may sleep until something can change (as a DOS program releasing its time slice).
void dos_poll();
void dos_idle();

// ---- Time -------------------------------------------------------------------------------
void delay(unsigned milliseconds);  // machine time; lets the machine deliver what falls due
long bios_ticks();                  // BIOS tick count since start (18.2 a second)
struct dos_time_t {
  uint8_t hour, minute, second, hsecond;
};
struct dos_date_t {
  int year;
  uint8_t month, day;
};
void dos_gettime(dos_time_t* t);  // wall clock, hundredths included
void dos_getdate(dos_date_t* d);
long dos_time_seconds();  // the same wall clock in seconds since 1970 (for seeding)

// ---- Files and directories -----------------------------------------------------------------
// Names are resolved as DOS did: case-insensitively, with '\' or '/' as separator, so "wall.img"
// opens WALL.IMG. A new file takes the name as given unless a file differing only in case exists.
FILE* dos_fopen(const char* name, const char* mode);
int dos_remove(const char* name);
int dos_rename(const char* from, const char* to);
int dos_resolve(const char* name, char* out, size_t out_size);  // 0 when it exists
// The same operations on host paths (as dos_resolve gives them), for callers that need the
// system's own calls (exclusive creation, descriptors). Folder listings used to match names are
// kept current by every change made through these functions and the ones above; changes by
// others are noticed by the folders' modification times.
int dos_host_open(const char* host_path, int flags, unsigned mode);  // open(2)
int dos_host_rename(const char* from, const char* to);               // rename(2)
int dos_host_unlink(const char* host_path);                          // remove(3)
int dos_host_mkdir(const char* host_path, unsigned mode);            // mkdir(2)
long dos_folder_reads();  // how many times a folder listing was read from the disk so far
int dos_getcwd(char* buf, int size);  // 0 on success
int dos_chdir(const char* path);      // 0 on success
char dos_dir_separator();             // the host's: '/'
// Drives: there is one, C: (2). A drive letter in a name is ignored; "C:\X" is the host's "/X".
int dos_getdisk();           // 2
int dos_setdisk(int drive);  // returns the number of drives

// Read-only opens of a bare name that is not in the current directory fall back to the data
// directories, for names matching one of the masks registered here (the program's data files).
void dos_add_data_dir(const char* dir);
void dos_add_data_mask(const char* mask);
void dos_clear_data_dirs();  // forgets directories and masks
// The host path of the data directories' copy of name (the first directory that holds it),
// whatever the current directory holds; 0 when there is one.
int dos_data_path(const char* name, char* out, size_t out_size);

enum {
  FA_NORMAL = 0x00,
  FA_RDONLY = 0x01,
  FA_HIDDEN = 0x02,
  FA_SYSTEM = 0x04,
  FA_LABEL = 0x08,
  FA_DIREC = 0x10,
  FA_ARCH = 0x20
};
struct dos_find_t {
  char name[256];
  uint8_t attrib;  // directories exactly FA_DIREC (plus FA_HIDDEN for dot names)
  uint32_t size;
  int handle;  // internal; released when the search ends or by dos_findclose
};
// DOS mask rules: name and extension matched apart, '*' and '?' within each, "*.*" matches all.
// attrib 0 finds ordinary files; FA_DIREC adds directories. Returns 0 while an entry was found.
int dos_findfirst(const char* path_and_mask, dos_find_t* f, int attrib);
int dos_findnext(dos_find_t* f);
void dos_findclose(dos_find_t* f);
bool dos_match_mask(const char* mask, const char* name);

// ---- Far heap ------------------------------------------------------------------------------
// Every block, also those of operator new, is counted against a notional heap of fixed size
// (16 MiB unless a test sets another): farcoreleft is the size less the bytes of the blocks in
// use (never below 0). Only far_malloc refuses a block that does not fit; operator new counts
// its blocks but is not refused, since the library's own containers use it. Each block carries
// guards before and after it, which farheapcheck and far_free examine.
void* far_malloc(size_t size);  // null when the heap is exhausted
void far_free(void* block);
long farcoreleft();                  // bytes still free
int farheapcheck();                  // 1 no heap in use, 2 heap in order, -1 corrupt
void dos_set_heap_size(long bytes);  // for tests: a smaller heap to exhaust
long dos_heap_size();
long dos_heap_used();  // bytes in counted blocks now

// ---- Text console --------------------------------------------------------------------------
// The 80 x 25 text screen is the terminal (standard error); the bug report also goes to a message
// box while a window is open.
void con_text_mode();  // BIOS mode 3: clear the screen
void con_puts(const char* text);
int con_getch();  // waits for a key from the keyboard handler's buffer or stdin
void con_gotoxy(int column, int row);  // 1-based, as the console library counts
int con_wherex();
int con_wherey();
void con_textattr(int attr);  // attribute of the text that follows (low 4 bits foreground)
int con_get_textattr();
int con_cell_attr(int column, int row);  // what the screen holds at a cell
int con_cell_char(int column, int row);
int con_screen_width();
int con_screen_height();
void dos_fatal_message(const char* title, const char* text);  // a message box, if a window is open
