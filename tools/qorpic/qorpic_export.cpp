// qorpic export: every picture of game files and whole installs as PCX or PNG images, each game
// file with a manifest NAME.EXT.json that build and put read to bring the pictures back.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <thread>

#include "dos.h"
#include "fileutil.h"
#include "pcx.h"
#include "qorpic.h"

namespace qorpic {

namespace {

struct OPTIONS {
  std::vector<std::string> inputs;
  std::string palette_name;
  std::string dir = ".";
  bool png = false;
  bool recursive = false;
  bool follow_links = false;
  bool force = false;  // replace files that differ from what the export writes
  int jobs = 0;
};

// What one game file gives: its pictures as images, in the set's order, and its manifest.
struct EXPORT {
  std::vector<IMAGE> images;
  std::vector<std::vector<uint8_t>> encoded;  // the image files' bytes
  MANIFEST manifest;
  std::string manifest_file;  // where the manifest goes, once named
  PALETTE pal;
};

bool parse_options(const std::vector<std::string>& args, OPTIONS* o) {
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if ((a == "-p" || a == "-o" || a == "-j") && i + 1 < args.size()) {
      const std::string& v = args[++i];
      if (a == "-p") o->palette_name = v;
      if (a == "-o") o->dir = v;
      if (a == "-j" && (o->jobs = parse_jobs(v)) == 0) {
        complain("export: -j takes a number of threads from 1 up, not '" + v + "'");
        return false;
      }
    } else if (a == "--png" || a == "-r" || a == "-L" || a == "--force") {
      (a == "--png" ? o->png
       : a == "-r"  ? o->recursive
       : a == "-L"  ? o->follow_links
                    : o->force) = true;
    } else if (a.size() > 1 && a[0] == '-') {
      complain("export: unknown option or missing value '" + a + "'; see qorpic --help");
      return false;
    } else {
      o->inputs.push_back(a);
    }
  }
  if (o->inputs.empty()) {
    complain("export: no file given; see qorpic --help");
    return false;
  }
  if (o->jobs == 0) o->jobs = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  return true;
}

std::string kind_of_source(const std::string& path) {
  const std::string base = base_name(path);
  const FILE_KIND_ROW* kind = file_kind_row(base.c_str());
  if (kind != nullptr && kind->io == FILE_IO::PICTURES) return kind->name;
  return lower(base.size() > 3 ? base.substr(base.size() - 3) : base);
}

// The pictures of a loaded set, with what the manifest keeps of each.
void take_pictures(const QORPIC_ARRAY& set, EXPORT* e) {
  for (int i = 0; i < set.num_pics; ++i) {
    const QOR_PICTURE* p = set.pics[i];
    if (p == nullptr) continue;
    IMAGE image = imgx::image_from_picture(*p);
    MANIFEST_PIC m;
    m.index = i;
    m.width = p->width;
    m.height = p->height;
    m.x_offset = p->x_offset;
    m.y_offset = p->y_offset;
    m.null_bytes = p->null_bytes;
    m.compressed = p->rle == TRUE;
    const size_t shown = static_cast<size_t>(p->width) * p->height;
    if (p->image_size != shown && e->manifest.kind == "img") {
      m.image_size = p->image_size;
      if (p->image_size > shown) m.extra.assign(p->data + shown, p->data + p->image_size);
    }
    e->images.push_back(std::move(image));
    e->manifest.pictures.push_back(m);
  }
}

// Loads one file; false with the reason reported.
bool load(const INPUT& in, const PALETTE* given, EXPORT* e, BATCH& batch) {
  QORPIC_ARRAY set;
  bool own = false;
  if (!load_game_file(in.path, set, &e->pal, &own)) {
    batch.note_failure(load_failure(in.path));
    return false;
  }
  std::string error;
  const PALETTE file_palette = e->pal;
  if (given != nullptr) {
    e->pal = *given;
  } else if (!own && !default_palette(&e->pal, &error)) {
    batch.note_failure(in.path + ": " + error);
    return false;
  }
  e->manifest.source = base_name(in.path);
  e->manifest.kind = kind_of_source(in.path);
  if (e->manifest.kind == "img" && headerless_img_name(e->manifest.source.c_str())) {
    const long length = get_filesize(in.path.c_str());
    e->manifest.headerless = length == 64000 || length == 64768;
    e->manifest.own_palette = length == 64768;
    // Values above 63 are kept too: the images' palettes could not hold them.
    if (e->manifest.own_palette && own)
      e->manifest.palette.assign(file_palette.rgb, file_palette.rgb + 768);
  }
  take_pictures(set, e);
  return true;
}

// A name no file of this run has had yet (names are compared as DOS compares them).
std::string fresh_stem(const std::string& dir, const std::string& stem, size_t pictures, bool png,
                       const std::set<std::string>& written) {
  for (int n = 1;; ++n) {
    const std::string s = n == 1 ? stem : stem + "-" + std::to_string(n);
    bool clash = written.count(lower(dir + "/" + manifest_name(s))) > 0;
    for (size_t k = 0; k < pictures && k < 1000 && !clash; ++k) {
      char number[24];
      std::snprintf(number, sizeof number, "-%03u", static_cast<unsigned>(k));
      clash = written.count(lower(dir + "/" + s + number + (png ? ".png" : ".pcx"))) > 0;
    }
    if (!clash) return s;
  }
}

// Gives the images and the manifest of one file their names and counts them as written by this
// run (in the files' order, so that clashes are settled as on one thread).
void take_names(const INPUT& in, const OPTIONS& o, EXPORT* e, std::set<std::string>* written,
                BATCH& batch) {
  const std::string& dir = in.out_dir;
  const std::string stem = fresh_stem(dir, e->manifest.source, e->images.size(), o.png, *written);
  if (stem != e->manifest.source)
    batch.report(in.path + ": written as " + join_path(dir, stem) +
                 "*, as another file of this run took " + join_path(dir, e->manifest.source) + "*");
  for (MANIFEST_PIC& m : e->manifest.pictures) {
    char number[8];
    std::snprintf(number, sizeof number, "-%03d", m.index);
    m.image = stem + number + (o.png ? ".png" : ".pcx");
    written->insert(lower(join_path(dir, m.image)));
  }
  e->manifest_file = join_path(dir, manifest_name(stem));
  written->insert(lower(e->manifest_file));
}

// The reason of the failed call err, else the one that the name's state gives.
std::string reason_of(const std::string& text, const std::string& name, int err) {
  return err != 0 ? text + " (" + std::strerror(err) + ")" : with_reason(text, name, true, 0);
}

// Makes the folders of sub below root, each by its exact name, refusing a link among them (its
// files would land wherever it leads, outside root).
bool output_folder(const std::string& root, const std::string& sub, std::string* error) {
  std::string path = root;
  for (size_t at = 0; at < sub.size();) {
    size_t end = sub.find('/', at);
    if (end == std::string::npos) end = sub.size();
    path = join_path(path, sub.substr(at, end - at));
    at = end + 1;
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) {
      const bool made = errno == ENOENT &&
                        (dos_host_mkdir(path.c_str(), 0777) == 0 || errno == EEXIST) &&
                        lstat(path.c_str(), &st) == 0;
      if (!made) {
        *error = path + ": the folder cannot be made (" + std::strerror(errno) + ")";
        return false;
      }
    }
    if (S_ISLNK(st.st_mode)) {
      *error = path + ": a symbolic link in the output folder; export writes nothing through it";
      return false;
    }
    if (!S_ISDIR(st.st_mode)) {
      *error = path + ": the folder cannot be made (" + std::strerror(ENOTDIR) + ")";
      return false;
    }
  }
  return true;
}

