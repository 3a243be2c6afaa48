// qorpic: batch work over files and whole installs: finding the game files of folders, running
// the files on threads, the progress line and the closing count.
//
// Threads: the program's code that a file's work calls is safe beside other threads (each thread
// has its own qor_error_code, the name lookups and the table of saves in progress lock themselves,
// no folder is made current), so files load, encode and write at the same time; the batch locks
// only its counts and the messages, and lets the files take their names one after another in
// their order.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include "dos.h"
#include "qorpic.h"
#include "qorpic_count.h"

namespace qorpic {

namespace {

double now_seconds() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

bool is_folder(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string join(const std::string& dir, const std::string& name) {
  if (dir.empty() || dir == ".") return name;
  return dir.back() == '/' ? dir + name : dir + "/" + name;
}

// A folder by device and inode, for the loop check of followed links.
struct FOLDER_ID {
  dev_t dev;
  ino_t ino;
  bool operator==(const FOLDER_ID& o) const { return dev == o.dev && ino == o.ino; }
};

struct WALK {
  bool recursive;
  bool follow_links;
  const std::function<bool(const std::string&)>* wanted;  // the files taken from folders
  std::vector<INPUT>* inputs;
  int* failures;
  std::vector<FOLDER_ID> above;  // the folders the walk is in, outermost first
};

// A game file found or given: taken when it can be read without waiting (a FIFO named a.img
// would hang the loader), else reported. One that does not exist is taken and fails when loaded.
void take_file(const std::string& path, const std::string& out_root, const std::string& out_sub,
               WALK* w) {
  std::string error;
  if (!regular_file(path, &error)) {
    complain(path + ": " + error);
    ++*w->failures;
    return;
  }
  w->inputs->push_back({path, out_sub.empty() ? out_root : join(out_root, out_sub), out_sub});
}

// The game files of a folder (and, recursive, of its subfolders), with the output folder of each.
// A link to a folder is followed only when asked, and never into a folder the walk is in.
void walk(const std::string& dir, const std::string& out_root, const std::string& out_sub,
          WALK* w) {
  DIR* d = opendir(dir.c_str());
  if (d == nullptr) {
    complain(dir + ": the folder cannot be read (" + std::strerror(errno) + ")");
    ++*w->failures;
    return;
  }
  struct stat here;
  const bool known = fstat(dirfd(d), &here) == 0;
  if (known) w->above.push_back({here.st_dev, here.st_ino});
  std::vector<std::string> names;
  while (dirent* e = readdir(d)) {
    const std::string n = e->d_name;
    if (n != "." && n != "..") names.push_back(n);
  }
  closedir(d);
  std::sort(names.begin(), names.end());
  for (const std::string& n : names) {
    const std::string path = join(dir, n);
    struct stat st, to;
    const bool there = lstat(path.c_str(), &st) == 0;
    const bool link = there && S_ISLNK(st.st_mode);
    const bool folder =
        there && (link ? stat(path.c_str(), &to) == 0 && S_ISDIR(to.st_mode) : S_ISDIR(st.st_mode));
    if (!folder) {
      if ((*w->wanted)(n)) take_file(path, out_root, out_sub, w);
      continue;
    }
    if (!w->recursive) continue;
    if (link && !w->follow_links) {
      complain(path + ": a link to a folder, not followed (-L follows links)");
      continue;
    }
    const FOLDER_ID id = link ? FOLDER_ID{to.st_dev, to.st_ino} : FOLDER_ID{st.st_dev, st.st_ino};
    if (std::find(w->above.begin(), w->above.end(), id) != w->above.end()) {
      complain(path + ": leads back into a folder it lies in; not followed (a loop)");
      continue;
    }
    walk(path, out_root, join(out_sub, n), w);
  }
  if (known) w->above.pop_back();
}

}  // namespace

void collect_inputs(const std::vector<std::string>& args, bool recursive, bool follow_links,
                    const std::string& out_root, std::vector<INPUT>* inputs, int* failures) {
  collect_inputs(args, recursive, follow_links, out_root, is_game_file, inputs, failures);
}

void collect_inputs(const std::vector<std::string>& args, bool recursive, bool follow_links,
                    const std::string& out_root,
                    const std::function<bool(const std::string&)>& wanted,
                    std::vector<INPUT>* inputs, int* failures) {
  for (const std::string& a : args) {
    WALK w{recursive, follow_links, &wanted, inputs, failures, {}};
    if (is_folder(a)) {
      walk(a, out_root, "", &w);
    } else {
      take_file(a, out_root, "", &w);  // a file of no known kind fails when loaded
    }
  }
}

int parse_jobs(const std::string& text) {
  char* end = nullptr;
  const long n = std::strtol(text.c_str(), &end, 10);
  if (text.empty() || *end != 0 || n < 1 || n > 1024) return 0;
  return static_cast<int>(n);
}

bool make_folders(const std::string& path, std::string* error) {
  if (path.empty() || is_folder(path)) return true;
  const size_t slash = path.find_last_of('/');
  if (slash != std::string::npos && slash > 0 && !make_folders(path.substr(0, slash), error))
    return false;
  if (dos_host_mkdir(path.c_str(), 0777) == 0 || (errno == EEXIST && is_folder(path))) return true;
  const int err = errno == EEXIST ? ENOTDIR : errno;  // a file stands where the folder goes
  *error = path + ": the folder cannot be made (" + std::strerror(err) + ")";
  return false;
}

BATCH::BATCH(size_t files, int jobs, const char* verb)
    : files_(files),
      jobs_(jobs),
      verb_(verb),
      terminal_(isatty(STDERR_FILENO) == 1),
      start_(now_seconds()) {}

void BATCH::run_threads(const std::function<void(size_t)>& work) {
  std::atomic<size_t> next{0};
  auto worker = [&] {
    for (size_t i = next++; i < files_; i = next++) work(i);
  };
  const int n =
      static_cast<int>(std::min<size_t>(static_cast<size_t>(jobs_), std::max<size_t>(files_, 1)));
  std::vector<std::thread> threads;
  for (int t = 1; t < n; ++t) threads.emplace_back(worker);
  worker();
  for (std::thread& t : threads) t.join();
}

void BATCH::in_order(size_t i, const std::function<void()>& step) {
  std::unique_lock<std::mutex> hold(turn_lock_);
  turn_.wait(hold, [&] { return next_turn_ == i; });
  step();
  ++next_turn_;
  turn_.notify_all();
}

void BATCH::done(int pictures, bool failed) {
  std::lock_guard<std::mutex> hold(lock_);
  ++done_files_;
  pictures_ += pictures;
  if (failed) ++failed_;
  progress();
}

void BATCH::note_failure(const std::string& text) { report(text); }

void BATCH::kept(const std::string& text) {
  std::lock_guard<std::mutex> hold(lock_);
  ++kept_;
  complain(text);
}

void BATCH::report(const std::string& text) {
  std::lock_guard<std::mutex> hold(lock_);
  complain(text);
}

void BATCH::expect_pictures(const std::vector<INPUT>& inputs) {
  if (!terminal_) return;  // no line to show: nothing is read ahead
  pictures_total_ = 0;
  for (const INPUT& in : inputs) pictures_total_ += count_pictures(in.path);
  start_ = now_seconds();  // the rate is of the work, not of the count
}

// Files and pictures done of the total, the rate and the time left, at most ten times a second;
// only where a person watches. The work is per picture, so the time left is told by pictures
// once their total is known.
void BATCH::progress() {
  if (!terminal_) return;
  const double t = now_seconds();
  if (done_files_ < files_ && last_shown_ >= 0 && t - last_shown_ < 0.1) return;
  last_shown_ = t;
  const double elapsed = std::max(t - start_, 1e-6);
  const double file_rate = static_cast<double>(done_files_) / elapsed;
  double left = file_rate > 0 ? static_cast<double>(files_ - done_files_) / file_rate : 0;
  if (pictures_total_ < 0) {
    std::fprintf(stderr,
                 "\r\033[Kqorpic: %s %zu of %zu files, %ld pictures, %.0f files/s, %.0f s left",
                 verb_, done_files_, files_, pictures_, file_rate, left);
  } else {
    // A file may hold more than its headers told; the total is never shown below what is done.
    const long total = std::max(pictures_total_, pictures_);
    const double rate = static_cast<double>(pictures_) / elapsed;
    if (rate > 0) left = done_files_ < files_ ? static_cast<double>(total - pictures_) / rate : 0;
    std::fprintf(stderr,
                 "\r\033[Kqorpic: %s %zu of %zu files, %ld of %ld pictures, %.0f pictures/s, "
                 "%.0f s left",
                 verb_, done_files_, files_, pictures_, total, rate, left);
  }
  progress_shown = true;
}

int BATCH::finish() {
  if (progress_shown) std::fputs("\r\033[K", stderr);
  progress_shown = false;
  const std::string kept = kept_ > 0 ? ", " + std::to_string(kept_) + " kept" : "";
  std::fprintf(stderr, "qorpic: %zu file%s, %ld picture%s, %d failed%s\n", files_,
               files_ == 1 ? "" : "s", pictures_, pictures_ == 1 ? "" : "s", failed_, kept.c_str());
  return failed_ > 0 || kept_ > 0 ? 1 : 0;
}

}  // namespace qorpic
