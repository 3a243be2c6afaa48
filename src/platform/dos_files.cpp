// File names resolved as DOS did (case-insensitively, '\' or '/'), the data-directory fallback,
// the current directory, and directory search with DOS masks and attributes.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <map>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "dos.h"
#include "machine.h"

namespace {

constexpr size_t kPath = 4096;

bool is_sep(char c) { return c == '/' || c == '\\'; }

bool path_append(char* path, size_t& len, const char* comp, size_t n) {
  const bool need_sep = len > 0 && path[len - 1] != '/';
  if (len + (need_sep ? 1 : 0) + n + 1 > kPath) return false;
  if (need_sep) path[len++] = '/';
  std::memcpy(path + len, comp, n);
  len += n;
  path[len] = 0;
  return true;
}

// ---- Folder listings ---------------------------------------------------------------------------
// Names are matched against a listing of their folder kept from one lookup to the next, so that
// looking up a new name costs a stat of the folder, not a read of it. A listing is trusted while
// the folder's identity, times, size and link count are those it was read at. Changes the program
// makes through its own functions are applied to it as they happen; changes by others show in the
// folder's stamp. File systems stamp times in ticks (a few milliseconds, or whole seconds where
// the stamps carry no fraction), so a change by another program in the same tick as the reading
// could go unseen: such a listing is read once more at its first use after that tick (a change by
// another program in the same tick as one of ours, that leaves the folder's size alone, is only
// seen at the folder's next change).

struct Stamp {
  dev_t dev = 0;
  ino_t ino = 0;
  off_t size = 0;
  nlink_t links = 0;
  timespec mtime{}, ctime{};
};

bool same_folder(const Stamp& a, const Stamp& b) { return a.dev == b.dev && a.ino == b.ino; }

bool same_time(const timespec& a, const timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

bool same_stamp(const Stamp& a, const Stamp& b) {
  return same_folder(a, b) && a.size == b.size && a.links == b.links &&
         same_time(a.mtime, b.mtime) && same_time(a.ctime, b.ctime);
}

bool stamp_of(const char* dir, Stamp* s) {
  struct stat sb;
  if (stat(dir, &sb) != 0 || !S_ISDIR(sb.st_mode)) return false;
  s->dev = sb.st_dev;
  s->ino = sb.st_ino;
  s->size = sb.st_size;
  s->links = sb.st_nlink;
  s->mtime = sb.st_mtim;
  s->ctime = sb.st_ctim;
  return true;
}

std::string folded(const char* name) {
  std::string f(name);
  for (char& c : f) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return f;
}

struct Name {
  std::string name;
  unsigned char type;  // d_type as read: DT_DIR, DT_REG, ... or DT_UNKNOWN
};

struct Listing {
  bool used = false;
  bool racy = false;  // read in the tick of the folder's last change: read again later
  // Read while none of our changes was under way in the folder, and every change of ours since
  // applied to it: only such a listing is kept from one lookup to the next.
  bool settled = false;
  int joined = 0;                // changes of ours under way that will be applied to it
  unsigned long generation = 0;  // which reading the slot holds, for those changes to find it
  unsigned long last_use = 0;
  Stamp stamp;  // taken before the read
  // The names by their case-folded form; a bucket holds the names that differ only in case.
  std::unordered_map<std::string, std::vector<Name>> names;
};

constexpr int kListings = 4;
Listing listings[kListings];
unsigned long listing_clock = 0;
unsigned long listing_generation = 0;

// The listings are shared by the threads of the program, under one lock that is never held during
// a call that changes a folder, so that threads change names in one folder at the same time. Each
// change of ours counts as under way in its folder from before its call until after it (busy); a
// listing is read to be kept, and its stamp brought up to date, only while none is, so that a
// change by another thread never passes for one by another program. A change that begins in a
// folder with a settled listing joins it (applied when it ends), unless the folder changed since,
// which unsettles the listing. While changes of ours are under way the listing is trusted as it
// stands (a change by another program made meanwhile is seen at the folder's next change by
// another program).
std::mutex listing_lock;
std::map<std::pair<dev_t, ino_t>, int> busy;

int& busy_count(const Stamp& s) { return busy[{s.dev, s.ino}]; }

Listing* listing_of(const Stamp& s) {
  for (Listing& l : listings)
    if (l.used && same_folder(l.stamp, s)) return &l;
  return nullptr;
}

Listing* free_listing() {
  Listing* best = &listings[0];
  for (Listing& l : listings) {
    if (!l.used) return &l;
    if (l.last_use < best->last_use) best = &l;
  }
  return best;
}

long long ns_of(const timespec& t) {
  return static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_nsec;
}

long long now_ns() {
  timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  return ns_of(now);
}

// Whether time t (ns) still lies in the tick of the folder's last change.
bool within_tick(const Stamp& s, long long t) {
  const long long tick = s.mtime.tv_nsec == 0 ? 2000000000LL : 50000000LL;
  return t <= ns_of(s.mtime) + tick;
}

long folder_reads = 0;

bool read_listing(const char* dir, const Stamp& s, bool settled, Listing* l) {
  const long long now = now_ns();
  DIR* d = opendir(dir);
  if (d == nullptr) return false;
  ++folder_reads;
  l->names.clear();
  while (const dirent* e = readdir(d))
    l->names[folded(e->d_name)].push_back(Name{e->d_name, e->d_type});
  closedir(d);
  l->used = true;
  l->settled = settled;
  l->joined = 0;
  l->generation = ++listing_generation;
  l->stamp = s;
  l->racy = within_tick(s, now);
  return true;
}

// Whether a settled listing still shows the folder of stamp s.
bool still_current(const Listing& l, const Stamp& s) {
  return l.joined > 0 || (same_stamp(l.stamp, s) && !(l.racy && !within_tick(s, now_ns())));
}

// The listing of dir as it is now, read again if the folder changed; null if it cannot be read.
// With the lock held; s is the folder's stamp, taken before the lock.
Listing* current_listing(const char* dir, Stamp s) {
  Listing* l = listing_of(s);
  bool fresh = l != nullptr && l->settled && still_current(*l, s);
  const bool quiet = busy.count({s.dev, s.ino}) == 0;
  // A stamp taken before the lock may predate a change that ended meanwhile, and a listing is
  // kept only from a stamp taken while none of ours is under way: the folder is looked at again.
  if (!fresh && quiet) {
    if (!stamp_of(dir, &s)) return nullptr;
    l = listing_of(s);
    fresh = l != nullptr && l->settled && still_current(*l, s);
  }
  if (!fresh) {
    if (l == nullptr) l = free_listing();
    if (!read_listing(dir, s, quiet, l)) {
      *l = Listing();
      return nullptr;
    }
  }
  l->last_use = ++listing_clock;
  return l;
}

void split_host_path(const char* path, std::string* dir, std::string* leaf) {
  const char* slash = std::strrchr(path, '/');
  if (slash == nullptr) {
    *dir = ".";
    *leaf = path;
  } else {
    *dir = slash == path ? std::string("/") : std::string(path, static_cast<size_t>(slash - path));
    *leaf = slash + 1;
  }
}

// A change the program makes to one name: the folder's listing, if it was current before, is
// brought up to date afterwards instead of being read again.
class FolderChange {
 public:
  explicit FolderChange(const char* host_path) {
    machine::HeapExempt exempt;
    split_host_path(host_path, &dir_, &leaf_);
    if (leaf_.empty() || !stamp_of(dir_.c_str(), &folder_)) return;
    std::lock_guard<std::mutex> hold(listing_lock);
    ++busy_count(folder_);
    registered_ = true;
    Listing* l = listing_of(folder_);
    if (l == nullptr || !l->settled) return;
    Stamp now;
    if (l->joined == 0 && (!stamp_of(dir_.c_str(), &now) || !same_stamp(l->stamp, now))) {
      l->settled = false;  // changed by another program: read again when next looked at
      return;
    }
    ++l->joined;
    listing_ = l;
    generation_ = l->generation;
  }
  // A change that did not happen (its call failed) ends all the same.
  ~FolderChange() {
    apply([](std::vector<Name>&) {});
  }
  FolderChange(const FolderChange&) = delete;
  FolderChange& operator=(const FolderChange&) = delete;

  // The entry's type as the listing had it (DT_UNKNOWN when not listed).
  unsigned char removed() {
    unsigned char type = DT_UNKNOWN;
    apply([&](std::vector<Name>& bucket) {
      for (size_t i = 0; i < bucket.size(); ++i) {
        if (bucket[i].name != leaf_) continue;
        type = bucket[i].type;
        bucket.erase(bucket.begin() + static_cast<long>(i));
        break;
      }
    });
    return type;
  }
  void added(unsigned char type) {
    apply([&](std::vector<Name>& bucket) {
      for (const Name& n : bucket)
        if (n.name == leaf_) return;
      bucket.push_back(Name{leaf_, type});
    });
  }

 private:
  template <typename F>
  void apply(F change) {
    if (!registered_) return;
    registered_ = false;
    machine::HeapExempt exempt;
    std::lock_guard<std::mutex> hold(listing_lock);
    int& count = busy_count(folder_);
    const bool quiet = --count == 0;
    if (quiet) busy.erase({folder_.dev, folder_.ino});
    Listing* l = listing_;
    listing_ = nullptr;
    if (l == nullptr || l->generation != generation_) return;  // none, or read again meanwhile
    const std::string key = folded(leaf_.c_str());
    change(l->names[key]);
    if (l->names[key].empty()) l->names.erase(key);
    if (--l->joined > 0 || !l->settled || !quiet) return;
    // The last change under way: the stamp now shows ours and no other.
    Stamp s;
    if (!stamp_of(dir_.c_str(), &s) || !same_folder(s, l->stamp))
      *l = Listing();
    else
      l->stamp = s;
  }

  std::string dir_, leaf_;
  Stamp folder_;
  bool registered_ = false;
  Listing* listing_ = nullptr;
  unsigned long generation_ = 0;
};

// The entry of dir whose name equals name but for case: the exact one if present, else the first
// in byte order, so that the choice does not depend on the directory's order.
bool find_entry(const char* dir, const char* name, char* found) {
  char full[kPath];
  struct stat sb;
  if (std::snprintf(full, sizeof full, "%s/%s", dir, name) < static_cast<int>(sizeof full) &&
      lstat(full, &sb) == 0) {
    std::strcpy(found, name);
    return true;
  }
  machine::HeapExempt exempt;
  Stamp s;
  if (!stamp_of(dir, &s)) return false;
  std::lock_guard<std::mutex> hold(listing_lock);
  const Listing* l = current_listing(dir, s);
  if (l == nullptr) return false;
  const auto it = l->names.find(folded(name));
  if (it == l->names.end() || it->second.empty()) return false;
  const std::string* best = nullptr;
  for (const Name& n : it->second) {
    if (n.name == name) {
      best = &n.name;
      break;
    }
    if (best == nullptr || n.name < *best) best = &n.name;
  }
  std::strcpy(found, best->c_str());
  return true;
}

// Resolves every component of a DOS or host name; false only when the result does not fit.
// *exists tells whether the resolved name exists.
bool resolve(const char* name, char* out, bool* exists) {
  *exists = false;
  out[0] = 0;
  if (name == nullptr || name[0] == 0) return false;
  if (std::isalpha(static_cast<unsigned char>(name[0])) && name[1] == ':') name += 2;  // one drive
  size_t len = 0;
  if (is_sep(name[0])) {
    out[0] = '/';
    out[1] = 0;
    len = 1;
  }
  bool all_found = true;
  const char* p = name;
  while (*p != 0) {
    while (is_sep(*p)) ++p;
    const char* start = p;
    while (*p != 0 && !is_sep(*p)) ++p;
    const size_t n = static_cast<size_t>(p - start);
    if (n == 0) break;
    if (n >= NAME_MAX + 1) return false;
    char comp[NAME_MAX + 1];
    std::memcpy(comp, start, n);
    comp[n] = 0;
    char found[NAME_MAX + 1];
    const bool dots = std::strcmp(comp, ".") == 0 || std::strcmp(comp, "..") == 0;
    if (!dots && all_found && find_entry(len == 0 ? "." : out, comp, found)) {
      if (!path_append(out, len, found, std::strlen(found))) return false;
    } else {
      if (!dots) all_found = false;
      if (!path_append(out, len, comp, n)) return false;
    }
  }
  if (len == 0) path_append(out, len, ".", 1);
  struct stat sb;
  *exists = stat(out, &sb) == 0;
  return true;
}

bool read_only_mode(const char* mode) {
  return std::strchr(mode, 'r') != nullptr && std::strchr(mode, '+') == nullptr &&
         std::strchr(mode, 'w') == nullptr && std::strchr(mode, 'a') == nullptr;
}

bool bare_name(const char* name) { return std::strpbrk(name, "/\\:") == nullptr; }

constexpr int kMaxDataDirs = 8, kMaxDataMasks = 32;
char data_dirs[kMaxDataDirs][kPath];
int num_data_dirs = 0;
char data_masks[kMaxDataMasks][64];
int num_data_masks = 0;

FILE* open_from_data_dirs(const char* name, const char* mode) {
  bool wanted = false;
  for (int i = 0; i < num_data_masks && !wanted; ++i) wanted = dos_match_mask(data_masks[i], name);
  if (!wanted) return nullptr;
  char path[kPath];
  return dos_data_path(name, path, sizeof path) == 0 ? std::fopen(path, mode) : nullptr;
}

}  // namespace

int dos_data_path(const char* name, char* out, size_t out_size) {
  if (name == nullptr || out == nullptr || out_size == 0) return -1;
  for (int i = 0; i < num_data_dirs; ++i) {
    char joined[kPath], resolved[kPath];
    bool exists = false;
    if (std::snprintf(joined, sizeof joined, "%s/%s", data_dirs[i], name) >=
        static_cast<int>(sizeof joined))
      continue;
    if (resolve(joined, resolved, &exists) && exists && std::strlen(resolved) < out_size) {
      std::strcpy(out, resolved);
      return 0;
    }
  }
  out[0] = '\0';
  return -1;
}

FILE* dos_fopen(const char* name, const char* mode) {
  if (name == nullptr || mode == nullptr) {
    errno = EINVAL;
    return nullptr;
  }
  char resolved[kPath];
  bool exists = false;
  if (!resolve(name, resolved, &exists)) {
    errno = ENAMETOOLONG;
    return nullptr;
  }
  if (!exists && read_only_mode(mode) && bare_name(name)) {
    FILE* f = open_from_data_dirs(name, mode);
    if (f != nullptr) return f;
    errno = ENOENT;
    return nullptr;
  }
  if (exists || read_only_mode(mode)) return std::fopen(resolved, mode);
  FolderChange change(resolved);
  FILE* f = std::fopen(resolved, mode);
  if (f != nullptr) change.added(DT_REG);
  return f;
}

int dos_resolve(const char* name, char* out, size_t out_size) {
  char resolved[kPath];
  bool exists = false;
  const bool ok = resolve(name, resolved, &exists);
  if (out != nullptr && out_size > 0) {
    if (!ok || std::strlen(resolved) >= out_size) {
      out[0] = 0;
      return -1;
    }
    std::strcpy(out, resolved);
  }
  return ok && exists ? 0 : -1;
}

int dos_remove(const char* name) {
  char resolved[kPath];
  bool exists = false;
  if (!resolve(name, resolved, &exists) || !exists) {
    errno = ENOENT;
    return -1;
  }
  return dos_host_unlink(resolved);
}

// Replaces an existing target, so that a complete temporary file can take an old file's place.
int dos_rename(const char* from, const char* to) {
  char src[kPath], dst[kPath];
  bool src_exists = false, dst_exists = false;
  if (!resolve(from, src, &src_exists) || !src_exists || !resolve(to, dst, &dst_exists)) {
    errno = ENOENT;
    return -1;
  }
  return dos_host_rename(src, dst);
}

long dos_folder_reads() {
  std::lock_guard<std::mutex> hold(listing_lock);
  return folder_reads;
}

int dos_host_open(const char* host_path, int flags, unsigned mode) {
  if ((flags & O_CREAT) == 0) return open(host_path, flags, mode);
  FolderChange change(host_path);
  const int fd = open(host_path, flags, static_cast<mode_t>(mode));
  if (fd >= 0) change.added(DT_REG);
  return fd;
}

int dos_host_rename(const char* from, const char* to) {
  FolderChange gone(from), made(to);
  const int r = std::rename(from, to);
  if (r == 0) made.added(gone.removed());
  return r;
}

int dos_host_mkdir(const char* host_path, unsigned mode) {
  FolderChange change(host_path);
  const int r = mkdir(host_path, static_cast<mode_t>(mode));
  if (r == 0) change.added(DT_DIR);
  return r;
}

int dos_host_unlink(const char* host_path) {
  FolderChange change(host_path);
  const int r = std::remove(host_path);
  if (r == 0) change.removed();
  return r;
}

int dos_getcwd(char* buf, int size) {
  if (buf == nullptr || size <= 0) return -1;
  return getcwd(buf, static_cast<size_t>(size)) != nullptr ? 0 : -1;
}

int dos_chdir(const char* path) {
  char resolved[kPath];
  bool exists = false;
  if (!resolve(path, resolved, &exists) || !exists) {
    errno = ENOENT;
    return -1;
  }
  return chdir(resolved);
}

char dos_dir_separator() { return '/'; }

namespace {
int current_drive = 2;  // C:, the only drive there is
}

int dos_getdisk() { return current_drive; }

int dos_setdisk(int drive) {
  if (drive == 2) current_drive = drive;
  return 3;
}

void dos_add_data_dir(const char* dir) {
  if (dir == nullptr || num_data_dirs == kMaxDataDirs || std::strlen(dir) >= kPath) return;
  std::strcpy(data_dirs[num_data_dirs++], dir);
}

void dos_add_data_mask(const char* mask) {
  if (mask == nullptr || num_data_masks == kMaxDataMasks ||
      std::strlen(mask) >= sizeof data_masks[0])
    return;
  std::strcpy(data_masks[num_data_masks++], mask);
}

void dos_clear_data_dirs() {
  num_data_dirs = 0;
  num_data_masks = 0;
}

// ---- Masks -------------------------------------------------------------------------------------

namespace {

// '*' matches any run, '?' one character or the end of the part, as the DOS matcher padded names.
// Greedy, going back only to the last star: the text after a star is matched at its first
// possible place, since a later star can take up whatever lies between, so each name position is
// tried against each mask position at most once.
bool match_part(const char* m, size_t mn, const char* n, size_t nn) {
  size_t mi = 0, ni = 0;
  size_t star = SIZE_MAX,
         star_ni = 0;  // the mask position after the last star, and where it resumed
  while (true) {
    if (mi < mn && m[mi] == '*') {
      star = ++mi;
      star_ni = ni;
      continue;
    }
    if (mi == mn && ni == nn) return true;
    if (mi < mn && m[mi] == '?') {
      ++mi;
      if (ni < nn) ++ni;
      continue;
    }
    if (mi < mn && ni < nn &&
        std::tolower(static_cast<unsigned char>(m[mi])) ==
            std::tolower(static_cast<unsigned char>(n[ni]))) {
      ++mi;
      ++ni;
      continue;
    }
    if (star == SIZE_MAX || star_ni >= nn) return false;
    mi = star;
    ni = ++star_ni;
  }
}

// Splits a name into its base and its extension (after the last dot); "." and ".." are all base.
void split_name(const char* s, size_t* base_len, const char** ext) {
  const size_t len = std::strlen(s);
  const char* dot = std::strrchr(s, '.');
  if (dot == nullptr || std::strcmp(s, ".") == 0 || std::strcmp(s, "..") == 0) {
    *base_len = len;
    *ext = s + len;
  } else {
    *base_len = static_cast<size_t>(dot - s);
    *ext = dot + 1;
  }
}

}  // namespace

bool dos_match_mask(const char* mask, const char* name) {
  if (mask == nullptr || name == nullptr) return false;
  size_t mb, nb;
  const char *me, *ne;
  split_name(mask, &mb, &me);
  split_name(name, &nb, &ne);
  return match_part(mask, mb, name, nb) && match_part(me, std::strlen(me), ne, std::strlen(ne));
}

// ---- Directory search --------------------------------------------------------------------------

namespace {

struct Entry {
  std::string name;
  uint8_t attrib;
  uint32_t size;
};

struct Search {
  bool used = false;
  unsigned long stamp = 0;
  std::vector<Entry> entries;
  size_t next = 0;
};

constexpr int kSearches = 16;
Search searches[kSearches];
unsigned long search_clock = 0;

// A search that its caller abandoned is reclaimed when all slots are taken: the oldest goes.
int take_slot() {
  int best = 0;
  for (int i = 0; i < kSearches; ++i) {
    if (!searches[i].used) return i;
    if (searches[i].stamp < searches[best].stamp) best = i;
  }
  return best;
}

// A file is read-only when its owner may not write it (a property of the file, as on DOS, not of
// whoever asks, so that no further call is needed per file).
bool entry_attrib(int dir_fd, const char* name, uint8_t* attrib, uint32_t* size) {
  struct stat sb;
  if (fstatat(dir_fd, name, &sb, 0) != 0) return false;
  const bool dots = std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0;
  const uint8_t hidden = name[0] == '.' && !dots ? FA_HIDDEN : 0;
  if (S_ISDIR(sb.st_mode)) {
    *attrib = static_cast<uint8_t>(FA_DIREC | hidden);
    *size = 0;
  } else if (S_ISREG(sb.st_mode)) {
    *attrib =
        static_cast<uint8_t>(FA_ARCH | hidden | ((sb.st_mode & S_IWUSR) == 0 ? FA_RDONLY : 0));
    *size = sb.st_size > 0xFFFFFFFF ? 0xFFFFFFFFu : static_cast<uint32_t>(sb.st_size);
  } else {
    return false;
  }
  return true;
}

// The folder's entries that match mask and attrib, from its listing; a directory's type comes with
// the listing, everything else is looked at.
void fill_search(Search* s, const char* dir, const char* mask, int attrib) {
  Stamp stamp;
  if (!stamp_of(dir, &stamp)) return;
  std::lock_guard<std::mutex> hold(listing_lock);
  const Listing* l = current_listing(dir, stamp);
  const int dir_fd = l != nullptr ? open(dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC) : -1;
  if (dir_fd < 0) return;
  const bool root = std::strcmp(dir, "/") == 0;
  for (const auto& bucket : l->names) {
    for (const Name& n : bucket.second) {
      const char* name = n.name.c_str();
      const bool dots = std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0;
      if ((root && dots) || n.name.size() >= sizeof(dos_find_t::name) ||
          !dos_match_mask(mask, name))
        continue;
      uint8_t a = 0;
      uint32_t size = 0;
      if (n.type == DT_DIR) {
        a = static_cast<uint8_t>(FA_DIREC | (name[0] == '.' && !dots ? FA_HIDDEN : 0));
      } else if (!entry_attrib(dir_fd, name, &a, &size)) {
        continue;
      }
      // Hidden, system and directory entries are found only when asked for.
      if ((a & (FA_HIDDEN | FA_SYSTEM | FA_DIREC) & ~attrib) != 0) continue;
      s->entries.push_back(Entry{n.name, a, size});
    }
  }
  close(dir_fd);
}

// A handle names its slot and the search that took it, so a stale handle closes nothing new.
int make_handle(int slot) {
  return static_cast<int>(((searches[slot].stamp & 0x3FFFFFF) << 4) | slot);
}

int slot_of(const dos_find_t* f) {
  const int slot = f->handle & 15;
  if (f->handle <= 0 || !searches[slot].used || make_handle(slot) != f->handle) return -1;
  return slot;
}

bool next_entry(dos_find_t* f) {
  const int slot = slot_of(f);
  if (slot < 0) return false;
  Search& s = searches[slot];
  if (s.next >= s.entries.size()) {
    dos_findclose(f);
    return false;
  }
  const Entry& e = s.entries[s.next++];
  std::snprintf(f->name, sizeof f->name, "%s", e.name.c_str());
  f->attrib = e.attrib;
  f->size = e.size;
  return true;
}

}  // namespace

int dos_findfirst(const char* path_and_mask, dos_find_t* f, int attrib) {
  if (path_and_mask == nullptr || f == nullptr) return -1;
  machine::HeapExempt exempt;
  f->handle = 0;
  std::string pattern = path_and_mask, dir_part, mask;
  const size_t cut = pattern.find_last_of("/\\");
  if (cut == std::string::npos) {
    mask = pattern;
    if (pattern.size() >= 2 && pattern[1] == ':') mask = pattern.substr(2);
  } else {
    dir_part = pattern.substr(0, cut + 1);
    mask = pattern.substr(cut + 1);
  }
  char dir[kPath];
  bool exists = false;
  if (!resolve(dir_part.empty() ? "." : dir_part.c_str(), dir, &exists) || !exists) {
    errno = ENOENT;
    return -1;
  }
  const int slot = take_slot();
  Search& s = searches[slot];
  s.entries.clear();
  s.next = 0;
  fill_search(&s, dir, mask.c_str(), attrib);
  std::sort(s.entries.begin(), s.entries.end(),
            [](const Entry& a, const Entry& b) { return a.name < b.name; });
  s.used = true;
  s.stamp = ++search_clock;
  f->handle = make_handle(slot);
  if (next_entry(f)) return 0;
  errno = ENOENT;
  return -1;
}

int dos_findnext(dos_find_t* f) {
  if (f == nullptr) return -1;
  machine::HeapExempt exempt;
  if (next_entry(f)) return 0;
  errno = ENOENT;
  return -1;
}

void dos_findclose(dos_find_t* f) {
  if (f == nullptr) return;
  const int slot = slot_of(f);
  f->handle = 0;
  if (slot < 0) return;
  machine::HeapExempt exempt;
  searches[slot].used = false;
  searches[slot].entries.clear();
  searches[slot].entries.shrink_to_fit();
}
