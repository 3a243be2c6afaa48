// qorpic: shared pieces of the converter's commands.
#pragma once

#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "file_kinds.h"
#include "imgx.h"
#include "qorputil.h"

namespace qorpic {

// Limits of one game picture.
constexpr int MAX_W = static_cast<int>(MAX_QOR_WIDTH);
constexpr int MAX_H = static_cast<int>(MAX_QOR_HEIGHT);
constexpr long MAX_PIXELS = static_cast<long>(MAX_QOR_IMAGE_SIZE);

// The largest image that the loader of the game file being written takes back, so that what
// export writes comes back: a picture of an IMG or CIF file is at most 340 x 220 and 65000 pixels,
// but one of an IMG file whose size word the manifest gives may have more pixels than the word
// counts; a texture archive's picture is of any shape within 65000 pixels.
struct LIMITS {
  int width;
  int height;
  long pixels;
};
constexpr LIMITS PICTURE_LIMITS = {MAX_W, MAX_H, MAX_PIXELS};
constexpr LIMITS SIZED_IMG_LIMITS = {MAX_W, MAX_H, static_cast<long>(MAX_W) * MAX_H};
constexpr LIMITS TEXTURE_LIMITS = {static_cast<int>(MAX_PIXELS), static_cast<int>(MAX_PIXELS),
                                   MAX_PIXELS};
// What the image readers take (PICTURE_LIMITS until set): a command sets it before it reads.
void set_limits(const LIMITS& limits);
const LIMITS& current_limits();
inline imgx::PNG_LIMITS png_limits() {
  const LIMITS& l = current_limits();
  return {l.width, l.height, l.pixels};
}

// A picture as palette indices, row by row, with the header words a PNG may carry (offsets in
// oFFs, null_bytes in a tEXt chunk of that name): the image library's form, which the editor
// shares.
using IMAGE = imgx::PICTURE_IMAGE;
using imgx::NULL_BYTES_KEY;

// A palette of 256 colours in the game's 6-bit values (0 to 63), 768 bytes.
struct PALETTE {
  uint8_t rgb[768] = {};
};

// A message for standard error, prefixed with the program's name.
void complain(const std::string& text);
extern bool progress_shown;

// The system's reason why the file name could not be read (writing false) or written: a missing
// directory, a directory in its place, no permission; else the error err of the failed call (for
// example no space left), if any. "" when none is known.
std::string system_reason(const std::string& name, bool writing, int err);
// text, followed by " (reason)" when a reason is known.
std::string with_reason(const std::string& text, const std::string& name, bool writing, int err);
// Writes size bytes to name through the safe replace. On failure *error is cannot_create or
// cannot_write, with the system's reason.
bool write_replace(const std::string& name, const void* data, size_t size,
                   const char* cannot_create, const char* cannot_write, std::string* error);

// Whether name (resolved as the program resolves names) can be opened without waiting: false,
// with the reason, for a FIFO, a device, a socket or a folder (tested before anything opens it);
// true for a regular file, a link to one, or a name that is not there (its open reports that).
bool regular_file(const std::string& name, std::string* error);

// 6-bit and 8-bit colour values, by the one rule of the image library.
inline uint8_t to8(uint8_t v6) { return imgx::to8(v6); }
inline uint8_t to6(uint8_t v8) { return imgx::to6(v8); }

std::string lower(std::string s);
std::string stem(const std::string& name);  // the base name without its last extension

// Loads a file into an empty set as the editor's Load Picture does. pal receives a palette only
// from an IMG file that carries one (own_palette tells whether it did).
boolean load_set(const char* filename, QORPIC_ARRAY& set, PALETTE* pal, bool* own_palette);

// The text for a failed load_set: the error code's text, and a hint where the name would be a
// texture archive's but for its directory part.
std::string load_failure(const std::string& filename);

// A failure of put's core (qorpic_put_core.h) as qorpic says it: with the system's reason where a
// file operation failed.
struct PUT_FAILURE;
std::string put_failure_text(const PUT_FAILURE& f);

// Palettes by extension: .pal / .col (game), .raw / .act (768 bytes of 8-bit values), .gpl.
bool read_palette(const std::string& name, PALETTE* pal, std::string* error);
bool write_palette(const std::string& name, const PALETTE& pal, std::string* error);
// The editor's palette, qorpicg.pal, found in the data directories.
bool default_palette(PALETTE* pal, std::string* error);

// The PNG of an exported picture: its palette, its offsets in oFFs, its null_bytes in tEXt.
inline imgx::PNG_IMAGE png_of(const IMAGE& image, const PALETTE& pal) {
  return imgx::png_of(image, pal.rgb);
}
inline bool write_png(const std::string& name, const IMAGE& image, const PALETTE& pal,
                      std::string* error) {
  errno = 0;
  if (imgx::write_png(name, png_of(image, pal), error)) return true;
  const int err = errno;
  if (*error == "cannot create the file" || *error == "could not write the file completely")
    *error = with_reason(*error, name, true, err);
  return false;
}

// An 8-bit PCX or paletted PNG of at most one picture's size as indices of the palette of the
// intake (below): kept where the image has that palette, mapped back exactly where another
// program rewrote it (and reported), else refused; with --match any PCX or PNG image, its
// colours matched. former: the picture the image replaces, whose indices settle between equal
// colours (used when its size is the image's), or null.
bool read_image(const std::string& name, IMAGE* image, std::string* error,
                const QOR_PICTURE* former = nullptr);
// An 8-bit PCX with its palette (any size; the limits are checked by read_image). command: the
// one to name with --match in a refusal of a 24-bit file.
bool read_pcx(const std::string& name, IMAGE* image, std::string* error,
              const char* command = "build");
// The same file read once into the image library's form; with colours a 24-bit one is taken too,
// as RGBA (the pixel limit then only keeps a damaged header from asking for gigabytes).
bool read_pcx(const std::string& name, imgx::PNG_IMAGE* png, std::string* error, bool colours,
              const char* command);
// Whether the image fits one picture within the current limits; else false with the reason.
bool within_limits(const IMAGE& image, std::string* error);
// Saves the set as the IMG or CIF file out (by its name) and returns the exit status: 0, or 1
// after a complaint naming the format's error and the system's reason.
int save_set(QORPIC_ARRAY& set, const std::string& out);

// build and put: -p PALETTE, the palette the images are for, and --match [PALETTE] [--dither]
// [--exclude LIST], images matched to a palette (qorpicg.pal by default), never to the entries of
// LIST.
struct MATCHING {
  bool on = false;
  bool dither = false;
  std::string palette;     // --match PALETTE; "" for none
  std::string target;      // -p PALETTE; "" for none
  imgx::ENTRIES excluded;  // --exclude, every one given; none by default
};
// Takes these options out of args (the rest stay in order); false after a complaint naming command.
bool take_match_options(std::vector<std::string>* args, MATCHING* how, const char* command);
// From now on read_image takes images by the palette named by the options, else own_palette (if
// not null; 768 bytes of 6-bit values), else qorpicg.pal; false after a complaint.
bool start_intake(const MATCHING& how, const char* command, const uint8_t* own_palette);
// After the images are read: says how many images of the palette kept pixels of --exclude entries
// (none are matched in such an image), if any did.
void finish_intake();
// Loads into set the first of the candidates that is a plain game file and loads with pictures:
// the pictures that images of an export replace. False (the set empty) when none does.
bool load_former(const std::vector<std::string>& candidates, QORPIC_ARRAY* set);
// A new picture of the set holding image, its offsets and null_bytes.
QOR_PICTURE* to_picture(const IMAGE& image);

// A game file named as the editor knows them (the test is on the base name): IMG, CIF by the last
// three characters in any case, or a texture archive TEXTURE.nnn.
bool is_game_file(const std::string& path);
// A name build can write: a game file that is written whole (IMG, CIF).
bool built_game_file(const std::string& name);
// Loads path (a directory part allowed, also for a texture archive) into the empty set as Load
// Picture does in the file's own folder; safe beside other threads (the program's folder stays).
boolean load_game_file(const std::string& path, QORPIC_ARRAY& set, PALETTE* pal, bool* own_palette);
std::string base_name(const std::string& path);
// dir/name, or name alone for the current folder.
std::string join_path(const std::string& dir, const std::string& name);

// ---- Batch work over files and folders ---------------------------------------------------------
// One game file of a run and the folder its output goes to (mirroring the input tree).
struct INPUT {
  std::string path;
  std::string out_dir;
  std::string out_sub;  // out_dir below the output root ("" for the root)
};
// The game files named by args: files as given, folders by the names of their game files (with
// subfolders when recursive), in name order. A link to a folder inside a folder is followed only
// with follow_links, and never into a folder it lies in (by device and inode); either is
// reported. A name that can be read only by waiting (a FIFO, a device) is reported and counted.
void collect_inputs(const std::vector<std::string>& args, bool recursive, bool follow_links,
                    const std::string& out_root, std::vector<INPUT>* inputs, int* failures);
// The same with the files of folders chosen by their base name (wanted) instead of as game files.
void collect_inputs(const std::vector<std::string>& args, bool recursive, bool follow_links,
                    const std::string& out_root,
                    const std::function<bool(const std::string&)>& wanted,
                    std::vector<INPUT>* inputs, int* failures);
// Runs work(i) for every input on up to jobs threads; work reports through the BATCH, whose
// functions may be called from any of them.
class BATCH {
 public:
  BATCH(size_t files, int jobs, const char* verb);
  // Before the run: on a terminal, counts the pictures of the inputs from their headers, so that
  // the progress line shows pictures of the total (off a terminal it reads nothing).
  void expect_pictures(const std::vector<INPUT>& inputs);
  // Runs work(i) for i in 0..files-1 on the threads; returns when all are done.
  template <class F>
  void run(F work);
  // One file done with so many pictures, failed or not.
  void done(int pictures, bool failed);
  void note_failure(const std::string& text);  // a failure's message
  void report(const std::string& text);        // any other message of a file
  void add_failures(int n) { failed_ += n; }
  // A file left as it was, as the run would have replaced it: reported and counted.
  void kept(const std::string& text);
  // Runs step() for file i once it has run for every file before i (each file calls this once,
  // failed or not), so that what the step settles (names taken) is as on one thread.
  void in_order(size_t i, const std::function<void()>& step);
  // The closing line; the exit status.
  int finish();
  size_t files() const { return files_; }
  int jobs() const { return jobs_; }

