// qorpic: a command-line converter for the game's picture files, on the program's own readers and
// writers: information on pictures, export to PCX or PNG, building IMG or CIF files from images,
// and converting palettes.
#include "qorpic.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "dos.h"

namespace qorpic {

namespace {

const char* const HELP =
    "usage: qorpic COMMAND ...\n"
    "\n"
    "  qorpic info [--json] FILE...\n"
    "      For every picture of each file: index, width x height, offsets, null_bytes,\n"
    "      image_size and whether it was compressed. FILE is read as the editor's Load\n"
    "      Picture reads it: by its name's last three characters (IMG, CIF), or as a\n"
    "      texture archive when it is named TEXTURE.nnn (given without a directory).\n"
    "      --json prints one JSON object per file.\n"
    "\n"
    "  qorpic export FILE [-p PALETTE] [-o DIR] [--png]\n"
    "      Writes every picture as DIR/NAME-NNN.pcx (or .png): NAME is the file's name\n"
    "      without its extension, NNN the picture's index from 000. The colours come from\n"
    "      PALETTE, else from the IMG file's own palette, else from qorpicg.pal.\n"
    "\n"
    "  qorpic build OUT.img|OUT.cif IMAGE...\n"
    "      An IMG file (one image) or a CIF file (up to 100) from 8-bit PCX or paletted PNG\n"
    "      images, their palette indices kept. A picture is at most 340 x 220 and 65000\n"
    "      pixels.\n"
    "\n"
    "  qorpic palette IN OUT\n"
    "      Converts a palette. The kind comes from the extension: .pal or .col is a game\n"
    "      palette (768 bytes of 0..63, or 776 bytes with an 8-byte header; written as 768),\n"
    "      .raw or .act is 768 bytes of 8-bit red, green, blue as other paint programs use\n"
    "      them, .gpl is a GIMP palette.\n"
    "\n"
    "Colours: the game's 6-bit values v (0..63) become 8-bit ones as (v << 2) | (v >> 4), so\n"
    "63 gives 255 and 8-bit values give v back when shifted right by two. Values above 63 count\n"
    "as 63 in every 8-bit palette written (.raw, .act, .gpl, PCX and PNG images); a .pal or\n"
    "a .col file keeps them as they stand.\n"
    "\n"
    "qorpic --version prints the version. Exit status 0 on success, 1 on any failure; a file\n"
    "that cannot be read or written is reported with the system's reason. Files are replaced\n"
    "only by complete ones.\n";

std::string program_dir() {
  char buf[4096];
  const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return ".";
  buf[n] = 0;
  char* slash = std::strrchr(buf, '/');
  if (slash == nullptr) return ".";
  *slash = 0;
  return buf;
}

}  // namespace

void complain(const std::string& text) { std::fprintf(stderr, "qorpic: %s\n", text.c_str()); }

namespace {

// The host path as the program resolves names, and the folder it lies in.
std::string host_path(const std::string& name) {
  char buf[4096];
  dos_resolve(name.c_str(), buf, sizeof buf);
  return buf[0] ? std::string(buf) : name;
}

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
  return access(path.c_str(), W_OK | X_OK) == 0 ? 0 : errno;
}

int reason_code(const std::string& name, bool writing, int err) {
  const std::string path = host_path(name);
  struct stat st;
  if (stat(path.c_str(), &st) != 0) {
    const int missing = errno;
    if (!writing) return missing;
    const int folder = folder_error(parent_of(path));
    return folder != 0 ? folder : err;
  }
  if (S_ISDIR(st.st_mode)) return EISDIR;
  if (access(path.c_str(), writing ? W_OK : R_OK) != 0) return errno;
  if (writing) {
    const int folder = folder_error(parent_of(path));   // the new file is made beside the old
    if (folder != 0) return folder;
  }
  return err;
}

}  // namespace

std::string system_reason(const std::string& name, bool writing, int err) {
  const int code = reason_code(name, writing, err);
  return code != 0 ? std::strerror(code) : "";
}

