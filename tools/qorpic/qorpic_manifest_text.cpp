// qorpic: the text of a manifest, NAME.EXT.json beside the exported images: written by export,
// read strictly by build and put (a manifest may have been edited by people or other programs).
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "qorpic.h"
#include "qorpic_json.h"

namespace qorpic {

namespace {

// Writes each byte as two lowercase digits, high half first, so 0x0a becomes "0a" and n bytes give
// 2n characters.
std::string hex_of(const std::vector<uint8_t>& bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string s;
  for (const uint8_t b : bytes) {
    s += digits[b >> 4];
    s += digits[b & 15];
  }
  return s;
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Appends to out without clearing it, and pairs before a bad digit stay there when the result is
// false: "0aff1g" leaves two bytes. An empty string succeeds and adds nothing. Both cases of digit
// are taken, since a manifest may be edited by hand.
bool from_hex(const std::string& s, std::vector<uint8_t>* out) {
  if (s.size() % 2 != 0) return false;
  for (size_t k = 0; k < s.size(); k += 2) {
    const int hi = hex_digit(s[k]), lo = hex_digit(s[k + 1]);
    if (hi < 0 || lo < 0) return false;
    out->push_back(static_cast<uint8_t>(hi * 16 + lo));
  }
  return true;
}

}  // namespace

std::string manifest_name(const std::string& source) { return source + ".json"; }

std::string manifest_text(const MANIFEST& m) {
  std::string out =
      "{\n  \"source\": " + json_string(m.source) + ",\n  \"kind\": " + json_string(m.kind) + ",\n";
  // palette_in_file is written only beside headerless. When both keys are absent, parse_manifest
  // reads them as false.
  if (m.headerless)
    out += std::string("  \"headerless\": true,\n  \"palette_in_file\": ") +
           (m.own_palette ? "true" : "false") + ",\n";
  if (!m.palette.empty()) out += "  \"palette\": \"" + hex_of(m.palette) + "\",\n";
  out += "  \"pictures\": [";
  for (size_t k = 0; k < m.pictures.size(); ++k) {
    const MANIFEST_PIC& p = m.pictures[k];
    // The fixed text and the six numbers, at most 11 characters each when 32 bits wide, stay well
    // below 256. Nothing is cut off, so the last character is the brace removed below.
    char buf[256];
    std::snprintf(
        buf, sizeof buf,
        "\"index\": %d, \"width\": %d, \"height\": %d, \"x_offset\": %d, \"y_offset\": %d, "
        "\"null_bytes\": %u, \"compressed\": %s}",
        p.index, p.width, p.height, p.x_offset, p.y_offset, p.null_bytes,
        p.compressed ? "true" : "false");
    std::string more;
    // A negative image_size leaves the key out, while 0 is a size like any other and is written.
    if (p.image_size >= 0) more = ", \"image_size\": " + std::to_string(p.image_size);
    if (!p.extra.empty()) more += ", \"extra_pixels\": \"" + hex_of(p.extra) + "\"";
    buf[std::strlen(buf) - 1] = 0;  // the closing brace comes after the rest
    // The name is added outside buf because its length has no bound here. The comma goes before
    // every picture but the first, so none trails after the last, which JSON would not allow.
    out += std::string(k ? ",\n" : "\n") + "    {\"image\": " + json_string(p.image) + ", " + buf +
           more + "}";
  }
  return out + (m.pictures.empty() ? "]\n}\n" : "\n  ]\n}\n");
}

namespace {

// Whether a name of a manifest stays in the manifest's folder and can name a file; else why not.
bool manifest_name_ok(const std::string& name, std::string* why) {
  // A JSON string can carry this character through an escape, and std::string keeps it. A C call
  // would stop there and open a shorter name than the one checked.
  if (name.find('\0') != std::string::npos) {
    *why = "holds the character U+0000, where a file name would end";
    return false;
  }
  // On an empty name this reads the terminating zero and every test passes, so callers must refuse
  // an empty name themselves.
  if (name[0] == '/') {
    *why = "is an absolute name; names are relative to the manifest's folder";
    return false;
  }
  if (name.find('\\') != std::string::npos) {
    *why = "holds a backslash; folders are separated by /";
    return false;
  }
  if (name.size() >= 2 && name[1] == ':' && std::isalpha(static_cast<unsigned char>(name[0]))) {
    *why = "begins with a drive letter; names are relative to the manifest's folder";
    return false;
  }
  // Compares whole parts between slashes: "a/../b" is refused at its second part, while "a..b"
  // passes. With <= the empty part after a final slash is visited too, which compare allows at the
  // very end of the string.
  for (size_t at = 0; at <= name.size();) {
    size_t end = name.find('/', at);
    if (end == std::string::npos) end = name.size();
    if (name.compare(at, end - at, "..") == 0) {
      *why = "leaves the manifest's folder (..)";
      return false;
    }
    at = end + 1;
  }
  return true;
}

// k is the place in the list and serves only the messages; the picture's own number is its
// "index". On false, p may be partly filled.
bool read_picture(const JSON& j, size_t k, MANIFEST_PIC* p, std::string* error) {
  // v, keys, lo and hi run in parallel, and the assignments to p below rely on the same order. A
  // new key needs its place in all of them and in the loop's count.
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
  std::string why;
  if (!manifest_name_ok(image->text, &why)) {
    *error = what + "the image " + json_string(image->text) + " " + why;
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
  // Unlike the numbers above, a missing or non-boolean "compressed" is no error and counts as
  // false.
  p->compressed =
      compressed != nullptr && compressed->type == JSON::TYPE::BOOL && compressed->boolean_value;
  long size = 0;
  // An absent key leaves p->image_size as it was; one that is present but out of range refuses the
  // manifest.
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

// Only a JSON true counts: an absent key, the number 1 or the string "true" all give false,
// without an error.
bool flag(const JSON& j, const char* key) {
  const JSON* v = j.get(key);
  return v != nullptr && v->type == JSON::TYPE::BOOL && v->boolean_value;
}

}  // namespace

// Fills m as it goes, so after false it may hold part of the manifest. m must come in fresh:
// from_hex appends, and a palette already there would make the 768-byte test fail.
bool parse_manifest(const std::string& text, MANIFEST* m, std::string* error) {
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
  if (pictures->items.empty()) {
    *error = "lists no pictures";
    return false;
  }
  std::string why;
  // The empty test comes first, which keeps manifest_name_ok's precondition and leaves why empty,
  // and that in turn selects the "is empty" message.
  if (source->text.empty() || !manifest_name_ok(source->text, &why)) {
    *error = "the source " + json_string(source->text) + " " + (why.empty() ? "is empty" : why);
    return false;
  }
  m->source = source->text;
  m->kind = kind->text;
  m->headerless = flag(j, "headerless");
  m->own_palette = flag(j, "palette_in_file");
  const JSON* palette = j.get("palette");
  // The key may be absent, but a palette that is given must be whole: 256 colours of three bytes,
  // so 1536 digits.
  if (palette != nullptr && (palette->type != JSON::TYPE::STRING ||
                             !from_hex(palette->text, &m->palette) || m->palette.size() != 768)) {
    *error = "\"palette\" must be 768 bytes in hexadecimal pairs";
    return false;
  }
  m->pictures.resize(pictures->items.size());
  // Indexed by p.index, which read_picture has already held to 0 through MAX_QOR_PICS - 1. If
  // entries 0 and 2 both give index 5, entry 2 finds listed[5] == 0 and the message names both
  // entries.
  std::vector<int> listed(MAX_QOR_PICS, -1);  // where each index was seen
  for (size_t k = 0; k < pictures->items.size(); ++k) {
    MANIFEST_PIC& p = m->pictures[k];
    if (!read_picture(pictures->items[k], k, &p, error)) return false;
    if (listed[p.index] >= 0) {
      *error = "picture " + std::to_string(k) + ": index " + std::to_string(p.index) +
               " is listed twice (also picture " + std::to_string(listed[p.index]) + ")";
      return false;
    }
    listed[p.index] = static_cast<int>(k);
  }
  return true;
}

}  // namespace qorpic
