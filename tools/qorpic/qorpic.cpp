// qorpic: a command-line converter for the game's picture files, on the program's own readers and
// writers: information on pictures, export to PCX or PNG, building IMG or CIF files from images,
// and converting palettes.
#include "qorpic.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

#include "dos.h"
#include "fileutil.h"

namespace qorpic {

namespace {

// The literals join into one string, so each line needs its own newline. It is printed with fputs,
// not as a format, so a percent sign would need no doubling. The limits, defaults and exit
// statuses promised here have to be kept in step with the commands.
const char* const HELP =
    "usage: qorpic COMMAND ...\n"
    "\n"
    "  qorpic info [--json] [-r] [-L] FILE|DIR...\n"
    "      For every picture of each file: index, width x height, offsets, null_bytes,\n"
    "      image_size and whether it was compressed. Game files are known by name as the\n"
    "      editor knows them: the last three characters IMG or CIF, or TEXTURE.nnn, in any\n"
    "      case (a directory part is fine). A folder stands for its game files; -r takes\n"
    "      its subfolders too, but no link to a folder; -L follows links as well, never\n"
    "      into a folder they lie in (a loop). --json prints one JSON object per file.\n"
    "      The headerless 320 x 200 forms (64000 bytes, or 64768 with a palette) are known\n"
    "      by \".img\" in the name, in any case.\n"
    "\n"
    "  qorpic export FILE|DIR... [-p PALETTE] [-o DIR] [--png] [-r] [-L] [-j N] [--force]\n"
    "      Writes every picture as DIR/NAME-NNN.pcx (or .png), NAME being the file's whole\n"
    "      name (sample.cif-000.png, TEXTURE.001-007.png) and NNN the picture's index, and\n"
    "      beside them the manifest NAME.json: the source and its kind, and per picture the\n"
    "      image, index, size, offsets, null_bytes and whether it was compressed. A PNG also\n"
    "      carries its offsets (oFFs) and null_bytes (a tEXt chunk). Folders are mirrored\n"
    "      under DIR; a run never replaces a file it wrote itself (a second file of the same\n"
    "      name is written as NAME-2-NNN). The colours come from PALETTE, else from the IMG\n"
    "      file's own palette, else from qorpicg.pal. -j N: threads (default: the cores).\n"
    "      On a terminal a progress line on standard error shows files and pictures done\n"
    "      of their totals (the pictures counted from the headers first), pictures per\n"
    "      second and the time left. A file that fails is reported with the reason and the\n"
    "      run goes on; the last line counts files, pictures and failures.\n"
    "      A file already at an output name is left as it is when it holds the same bytes;\n"
    "      one that differs (edited since) is kept, named and counted (status 1) unless\n"
    "      --force, which replaces it. Names are exact (no other case is taken for them),\n"
    "      and nothing is written through a symbolic link below DIR (refused, reported).\n"
    "\n"
    "  qorpic build OUT.img|OUT.cif IMAGE... [-p PALETTE]\n"
    "               [--match [PALETTE] [--dither] [--exclude LIST]]\n"
    "      An IMG file (one image) or a CIF file (up to 100) from 8-bit PCX or paletted PNG\n"
    "      images (and a PNG's oFFs offsets and null_bytes; a PNG whose offsets or null_bytes\n"
    "      a picture cannot hold is refused). A picture is at most 340 x 220 and 65000\n"
    "      pixels. Each image's palette is checked against PALETTE (default qorpicg.pal):\n"
    "      an image of that palette keeps its indices; one whose palette\n"
    "      another program rewrote (new order, cut to the colours used, through truecolour)\n"
    "      gets for each pixel the index of its exact colour (of equal colours the index\n"
    "      the picture had, where known, else the lowest), and is reported; an image with a\n"
    "      colour the palette lacks is refused and nothing is written. Colours count as the\n"
    "      game holds them: 8-bit values shifted right by two. --match takes any PCX or PNG\n"
    "      (truecolour, grey, with alpha, 24-bit PCX, any colours) and gives every pixel\n"
    "      the nearest colour of PALETTE by the \"redmean\" distance, ties to the lower\n"
    "      index (or to the one the picture had); alpha below 128 gives index 0. --dither:\n"
    "      Floyd-Steinberg error diffusion. --exclude LIST: no pixel is matched to the\n"
    "      entries of LIST, indices and ranges such as 0,224-255 (a game's animated or\n"
    "      reserved colours; the option may be repeated): each takes the nearest of the\n"
    "      others, a colour at several entries the lowest one left; alpha below 128 still\n"
    "      gives 0, and an image of the palette keeps its indices (those holding listed\n"
    "      ones are counted). A list of anything else, one that leaves no entry, or --exclude\n"
    "      without --match is refused. All four also apply to a build from a manifest and\n"
    "      to put.\n"
    "\n"
    "  qorpic build OUT.img|OUT.cif MANIFEST.json\n"
    "      Rebuilds a game file from an export, the images edited or not: an IMG or a CIF\n"
    "      without compressed entries comes back byte for byte; a CIF with a compressed\n"
    "      entry comes back as the editor's Save All writes it. A changed size is taken and\n"
    "      reported. Manifests are read as strict JSON (decimal numbers, each name once,\n"
    "      each index once, at least one picture); image names are relative to the\n"
    "      manifest's folder (no absolute name, drive letter, \"..\", backslash or\n"
    "      \\u0000). A name's bytes that are not UTF-8 are written as \\udcXX (XX the byte).\n"
    "      Give the -p PALETTE of the export (without one: the IMG file's own palette,\n"
    "      else qorpicg.pal). Equal colours take the index of the source file (beside the\n"
    "      manifest or in the current folder), else of OUT, where it is. An IMG whose size\n"
    "      word the manifest gives takes an image of up to 340 x 220; a changed pixel beyond\n"
    "      those the word counts (which the file does not hold) is refused and nothing is\n"
    "      written.\n"
    "\n"
    "  qorpic put ARCHIVE MANIFEST.json [-o OUT] [-p PALETTE]\n"
    "             [--match [PALETTE] [--dither] [--exclude LIST]]\n"
    "      Writes the pictures of a texture archive's export back into the archive (or\n"
    "      into OUT), each row where it was read from; every other byte stays. A picture\n"
    "      must keep its size (any shape within 65000 pixels). Untouched images give the\n"
    "      same archive byte for byte. Nothing is written (exit status 1) when a changed\n"
    "      picture's rows overlap the directory, a header or another picture's rows, or\n"
    "      when changed pixels have no place in the archive (their number is given).\n"
    "      The images are taken as by build, equal colours with the archive's index.\n"
    "\n"
    "  qorpic sheet FILE|DIR... -o SHEET.png [--cols N] [--scale K] [-p PALETTE] [-r] [-L]\n"
    "      One PNG of every picture with its file and index under it (N columns, default\n"
    "      8; pictures magnified K times, default 1).\n"
    "\n"
    "  qorpic diff A B [--json] [-r] [-L] [--png DIR] [-p PALETTE]\n"
    "      What changed between two game files, PCX or PNG images (one picture each) or\n"
    "      manifests (a manifest stands for the file build would make), or between two\n"
    "      folders (files paired by their path below them; -r and -L as for info). An image\n"
    "      of a manifest or beside a game file is taken as build takes it (a palette that\n"
    "      another program rewrote mapped back into PALETTE, else the IMG's own, else\n"
    "      qorpicg.pal). Pictures are paired by index and compared as palette indices:\n"
    "      same, changed, added or removed; for a changed one the changed pixels and the\n"
    "      box around them, each header word that differs (width, height, offsets,\n"
    "      null_bytes, image_size, compressed; a PNG without oFFs or null_bytes has none, a\n"
    "      PCX has no place for them) and the palette entries that differ. --json prints\n"
    "      one JSON object per pair of files. --png DIR writes DIR/NAME-NNN.png for each\n"
    "      picture with changed pixels: unchanged pixels in grey by their lightness,\n"
    "      changed ones in their new colour (from the second picture's palette, else\n"
    "      PALETTE, else qorpicg.pal), the box framed in magenta. Exit status 0 when the\n"
    "      same, 1 when different, 2 on an error.\n"
    "\n"
    "  qorpic verify FILE|DIR... [--json] [-r] [-L] [-p PALETTE]\n"
    "      Loads and saves every game file (and game palette) in memory with the program's\n"
    "      own readers and writers (Save All for IMG and CIF, put for a texture archive, Save\n"
    "      Palette for .pal and .col) and compares the bytes: \"round trip byte for byte\", or\n"
    "      what would change and why (a headerless IMG given a header, a compressed CIF entry\n"
    "      written plain, bytes after the last entry). Notes tell what changes no byte but is\n"
    "      worth knowing (palette values above 63, pixels a texture archive never fills). A\n"
    "      folder stands for its game files, palettes and manifests (-r and -L as for info).\n"
    "      A manifest (NAME.EXT.json) is checked image by image: size; palette the same as\n"
    "      the export's (PALETTE, else the IMG's own, else qorpicg.pal), rewritten by another\n"
    "      program but mapped back exactly, or with colours it lacks; oFFs and null_bytes\n"
    "      that another program dropped. Where its game file is at hand (given too, at the\n"
    "      same path below its folder, beside the manifest, or here), build or put is run in\n"
    "      memory and the bytes compared. Exit status 0 when all would round-trip, else 1.\n"
    "\n"
    "  qorpic palette IN OUT\n"
    "      Converts a palette. The kind comes from the extension: .pal or .col is a game\n"
    "      palette (768 bytes of 0..63, or 776 bytes with an 8-byte header; written as 768),\n"
    "      .raw or .act is 768 bytes of 8-bit red, green, blue as other paint programs use\n"
    "      them, .gpl is a GIMP palette (its first line \"GIMP Palette\").\n"
    "\n"
    "Colours: the game's 6-bit values v (0..63) become 8-bit ones as (v << 2) | (v >> 4), so\n"
    "63 gives 255 and 8-bit values give v back when shifted right by two. Values above 63 count\n"
    "as 63 in every 8-bit palette written (.raw, .act, .gpl, PCX and PNG images); a .pal or\n"
    "a .col file keeps them as they stand.\n"
    "\n"
    "qorpic --version prints the version. Exit status 0 on success, 1 on any failure (diff:\n"
    "2 on an error); a file that cannot be read or written is reported with the system's\n"
    "reason (also \"File too large\" beyond ulimit -f). Files are replaced only by complete\n"
    "ones. A FIFO or a device where a file is read is refused, never waited on.\n";

// Takes the folder from the link to the running executable, so the result does not depend on the
// current folder or on how the program was called. It has no slash at its end; main adds one with
// the name of the data folder. Where the link cannot be read, the current folder stands in.
std::string program_dir() {
  char buf[4096];
  // readlink writes no terminator, so one byte of the buffer is held back for the zero set below.
  const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return ".";
  buf[n] = 0;
  char* slash = std::strrchr(buf, '/');
  if (slash == nullptr) return ".";
  *slash = 0;
  // For a program directly in the root folder this is an empty string, which still gives a correct
  // path once the caller adds "/data".
  return buf;
}

}  // namespace

// Whether a progress line stands on the terminal: a message first clears it.
bool progress_shown = false;

// The carriage return and the erase sequence wipe the progress line, so that the message does not
// land in the middle of it. The flag is left as it is; whoever draws the line has to keep it up to
// date.
void complain(const std::string& text) {
  if (progress_shown) std::fputs("\r\033[K", stderr);
  std::fprintf(stderr, "qorpic: %s\n", text.c_str());
}

namespace {

// The host path as the program resolves names, and the folder it lies in.
std::string host_path(const std::string& name) {
  char buf[4096];
  // An empty result means that there is no resolved path to use, and the name is then taken as it
  // was given.
  dos_resolve(name.c_str(), buf, sizeof buf);
  return buf[0] ? std::string(buf) : name;
}

// Gives a folder that can be passed to stat in each case: "a/b.img" gives "a", "b.img" gives ".",
// and "/b.img" gives "/" rather than an empty string.
std::string parent_of(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// The error of the folder a new file would go into, 0 if it can take one.
int folder_error(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return errno;
  if (!S_ISDIR(st.st_mode)) return ENOTDIR;
  // Making an entry in a folder takes both write and search permission, so both are asked for at
  // once.
  return access(path.c_str(), W_OK | X_OK) == 0 ? 0 : errno;
}

// Finds out after a failure what the system would object to, by probing the file and its folder
// again. The probes go first because they name a definite cause; err, the error the caller saw, is
// the answer only when they find nothing. The result is 0 when there is no reason to give.
int reason_code(const std::string& name, bool writing, int err) {
  // The probes must look at the same file that the program's own open calls reach, hence the
  // resolved path and not the name as typed.
  const std::string path = host_path(name);
  struct stat st;
  if (stat(path.c_str(), &st) != 0) {
    const int missing = errno;
    // A name too long, a loop of links, a file where a folder should be: so for a new file too.
    if (!writing || missing != ENOENT) return missing;
    // A missing file is normal when a new one is to be written, so the cause is looked for in the
    // folder that should take it.
    const int folder = folder_error(parent_of(path));
    return folder != 0 ? folder : err;
  }
  // This comes before the permission test, since access can succeed on a folder and would then
  // hide the real cause.
  if (S_ISDIR(st.st_mode)) return EISDIR;
  if (access(path.c_str(), writing ? W_OK : R_OK) != 0) return errno;
  if (writing) {
    const int folder = folder_error(parent_of(path));  // the new file is made beside the old
    if (folder != 0) return folder;
  }
  return err;
}

}  // namespace

// Code 0 becomes an empty string instead of strerror's text for "no error"; with_reason relies on
// that to leave the brackets off.
std::string system_reason(const std::string& name, bool writing, int err) {
  const int code = reason_code(name, writing, err);
  return code != 0 ? std::strerror(code) : "";
}

// Adds the reason in brackets where there is one: "cannot write" with ENOSPC as err, and nothing
// found by the probes, becomes "cannot write (No space left on device)".
std::string with_reason(const std::string& text, const std::string& name, bool writing, int err) {
  const std::string reason = system_reason(name, writing, err);
  return reason.empty() ? text : text + " (" + reason + ")";
}

// Tells whether a name may be opened for reading, without opening it: opening a FIFO could wait
// for a writer without end. A name that stat cannot find passes as true, so the open that follows
// reports the missing file with its own message. stat follows links, so a link to a regular file
// passes too. The error text is set only when the result is false.
bool regular_file(const std::string& name, std::string* error) {
  struct stat st;
  if (stat(host_path(name).c_str(), &st) != 0 || S_ISREG(st.st_mode)) return true;
  if (S_ISDIR(st.st_mode)) {  // as an open for reading would say
    *error = std::string("cannot open the file (") + std::strerror(EISDIR) + ")";
    return false;
  }
  const char* what = S_ISFIFO(st.st_mode)                         ? "a FIFO"
                     : S_ISSOCK(st.st_mode)                       ? "a socket"
                     : S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode) ? "a device"
                                                                  : "not a file";
  *error = std::string("not a regular file (") + what + "); nothing is read from it";
  return false;
}

// Writes a whole buffer under a name through the replace functions. Once open_replace has
// succeeded, each way out goes through exactly one of abort_replace or close_replace, and a new
// exit must do the same. On failure the error holds the caller's text for the step that failed,
// with the system's reason where one is found.
bool write_replace(const std::string& name, const void* data, size_t size,
                   const char* cannot_create, const char* cannot_write, std::string* error) {
  // with_reason falls back on errno, and a value left by some earlier call would otherwise be
  // reported as the cause of this failure.
  errno = 0;
  std::FILE* f = open_replace(name.c_str(), "wb");
  if (f == nullptr) {
    *error = with_reason(cannot_create, name, true, errno);
    return false;
  }
  // With size 0 the write is skipped, so data may be null then and the result is an empty file.
  if (size > 0 && std::fwrite(data, 1, size, f) != size) {
    // Saved before the cleanup, whose own system calls may change errno.
    const int err = errno;
    abort_replace(f);
    *error = with_reason(cannot_write, name, true, err);
    return false;
  }
  // Closing can still fail, as when buffered bytes do not fit on the disk, so success is reported
  // only after it.
  if (!close_replace(f)) {
    *error = with_reason(cannot_write, name, true, errno);
    return false;
  }
  return true;
}

std::string lower(std::string s) {
  // The cast matters for bytes above 127 in a name: as a signed char they are negative, and
  // tolower is undefined for such values.
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Cuts the folder and the last extension: "art/sample.cif" gives "sample" and "a.b.png" gives
// "a.b". A backslash counts as a separator here, unlike in base_name. A name whose only dot comes
// first, such as ".img", is kept whole, so a name is not reduced to nothing by its dot.
std::string stem(const std::string& name) {
  const size_t slash = name.find_last_of("/\\");
  std::string base = slash == std::string::npos ? name : name.substr(slash + 1);
  const size_t dot = base.rfind('.');
  if (dot != std::string::npos && dot > 0) base.resize(dot);
  return base;
}

// Loads a file into an emptied set and passes on its palette only when the load succeeded and the
// file had one of its own. Otherwise pal keeps what it held, so a caller can put a fallback there
// beforehand. Both pal and own_palette may be null.
boolean load_set(const char* filename, QORPIC_ARRAY& set, PALETTE* pal, bool* own_palette) {
  PALETTE read;
  boolean own = FALSE;
  set.destroy();
  // The palette goes into a local first, so that a load that fails midway cannot leave the
  // caller's palette half overwritten.
  const boolean ok = set.load_pic(filename, read.rgb, 0, &own);
  // A failed IMG load leaves its one picture half read in the set; what was not loaded is not
  // part of what the file holds. (A failed CIF keeps its whole entries before the bad one.)
  if (!ok && file_kind_of(filename) == FILE_KIND::IMG) set.destroy();
  if (own_palette != nullptr) *own_palette = ok && own;
  if (pal != nullptr && ok && own) *pal = read;
  return ok;
}

// Builds the message from the global error code, so it has to be called before another load or
// palette read can change that code.
std::string load_failure(const std::string& filename) {
  std::string text = filename + ": " + qor_error_msgs[qor_error_code];
  // Only these two codes get a system reason added. No errno is at hand here, so 0 is passed: if
  // the probes find nothing wrong with the file, the text stays without brackets.
  if (qor_error_code == QOR_ERR_OPEN || qor_error_code == QOR_ERR_SHORT)
    text = with_reason(text, filename, false, 0);
  return text;
}

// Only a forward slash separates here. A path that ends in a slash gives an empty string.
std::string base_name(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The folder part is cut off first, so that only the file's own name decides and not the name of a
// folder above it.
bool is_game_file(const std::string& path) { return is_picture_name(base_name(path).c_str()); }

// Accepts a name whose kind both holds pictures and can be saved. An unknown name has no row and
// gives false, as does a kind of picture file that is only read.
bool built_game_file(const std::string& name) {
  const FILE_KIND_ROW* kind = file_kind_row(name.c_str());
  return kind != nullptr && kind->io == FILE_IO::PICTURES && kind->saves;
}

// The formats tell a headerless IMG file by ".img" (in any case) anywhere in the name they are
// given, which was the bare name when the editor read a file in its own folder: a folder part with
// ".img" in it is
// named through a descriptor of the folder instead, which changes no folder of the program.
namespace {
// Holds the path to hand to the formats for one file. The object must outlive the use of name():
// the pointer belongs to its string, and the destructor closes the descriptor through which the
// path may lead.
class FOLDER_NAME {
 public:
  FOLDER_NAME(const std::string& folder, const std::string& base) {
    // Only the folder is tested, since ".img" in the base name is meant to be seen. "pics/a.img"
    // stays as it is, while "old.img.d/a.cif" becomes "/proc/self/fd/5/a.cif" if the descriptor is
    // 5.
    if (lower(folder).find(".img") == std::string::npos) {
      name_ = folder + "/" + base;
      return;
    }
    // O_PATH gives a descriptor that serves only to locate the folder, so no read permission on it
    // is needed. If the open fails, the plain path is used.
    fd_ = open(host_path(folder).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    name_ = fd_ < 0 ? folder + "/" + base : "/proc/self/fd/" + std::to_string(fd_) + "/" + base;
  }
  ~FOLDER_NAME() {
    if (fd_ >= 0) close(fd_);
  }
  // A copy would close the same descriptor a second time, perhaps after the number had been given
  // to another file.
  FOLDER_NAME(const FOLDER_NAME&) = delete;
  FOLDER_NAME& operator=(const FOLDER_NAME&) = delete;
  const char* name() const { return name_.c_str(); }

 private:
  // Stays -1 when the plain path is used, which tells the destructor that there is nothing to
  // close.
  int fd_ = -1;
  std::string name_;
};
}  // namespace

// Chooses how a path reaches the readers. A bare name goes straight to load_set, a texture archive
// with a folder part goes to load_texture, and the rest go to load_set under a name from
// FOLDER_NAME. On the texture route pal is not touched and own_palette is set to false.
boolean load_game_file(const std::string& path, QORPIC_ARRAY& set, PALETTE* pal,
                       bool* own_palette) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return load_set(path.c_str(), set, pal, own_palette);
  const std::string folder = slash == 0 ? "/" : path.substr(0, slash);
  const std::string base = path.substr(slash + 1);
  // The formats know a texture archive by its bare name.
  if (file_kind_of(base.c_str()) == FILE_KIND::TEXTURE) {
    // This route does not pass through load_set, so the emptying of the set and the palette flag
    // are handled here.
    set.destroy();
    if (own_palette != nullptr) *own_palette = false;
    return set.load_texture(path.c_str());
  }
  // FOLDER_NAME puts a slash between its two parts, so the root folder is passed as an empty
  // string: "/a.img" then comes out as "/a.img" and not "//a.img".
  const FOLDER_NAME name(folder == "/" ? "" : folder, base);
  return load_set(name.name(), set, pal, own_palette);
}

// Reads the palette under the same bare name that main registers as a data mask, so main's setup
// has to come first. The error is set only on failure and points the user to -p.
bool default_palette(PALETTE* pal, std::string* error) {
  if (load_qorpal("qorpicg.pal", pal->rgb)) return true;
  *error = std::string("no palette: qorpicg.pal could not be read (") +
           qor_error_msgs[qor_error_code] + "); give one with -p";
  return false;
}

}  // namespace qorpic

int main(int argc, char** argv) {
  using namespace qorpic;
  // A write beyond the file-size limit (ulimit -f) is then a failed write ("File too large") that
  // removes its temporary file and is reported, not a signal that ends the program midway.
  std::signal(SIGXFSZ, SIG_IGN);
  // The converter is not bound by the editor's 640 KiB world.
  dos_set_heap_size(1L << 30);
  // The folders are named from the program's own place: for a program in /usr/bin these are
  // /usr/bin/data and /usr/bin/../share/qorpicg. They must be registered before a command runs,
  // since commands may need the default palette.
  dos_add_data_dir((program_dir() + "/data").c_str());              // the build tree
  dos_add_data_dir((program_dir() + "/../share/qorpicg").c_str());  // an installed tree
  dos_add_data_dir(QORPICG_DATADIR);
  dos_add_data_mask("qorpicg.pal");

  std::vector<std::string> args(argv + 1, argv + argc);
  // Without arguments the help goes to standard error with status 1, as a wrong call; help that
  // was asked for goes to standard output with status 0.
  if (args.empty()) {
    std::fputs(HELP, stderr);
    return 1;
  }
  // All arguments are searched before a command is chosen, so "qorpic export DIR --help" prints
  // the help and exports nothing. The first of these options found decides. A file that is really
  // called "-h" has to be given as "./-h".
  for (const std::string& a : args) {
    if (a == "--help" || a == "-h") {
      std::fputs(HELP, stdout);
      return 0;
    }
    if (a == "--version") {
      std::printf("qorpic %s\n", QORPICG_VERSION);
      return 0;
    }
  }
  // The list is known not to be empty here. The command word is taken off, so each command sees
  // only its own arguments.
  const std::string command = args[0];
  args.erase(args.begin());
  // The plain word counts only in first place, so a file called "help" can still be an argument of
  // another command.
  if (command == "help") {
    std::fputs(HELP, stdout);
    return 0;
  }
  // The value a command returns is the exit status of the program, so a command must return the
  // statuses that the help text promises, such as 2 for an error in diff.
  if (command == "info") return cmd_info(args);
  if (command == "export") return cmd_export(args);
  if (command == "build") return cmd_build(args);
  if (command == "palette") return cmd_palette(args);
  if (command == "put") return cmd_put(args);
  if (command == "sheet") return cmd_sheet(args);
  if (command == "diff") return cmd_diff(args);
  if (command == "verify") return cmd_verify(args);
  // Reached only when no command matched, since each branch above returns.
  complain("unknown command '" + command + "'; see qorpic --help");
  return 1;
}
