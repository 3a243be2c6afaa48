// qorpic: manifests (NAME.EXT.json beside the exported images), and the two ways back into the
// game: build (a new IMG or CIF file from a manifest) and put (edited pictures written into a
// texture archive in place).
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "dos.h"
#include "fileutil.h"
#include "genutil.h"
#include "qorpic.h"
#include "qorpic_json.h"

namespace qorpic {

namespace {

// 4194304 bytes; a file of exactly this size is still accepted.
constexpr long MAX_MANIFEST = 4L << 20;

bool read_text(const std::string& path, std::string* text, std::string* error) {
  if (!regular_file(path, error)) return false;
  std::FILE* f = dos_fopen(path.c_str(), "rb");
  if (f == nullptr) {
    *error = with_reason("cannot open the file", path, false, errno);
    return false;
  }
  char buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0 &&
         static_cast<long>(text->size()) <= MAX_MANIFEST)
    text->append(buf, n);
  const int err = std::ferror(f) ? errno : 0;
  std::fclose(f);
  if (err != 0) {
    *error = with_reason("could not be read", path, false, err);
    return false;
  }
  if (static_cast<long>(text->size()) > MAX_MANIFEST) {
    *error = "too large for a manifest";
    return false;
  }
  return true;
}

}  // namespace

bool read_manifest(const std::string& path, MANIFEST* m, std::string* error) {
  std::string text;
  return read_text(path, &text, error) && parse_manifest(text, m, error);
}

namespace {

// "out/A.IMG.json" gives "out", "/A.json" gives "/" and a bare "A.json" gives ".".
std::string folder_of(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
}

}  // namespace

std::string manifest_file(const std::string& manifest_path, const std::string& name) {
  return join_path(folder_of(manifest_path), name);
}

bool read_manifest_image(const std::string& manifest_path, const MANIFEST_PIC& p, IMAGE* image,
                         const QOR_PICTURE* former) {
  const std::string name = manifest_file(manifest_path, p.image);
  std::string error;
  if (regular_file(name, &error) && read_image(name, image, &error, former)) return true;
  complain(name + ": " + error);
  return false;
}

namespace {

// Reads the images of a manifest, the header words from the manifest; a changed size is taken and
// reported (changed: set when any differs). former: the pictures they replace.
bool read_images(const std::string& manifest_path, const MANIFEST& m, const QORPIC_ARRAY& former,
                 std::vector<IMAGE>* images, bool* changed) {
  for (const MANIFEST_PIC& p : m.pictures) {
    IMAGE image;
    const QOR_PICTURE* before = p.index < former.num_pics ? former.pics[p.index] : nullptr;
    if (!read_manifest_image(manifest_path, p, &image, before)) return false;
    if (image.width != p.width || image.height != p.height) {
      complain(manifest_file(manifest_path, p.image) + ": picture " + std::to_string(p.index) +
               " is now " + std::to_string(image.width) + " x " + std::to_string(image.height) +
               " (it was " + std::to_string(p.width) + " x " + std::to_string(p.height) + ")");
      *changed = true;
    }
    image.x_offset = p.x_offset;
    image.y_offset = p.y_offset;
    image.null_bytes = p.null_bytes;
    images->push_back(std::move(image));
  }
  return true;
}

bool write_file_bytes(const std::string& out, const std::string& bytes) {
  // Cleared so that an old error is not given as the reason for this one.
  errno = 0;
  std::FILE* f = open_replace(out.c_str(), "wb");
  if (f == nullptr) {
    complain(with_reason(out + ": cannot create the file", out, true, errno));
    return false;
  }
  if (std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) {
    // Saved first, because abort_replace may change errno before the message is made.
    const int err = errno;
    abort_replace(f);
    complain(with_reason(out + ": could not be written completely", out, true, err));
    return false;
  }
  // Buffered bytes may reach the disk only on closing, so a failure here also means an incomplete
  // file.
  if (!close_replace(f)) {
    complain(with_reason(out + ": could not be written completely", out, true, errno));
    return false;
  }
  return true;
}

// A 320 x 200 IMG without a header, as it came: the pixels and, if it had one, the palette.
int write_headerless(const std::string& out, const MANIFEST& m, const IMAGE& image) {
  // With no header to record a size, only this one can be written: 64000 bytes of pixels, or 64768
  // with the palette.
  if (image.width != 320 || image.height != 200) {
    complain(out + ": a headerless IMG is 320 x 200; this image is " + std::to_string(image.width) +
             " x " + std::to_string(image.height));
    return 1;
  }
  std::string bytes(image.pixels.begin(), image.pixels.end());
  // The manifest's palette comes first; without one, the palette of the image itself is used.
  if (m.own_palette && m.palette.size() == 768)
    bytes.append(m.palette.begin(), m.palette.end());
  else if (m.own_palette)
    bytes.append(reinterpret_cast<const char*>(image.palette6), 768);
  return write_file_bytes(out, bytes) ? 0 : 1;
}

}  // namespace

