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

std::string hex_of(const std::vector<uint8_t>& bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string s;
  for (const uint8_t b : bytes) {
    s += digits[b >> 4];
    s += digits[b & 15];
  }
  return s;
}

bool from_hex(const std::string& s, std::vector<uint8_t>* out) {
  if (s.size() % 2 != 0) return false;
  for (size_t k = 0; k < s.size(); k += 2) {
    char* end = nullptr;
    const std::string two = s.substr(k, 2);
    const unsigned long v = std::strtoul(two.c_str(), &end, 16);
    if (end != two.c_str() + 2) return false;
    out->push_back(static_cast<uint8_t>(v));
  }
  return true;
}

}  // namespace

std::string manifest_name(const std::string& source) { return source + ".json"; }

std::string manifest_text(const MANIFEST& m) {
  std::string out =
      "{\n  \"source\": " + json_string(m.source) + ",\n  \"kind\": " + json_string(m.kind) + ",\n";
  if (m.headerless)
    out += std::string("  \"headerless\": true,\n  \"palette_in_file\": ") +
           (m.own_palette ? "true" : "false") + ",\n";
  if (!m.palette.empty()) out += "  \"palette\": \"" + hex_of(m.palette) + "\",\n";
  out += "  \"pictures\": [";
  for (size_t k = 0; k < m.pictures.size(); ++k) {
    const MANIFEST_PIC& p = m.pictures[k];
    char buf[256];
    std::snprintf(
        buf, sizeof buf,
        "\"index\": %d, \"width\": %d, \"height\": %d, \"x_offset\": %d, \"y_offset\": %d, "
        "\"null_bytes\": %u, \"compressed\": %s}",
        p.index, p.width, p.height, p.x_offset, p.y_offset, p.null_bytes,
        p.compressed ? "true" : "false");
    std::string more;
    if (p.image_size >= 0) more = ", \"image_size\": " + std::to_string(p.image_size);
    if (!p.extra.empty()) more += ", \"extra_pixels\": \"" + hex_of(p.extra) + "\"";
    buf[std::strlen(buf) - 1] = 0;  // the closing brace comes after the rest
    out += std::string(k ? ",\n" : "\n") + "    {\"image\": " + json_string(p.image) + ", " + buf +
           more + "}";
  }
  return out + (m.pictures.empty() ? "]\n}\n" : "\n  ]\n}\n");
}

namespace {

constexpr long MAX_MANIFEST = 4L << 20;

bool read_text(const std::string& path, std::string* text, std::string* error) {
  std::FILE* f = dos_fopen(path.c_str(), "rb");
  if (f == nullptr) {
    *error = with_reason("cannot open the file", path, false, 0);
    return false;
  }
  char buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0 &&
         static_cast<long>(text->size()) <= MAX_MANIFEST)
    text->append(buf, n);
  std::fclose(f);
  if (static_cast<long>(text->size()) > MAX_MANIFEST) {
    *error = "too large for a manifest";
    return false;
  }
  return true;
}

bool read_picture(const JSON& j, size_t k, MANIFEST_PIC* p, std::string* error) {
  long v[6];
  const char* keys[] = {"index", "width", "height", "x_offset", "y_offset", "null_bytes"};
  const long lo[] = {0, 0, 0, -32768, -32768, 0};
  const long hi[] = {MAX_QOR_PICS - 1, 65535, 65535, 32767, 32767, 65535};
  const JSON* image = j.get("image");
  const JSON* compressed = j.get("compressed");
  std::string what = "picture " + std::to_string(k) + ": ";
  if (j.type != JSON::TYPE::OBJECT || image == nullptr || image->type != JSON::TYPE::STRING ||
      image->text.empty()) {
    *error = what + "no \"image\" name";
    return false;
  }
  for (int i = 0; i < 6; ++i) {
    if (!j.integer(keys[i], lo[i], hi[i], &v[i])) {
      *error = what + "\"" + keys[i] + "\" must be a whole number from " + std::to_string(lo[i]) +
               " to " + std::to_string(hi[i]);
      return false;
    }
  }
  p->image = image->text;
  p->index = static_cast<int>(v[0]);
  p->width = static_cast<int>(v[1]);
  p->height = static_cast<int>(v[2]);
  p->x_offset = static_cast<int>(v[3]);
  p->y_offset = static_cast<int>(v[4]);
  p->null_bytes = static_cast<unsigned>(v[5]);
  p->compressed =
      compressed != nullptr && compressed->type == JSON::TYPE::BOOL && compressed->boolean_value;
  long size = 0;
  if (j.get("image_size") != nullptr) {
    if (!j.integer("image_size", 0, MAX_QOR_IMAGE_SIZE, &size)) {
      *error = what + "\"image_size\" must be a whole number from 0 to 65000";
      return false;
    }
    p->image_size = size;
  }
  const JSON* extra = j.get("extra_pixels");
  if (extra != nullptr &&
      (extra->type != JSON::TYPE::STRING || !from_hex(extra->text, &p->extra))) {
    *error = what + "\"extra_pixels\" must be a string of hexadecimal byte pairs";
    return false;
  }
  return true;
}

bool flag(const JSON& j, const char* key) {
  const JSON* v = j.get(key);
  return v != nullptr && v->type == JSON::TYPE::BOOL && v->boolean_value;
}

}  // namespace

