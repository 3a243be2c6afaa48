// A file named on the command line (a file manager's "Open With", a shell): the editor starts in
// the file's folder and loads it through the File commands' own loads, without their dialogs.
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstring>

#include "gutil.h"
#include "qorpicg.h"

namespace {

const char usage_text[] =
    "Usage: qorpicg [FILE]\n"
    "       qorpicg --help | --version\n"
    "\n"
    "QorPicG, a 256-colour paint program for the game's pictures, in a window.\n"
    "With FILE it starts in the file's folder and loads the file as the File menu would:\n"
    "  *.img, *.cif, TEXTURE.nnn   Load Picture\n"
    "  *.pcx, *.png                Load PCX\n"
    "  *.pal, *.col                Load Palette\n"
    "A folder for FILE starts it in that folder with nothing loaded.\n"
    "\n"
    "  -h, --help     show this text and exit\n"
    "  -V, --version  show the version and exit\n";

// In the order of the loads in open_start_file.
enum class StartKind { NONE, PICTURE, IMAGE, PALETTE };

// The name in the folder changed to, or the whole path when that folder could not be entered. A
// fixed buffer: the program's heap is accounted from its first block, and this lives to the end.
StartKind start_kind = StartKind::NONE;
char start_name[PATH_MAX];

bool ends_with(const char* name, const char* tail) {
  const size_t n = std::strlen(name), t = std::strlen(tail);
  if (n < t) return false;
  for (size_t i = 0; i < t; ++i)
    if ((name[n - t + i] | 0x20) != tail[i]) return false;
  return true;
}

// Chosen by the name, as the commands' masks choose; any other name goes to Load Picture, whose
// reader names what is wrong with it.
StartKind kind_of(const char* name) {
  if (ends_with(name, ".pcx") || ends_with(name, ".png")) return StartKind::IMAGE;
  if (ends_with(name, ".pal") || ends_with(name, ".col")) return StartKind::PALETTE;
  return StartKind::PICTURE;
}

int usage_error(const char* what, const char* arg) {
  std::fprintf(stderr, "qorpicg: %s '%s'\n%s", what, arg, usage_text);
  return 2;
}

// The folder part is entered now; a file that does not exist is still taken, so that its load
// fails in the editor with the command's own error window. Something that is neither a file nor
// a folder (a FIFO, a device) is refused at once: opening it could wait for ever. FALSE then.
bool take_start_file(const char* path) {
  struct stat st;
  if (stat(path, &st) == 0 && S_ISDIR(st.st_mode)) {
    if (chdir(path) != 0) std::fprintf(stderr, "qorpicg: cannot enter the folder '%s'\n", path);
    return true;
  }
  if (stat(path, &st) == 0 && !S_ISREG(st.st_mode)) {
    std::fprintf(stderr, "qorpicg: '%s': not a regular file\n", path);
    return false;
  }
  if (std::strlen(path) >= sizeof start_name) return true;  // no such file can exist
  std::strcpy(start_name, path);
  char* slash = std::strrchr(start_name, '/');
  if (slash != nullptr) {
    const char* base = path + (slash - start_name) + 1;
    *slash = '\0';
    if (base[0] != '\0' && chdir(slash == start_name ? "/" : start_name) == 0)
      std::memmove(start_name, base, std::strlen(base) + 1);
    else
      std::strcpy(start_name, path);
  }
  start_kind = kind_of(start_name);
  return true;
}

// Load Picture's load, without its dialog. Nothing is unsaved yet at start, so nothing is asked.
boolean load_start_pictures() {
  return to_boolean(may_drop_pictures("Load Pic") && load_pic_named(TRUE));
}

// The name buffers of the commands hold 80 characters.
bool fits(const char* name) { return std::strlen(name) < 81; }

}  // namespace

int qorpicg_command_line(int argc, char** argv) {
  start_kind = StartKind::NONE;
  const char* file = nullptr;
  bool options_end = false;
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    if (!options_end && arg[0] == '-' && arg[1] != '\0') {
      if (std::strcmp(arg, "--") == 0) {
        options_end = true;
      } else if (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0) {
        std::fputs(usage_text, stdout);
        return 0;
      } else if (std::strcmp(arg, "--version") == 0 || std::strcmp(arg, "-V") == 0) {
        std::printf("qorpicg %s\n", QORPICG_VERSION);
        return 0;
      } else {
        return usage_error("unknown option", arg);
      }
    } else if (file != nullptr) {
      return usage_error("one FILE only; also given", arg);
    } else {
      file = arg;
    }
  }
  if (file != nullptr && !take_start_file(file)) return 1;
  return -1;
}

void open_start_file() {
  struct Load {
    char* name;         // the command's name buffer
    boolean (*load)();  // its load once the dialog has given the name
  };
  // A PNG goes the PCX way: the image import picks its reader by the name.
  static const Load loads[] = {{pic_filename, load_start_pictures},
                               {pcx_filename, load_pcx_named},
                               {qorpal_filename, load_pal_named}};
  const StartKind kind = start_kind;
  start_kind = StartKind::NONE;  // once, at start
  if (kind == StartKind::NONE) return;
  const Load& how = loads[static_cast<int>(kind) - 1];
  const bool named = fits(start_name);
  if (named) std::strcpy(how.name, start_name);
  // Draw the editor first, so that an error window opens over it rather than over a blank screen.
  redraw_screen();
  redraw_status();
  if (named)
    how.load();
  else
    do_error_message("File Error", "The file name is too long:\n'%.60s...'", start_name);
}