// Whether the file holds exactly size bytes of data (read without waiting, never through a link).
bool same_bytes(const std::string& name, const void* data, size_t size) {
  const int fd = open(name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st;
  bool same = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && static_cast<size_t>(st.st_size) == size;
  const uint8_t* want = static_cast<const uint8_t*>(data);
  uint8_t buf[65536];
  for (size_t at = 0; same && at < size;) {
    const ssize_t n = read(fd, buf, std::min(sizeof buf, size - at));
    same = n > 0 && std::memcmp(buf, want + at, static_cast<size_t>(n)) == 0;
    at += n > 0 ? static_cast<size_t>(n) : 0;
  }
  close(fd);
  return same;
}

enum class OUTCOME { WRITTEN, UNCHANGED, KEPT, FAILED };

// One file of the export under its exact name: a new one is written; one with the same bytes is
// left as it is; one that differs (edited since?) is kept unless force; a link or anything but
// a file in its place is refused. *message says what was not written.
OUTCOME write_output(const std::string& name, const void* data, size_t size, bool force,
                     std::string* message) {
  struct stat st;
  if (lstat(name.c_str(), &st) == 0) {
    if (S_ISLNK(st.st_mode)) {
      *message = name +
                 ": a symbolic link; export never writes through one (remove it, or "
                 "export elsewhere)";
      return OUTCOME::FAILED;
    }
    if (!S_ISREG(st.st_mode)) {
      *message = name + ": " + (S_ISDIR(st.st_mode) ? "a folder" : "not a regular file") +
                 " stands at the name; export replaces only files";
      return OUTCOME::FAILED;
    }
    if (same_bytes(name, data, size)) return OUTCOME::UNCHANGED;
    if (!force) {
      *message = "kept " + name + ": it differs from the export; --force replaces it";
      return OUTCOME::KEPT;
    }
  } else if (errno != ENOENT) {
    *message = reason_of(name + ": could not be written", name, errno);
    return OUTCOME::FAILED;
  }
  errno = 0;
  std::FILE* f = open_replace_exact(name.c_str(), "wb");
  if (f == nullptr) {
    *message = reason_of(name + ": could not be written", name, errno);
    return OUTCOME::FAILED;
  }
  if (size > 0 && std::fwrite(data, 1, size, f) != size) {
    const int err = errno;
    abort_replace(f);
    *message = reason_of(name + ": could not be written", name, err);
    return OUTCOME::FAILED;
  }
  errno = 0;
  if (!close_replace(f)) {
    *message = reason_of(name + ": could not be written", name, errno);
    return OUTCOME::FAILED;
  }
  return OUTCOME::WRITTEN;
}

// Writes the named images and the manifest of one file; the pictures that the output holds.
int write_all(const OPTIONS& o, const std::string& dir, EXPORT* e, BATCH& batch, bool* failed) {
  int count = 0;
  auto put = [&](const std::string& out, const void* data, size_t size) {
    std::string message;
    const OUTCOME done = write_output(out, data, size, o.force, &message);
    if (done == OUTCOME::KEPT) batch.kept(message);
    if (done == OUTCOME::FAILED) {
      batch.report(message);
      *failed = true;
    }
    return done == OUTCOME::WRITTEN || done == OUTCOME::UNCHANGED;
  };
  for (size_t k = 0; k < e->images.size(); ++k) {
    const MANIFEST_PIC& m = e->manifest.pictures[k];
    const std::string out = join_path(dir, m.image);
    if (m.width == 0 || m.height == 0) {
      batch.report(out + ": picture " + std::to_string(m.index) + " is empty and was not written");
      *failed = true;
      continue;
    }
    if (put(out, e->encoded[k].data(), e->encoded[k].size())) ++count;
  }
  const std::string text = manifest_text(e->manifest);
  put(e->manifest_file, text.data(), text.size());
  return count;
}

void encode_all(const INPUT& in, const OPTIONS& o, EXPORT* e, BATCH& batch, bool* failed) {
  e->encoded.resize(e->images.size());
  for (size_t k = 0; k < e->images.size(); ++k) {
    std::string error = "the PCX image could not be made";
    if (e->images[k].width == 0 || e->images[k].height == 0) continue;
    if (o.png ? !imgx::encode_png(png_of(e->images[k], e->pal), &e->encoded[k], &error)
              : !imgx::encode_pcx(PCX_HEADER(), e->images[k].width, e->images[k].height,
                                  e->images[k].pixels.data(), e->pal.rgb, &e->encoded[k])) {
      batch.report(in.path + ": picture " + std::to_string(e->manifest.pictures[k].index) + ": " +
                   error);
      *failed = true;
    }
  }
}

// File i of the run: everything but the choice of names runs beside the other threads.
void export_one(size_t i, const INPUT& in, const OPTIONS& o, const PALETTE* given,
                std::set<std::string>* written, BATCH& batch) {
  EXPORT e;
  bool failed = !load(in, given, &e, batch);
  const bool loaded = !failed;
  if (loaded) encode_all(in, o, &e, batch, &failed);
  std::string error;
  const bool folder = loaded && output_folder(o.dir, in.out_sub, &error);
  if (loaded && !folder) {
    batch.note_failure(error);
    failed = true;
  }
  batch.in_order(i, [&] {
    if (folder) take_names(in, o, &e, written, batch);
  });
  const int count = folder ? write_all(o, in.out_dir, &e, batch, &failed) : 0;
  batch.done(count, failed);
}

}  // namespace

