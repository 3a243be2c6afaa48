// Unsaved work kept when the editor is ended from outside (SIGTERM, SIGINT, SIGHUP), loses its
// display or ends with a fatal error report: the whole set and the palette are written beside
// the user's files (qorpicg-recovered.cif, then -2, -3 ..., never over an earlier recovery), or,
// where that folder cannot be written, in the user's state folder under a name made from the
// folder's path. The next start in that folder says where they are.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "document.h"
#include "dos.h"
#include "fileutil.h"
#include "gutil.h"
#include "history.h"
#include "host.h"
#include "qorpicg.h"
#include "qorputil.h"
#include "xlib.h"

namespace {

constexpr const char* kBeside = "qorpicg-recovered";
// Numbers tried for a free name; a folder with this many recoveries has other troubles.
constexpr int kMaxNumber = 999;

// Set from start-up to the normal shutdown; a recovery runs at most once.
boolean armed = FALSE;

boolean any_picture() {
  for (int i = 0; i < pictures.num_pics && i < MAX_QOR_PICS; ++i)
    if (pictures.pics[i] != nullptr) return TRUE;
  return FALSE;
}

void report(const std::string& text, const char* reason) {
  std::fprintf(stderr, "QorPicG: %s (%s)\n", text.c_str(), reason);
  write_log_entry("%s (%s), recover_pictures()", text.c_str(), reason);
}

// base (a path without extension) numbered: base.ext for 1, base-n.ext after it.
std::string numbered(const std::string& base, int n, const char* ext) {
  return n == 1 ? base + ext : base + "-" + std::to_string(n) + ext;
}

bool exists(const std::string& name) {
  char host[4096];
  return dos_resolve(name.c_str(), host, sizeof host) == 0;
}

// The first number whose pictures and palette names are both free.
int free_number(const std::string& base) {
  for (int n = 1; n <= kMaxNumber; ++n)
    if (!exists(numbered(base, n, ".cif")) && !exists(numbered(base, n, ".pal"))) return n;
  return 0;
}

}  // namespace

std::string user_folder(const char* xdg_variable, const char* under_home) {
  const char* xdg = std::getenv(xdg_variable);
  std::string root;
  if (xdg != nullptr && xdg[0] == '/') {
    root = xdg;
  } else {
    const char* home = std::getenv("HOME");
    if (home == nullptr || home[0] != '/') return "";
    root = std::string(home) + "/" + under_home;
  }
  return root + "/qorpicg";
}

bool make_user_folders(const std::string& path) {
  for (size_t at = 1; at <= path.size(); ++at) {
    if (at < path.size() && path[at] != '/') continue;
    const std::string part = path.substr(0, at);
    struct stat st;
    if (stat(part.c_str(), &st) == 0) {
      if (!S_ISDIR(st.st_mode)) {
        errno = ENOTDIR;
        return false;
      }
      continue;
    }
    if (dos_host_mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
  }
  return true;
}

namespace {

std::string state_folder() { return user_folder("XDG_STATE_HOME", ".local/state"); }

// The name the state folder keeps a folder's recovery under: the folder's path with everything
// but letters, digits, '.', '-' and '_' made '_', cut to a length any file system takes, and a
// hash of the whole path so that two folders never share one.
std::string name_for_folder(const std::string& folder) {
  std::string safe;
  for (char c : folder) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       c == '.' || c == '-' || c == '_';
    safe += plain ? c : '_';
  }
  while (!safe.empty() && (safe[0] == '_' || safe[0] == '.')) safe.erase(0, 1);
  if (safe.size() > 80) safe.resize(80);
  uint32_t hash = 2166136261u;  // FNV-1a
  for (unsigned char c : folder) hash = (hash ^ c) * 16777619u;
  char tail[12];
  std::snprintf(tail, sizeof tail, "-%08x", hash);
  return safe + tail;
}

// The folder's path; for one removed from under the editor (which getcwd no longer names) the
// path the system still keeps for it.
std::string current_folder() {
  char cwd[4096];
  if (dos_getcwd(cwd, sizeof cwd) == 0) return cwd;
  const ssize_t n = readlink("/proc/self/cwd", cwd, sizeof cwd - 1);
  if (n <= 0) return "";
  cwd[n] = '\0';
  return cwd;
}

// The base (without number and extension) of this folder's recoveries in the state folder, or "".
std::string state_base() {
  const std::string dir = state_folder(), folder = current_folder();
  if (dir.empty() || folder.empty()) return "";
  return dir + "/" + name_for_folder(folder);
}

// Writes the set (if any) and the palette under base, numbered so that nothing earlier is
// replaced; the pictures' name, or "" when something could not be written.
std::string write_recovery(const std::string& base) {
  const int n = free_number(base);
  if (n == 0) return "";
  const std::string cif = numbered(base, n, ".cif"), pal_name = numbered(base, n, ".pal");
  const bool pics = any_picture();
  if (pics && !pictures.save_cif_unchecked(cif.c_str())) return "";
  if (pal != nullptr && !save_qorpal(pal_name.c_str(), pal)) {
    if (pics) dos_remove(cif.c_str());
    return "";
  }
  return pics ? cif : pal_name;
}

void emergency(const char* reason) { recover_pictures(reason); }

void at_exit() { recover_pictures("ended without a normal shutdown"); }

}  // namespace

