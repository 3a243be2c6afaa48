// Saving without losing the old file: the new contents go to a temporary file beside the old
// one, which is renamed over it only once everything has been written (and, while
// replace_durable holds, has reached the disk).
//
// Saves are kept to few system calls: the target is resolved once, when the save begins; the
// temporary file is named after its host path, so it needs no lookup of its own, and is created
// exclusively, so that no other file is ever overwritten; the checks of the old file and its
// permission bits come from one stat, and the bits go onto the open descriptor.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "dos.h"
#include "fileutil.h"

boolean replace_durable = TRUE;

namespace {

struct REPLACEMENT {
  FILE* f = nullptr;
  std::string name;     // the name as the caller gave it
  std::string target;   // host path of the file to replace
  std::string temp;     // host path of the temporary file
  bool keep_mode = false;
  mode_t mode = 0;      // the old file's permission bits, when keep_mode
};

constexpr int kMaxReplacements = 16;   // saves in progress at the same time
REPLACEMENT replacements[kMaxReplacements];
unsigned temp_counter = 0;

REPLACEMENT* find_replacement(FILE* f) {
  for (REPLACEMENT& r : replacements)
    if (f && r.f == f) return &r;
  return nullptr;
}

// A temporary file left by a program that ends in the middle of a save is removed.
void remove_unfinished() {
  for (REPLACEMENT& r : replacements) {
    if (!r.f) continue;
    fclose(r.f);
    dos_host_unlink(r.temp.c_str());
    r = REPLACEMENT();
  }
}

// The host path of filename as DOS would find it, also when it does not exist yet.
bool host_path(const char* filename, std::string* out) {
  char buf[4096];
  dos_resolve(filename, buf, sizeof buf);   // fills buf whenever the name fits
  if (buf[0] == 0) return false;
  *out = buf;
  return true;
}

// An existing target must be a file we may write, as an open for writing would demand; its
// permission bits are kept for the new file.
bool check_target(REPLACEMENT* r) {
  struct stat st;
  if (stat(r->target.c_str(), &st) != 0) return errno == ENOENT;
  if (S_ISDIR(st.st_mode) || access(r->target.c_str(), W_OK) != 0) return false;
  r->keep_mode = true;
  r->mode = st.st_mode & 07777;
  return true;
}

FILE* create_temp(REPLACEMENT* r, const char* mode) {
  const int access_mode = std::strchr(mode, '+') ? O_RDWR : O_WRONLY;
  // Until the bits are set, the new file is no more open to others than the old one.
  const mode_t create_mode = r->keep_mode ? (r->mode & 0666) : 0666;
  // Taken once: a child process shares it, and then simply moves on past the names in use.
  static const std::string pid = std::to_string(getpid());
  for (int attempt = 0; attempt < 100; attempt++) {
    r->temp = r->target + ".~" + pid + "-" + std::to_string(temp_counter++);
    const int fd = dos_host_open(r->temp.c_str(), access_mode | O_CREAT | O_EXCL | O_CLOEXEC, create_mode);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return nullptr;
    }
    FILE* f = fdopen(fd, mode);
    if (!f) {
      close(fd);
      dos_host_unlink(r->temp.c_str());
    }
    return f;
  }
  return nullptr;
}

}  // namespace

FILE* open_replace(const char* filename, const char* mode) {
  static bool cleanup_registered = false;
  write_log_entry("Attempting to open file '%s' in mode '%s'", filename ? filename : "", mode ? mode : "");
  REPLACEMENT* slot = nullptr;
  for (REPLACEMENT& r : replacements) {
    if (!r.f) {
      slot = &r;
      break;
    }
  }
  REPLACEMENT r;
  FILE* f = nullptr;
  if (slot && filename && *filename && mode && mode[0] == 'w' && host_path(filename, &r.target) &&
      check_target(&r))
    f = create_temp(&r, mode);
  if (!f) {
    write_log_entry("     Failed to open file!");
    return nullptr;
  }
  if (!cleanup_registered) {
    std::atexit(remove_unfinished);
    cleanup_registered = true;
  }
  r.f = f;
  r.name = filename;
  *slot = std::move(r);
  return f;
}

boolean close_replace(FILE* f) {
  REPLACEMENT* r = find_replacement(f);
  if (!r) {
    if (f) fclose(f);
    return FALSE;
  }
  bool ok = fflush(f) == 0 && !ferror(f);
  ok = ok && (!r->keep_mode || fchmod(fileno(f), r->mode) == 0);
  ok = ok && (!replace_durable || fsync(fileno(f)) == 0);
  ok = fclose(f) == 0 && ok;
  ok = ok && dos_host_rename(r->temp.c_str(), r->target.c_str()) == 0;
  if (!ok) {
    dos_host_unlink(r->temp.c_str());
    write_log_entry("     Failed to write file '%s'!", r->name.c_str());
  }
  *r = REPLACEMENT();
  return to_boolean(ok);
}

void abort_replace(FILE* f) {
  REPLACEMENT* r = find_replacement(f);
  if (!r) {
    if (f) fclose(f);
    return;
  }
  fclose(f);
  dos_host_unlink(r->temp.c_str());
  *r = REPLACEMENT();
}