std::string join_path(const std::string& dir, const std::string& name) {
  if (dir.empty() || dir == ".") return name;
  return dir.back() == '/' ? dir + name : dir + "/" + name;
}

int cmd_export(const std::vector<std::string>& args) {
  OPTIONS o;
  if (!parse_options(args, &o)) return 1;
  PALETTE given;
  std::string error;
  if (!o.palette_name.empty() && !read_palette(o.palette_name, &given, &error)) {
    complain(o.palette_name + ": " + error);
    return 1;
  }
  if (!make_folders(o.dir, &error)) {
    complain(error);
    return 1;
  }
  std::vector<INPUT> inputs;
  int failures = 0;
  collect_inputs(o.inputs, o.recursive, o.follow_links, o.dir, &inputs, &failures);
  // Each file is complete when renamed into place; the run flushes them to the disk once at its
  // end instead of once per file.
  replace_durable = FALSE;
  BATCH batch(inputs.size(), o.jobs, "exported");
  batch.expect_pictures(inputs);
  batch.add_failures(failures);
  std::set<std::string> written;
  const PALETTE* pal = o.palette_name.empty() ? nullptr : &given;
  batch.run([&](size_t i) { export_one(i, inputs[i], o, pal, &written, batch); });
  const int fd = open(o.dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    syncfs(fd);
    close(fd);
  }
  replace_durable = TRUE;
  return batch.finish();
}

}  // namespace qorpic
