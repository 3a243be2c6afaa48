// Saving without losing the old file: the new contents go to a temporary file beside the old
// one, which is renamed over it only once everything has been written.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "dos.h"
#include "fileutil.h"

namespace {

struct REPLACEMENT {
  FILE* f = nullptr;
  std::string target;   // the name as the caller gave it
  std::string temp;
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
    dos_remove(r.temp.c_str());
    r = REPLACEMENT();
  }
}

bool host_path(const char* name, std::string* out) {
  char buf[4096];
  if (dos_resolve(name, buf, sizeof buf) != 0) return false;
  *out = buf;
  return true;
}

// An existing target must be a file we may write, as an open for writing would demand.
bool target_replaceable(const char* filename) {
  std::string host;
  if (!host_path(filename, &host)) return true;
  struct stat st;
  if (stat(host.c_str(), &st) != 0) return true;
  return !S_ISDIR(st.st_mode) && access(host.c_str(), W_OK) == 0;
}

FILE* create_temp(const char* filename, const char* mode, std::string* temp) {
  for (int attempt = 0; attempt < 100; attempt++) {
    *temp = std::string(filename) + ".~" + std::to_string(getpid()) + "-" + std::to_string(temp_counter++);
    if (fileexists(temp->c_str())) continue;
    return dos_fopen(temp->c_str(), mode);
  }
  return nullptr;
}

bool put_in_place(const REPLACEMENT& r) {
  std::string host_target, host_temp;
  if (!host_path(r.target.c_str(), &host_target))
    return dos_rename(r.temp.c_str(), r.target.c_str()) == 0;
  if (!host_path(r.temp.c_str(), &host_temp)) return false;
  struct stat st;
  if (stat(host_target.c_str(), &st) == 0 && chmod(host_temp.c_str(), st.st_mode & 07777) != 0)
    return false;
  return rename(host_temp.c_str(), host_target.c_str()) == 0;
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
  FILE* f = nullptr;
  std::string temp;
  if (slot && filename && *filename && mode && mode[0] == 'w' && target_replaceable(filename))
    f = create_temp(filename, mode, &temp);
  if (!f) {
    write_log_entry("     Failed to open file!");
    return nullptr;
  }
  if (!cleanup_registered) {
    std::atexit(remove_unfinished);
    cleanup_registered = true;
  }
  slot->f = f;
  slot->target = filename;
  slot->temp = temp;
  return f;
}

boolean close_replace(FILE* f) {
  REPLACEMENT* r = find_replacement(f);
  if (!r) {
    if (f) fclose(f);
    return FALSE;
  }
  bool ok = fflush(f) == 0 && !ferror(f) && fsync(fileno(f)) == 0;
  ok = fclose(f) == 0 && ok;
  ok = ok && put_in_place(*r);
  if (!ok) {
    dos_remove(r->temp.c_str());
    write_log_entry("     Failed to write file '%s'!", r->target.c_str());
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
  dos_remove(r->temp.c_str());
  *r = REPLACEMENT();
}
