// qorpic verify: whether the program gives a file back byte for byte. Each game file is loaded
// and saved in memory by the program's own readers and writers (the editor's Save All for IMG and
// CIF files, put for a texture archive, Save Palette for a game palette) and the bytes compared;
// what would change is told with its reason.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "dos.h"
#include "qorpic.h"
#include "qorpic_json.h"

namespace qorpic {

bool read_file_bytes(const std::string& path, std::vector<uint8_t>* bytes) {
  std::FILE* f = dos_fopen(path.c_str(), "rb");
  if (f == nullptr) return false;
  uint8_t buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) bytes->insert(bytes->end(), buf, buf + n);
  const bool ok = std::ferror(f) == 0;
  std::fclose(f);
  return ok;
}

namespace {

// One thing that would change (or, as a note, that is worth knowing but changes no byte).
struct FINDING {
  std::string what;  // a word for scripts: headerless, palette_dropped, trailing_bytes, ...
  int picture = -1;
  long offset = -1;
  long bytes = -1;
  std::string text;
};

struct VERIFIED {
  std::string file;
  std::string kind;  // img, cif, texture, palette, manifest
  long bytes = 0;    // of the file
  long written = -1;
  int pictures = -1;
  bool round_trip = false;
  std::string error;
  std::vector<FINDING> changes;
  std::vector<FINDING> notes;
};

std::string plural(long n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// What a writer puts into a stream, caught in memory.
class MEMORY_STREAM {
 public:
  MEMORY_STREAM() : f_(open_memstream(&buffer_, &size_)) {}
  ~MEMORY_STREAM() {
    if (f_ != nullptr) std::fclose(f_);
    std::free(buffer_);
  }
  MEMORY_STREAM(const MEMORY_STREAM&) = delete;
  MEMORY_STREAM& operator=(const MEMORY_STREAM&) = delete;
  std::FILE* stream() const { return f_; }
  // Ends the writing; false if the stream failed.
  bool take(std::vector<uint8_t>* out) {
    if (f_ == nullptr) return false;
    const bool ok = std::fclose(f_) == 0;
    f_ = nullptr;
    if (ok) out->assign(buffer_, buffer_ + size_);
    return ok;
  }

 private:
  char* buffer_ = nullptr;
  size_t size_ = 0;
  std::FILE* f_;
};

// Entries whose values exceed what the VGA takes (0..63).
void note_high_values(const uint8_t* pal, VERIFIED* v) {
  std::string entries;
  int count = 0;
  for (int k = 0; k < 256; ++k) {
    if (pal[3 * k] <= 63 && pal[3 * k + 1] <= 63 && pal[3 * k + 2] <= 63) continue;
    if (++count <= 8) entries += (entries.empty() ? "" : ", ") + std::to_string(k);
  }
  if (count == 0) return;
  if (count > 8) entries += " and " + std::to_string(count - 8) + " more";
  v->notes.push_back({"palette_above_63", -1, -1, count,
                      "palette values above 63 in " + plural(count, "entry", "entries") + " (" +
                          entries +
                          "): the file keeps them, but every 8-bit palette written (PCX, PNG, "
                          ".gpl, .act) holds them as 63"});
}

long first_difference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  const size_t n = std::min(a.size(), b.size());
  for (size_t k = 0; k < n; ++k)
    if (a[k] != b[k]) return static_cast<long>(k);
  return a.size() == b.size() ? -1 : static_cast<long>(n);
}

// Compares what would be written with the file; a difference that no finding explains is told
// by its first byte, so that nothing goes unsaid.
void settle(const std::vector<uint8_t>& file, const std::vector<uint8_t>& written, VERIFIED* v) {
  v->written = static_cast<long>(written.size());
  v->round_trip = file == written;
  if (v->round_trip) {
    v->changes.clear();
    return;
  }
  if (v->changes.empty()) {
    const long at = first_difference(file, written);
    v->changes.push_back({"unexplained", -1, at, -1,
                          "the bytes written differ from byte " + std::to_string(at) + " on"});
  }
}

bool headerless_name(const std::string& path, long length) {
  return base_name(path).find(".IMG") != std::string::npos && (length == 64000 || length == 64768);
}

void verify_img(const std::string& path, const std::vector<uint8_t>& file, VERIFIED* v) {
  QORPIC_ARRAY set;
  PALETTE own;
  bool has_own = false;
  if (!load_game_file(path, set, &own, &has_own) || set.pics[0] == nullptr) {
    v->error = qor_error_msgs[qor_error_code];
    return;
  }
  const QOR_PICTURE& p = *set.pics[0];
  v->pictures = 1;
  const long length = static_cast<long>(file.size());
  if (headerless_name(path, length)) {
    v->changes.push_back({"headerless", 0, 0, 12,
                          "a headerless 320 x 200 IMG is saved with a 12-byte header (qorpic "
                          "export and build keep it headerless)"});
    if (has_own)
      v->changes.push_back({"palette_dropped", 0, 64000, 768,
                            "its palette (the 768 bytes after the pixels) is not saved with it "
                            "(qorpic export and build keep it)"});
  } else if (length > 12 + static_cast<long>(p.image_size)) {
    const long after = 12 + static_cast<long>(p.image_size);
    v->changes.push_back({"trailing_bytes", 0, after, length - after,
                          plural(length - after, "byte", "bytes") +
                              " after the pixels are not read"});
  }
  if (has_own) note_high_values(own.rgb, v);
  MEMORY_STREAM out;
  std::vector<uint8_t> written;
  if (out.stream() == nullptr || !p.write_img(out.stream()) || !out.take(&written)) {
    v->error = "could not be written in memory";
    return;
  }
  settle(file, written, v);
}

void verify_cif(const std::string& path, const std::vector<uint8_t>& file, VERIFIED* v) {
  QORPIC_ARRAY set;
  long end = -1;
  if (!load_cif_extent(set, path.c_str(), &end)) {
    v->error = qor_error_msgs[qor_error_code];
    return;
  }
  v->pictures = set.num_pics;
  const long length = static_cast<long>(file.size());
  long pos = 0;
  bool compressed_last = false;
  for (int i = 0; i < set.num_pics; ++i) {
    const QOR_PICTURE& p = *set.pics[i];
    const long plain = 12 + static_cast<long>(p.width) * p.height;
    if (!p.rle) {
      pos += plain;
      continue;
    }
    compressed_last = true;
    v->changes.push_back({"compressed", i, pos, end - pos,
                          "picture " + std::to_string(i) + " (at byte " + std::to_string(pos) +
                              ") is compressed: it is saved plain, " +
                              plural(plain, "byte", "bytes") + " instead of " +
                              std::to_string(end - pos)});
  }
  if (end >= 0 && end < length) {
    const long rest = length - end;
    std::string text = plural(rest, "byte", "bytes") + " after ";
    if (compressed_last)
      text += "the compressed picture are not read (no entry after a compressed one is)";
    else if (set.num_pics == MAX_QOR_PICS && rest > 10)
      text += "the 100th entry are not read (a set holds 100 pictures)";
    else
      text += "the last entry are not read (10 bytes or fewer are no entry)";
    v->changes.push_back({compressed_last || set.num_pics == MAX_QOR_PICS ? "not_read"
                                                                          : "trailing_bytes",
                          -1, end, rest, text});
  }
  MEMORY_STREAM out;
  std::vector<uint8_t> written;
  if (out.stream() == nullptr || !set.write_cif(out.stream()) || !out.take(&written)) {
    v->error = "could not be written in memory";
    return;
  }
  settle(file, written, v);
}

// A texture archive goes back through put, which writes each row where the reader found it: the
// archive round-trips when every row read is what stands at its place.
void verify_texture(const std::string& path, const std::vector<uint8_t>& file, VERIFIED* v) {
  TEXTURE_TYPE probe;
  long count = 0;
  if (!load_texture_rows(probe, path.c_str(), nullptr, 0, &count)) {
    v->error = qor_error_msgs[qor_error_code];
    return;
  }
  std::vector<TEXTURE_ROW> rows(static_cast<size_t>(count));
  TEXTURE_TYPE texture;
  if (!load_texture_rows(texture, path.c_str(), rows.data(), count, &count)) {
    v->error = qor_error_msgs[qor_error_code];
    return;
  }
  const int n = texture.num_images < MAX_QOR_PICS ? texture.num_images : MAX_QOR_PICS;
  v->pictures = n;
  std::vector<long> covered(static_cast<size_t>(n), 0);
  std::vector<uint8_t> written = file;
  for (const TEXTURE_ROW& r : rows) {
    if (r.pic < 0 || r.pic >= n) continue;
    covered[static_cast<size_t>(r.pic)] += r.width;
    const unsigned char* px = texture.pics[r.pic]->data + r.first;
    for (unsigned c = 0; c < r.width; ++c) {
      const size_t at = static_cast<size_t>(r.pos) + c;
      if (at < written.size()) written[at] = px[c];
    }
  }
  if (texture.num_images > MAX_QOR_PICS)
    v->notes.push_back({"records_not_read", -1, -1, texture.num_images - MAX_QOR_PICS,
                        "records 100 to " + std::to_string(texture.num_images - 1) +
                            " are not read; put keeps their bytes"});
  for (int i = 0; i < n; ++i) {
    const TEXTURE_PIC& p = *texture.pics[i];
    const long shown = static_cast<long>(p.width) * p.height;
    if (covered[static_cast<size_t>(i)] >= shown) continue;
    const long missing = shown - covered[static_cast<size_t>(i)];
    v->notes.push_back({"pixels_not_read", i, -1, missing,
                        "picture " + std::to_string(i) + ": " + std::to_string(missing) + " of its " +
                            std::to_string(shown) +
                            " pixels are not read from the archive (shown as 0); put cannot "
                            "place edits of them"});
  }
  settle(file, written, v);
}

void verify_palette(const std::string& path, const std::vector<uint8_t>& file, VERIFIED* v) {
  PALETTE pal;
  if (!load_qorpal(path.c_str(), pal.rgb)) {
    v->error = qor_error_msgs[qor_error_code];
    return;
  }
  const long length = static_cast<long>(file.size());
  if (length == 776)
    v->changes.push_back({"palette_header", -1, 0, 8,
                          "the 8 bytes before the colours are not saved"});
  else if (length > 768)
    v->changes.push_back({"trailing_bytes", -1, 768, length - 768,
                          plural(length - 768, "byte", "bytes") +
                              " after the 768 of the colours are not read"});
  note_high_values(pal.rgb, v);
  settle(file, std::vector<uint8_t>(pal.rgb, pal.rgb + 768), v);
}

bool is_palette_file(const std::string& name) {
  const std::string ext = extension(name);
  return ext == "pal" || ext == "col";
}

// The files verify takes from folders: game files and game palettes.
bool verifiable(const std::string& name) { return is_game_file(name) || is_palette_file(name); }

VERIFIED verify_file(const std::string& path) {
  VERIFIED v;
  v.file = path;
  const std::string base = base_name(path);
  v.kind = istexture(base.c_str()) ? "texture"
           : is_palette_file(base) ? "palette"
           : is_game_file(base)    ? lower(base.substr(base.size() - 3))
                                   : "";
  if (v.kind.empty()) {
    v.error = "neither a game file (IMG, CIF, TEXTURE.nnn) nor a game palette (.pal, .col)";
    return v;
  }
  std::vector<uint8_t> file;
  if (!read_file_bytes(path, &file)) {
    v.error = with_reason("cannot be read", path, false, 0);
    return v;
  }
  v.bytes = static_cast<long>(file.size());
  if (v.kind == "img") verify_img(path, file, &v);
  if (v.kind == "cif") verify_cif(path, file, &v);
  if (v.kind == "texture") verify_texture(path, file, &v);
  if (v.kind == "palette") verify_palette(path, file, &v);
  if (!v.error.empty()) v.round_trip = false;
  return v;
}

std::string number_or_null(long v) { return v < 0 ? "null" : std::to_string(v); }

std::string findings_json(const std::vector<FINDING>& list) {
  std::string s = "[";
  for (size_t k = 0; k < list.size(); ++k) {
    const FINDING& f = list[k];
    s += (k ? ", " : "") + std::string("{\"what\": ") + json_string(f.what) +
         ", \"picture\": " + number_or_null(f.picture) + ", \"offset\": " +
         number_or_null(f.offset) + ", \"bytes\": " + number_or_null(f.bytes) +
         ", \"text\": " + json_string(f.text) + "}";
  }
  return s + "]";
}

std::string verified_json(const VERIFIED& v) {
  return "{\"file\": " + json_string(v.file) + ", \"kind\": " + json_string(v.kind) +
         ", \"round_trip\": " + (v.round_trip ? "true" : "false") +
         ", \"bytes\": " + std::to_string(v.bytes) + ", \"written\": " + number_or_null(v.written) +
         ", \"pictures\": " + number_or_null(v.pictures) + ", \"changes\": " +
         findings_json(v.changes) + ", \"notes\": " + findings_json(v.notes) + ", \"error\": " +
         (v.error.empty() ? "null" : json_string(v.error)) + "}";
}

std::string verified_text(const VERIFIED& v) {
  std::string s = v.file + ": ";
  if (!v.error.empty()) return s + "cannot be verified: " + v.error + "\n";
  const std::string what =
      v.pictures >= 0 && v.kind != "palette" ? plural(v.pictures, "picture", "pictures") + ", " : "";
  if (v.round_trip)
    s += "round trip byte for byte (" + what + plural(v.bytes, "byte", "bytes") + ")\n";
  else
    s += "would change (" + what + std::to_string(v.bytes) + " -> " +
         plural(v.written, "byte", "bytes") + "):\n";
  for (const FINDING& f : v.changes) s += "  - " + f.text + "\n";
  for (const FINDING& f : v.notes) s += "  note: " + f.text + "\n";
  return s;
}

}  // namespace