// An IMG's size word as it was, with the pixel bytes beyond the picture that it counted.
void keep_size_word(const MANIFEST_PIC& m, QOR_PICTURE* p) {
  // For a 10 x 10 picture, shown is 100. A size word of 104 takes 4 more bytes from m.extra; one
  // of 64 still keeps all 100 pixels, and just the word says 64.
  const size_t shown = static_cast<size_t>(p->width) * p->height;
  const size_t size = static_cast<size_t>(m.image_size);
  // The caller must have checked that image_size is not negative, or the cast would ask for an
  // enormous block.
  unsigned char* block =
      create_ptr(std::max(size, shown) + 1, static_cast<unsigned char*>(nullptr));
  std::memcpy(block, p->data, shown);
  if (size > shown)
    std::memcpy(block + shown, m.extra.data(), std::min(m.extra.size(), size - shown));
  // The old pixels are released only after they have been copied into the new block.
  far_free(p->data);
  p->data = block;
  // Fits in 16 bits because read_picture bounds it by MAX_QOR_IMAGE_SIZE.
  p->image_size = static_cast<uint16_t>(size);
}

namespace {

// Pixels beyond those an IMG's size word counts are not in the file (its reader makes them 0): a
// changed one would be lost, so nothing is written then.
bool within_size_word(const std::string& manifest_path, const MANIFEST_PIC& m, const IMAGE& image,
                      const std::string& out) {
  long lost = 0;
  for (size_t k = static_cast<size_t>(m.image_size); k < image.pixels.size(); ++k)
    lost += image.pixels[k] != 0;
  if (lost == 0) return true;
  complain(manifest_file(manifest_path, m.image) + ": " + std::to_string(lost) + " changed pixel" +
           (lost == 1 ? " lies" : "s lie") + " beyond the first " + std::to_string(m.image_size) +
           ", which are all " + out + " holds (its size word); nothing was written");
  return false;
}

}  // namespace

int build_from_manifest(const std::string& out, const std::string& manifest_path,
                        const MATCHING& how) {
  MANIFEST m;
  std::string error;
  if (!read_manifest(manifest_path, &m, &error)) {
    complain(manifest_path + ": " + error);
    return 1;
  }
  const std::string kind =
      built_game_file(out) ? file_kind_first(file_kind_of(out.c_str()))->name : "";
  if (kind.empty()) {
    complain(out + ": the file to build must end in .img or .cif");
    return 1;
  }
  if (kind == "img" && m.pictures.size() != 1) {
    complain(out + ": an IMG file holds one picture; " + manifest_path + " lists " +
             std::to_string(m.pictures.size()));
    return 1;
  }
  // The images are for the palette the export gave them: one named, else the file's own.
  if (!start_intake(how, "build",
                    m.own_palette && m.palette.size() == 768 ? m.palette.data() : nullptr))
    return 1;
  // Between equal colours the pictures keep the indices they had: the source's, where it is at
  // hand (beside the manifest or here), else those of the file being replaced.
  // (export records the source by its base name; any other is not looked for.)
  QORPIC_ARRAY former;
  const bool plain = m.source.find_first_of("/\\") == std::string::npos;
  load_former(
      {plain ? join_path(folder_of(manifest_path), m.source) : "", plain ? m.source : "", out},
      &former);
  // An IMG file's size word may count fewer pixels than its picture has.
  const bool sized = kind == "img" && !m.headerless && m.pictures[0].image_size >= 0;
  if (sized) set_limits(SIZED_IMG_LIMITS);
  std::vector<IMAGE> images;
  bool changed = false;
  if (!read_images(manifest_path, m, former, &images, &changed)) return 1;
  finish_intake();
  if (kind == "img" && m.headerless) return write_headerless(out, m, images[0]);
  if (sized && !within_size_word(manifest_path, m.pictures[0], images[0], out)) return 1;
  QORPIC_ARRAY set;
  for (const IMAGE& image : images) set.pics[set.num_pics++] = to_picture(image);
  if (sized) keep_size_word(m.pictures[0], set.pics[0]);
  return save_set(set, out);
}

}  // namespace qorpic
