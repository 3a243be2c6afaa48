// qorpic export: every picture of game files and whole installs as PCX or PNG images, each game
// file with a manifest NAME.EXT.json that build and put read to bring the pictures back.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <thread>

#include "fileutil.h"
#include "qorpic.h"

namespace qorpic {

namespace {

struct OPTIONS {
  std::vector<std::string> inputs;
  std::string palette_name;
  std::string dir = ".";
  bool png = false;
  bool recursive = false;
  int jobs = 0;
};

// What one game file gives: its pictures as images, in the set's order, and its manifest.
struct EXPORT {
  std::vector<IMAGE> images;
  std::vector<std::vector<uint8_t>> encoded;  // PNG bytes, made outside the lock
  MANIFEST manifest;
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
    } else if (a == "--png" || a == "-r") {
      (a == "--png" ? o->png : o->recursive) = true;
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
  if (istexture(base.c_str())) return "texture";
  return lower(base.size() > 3 ? base.substr(base.size() - 3) : base);
}

// The pictures of a loaded set, with what the manifest keeps of each.
void take_pictures(const QORPIC_ARRAY& set, EXPORT* e) {
  for (int i = 0; i < set.num_pics; ++i) {
    const QOR_PICTURE* p = set.pics[i];
    if (p == nullptr) continue;
    IMAGE image;
    image.width = p->width;
    image.height = p->height;
    image.pixels.assign(p->data, p->data + static_cast<size_t>(p->width) * p->height);
    image.has_offsets = image.has_null_bytes = true;
    image.x_offset = p->x_offset;
    image.y_offset = p->y_offset;
    image.null_bytes = p->null_bytes;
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

// Loads one file (with the lock held); false with the reason reported.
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
  if (e->manifest.kind == "img" && e->manifest.source.find(".IMG") != std::string::npos) {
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
                       std::set<std::string>* written) {
  for (int n = 1;; ++n) {
    const std::string s = n == 1 ? stem : stem + "-" + std::to_string(n);
    bool clash = written->count(lower(dir + "/" + manifest_name(s))) > 0;
    for (size_t k = 0; k < pictures && k < 1000 && !clash; ++k) {
      char number[24];
      std::snprintf(number, sizeof number, "-%03u", static_cast<unsigned>(k));
      clash = written->count(lower(dir + "/" + s + number + (png ? ".png" : ".pcx"))) > 0;
    }
    if (!clash) return s;
  }
}

// Writes the images and the manifest of one file (with the lock held); the pictures written.
int write_all(const INPUT& in, const OPTIONS& o, EXPORT* e, std::set<std::string>* written,
              BATCH& batch, bool* failed) {
  std::string error;
  if (!make_folders(in.out_dir, &error)) {
    batch.note_failure(error);
    *failed = true;
    return 0;
  }
  const std::string dir = in.out_dir;
  const std::string stem = fresh_stem(dir, e->manifest.source, e->images.size(), o.png, written);
  if (stem != e->manifest.source)
    complain(in.path + ": written as " + join_path(dir, stem) +
             "*, as another file of this run took " + join_path(dir, e->manifest.source) + "*");
  int count = 0;
  for (size_t k = 0; k < e->images.size(); ++k) {
    MANIFEST_PIC& m = e->manifest.pictures[k];
    char number[8];
    std::snprintf(number, sizeof number, "-%03d", m.index);
    m.image = stem + number + (o.png ? ".png" : ".pcx");
    const std::string out = join_path(dir, m.image);
    written->insert(lower(out));
    if (m.width == 0 || m.height == 0) {
      complain(out + ": picture " + std::to_string(m.index) + " is empty and was not written");
      *failed = true;
      continue;
    }
    errno = 0;
    const bool ok = o.png ? write_replace(out, e->encoded[k].data(), e->encoded[k].size(),
                                          "could not be written", "could not be written", &error)
                          : write_pcx(out, e->images[k], e->pal);
    if (!ok) {
      complain(o.png ? out + ": " + error
                     : with_reason(out + ": could not be written", out, true, errno));
      *failed = true;
      continue;
    }
    ++count;
  }
  const std::string manifest = join_path(dir, manifest_name(stem));
  written->insert(lower(manifest));
  const std::string text = manifest_text(e->manifest);
  if (!write_replace(manifest, text.data(), text.size(), "could not be written",
                     "could not be written", &error)) {
    complain(manifest + ": " + error);
    *failed = true;
  }
  return count;
}

void export_one(const INPUT& in, const OPTIONS& o, const PALETTE* given,
                std::set<std::string>* written, BATCH& batch) {
  EXPORT e;
  {
    std::lock_guard<std::mutex> hold(batch.lock());
    if (!load(in, given, &e, batch)) {
      batch.done(0, true);
      return;
    }
  }
  bool failed = false;
  e.encoded.resize(e.images.size());
  if (o.png) {
    for (size_t k = 0; k < e.images.size(); ++k) {
      std::string error;
      if (e.images[k].width == 0 || e.images[k].height == 0) continue;
      if (!imgx::encode_png(png_of(e.images[k], e.pal), &e.encoded[k], &error)) {
        std::lock_guard<std::mutex> hold(batch.lock());
        complain(in.path + ": picture " + std::to_string(e.manifest.pictures[k].index) + ": " +
                 error);
        failed = true;
      }
    }
  }
  std::lock_guard<std::mutex> hold(batch.lock());
  const int count = write_all(in, o, &e, written, batch, &failed);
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
  collect_inputs(o.inputs, o.recursive, o.dir, &inputs, &failures);
  // Each file is complete when renamed into place; the run flushes them to the disk once at its
  // end instead of once per file.
  replace_durable = FALSE;
  BATCH batch(inputs.size(), o.jobs, "exported");
  batch.expect_pictures(inputs);
  batch.add_failures(failures);
  std::set<std::string> written;
  const PALETTE* pal = o.palette_name.empty() ? nullptr : &given;
  batch.run([&](size_t i) { export_one(inputs[i], o, pal, &written, batch); });
  const int fd = open(o.dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    syncfs(fd);
    close(fd);
  }
  replace_durable = TRUE;
  return batch.finish();
}

}  // namespace qorpic
