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
  std::vector<std::vector<uint8_t>> encoded;  // PNG bytes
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

// Writes the named images and the manifest of one file; the pictures written.
int write_all(const OPTIONS& o, const std::string& dir, EXPORT* e, BATCH& batch, bool* failed) {
  std::string error;
  int count = 0;
  for (size_t k = 0; k < e->images.size(); ++k) {
    const MANIFEST_PIC& m = e->manifest.pictures[k];
    const std::string out = join_path(dir, m.image);
    if (m.width == 0 || m.height == 0) {
      batch.report(out + ": picture " + std::to_string(m.index) + " is empty and was not written");
      *failed = true;
      continue;
    }
    errno = 0;
    const bool ok = o.png ? write_replace(out, e->encoded[k].data(), e->encoded[k].size(),
                                          "could not be written", "could not be written", &error)
                          : write_pcx(out, e->images[k], e->pal);
    if (!ok) {
      batch.report(o.png ? out + ": " + error
                         : with_reason(out + ": could not be written", out, true, errno));
      *failed = true;
      continue;
    }
    ++count;
  }
  const std::string text = manifest_text(e->manifest);
  if (!write_replace(e->manifest_file, text.data(), text.size(), "could not be written",
                     "could not be written", &error)) {
    batch.report(e->manifest_file + ": " + error);
    *failed = true;
  }
  return count;
}

void encode_all(const INPUT& in, EXPORT* e, BATCH& batch, bool* failed) {
  e->encoded.resize(e->images.size());
  for (size_t k = 0; k < e->images.size(); ++k) {
    std::string error;
    if (e->images[k].width == 0 || e->images[k].height == 0) continue;
    if (!imgx::encode_png(png_of(e->images[k], e->pal), &e->encoded[k], &error)) {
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
  if (loaded && o.png) encode_all(in, &e, batch, &failed);
  std::string error;
  const bool folder = loaded && make_folders(in.out_dir, &error);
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
  collect_inputs(o.inputs, o.recursive, o.dir, &inputs, &failures);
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