void recover_pictures(const char* reason) {
  if (!armed) return;
  armed = FALSE;
  if (!pictures_dirty() && !history_changing()) return;
  const bool pics = any_picture();
  std::string written = write_recovery(kBeside);
  if (written.empty()) {
    // The folder of the pictures cannot take them (read only, another user's): the state folder.
    const std::string base = state_base();
    if (!base.empty() && make_user_folders(state_folder())) written = write_recovery(base);
  }
  if (written.empty()) {
    report(
        "Could not write the unsaved pictures to qorpicg-recovered.cif and qorpicg-recovered.pal",
        reason);
    return;
  }
  const std::string palette = written.substr(0, written.size() - 4) + ".pal";
  report(pics ? "Unsaved pictures written to " + written + " and " + palette
              : "Unsaved palette written to " + palette,
         reason);
}

void recovery_arm() {
  static boolean registered = FALSE;
  if (!registered)
    std::atexit(at_exit);  // after the log's handler, so it runs before the log closes
  registered = TRUE;
  armed = TRUE;
  host::set_emergency_handler(emergency);
  update_title();
}

void recovery_disarm() {
  armed = FALSE;
  host::set_emergency_handler(nullptr);
}

namespace {

// The recoveries beside the pictures, one a line in the order they were written, as many as
// a message holds (then how many more); each is named in the log.
std::string beside_list(int* count) {
  std::string names;
  int shown = 0;
  *count = 0;
  for (int n = 1; n <= kMaxNumber; ++n) {
    const std::string cif = numbered(kBeside, n, ".cif");
    if (!exists(cif)) {
      if (!exists(numbered(kBeside, n, ".pal"))) break;  // numbers are taken in order
      continue;
    }
    write_log_entry("Recovered pictures found in %s, recovery_notice()", cif.c_str());
    ++*count;
    if (shown < 3 && names.size() + cif.size() < 50) {
      names += (names.empty() ? "" : "\n") + cif;
      ++shown;
    }
  }
  if (*count > shown) names += "\nand " + std::to_string(*count - shown) + " more";
  return names;
}

// The newest recovery of this folder in the state folder not offered yet (an empty file beside
// it, ".offered", records the offer), or "".
std::string unoffered_state_recovery() {
  const std::string base = state_base();
  if (base.empty()) return "";
  std::string newest;
  for (int n = 1; n <= kMaxNumber; ++n) {
    const std::string cif = numbered(base, n, ".cif");
    struct stat st;
    if (stat(cif.c_str(), &st) != 0) {
      if (stat(numbered(base, n, ".pal").c_str(), &st) != 0) break;
      continue;
    }
    if (stat((cif + ".offered").c_str(), &st) != 0) newest = cif;
  }
  return newest;
}

void mark_offered(const std::string& cif) {
  const int fd = dos_host_open((cif + ".offered").c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
  if (fd >= 0) close(fd);
}

// Loads a recovered set as unsaved work, with its palette when that was kept whole.
void load_recovered(const std::string& cif) {
  if (!may_drop_pictures("Recovered Pictures")) return;
  if (!load_pic_file(cif.c_str(), "qorpicg-recovered.cif", FALSE)) return;
  unsigned char loaded[768];
  const std::string pal_name = cif.substr(0, cif.size() - 4) + ".pal";
  if (pal != nullptr && load_qorpal(pal_name.c_str(), loaded) &&
      std::memcmp(loaded, pal, sizeof loaded) != 0) {
    HISTORY_STEP step;
    doc_set_palette(loaded);
    x_put_pal_raw(pal, 256, 0);
  }
}

}  // namespace

void recovery_notice() {
  int count = 0;
  const std::string beside = beside_list(&count);
  const std::string kept = unoffered_state_recovery();
  if (count == 0 && kept.empty()) return;
  redraw_marked();
  if (count > 0)
    do_message_window("Recovered Pictures",
                      count == 1 ? "Unsaved pictures of an earlier run are in\n%s"
                                 : "Unsaved pictures of earlier runs are in\n%s",
                      beside.c_str());
  if (kept.empty()) return;
  write_log_entry("Recovered pictures found in %s, recovery_notice()", kept.c_str());
  mark_offered(kept);  // offered once, whatever the answer
  if (get_choice("Unsaved pictures of an earlier run were recovered.\nLoad them now",
                 "Recovered Pictures"))
    load_recovered(kept);
}
