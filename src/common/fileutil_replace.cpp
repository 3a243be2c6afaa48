// Saving without losing the old file: the new contents go to a temporary file beside the old
// one, which is renamed over it only once everything has been written (and, while
// replace_durable holds, has reached the disk).
//
// Saves are kept to few system calls: the target is resolved once, when the save begins; the
// temporary file is named after its host path, so it needs no lookup of its own; the checks of
// the old file and its permission bits come from one stat, and the bits go onto the open
// descriptor. The temporary name is fixed per target and locked while a save writes it, so that
// a save cut short (the program killed) leaves one file that the next save takes over.
//
// Threads may save different files at the same time: the table of saves in progress has a lock
// of its own, held only while an entry is added, taken out or looked at.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "dos.h"
#include "fileutil.h"

boolean replace_durable = TRUE;

namespace {

struct REPLACEMENT {
  FILE* f = nullptr;
  std::string name;    // the name as the caller gave it
  std::string target;  // host path of the file to replace
  std::string temp;    // host path of the temporary file
  bool keep_mode = false;
  mode_t mode = 0;  // the old file's permission bits, when keep_mode
};

std::mutex replacements_lock;
std::vector<REPLACEMENT> replacements;  // saves in progress

// The save of f, taken out of the table; false (and r untouched) when f is none of ours.
bool take_replacement(FILE* f, REPLACEMENT* r) {
  std::lock_guard<std::mutex> hold(replacements_lock);
  for (size_t i = 0; f && i < replacements.size(); ++i) {
    if (replacements[i].f != f) continue;
    *r = std::move(replacements[i]);
    replacements.erase(replacements.begin() + static_cast<long>(i));
    return true;
  }
  return false;
}

// A temporary file left by a program that ends in the middle of a save is removed.
void remove_unfinished() {
  std::lock_guard<std::mutex> hold(replacements_lock);
  for (REPLACEMENT& r : replacements) {
    fclose(r.f);
    dos_host_unlink(r.temp.c_str());
  }
  replacements.clear();
}

// The host path of filename as DOS would find it, also when it does not exist yet.
bool host_path(const char* filename, std::string* out) {
  char buf[4096];
  dos_resolve(filename, buf, sizeof buf);  // fills buf whenever the name fits
  if (buf[0] == 0) return false;
  *out = buf;
  return true;
}

// A symbolic link stays a link: the file it leads to (through every link of a chain, also one
// that does not exist yet) is the one replaced, beside itself.
bool follow_links(std::string* path) {
  for (int hops = 0; hops < 40; hops++) {
    struct stat st;
    if (lstat(path->c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return true;
    char to[4096];
    const ssize_t n = readlink(path->c_str(), to, sizeof to - 1);
    if (n <= 0) return false;
    to[n] = 0;
    const size_t slash = path->rfind('/');
    if (to[0] == '/' || slash == std::string::npos)
      *path = to;
    else
      *path = path->substr(0, slash + 1) + to;
  }
  return false;  // a loop
}

// An existing target must be a file we may write, as an open for writing would demand; its
// permission bits are kept for the new file.
bool check_target(REPLACEMENT* r) {
  struct stat st;
  if (stat(r->target.c_str(), &st) != 0) return errno == ENOENT;
  if (S_ISDIR(st.st_mode)) {
    errno = EISDIR;
    return false;
  }
  // A FIFO or a device is not replaced by a file (the rename would take its place).
  if (!S_ISREG(st.st_mode)) {
    errno = FILE_NOT_REGULAR;
    return false;
  }
  if (access(r->target.c_str(), W_OK) != 0) return false;
  r->keep_mode = true;
  r->mode = st.st_mode & 07777;
  return true;
}

// The temporary file's name: fixed per target, so that one left by a save that was cut short is
// taken over by the next save of that target instead of piling up; cut (with a hash of the whole
// name, at a character boundary) where the target's name leaves no room for the suffix.
std::string temp_name(const std::string& target) {
  static const char kSuffix[] = ".~tmp";
  const size_t slash = target.rfind('/');
  const size_t leaf_at = slash == std::string::npos ? 0 : slash + 1;
  const std::string leaf = target.substr(leaf_at);
  if (leaf.size() + sizeof kSuffix - 1 <= NAME_MAX) return target + kSuffix;
  uint32_t hash = 2166136261u;  // FNV-1a
  for (unsigned char c : leaf) hash = (hash ^ c) * 16777619u;
  char tail[16];
  std::snprintf(tail, sizeof tail, "~%08x", hash);
  size_t keep = NAME_MAX - (sizeof kSuffix - 1) - std::strlen(tail);
  while (keep > 0 && (static_cast<unsigned char>(leaf[keep]) & 0xC0) == 0x80) --keep;
  return target.substr(0, leaf_at) + leaf.substr(0, keep) + tail + kSuffix;
}

// The save holds a lock on its temporary file while it writes; a lock that can be taken means the
// file is left over from a save that ended (locks end with their process). The name must still
// be the locked file, a plain file of one link, when the lock is ours (never a link planted there).
bool still_ours(int fd, const std::string& name) {
  struct stat by_fd, by_name;
  return fstat(fd, &by_fd) == 0 && lstat(name.c_str(), &by_name) == 0 && S_ISREG(by_fd.st_mode) &&
         by_fd.st_nlink == 1 && by_fd.st_dev == by_name.st_dev && by_fd.st_ino == by_name.st_ino;
}

int take_temp(const std::string& name, int access_mode, mode_t create_mode) {
  for (int attempt = 0; attempt < 10; attempt++) {
    const int fd =
        dos_host_open(name.c_str(), access_mode | O_CREAT | O_NOFOLLOW | O_CLOEXEC, create_mode);
    if (fd < 0) return -1;
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {  // another save of the same file is under way
      close(fd);
      return -1;
    }
    if (still_ours(fd, name)) {
      if (ftruncate(fd, 0) == 0) return fd;
      close(fd);
      return -1;
    }
    close(fd);  // renamed away or replaced meanwhile: try the name again
  }
  return -1;
}

FILE* create_temp(REPLACEMENT* r, const char* mode) {
  // Until the bits are set, the new file is no more open to others than the old one.
  const mode_t create_mode = r->keep_mode ? (r->mode & 0666) : 0666;
  r->temp = temp_name(r->target);
  const int fd = take_temp(r->temp, std::strchr(mode, '+') ? O_RDWR : O_WRONLY, create_mode);
  if (fd < 0) return nullptr;
  if (r->keep_mode && fchmod(fd, create_mode) != 0) {
    close(fd);
    return nullptr;
  }
  FILE* f = fdopen(fd, mode);
  if (!f) {
    close(fd);
    dos_host_unlink(r->temp.c_str());
  }
  return f;
}

// The target named exactly: a link in its place is refused, never followed (rename would put the
// new file in place of the link, not of the file it leads to).
bool exact_target(const char* filename, std::string* out) {
  struct stat st;
  if (lstat(filename, &st) == 0 && S_ISLNK(st.st_mode)) {
    errno = ELOOP;
    return false;
  }
  *out = filename;
  return true;
}

FILE* open_replace_as(const char* filename, const char* mode, bool exact) {
  write_log_entry("Attempting to open file '%s' in mode '%s'", filename ? filename : "",
                  mode ? mode : "");
  REPLACEMENT r;
  FILE* f = nullptr;
  if (filename && *filename && mode && mode[0] == 'w' &&
      (exact ? exact_target(filename, &r.target)
             : host_path(filename, &r.target) && follow_links(&r.target)) &&
      check_target(&r))
    f = create_temp(&r, mode);
  if (!f) {
    const int err = errno;  // for the caller's message
    write_log_entry("     Failed to open file!");
    errno = err;
    return nullptr;
  }
  r.f = f;
  r.name = filename;
  std::lock_guard<std::mutex> hold(replacements_lock);
  static bool cleanup_registered = false;
  if (!cleanup_registered) {
    std::atexit(remove_unfinished);
    cleanup_registered = true;
  }
  replacements.push_back(std::move(r));
  return f;
}

}  // namespace

FILE* open_replace(const char* filename, const char* mode) {
  return open_replace_as(filename, mode, false);
}

FILE* open_replace_exact(const char* host_path, const char* mode) {
  return open_replace_as(host_path, mode, true);
}

boolean close_replace(FILE* f) {
  REPLACEMENT r;
  if (!take_replacement(f, &r)) {
    if (f) fclose(f);
    return FALSE;
  }
  bool ok = fflush(f) == 0 && !ferror(f);
  ok = ok && (!r.keep_mode || fchmod(fileno(f), r.mode) == 0);
  ok = ok && (!replace_durable || fsync(fileno(f)) == 0);
  ok = fclose(f) == 0 && ok;
  ok = ok && dos_host_rename(r.temp.c_str(), r.target.c_str()) == 0;
  if (!ok) {
    const int err = errno;  // the failing call's, for the caller's message
    dos_host_unlink(r.temp.c_str());
    write_log_entry("     Failed to write file '%s'!", r.name.c_str());
    errno = err;
  }
  return to_boolean(ok);
}

void abort_replace(FILE* f) {
  REPLACEMENT r;
  if (!take_replacement(f, &r)) {
    if (f) fclose(f);
    return;
  }
  const int err = errno;  // why the caller gave up the save
  fclose(f);
  dos_host_unlink(r.temp.c_str());
  errno = err;
}