bool read_manifest(const std::string& path, MANIFEST* m, std::string* error) {
  std::string text;
  if (!read_text(path, &text, error)) return false;
  JSON j;
  if (!parse_json(text, &j, error)) return false;
  const JSON* source = j.get("source");
  const JSON* kind = j.get("kind");
  const JSON* pictures = j.get("pictures");
  if (j.type != JSON::TYPE::OBJECT || source == nullptr || source->type != JSON::TYPE::STRING ||
      kind == nullptr || kind->type != JSON::TYPE::STRING || pictures == nullptr ||
      pictures->type != JSON::TYPE::ARRAY) {
    *error = "not a manifest of qorpic export (it needs \"source\", \"kind\" and \"pictures\")";
    return false;
  }
  if (pictures->items.size() > static_cast<size_t>(MAX_QOR_PICS)) {
    *error = "more than 100 pictures";
    return false;
  }
  m->source = source->text;
  m->kind = kind->text;
  m->headerless = flag(j, "headerless");
  m->own_palette = flag(j, "palette_in_file");
  const JSON* palette = j.get("palette");
  if (palette != nullptr && (palette->type != JSON::TYPE::STRING ||
                             !from_hex(palette->text, &m->palette) || m->palette.size() != 768)) {
    *error = "\"palette\" must be 768 bytes in hexadecimal pairs";
    return false;
  }
  m->pictures.resize(pictures->items.size());
  for (size_t k = 0; k < pictures->items.size(); ++k)
    if (!read_picture(pictures->items[k], k, &m->pictures[k], error)) return false;
  return true;
}

namespace {

std::string folder_of(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
}

}  // namespace

bool read_manifest_image(const std::string& manifest_path, const MANIFEST_PIC& p, IMAGE* image) {
  const std::string name = join_path(folder_of(manifest_path), p.image);
  std::string error;
  if (read_image(name, image, &error)) return true;
  complain(name + ": " + error);
  return false;
}

namespace {

// Reads the images of a manifest, the header words from the manifest; a changed size is taken and
// reported (changed: set when any differs).
bool read_images(const std::string& manifest_path, const MANIFEST& m, std::vector<IMAGE>* images,
                 bool* changed) {
  for (const MANIFEST_PIC& p : m.pictures) {
    IMAGE image;
    if (!read_manifest_image(manifest_path, p, &image)) return false;
    if (image.width != p.width || image.height != p.height) {
      complain(join_path(folder_of(manifest_path), p.image) + ": picture " +
               std::to_string(p.index) + " is now " + std::to_string(image.width) + " x " +
               std::to_string(image.height) + " (it was " + std::to_string(p.width) + " x " +
               std::to_string(p.height) + ")");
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
  errno = 0;
  std::FILE* f = open_replace(out.c_str(), "wb");
  if (f == nullptr) {
    complain(with_reason(out + ": cannot create the file", out, true, errno));
    return false;
  }
  if (std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) {
    const int err = errno;
    abort_replace(f);
    complain(with_reason(out + ": could not be written completely", out, true, err));
    return false;
  }
  if (!close_replace(f)) {
    complain(with_reason(out + ": could not be written completely", out, true, errno));
    return false;
  }
  return true;
}

// A 320 x 200 IMG without a header, as it came: the pixels and, if it had one, the palette.
int write_headerless(const std::string& out, const MANIFEST& m, const IMAGE& image) {
  if (image.width != 320 || image.height != 200) {
    complain(out + ": a headerless IMG is 320 x 200; this image is " + std::to_string(image.width) +
             " x " + std::to_string(image.height));
    return 1;
  }
  std::string bytes(image.pixels.begin(), image.pixels.end());
  if (m.own_palette && m.palette.size() == 768)
    bytes.append(m.palette.begin(), m.palette.end());
  else if (m.own_palette)
    bytes.append(reinterpret_cast<const char*>(image.palette6), 768);
  return write_file_bytes(out, bytes) ? 0 : 1;
}

// An IMG's size word as it was, with the pixel bytes beyond the picture that it counted.
void keep_size_word(const MANIFEST_PIC& m, QOR_PICTURE* p) {
  const size_t shown = static_cast<size_t>(p->width) * p->height;
  const size_t size = static_cast<size_t>(m.image_size);
  unsigned char* block =
      create_ptr(std::max(size, shown) + 1, static_cast<unsigned char*>(nullptr));
  std::memcpy(block, p->data, shown);
  if (size > shown)
    std::memcpy(block + shown, m.extra.data(), std::min(m.extra.size(), size - shown));
  far_free(p->data);
  p->data = block;
  p->image_size = static_cast<uint16_t>(size);
}

}  // namespace

int build_from_manifest(const std::string& out, const std::string& manifest_path) {
  MANIFEST m;
  std::string error;
  if (!read_manifest(manifest_path, &m, &error)) {
    complain(manifest_path + ": " + error);
    return 1;
  }
  const std::string kind = extension(out);
  if (kind != "img" && kind != "cif") {
    complain(out + ": the file to build must end in .img or .cif");
    return 1;
  }
  if (kind == "img" && m.pictures.size() != 1) {
    complain(out + ": an IMG file holds one picture; " + manifest_path + " lists " +
             std::to_string(m.pictures.size()));
    return 1;
  }
  // An IMG file's size word may count fewer pixels than its picture has.
  const bool sized = kind == "img" && !m.headerless && m.pictures[0].image_size >= 0;
  if (sized) set_limits(SIZED_IMG_LIMITS);
  std::vector<IMAGE> images;
  bool changed = false;
  if (!read_images(manifest_path, m, &images, &changed)) return 1;
  if (kind == "img" && m.headerless) return write_headerless(out, m, images[0]);
  QORPIC_ARRAY set;
  for (const IMAGE& image : images) set.pics[set.num_pics++] = to_picture(image);
  if (sized) keep_size_word(m.pictures[0], set.pics[0]);
  return save_set(set, out);
}

}  // namespace qorpic