int cmd_verify(const std::vector<std::string>& args) {
  bool json = false, recursive = false, options = true;
  std::vector<std::string> names;
  for (const std::string& a : args) {
    if (options && a == "--") {
      options = false;
    } else if (options && (a == "--json" || a == "-r")) {
      (a == "-r" ? recursive : json) = true;
    } else if (options && a.size() > 1 && a[0] == '-') {
      complain("verify: unknown option '" + a + "'; see qorpic --help");
      return 1;
    } else {
      names.push_back(a);
    }
  }
  if (names.empty()) {
    complain("verify: no file given; see qorpic --help");
    return 1;
  }
  std::vector<INPUT> inputs;
  int failures = 0;
  collect_inputs(names, recursive, ".", verifiable, &inputs, &failures);
  long same = 0, changed = 0, failed = failures;
  for (const INPUT& in : inputs) {
    const VERIFIED v = verify_file(in.path);
    const std::string out = json ? verified_json(v) + "\n" : verified_text(v);
    std::fputs(out.c_str(), stdout);
    if (!v.error.empty())
      ++failed;
    else
      ++(v.round_trip ? same : changed);
  }
  if (!json && inputs.size() > 1)
    std::printf("%zu files: %ld round trip byte for byte, %ld would change, %ld cannot be verified\n",
                inputs.size(), same, changed, failed);
  return changed + failed > 0 ? 1 : 0;
}

}  // namespace qorpic