 private:
  void progress();
  void run_threads(const std::function<void(size_t)>& work);
  std::mutex lock_;  // the counts, the progress line and the messages
  std::mutex turn_lock_;
  std::condition_variable turn_;
  size_t next_turn_ = 0;
  size_t files_;
  int jobs_;
  const char* verb_;
  size_t done_files_ = 0;
  long pictures_ = 0;
  long pictures_total_ = -1;  // -1 while not counted
  int failed_ = 0;
  int kept_ = 0;
  bool terminal_;
  double start_;
  double last_shown_ = -1;
};
template <class F>
void BATCH::run(F work) {
  run_threads(std::function<void(size_t)>(work));
}
// The -j value: a whole number of threads from 1 up; 0 when it is none.
int parse_jobs(const std::string& text);
// Makes every folder of path that is missing; false with a reason.
bool make_folders(const std::string& path, std::string* error);

// ---- Manifests: what an export wrote, so that build and put can bring it back ----------------
struct MANIFEST_PIC {
  std::string image;  // the image file, beside the manifest
  int index = 0;
  int width = 0;
  int height = 0;
  int x_offset = 0;
  int y_offset = 0;
  unsigned null_bytes = 0;
  bool compressed = false;
  // An IMG whose size word is not width * height: the word, and its pixel bytes beyond the
  // picture (which no image holds).
  long image_size = -1;
  std::vector<uint8_t> extra;
};
struct MANIFEST {
  std::string source;            // the game file's name
  std::string kind;              // "img", "cif" or "texture"
  bool headerless = false;       // an IMG of 320 x 200 without a header ...
  bool own_palette = false;      // ... and with its palette after the pixels:
  std::vector<uint8_t> palette;  // those 768 bytes as they stand
  std::vector<MANIFEST_PIC> pictures;
};
std::string manifest_text(const MANIFEST& m);
// A manifest's text, read strictly: it lists pictures, each index once; its names are relative
// to its folder (no absolute name, drive letter, backslash, "..", or U+0000). False with the
// reason.
bool parse_manifest(const std::string& text, MANIFEST* m, std::string* error);
bool read_manifest(const std::string& path, MANIFEST* m, std::string* error);
// The file that a name of a manifest stands for: the name in the manifest's folder.
std::string manifest_file(const std::string& manifest_path, const std::string& name);
// The image a manifest entry names, relative to the manifest's folder; false after a complaint.
// former: the picture it replaces (see read_image), or null.
bool read_manifest_image(const std::string& manifest_path, const MANIFEST_PIC& p, IMAGE* image,
                         const QOR_PICTURE* former = nullptr);
// An image of an export as build and put read it (a paletted PNG with its header words, or an
// 8-bit PCX), and the same in the form fit_palette takes (is_png: whether it was a PNG).
bool read_export_image(const std::string& name, IMAGE* image, imgx::PNG_IMAGE* png, bool* is_png,
                       std::string* error);
// Whether a file name is one export gives a manifest (NAME.EXT.json, NAME.EXT-2.json, ... for a
// game file NAME.EXT); folders stand for their manifests by this name.
bool is_manifest_name(const std::string& name);
// The palette an export gave its images: given (-p), else the headerless IMG's own, else
// qorpicg.pal.
bool export_palette(const MANIFEST& m, const PALETTE* given, PALETTE* out, std::string* error);
// An IMG's size word as the manifest has it, with the pixel bytes beyond the picture it counted.
void keep_size_word(const MANIFEST_PIC& m, QOR_PICTURE* p);
// The name of the manifest of a game file: NAME.EXT.json.
std::string manifest_name(const std::string& source);

int build_from_manifest(const std::string& out, const std::string& manifest, const MATCHING& how);
int cmd_put(const std::vector<std::string>& args);
int cmd_sheet(const std::vector<std::string>& args);
int cmd_info(const std::vector<std::string>& args);
int cmd_export(const std::vector<std::string>& args);
int cmd_build(const std::vector<std::string>& args);
int cmd_palette(const std::vector<std::string>& args);
int cmd_diff(const std::vector<std::string>& args);
int cmd_verify(const std::vector<std::string>& args);
// The whole file path into *bytes; false when it cannot be read.
bool read_file_bytes(const std::string& path, std::vector<uint8_t>* bytes);

}  // namespace qorpic
