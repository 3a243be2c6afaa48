// qorpic diff: what changed between two game files, images, manifests or folders, picture by
// picture at the level of palette indices; a table, JSON lines, or images that show the changes.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <thread>

#include "qorpic.h"
#include "qorpic_compare.h"
#include "qorpic_json.h"

namespace qorpic {

namespace {

struct OPTIONS {
  std::vector<std::string> names;
  bool json = false;
  bool recursive = false;
  bool follow = false;  // -L: links to folders
  std::string png_dir;  // "" for no change images
  std::string palette_name;
  bool has_given = false;  // -p, read once
  PALETTE given;
  const PALETTE* given_palette() const { return has_given ? &given : nullptr; }
};

// One side of a pair as diff compares it. A game side (a game file, or a manifest standing for
// the file build would make) has a palette only where the file carries one.
struct SIDE {
  QORPIC_ARRAY set;  // a game file's pictures, which the pictures view
  std::vector<DIFF_PICTURE> pictures;
  bool game = false;
  bool image = false;  // a PCX or PNG file
  // A manifest's or image file's images as read, and the palette build would take them into.
  std::vector<imgx::PNG_IMAGE> images;
  bool has_target = false;
  PALETTE target;
};

bool is_folder(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The files of a folder that diff pairs: game files, images and manifests.
bool diffable(const std::string& name) {
  const std::string ext = extension(name);
  return is_game_file(name) || ext == "pcx" || ext == "png" || is_manifest_name(name);
}

void from_set(const PALETTE* own, SIDE* s) {
  const QORPIC_ARRAY& set = s->set;
  for (int i = 0; i < set.num_pics; ++i) {
    const QOR_PICTURE* p = set.pics[i];
    if (p == nullptr) continue;
    DIFF_PICTURE d;
    d.width = p->width;
    d.height = p->height;
    d.view = p->data;
    d.has_offsets = d.has_null_bytes = true;
    d.x_offset = p->x_offset;
    d.y_offset = p->y_offset;
    d.null_bytes = p->null_bytes;
    d.compressed = p->rle ? 1 : 0;
    d.image_size = p->image_size;
    s->pictures.push_back(std::move(d));
  }
  if (own != nullptr && !s->pictures.empty()) {
    DIFF_PALETTE& pal = s->pictures[0].palette;
    pal.present = true;
    std::memcpy(pal.rgb, own->rgb, 768);
  }
}

DIFF_PICTURE from_image(const IMAGE& image) {
  DIFF_PICTURE d;
  d.width = image.width;
  d.height = image.height;
  d.pixels = image.pixels;
  d.has_offsets = image.has_offsets;
  d.x_offset = image.x_offset;
  d.y_offset = image.y_offset;
  d.has_null_bytes = image.has_null_bytes;
  d.null_bytes = image.null_bytes;
  return d;
}

// A PCX or PNG image, as build reads it. A PCX has no place for offsets or null_bytes.
bool load_image(const std::string& path, SIDE* s, std::string* error) {
  IMAGE image;
  imgx::PNG_IMAGE png;
  bool is_png = false;
  if (!read_export_image(path, &image, &png, &is_png, error)) return false;
  DIFF_PICTURE d = from_image(image);
  d.carries_words = is_png;
  d.palette.present = true;
  d.palette.six_bit = !is_png;
  d.palette.colours = png.colours > 0 ? png.colours : 256;
  std::memcpy(d.palette.rgb, is_png ? png.palette : image.palette6, 768);
  s->image = true;
  s->pictures.push_back(std::move(d));
  s->images.push_back(std::move(png));
  return true;
}

// A manifest stands for the file build would write: the images' pixels with the manifest's
// header words, and the file's palette where the file has one.
bool load_manifest(const std::string& path, const OPTIONS& o, SIDE* s, std::string* error) {
  MANIFEST m;
  if (!read_manifest(path, &m, error)) return false;
  s->game = true;
  std::string no_palette;
  s->has_target = export_palette(m, o.given_palette(), &s->target, &no_palette);
  for (const MANIFEST_PIC& p : m.pictures) {
    IMAGE image;
    imgx::PNG_IMAGE png;
    bool is_png = false;
    const std::string name = manifest_file(path, p.image);
    if (!read_export_image(name, &image, &png, &is_png, error)) {
      *error = name + ": " + *error;
      return false;
    }
    DIFF_PICTURE d = from_image(image);
    d.has_offsets = d.has_null_bytes = true;
    d.x_offset = p.x_offset;
    d.y_offset = p.y_offset;
    d.null_bytes = p.null_bytes;
    d.compressed = p.compressed ? 1 : 0;
    // The size word as the loader of the game file gives it: an IMG keeps its own, a CIF's is
    // the pixel count; a texture archive's counts bytes the manifest does not record.
    if (m.kind == "img")
      d.image_size = p.image_size >= 0 ? p.image_size : static_cast<long>(d.pixels.size());
    else if (m.kind == "cif")
      d.image_size = static_cast<long>(d.pixels.size());
    if (m.headerless && m.own_palette) {
      d.palette.present = true;
      std::memcpy(d.palette.rgb, m.palette.size() == 768 ? m.palette.data() : image.palette6, 768);
    }
    s->pictures.push_back(std::move(d));
    s->images.push_back(std::move(png));
  }
  return true;
}

// The pixels of an image whose colour the palette lacks (those fit_palette leaves at 0 without
// the colour of entry 0), compared as the game holds colours.
void mark_foreign(const imgx::PNG_IMAGE& png, const PALETTE& target,
                  const std::vector<uint8_t>& fitted, DIFF_PICTURE* d) {
  uint32_t keys[256];
  for (int k = 0; k < 256; ++k) {
    const uint8_t* c = png.palette + 3 * k;
    keys[k] = k < (png.colours > 0 ? png.colours : 256)
                  ? (static_cast<uint32_t>(imgx::to6(c[0])) << 16) |
                        (static_cast<uint32_t>(imgx::to6(c[1])) << 8) | imgx::to6(c[2])
                  : 0xFFFFFFFF;
  }
  auto clamp = [](uint8_t v) { return static_cast<uint32_t>(v > 63 ? 63 : v); };
  const uint32_t zero =
      (clamp(target.rgb[0]) << 16) | (clamp(target.rgb[1]) << 8) | clamp(target.rgb[2]);
  d->foreign.assign(d->pixels.size(), 0);
  for (size_t p = 0; p < d->pixels.size() && p < fitted.size(); ++p) {
    const uint8_t i = png.pixels[p];
    if (fitted[p] != 0 || keys[i] == zero) continue;
    const uint8_t* c = png.palette + 3 * i;
    d->foreign[p] = DIFF_PICTURE::FOREIGN | static_cast<uint32_t>(c[0]) << 16 |
                    static_cast<uint32_t>(c[1]) << 8 | c[2];
  }
}

// An image beside a game file is taken as build would take it into that file: into -p, else the
// game file's own palette, else qorpicg.pal.
void aim_image(SIDE* s, const SIDE& other, const OPTIONS& o) {
  if (!s->image || !other.game) return;
  std::string ignored;
  if (o.has_given) {
    s->target = o.given;
  } else if (!other.pictures.empty() && other.pictures[0].palette.present &&
             other.pictures[0].palette.six_bit) {
    std::memcpy(s->target.rgb, other.pictures[0].palette.rgb, 768);
  } else if (!default_palette(&s->target, &ignored)) {
    return;
  }
  s->has_target = true;
}

// An image whose palette another program rewrote comes back as build takes it: each colour to
// its index in the export's palette, the other side's index where several have the colour.
void take_as_build(SIDE* s, const SIDE& other) {
  if (!s->has_target) return;
  for (size_t k = 0; k < s->images.size(); ++k) {
    DIFF_PICTURE& d = s->pictures[k];
    const DIFF_PICTURE* o = k < other.pictures.size() ? &other.pictures[k] : nullptr;
    const uint8_t* former =
        o != nullptr && o->width == d.width && o->height == d.height ? o->data() : nullptr;
    std::vector<uint8_t> fitted;
    const imgx::PALETTE_FIT fit =
        imgx::fit_palette(s->images[k], s->target.rgb, former, &fitted, nullptr);
    if (fit == imgx::PALETTE_FIT::SAME) continue;
    if (fit == imgx::PALETTE_FIT::MISSING) mark_foreign(s->images[k], s->target, fitted, &d);
    d.pixels.swap(fitted);
  }
}

bool load_side(const std::string& path, const OPTIONS& o, SIDE* s, std::string* error) {
  const std::string ext = extension(path);
  if (ext == "png" || ext == "pcx") return load_image(path, s, error);
  if (ext == "json") return load_manifest(path, o, s, error);
  if (!is_game_file(path)) {
    *error = "neither a game file (IMG, CIF, TEXTURE.nnn) nor a PCX, PNG or manifest";
    return false;
  }
  PALETTE own;
  bool has_own = false;
  if (!load_game_file(path, s->set, &own, &has_own)) {
    *error = load_failure(path);
    return false;
  }
  s->game = true;
  from_set(has_own ? &own : nullptr, s);
  return true;
}

// ---- Change images, written only below their folder --------------------------------------------

// The folder fd of rel's folder below root, made where missing; no part of rel is followed
// through a symbolic link. -1 with errno set.
int open_below(int root, const std::string& rel, std::string* last) {
  int fd = dup(root);
  size_t start = 0;
  for (;;) {
    const size_t slash = rel.find('/', start);
    const std::string part =
        rel.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
    if (part.empty() || part == "." || part == "..") {
      close(fd);
      errno = EINVAL;
      return -1;
    }
    if (slash == std::string::npos) {
      *last = part;
      return fd;
    }
    if (mkdirat(fd, part.c_str(), 0777) != 0 && errno != EEXIST) {
      close(fd);
      return -1;
    }
    const int next = openat(fd, part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    close(fd);
    if (next < 0) return -1;
    fd = next;
    start = slash + 1;
  }
}

// Writes bytes as root/rel through a temporary file and a rename, so that a symbolic link in its
// place is replaced, never written through.
bool write_below(int root, const std::string& rel, const std::vector<uint8_t>& bytes,
                 std::string* error) {
  std::string name;
  const int dir = open_below(root, rel, &name);
  if (dir < 0) {
    *error = std::strerror(errno);
    if (errno == ELOOP || errno == ENOTDIR) *error = "a part of the path is not a real folder";
    return false;
  }
  const std::string temp = "." + name + ".part" + std::to_string(getpid());
  const int fd =
      openat(dir, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  bool ok = fd >= 0;
  int err = errno;
  if (ok) {
    size_t done = 0;
    while (ok && done < bytes.size()) {
      const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
      if (n <= 0)
        ok = false, err = errno;
      else
        done += static_cast<size_t>(n);
    }
    if (close(fd) != 0 && ok) ok = false, err = errno;
    if (ok && renameat(dir, temp.c_str(), dir, name.c_str()) != 0) ok = false, err = errno;
    if (!ok) unlinkat(dir, temp.c_str(), 0);
  }
  close(dir);
  if (!ok) *error = std::strerror(err);
  return ok;
}

// The colours a change image shows picture b in: its own palette, else -p, else qorpicg.pal.
struct COLOURS {
  const OPTIONS* o = nullptr;
  bool loaded = false;
  bool ok = false;
  std::string why;  // why there is no fallback
  PALETTE fallback;

  bool of(const DIFF_PICTURE& b, uint8_t* rgb8, std::string* error) {
    if (b.palette.present) {
      if (b.palette.six_bit)
        imgx::palette_to8(b.palette.rgb, rgb8, 256);
      else
        std::memcpy(rgb8, b.palette.rgb, 768);
      return true;
    }
    if (!loaded) {
      loaded = true;
      ok = o->has_given || default_palette(&fallback, &why);
      if (o->has_given) fallback = o->given;
    }
    if (!ok) {
      *error = why;
      return false;
    }
    imgx::palette_to8(fallback.rgb, rgb8, 256);
    return true;
  }
};

// ---- One pair -------------------------------------------------------------------------------

struct RUN {
  OPTIONS o;
  int root = -1;  // the folder of change images
  COLOURS colours;
  bool folders = false;
  int errors = 0;
  int files_same = 0, files_changed = 0, files_only_a = 0, files_only_b = 0;
};

void write_change_images(RUN& run, const std::string& rel, const SIDE& a, const SIDE& b,
                         const FILE_DIFF& d) {
  for (const PICTURE_DIFF& p : d.pictures) {
    if (p.status != DIFF_STATUS::CHANGED || p.changed_pixels == 0) continue;
    const DIFF_PICTURE& pa = a.pictures[static_cast<size_t>(p.index)];
    const DIFF_PICTURE& pb = b.pictures[static_cast<size_t>(p.index)];
    uint8_t rgb8[768];
    std::string error;
    char number[16];
    std::snprintf(number, sizeof number, "-%03d.png", p.index);
    const std::string name = rel + number;
    if (!run.colours.of(pb, rgb8, &error)) {
      complain(name + ": no colours for the change image: " + error);
      ++run.errors;
      return;
    }
    const CHANGE_IMAGE c = change_image(pa, pb, p, rgb8);
    imgx::PNG_IMAGE png;
    png.indexed = true;
    png.width = c.width;
    png.height = c.height;
    png.pixels = c.pixels;
    std::memcpy(png.palette, c.palette, 768);
    std::vector<uint8_t> bytes;
    if (!imgx::encode_png(png, &bytes, &error) || !write_below(run.root, name, bytes, &error)) {
      complain(join_path(run.o.png_dir, name) + ": could not be written (" + error + ")");
      ++run.errors;
    }
  }
}

std::string summary(const FILE_DIFF& d) {
  const size_t n = d.pictures.size();
  const int differ = d.changed + d.added + d.removed;
  if (differ == 0) return "same (" + std::to_string(n) + (n == 1 ? " picture)" : " pictures)");
  return std::to_string(differ) + " of " + std::to_string(n) +
         (n == 1 ? " picture differs" : " pictures differ") + " (" + std::to_string(d.changed) +
         " changed, " + std::to_string(d.added) + " added, " + std::to_string(d.removed) +
         " removed)";
}

// Compares a and b (either may be "" for a file on one side only), named rel below the folders
// (and in the names of change images), shown as shown.
void diff_pair(RUN& run, const std::string& rel, const std::string& shown, const std::string& a,
               const std::string& b) {
  std::string head = "{\"file\": " + json_string(shown) +
                     ", \"a\": " + (a.empty() ? "null" : json_string(a)) +
                     ", \"b\": " + (b.empty() ? "null" : json_string(b));
  if (a.empty() || b.empty()) {
    ++(a.empty() ? run.files_only_b : run.files_only_a);
    if (run.o.json)
      std::printf("%s, \"status\": \"%s\", \"pictures\": []}\n", head.c_str(),
                  a.empty() ? "added" : "removed");
    else
      std::printf("%s: only in %s\n", shown.c_str(), a.empty() ? b.c_str() : a.c_str());
    return;
  }
  SIDE sa, sb;
  std::string error, error_b;
  bool ok_a = false, ok_b = false;
  if (is_game_file(a) && is_game_file(b)) {
    // The game formats read files on several threads at once: the two sides load side by side.
    std::thread other([&] { ok_b = load_side(b, run.o, &sb, &error_b); });
    ok_a = load_side(a, run.o, &sa, &error);
    other.join();
  } else {
    ok_a = load_side(a, run.o, &sa, &error);
    ok_b = ok_a && load_side(b, run.o, &sb, &error_b);
  }
  if (!ok_a) error = error.rfind(a, 0) == 0 ? error : a + ": " + error;
  if (ok_a && !ok_b) error = error_b.rfind(b, 0) == 0 ? error_b : b + ": " + error_b;
  if (!ok_a || !ok_b) {
    ++run.errors;
    if (run.o.json)
      std::printf("%s, \"status\": \"error\", \"error\": %s, \"pictures\": []}\n", head.c_str(),
                  json_string(error).c_str());
    complain(error);
    return;
  }
  aim_image(&sa, sb, run.o);
  aim_image(&sb, sa, run.o);
  take_as_build(&sa, sb);
  take_as_build(&sb, sa);
  const FILE_DIFF d = compare_sets(sa.pictures, sb.pictures, sa.game && sb.game);
  ++(d.differs() ? run.files_changed : run.files_same);
  if (run.o.json)
    std::printf("%s, \"status\": \"%s\", \"pictures\": %s}\n", head.c_str(),
                d.differs() ? "changed" : "same", diff_json(d).c_str());
  else if (d.differs() || !run.folders)  // of two folders, the table lists what differs
    std::printf("%s: %s\n%s", shown.c_str(), summary(d).c_str(), diff_text(d).c_str());
  if (run.root >= 0 && d.differs()) write_change_images(run, rel, sa, sb, d);
}

bool parse(const std::vector<std::string>& args, OPTIONS* o) {
  bool options = true;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (options && a == "--") {
      options = false;
    } else if (options && (a == "--png" || a == "-p") && i + 1 < args.size()) {
      (a == "--png" ? o->png_dir : o->palette_name) = args[++i];
    } else if (options && (a == "--json" || a == "-r" || a == "-L")) {
      (a == "--json" ? o->json : a == "-r" ? o->recursive : o->follow) = true;
    } else if (options && a.size() > 1 && a[0] == '-') {
      complain("diff: unknown option or missing value '" + a + "'; see qorpic --help");
      return false;
    } else {
      o->names.push_back(a);
    }
  }
  if (o->names.size() != 2) {
    complain("diff: give two files or two folders; see qorpic --help");
    return false;
  }
  return true;
}

// The files of a folder by their path below it.
std::map<std::string, std::string> listing(const std::string& dir, bool recursive,
                                           bool follow_links, int* errors) {
  std::vector<INPUT> found;
  collect_inputs({dir}, recursive, follow_links, "", diffable, &found, errors);
  std::map<std::string, std::string> files;
  for (const INPUT& in : found) files[join_path(in.out_sub, base_name(in.path))] = in.path;
  return files;
}

// Pairs by path below the folders; a path without an exact partner pairs with the one path of
// the other side that differs only in case, as the game's names do not tell case.
void diff_folders(RUN& run, const std::string& a, const std::string& b) {
  std::map<std::string, std::string> la = listing(a, run.o.recursive, run.o.follow, &run.errors);
  std::map<std::string, std::string> lb = listing(b, run.o.recursive, run.o.follow, &run.errors);
  std::map<std::string, std::vector<std::string>> b_by_case;
  for (const auto& e : lb)
    if (la.count(e.first) == 0) b_by_case[lower(e.first)].push_back(e.first);
  std::map<std::string, std::pair<std::string, std::string>> pairs;
  for (const auto& e : la) {
    auto exact = lb.find(e.first);
    if (exact != lb.end()) {
      pairs[e.first] = {e.second, exact->second};
      lb.erase(exact);
      continue;
    }
    auto loose = b_by_case.find(lower(e.first));
    if (loose != b_by_case.end() && loose->second.size() == 1 && lb.count(loose->second[0])) {
      pairs[e.first] = {e.second, lb[loose->second[0]]};
      lb.erase(loose->second[0]);
      continue;
    }
    pairs[e.first] = {e.second, ""};
  }
  for (const auto& e : lb) pairs[e.first] = {"", e.second};
  for (const auto& p : pairs) diff_pair(run, p.first, p.first, p.second.first, p.second.second);
  if (!run.o.json) {
    const int files = run.files_same + run.files_changed + run.files_only_a + run.files_only_b;
    std::printf("%d file%s: %d same, %d changed, %d only in %s, %d only in %s\n", files,
                files == 1 ? "" : "s", run.files_same, run.files_changed, run.files_only_a,
                a.c_str(), run.files_only_b, b.c_str());
  }
}

}  // namespace

int cmd_diff(const std::vector<std::string>& args) {
  RUN run;
  if (!parse(args, &run.o)) return 2;
  run.colours.o = &run.o;
  if (!run.o.palette_name.empty()) {
    std::string error;
    if (!read_palette(run.o.palette_name, &run.o.given, &error)) {
      complain(run.o.palette_name + ": " + error);
      return 2;
    }
    run.o.has_given = true;
  }
  const std::string& a = run.o.names[0];
  const std::string& b = run.o.names[1];
  const bool folder_a = is_folder(a), folder_b = is_folder(b);
  if (folder_a != folder_b) {
    complain("diff: " + (folder_a ? a : b) + " is a folder and " + (folder_a ? b : a) +
             " is not: give two files or two folders");
    return 2;
  }
  if (!run.o.png_dir.empty()) {
    std::string error;
    if (!make_folders(run.o.png_dir, &error)) {
      complain(error);
      return 2;
    }
    run.root = open(run.o.png_dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (run.root < 0) {
      complain(run.o.png_dir + ": the folder cannot be opened (" + std::strerror(errno) + ")");
      return 2;
    }
  }
  run.folders = folder_a;
  if (folder_a)
    diff_folders(run, a, b);
  else
    diff_pair(run, base_name(b), b, a, b);
  if (run.root >= 0) close(run.root);
  std::fflush(stdout);
  if (run.errors > 0) return 2;
  return run.files_changed + run.files_only_a + run.files_only_b > 0 ? 1 : 0;
}

}  // namespace qorpic