std::string with_reason(const std::string& text, const std::string& name, bool writing, int err) {
  const std::string reason = system_reason(name, writing, err);
  return reason.empty() ? text : text + " (" + reason + ")";
}

std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::string extension(const std::string& name) {
  const size_t slash = name.find_last_of("/\\");
  const size_t dot = name.rfind('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
  return lower(name.substr(dot + 1));
}

std::string stem(const std::string& name) {
  const size_t slash = name.find_last_of("/\\");
  std::string base = slash == std::string::npos ? name : name.substr(slash + 1);
  const size_t dot = base.rfind('.');
  if (dot != std::string::npos && dot > 0) base.resize(dot);
  return base;
}

namespace {
// The last three characters of a name, by which the formats choose their reader.
std::string extension_tail(const std::string& name) {
  return name.size() > 3 ? name.substr(name.size() - 3) : name;
}
}  // namespace

boolean load_set(const char* filename, QORPIC_ARRAY& set, PALETTE* pal, bool* own_palette) {
  // Only an IMG file that carries a palette writes into the buffer; two different fillings tell
  // whether it did, even for a palette that happens to equal one of them.
  PALETTE a, b;
  std::memset(b.rgb, 0xFF, sizeof b.rgb);
  set.destroy();
  const boolean ok = set.load_pic(filename, a.rgb, 0);
  bool own = std::memcmp(a.rgb, PALETTE().rgb, sizeof a.rgb) != 0;
  if (ok && !own) {
    QORPIC_ARRAY again;
    again.load_pic(filename, b.rgb, 0);
    own = std::memcmp(b.rgb, a.rgb, sizeof b.rgb) == 0;
  }
  // A failed IMG load leaves its one picture half read in the set; what was not loaded is not
  // part of what the file holds. (A failed CIF keeps its whole entries before the bad one.)
  if (!ok && lower(extension_tail(filename)) == "img") set.destroy();
  if (own_palette != nullptr) *own_palette = ok && own;
  if (pal != nullptr && ok && own) *pal = a;
  return ok;
}

std::string load_failure(const std::string& filename) {
  std::string text = filename + ": " + qor_error_msgs[qor_error_code];
  if (qor_error_code == QOR_ERR_OPEN || qor_error_code == QOR_ERR_SHORT)
    text = with_reason(text, filename, false, 0);
  const size_t slash = filename.find_last_of("/\\");
  if (qor_error_code == QOR_ERR_FORMAT && slash != std::string::npos &&
      istexture(filename.substr(slash + 1).c_str()))
    text += " (a texture archive is known by its bare name: run qorpic in its directory)";
  return text;
}

bool default_palette(PALETTE* pal, std::string* error) {
  if (load_qorpal("qorpicg.pal", pal->rgb)) return true;
  *error = std::string("no palette: qorpicg.pal could not be read (") + qor_error_msgs[qor_error_code] +
           "); give one with -p";
  return false;
}

}  // namespace qorpic

int main(int argc, char** argv) {
  using namespace qorpic;
  // The converter is not bound by the editor's 640 KiB world.
  dos_set_heap_size(1L << 30);
  dos_add_data_dir((program_dir() + "/data").c_str());              // the build tree
  dos_add_data_dir((program_dir() + "/../share/qorpicg").c_str());  // an installed tree
  dos_add_data_dir(QORPICG_DATADIR);
  dos_add_data_mask("qorpicg.pal");

  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty()) {
    std::fputs(HELP, stderr);
    return 1;
  }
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
  const std::string command = args[0];
  args.erase(args.begin());
  if (command == "help") {
    std::fputs(HELP, stdout);
    return 0;
  }
  if (command == "info") return cmd_info(args);
  if (command == "export") return cmd_export(args);
  if (command == "build") return cmd_build(args);
  if (command == "palette") return cmd_palette(args);
  complain("unknown command '" + command + "'; see qorpic --help");
  return 1;
}
