// qorpic verify: whether the program gives a file back byte for byte. Each game file is loaded
// and saved in memory by the program's own readers and writers (the editor's Save All for IMG and
// CIF files, put for a texture archive, Save Palette for a game palette) and the bytes compared;
// what would change is told with its reason.
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#include "dos.h"
#include "fileutil.h"
#include "genutil.h"
#include "qorpic.h"
#include "qorpic_json.h"
#include "qorpic_put_core.h"

namespace qorpic {

// Loads each game file, game palette or export manifest, produces in memory the bytes the program
// would write for it, and compares them with the file. cmd_verify collects the inputs and finds a
// manifest's game file, and verify_file picks the check by file kind. Each check gathers expected
// differences as changes, and harmless facts as notes, in one VERIFIED. settle must come last,
// since it decides the round trip from the bytes alone and drops or completes the changes
// accordingly. The result is then printed as text or as one JSON object per line.
bool read_file_bytes(const std::string& path, std::vector<uint8_t>* bytes) {
  std::FILE* f = dos_fopen(path.c_str(), "rb");
  if (f == nullptr) return false;
  uint8_t buf[65536];
  // The data is appended, so the caller passes an empty vector to get just the file.
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) bytes->insert(bytes->end(), buf, buf + n);
  // fread returns 0 both at the end and on an error; only ferror tells them apart, and it must be
  // asked before the stream is closed. After a failure bytes may hold the first part of the file.
  const bool ok = std::ferror(f) == 0;
  std::fclose(f);
  return ok;
}

// Fills both image and png whatever the format, so that the caller can run the same palette check
// on either. On false, error says why and the two may be partly filled.
bool read_export_image(const std::string& name, IMAGE* image, imgx::PNG_IMAGE* png, bool* is_png,
                       std::string* error) {
  const FILE_KIND kind = file_kind_of(name.c_str());
  *is_png = kind == FILE_KIND::PNG;
  // A name from a manifest may stand for anything: a FIFO or a device would hang the reading.
  if (!regular_file(name, error)) return false;
  if (*is_png) {
    // The limits go into the PNG reader itself, while a PCX is measured by within_limits after it
    // has been read.
    const imgx::PNG_LIMITS limits = {MAX_W, MAX_H, MAX_PIXELS};
    if (!imgx::read_png(name, png, error, limits)) return false;
    // Without indices there is nothing to compare with a game file's pixels, so a true colour PNG
    // is refused here rather than matched.
    if (!png->indexed) {
      *error = std::string("a ") + png->kind +
               " PNG has no palette indices: build and put take it only with --match";
      return false;
    }
    image->width = png->width;
    image->height = png->height;
    image->pixels = png->pixels;
    if (!imgx::take_header_words(*png, image, error)) return false;  // as build refuses it
    image->has_palette = true;
    // The image keeps its palette in 6-bit values, while png keeps the 8-bit ones for comparing
    // with the target palette.
    imgx::palette_to6(png->palette, image->palette6, 256);
    return true;
  }
  if (kind != FILE_KIND::PCX) {
    *error = "unknown kind of image (a .pcx or .png file)";
    return false;
  }
  if (!read_pcx(name, image, error) || !within_limits(*image, error)) return false;
  // A PCX is presented as an indexed PNG with 256 colours, its palette widened to 8 bits.
  png->indexed = true;
  png->width = image->width;
  png->height = image->height;
  png->pixels = image->pixels;
  png->colours = 256;
  imgx::palette_to8(image->palette6, png->palette, 256);
  return true;
}

// A manifest is recognised by what is left once its ending is gone: FACES.CIF.json gives
// FACES.CIF, which must be a game file's name. Other JSON files are therefore passed over in
// folders.
bool is_manifest_name(const std::string& name) {
  const std::string base = base_name(name);
  if (file_kind_of(base.c_str()) != FILE_KIND::MANIFEST) return false;
  std::string stem = base.substr(0, base.size() - 5);
  // A second file of the same name in one export is NAME.EXT-2.json, and so on.
  const size_t dash = stem.find_last_of('-');
  // FACES.CIF-2 loses its "-2", because only digits follow the last dash. A stem that is a game
  // file's name as it stands is left whole.
  if (dash != std::string::npos && dash + 1 < stem.size() &&
      stem.find_first_not_of("0123456789", dash + 1) == std::string::npos && !is_game_file(stem))
    stem.resize(dash);
  return is_game_file(stem);
}

// Chooses the palette an export's images are measured against: the one given by the user first,
// then the manifest's own for a headerless picture, then the default. It can fail only when it
// gets to the default.
bool export_palette(const MANIFEST& m, const PALETTE* given, PALETTE* out, std::string* error) {
  if (given != nullptr) {
    *out = *given;
    return true;
  }
  // The size is tested because exactly 768 bytes are copied; a palette of another length falls
  // through to the default.
  if (m.headerless && m.own_palette && m.palette.size() == 768) {
    std::memcpy(out->rgb, m.palette.data(), 768);
    return true;
  }
  return default_palette(out, error);
}

namespace {

// One thing that would change (or, as a note, that is worth knowing but changes no byte).
struct FINDING {
  std::string what;  // a word for scripts: headerless, palette_dropped, trailing_bytes, ...
  // In this and the next two fields -1 means that the finding has no such value; the JSON output
  // then shows null.
  int picture = -1;
  long offset = -1;
  long bytes = -1;
  std::string text;
};

// The outcome for one input. A non-empty error means that no verdict was reached, and it outweighs
// everything else when printed; changes are reasons for a different result, while notes never
// affect round_trip.
struct VERIFIED {
  std::string file;
  std::string kind;    // img, cif, texture, palette, manifest
  std::string source;  // a manifest's game file, where it was at hand
  std::string route;   // a manifest's way back: build or put
  long bytes = 0;      // of the file
  // Stays -1 until bytes have really been produced, which verified_text uses to tell a compared
  // rebuild from one that was never made.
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
  // open_memstream leaves the buffer to its user, who must free it, and only after the stream is
  // closed, since the close may still write to it.
  ~MEMORY_STREAM() {
    if (f_ != nullptr) std::fclose(f_);
    std::free(buffer_);
  }
  // A copy would close the same stream and free the same buffer a second time.
  MEMORY_STREAM(const MEMORY_STREAM&) = delete;
  MEMORY_STREAM& operator=(const MEMORY_STREAM&) = delete;
  std::FILE* stream() const { return f_; }
  // Ends the writing; false if the stream failed.
  bool take(std::vector<uint8_t>* out) {
    if (f_ == nullptr) return false;
    // The buffer's address and size are sure to be current only after a flush or a close, so the
    // stream is closed before anything is copied.
    const bool ok = std::fclose(f_) == 0;
    // fclose ends the stream even when it fails, so the pointer is cleared either way; the
    // destructor then skips it and a second take returns false.
    f_ = nullptr;
    if (ok) out->assign(buffer_, buffer_ + size_);
    return ok;
  }

 private:
  // These two must be declared before f_: members are initialised in the order of declaration, and
  // open_memstream, which starts f_, stores into both. In the other order their own initialisers
  // would overwrite what it stored.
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
    // Only the first eight indices are listed: 11 such entries give eight numbers and "and 3
    // more".
    if (++count <= 8) entries += (entries.empty() ? "" : ", ") + std::to_string(k);
  }
  if (count == 0) return;
  if (count > 8) entries += " and " + std::to_string(count - 8) + " more";
  // A note and not a change, because the values are written back as they were read.
  v->notes.push_back({"palette_above_63", -1, -1, count,
                      "palette values above 63 in " + plural(count, "entry", "entries") + " (" +
                          entries +
                          "): the file keeps them, but every 8-bit palette written (PCX, PNG, "
                          ".gpl, .act) holds them as 63"});
}

// A message about path without the name in front, which verify's line shows already.
std::string without_name(const std::string& path, const std::string& text) {
  // A text shorter than the prefix compares unequal and is returned whole, so substr is reached
  // only when the prefix is there.
  return text.compare(0, path.size() + 2, path + ": ") == 0 ? text.substr(path.size() + 2) : text;
}

// Why a file could not be loaded: the format's error, and the system's reason where there is one.
std::string failure_text(const std::string& path) { return without_name(path, load_failure(path)); }

// Returns -1 for equal contents. When one is the beginning of the other, the difference is at the
// shorter length: 10 bytes against 12 with the same start give 10.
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
  // The findings so far were predictions made from the file's layout. If the bytes agree, none
  // came true, and keeping them would contradict the verdict; the notes stay.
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

// Both the name and the length must fit: 320 * 200 = 64000 bytes of pixels, or 64768 with a
// palette of 768 bytes behind them.
bool headerless_name(const std::string& path, long length) {
  return headerless_img_name(base_name(path).c_str()) && (length == 64000 || length == 64768);
}

void verify_img(const std::string& path, const std::vector<uint8_t>& file, VERIFIED* v) {
  QORPIC_ARRAY set;
  PALETTE own;
  bool has_own = false;
  // A set that loads but has no first picture counts as a failure too, as everything below works
  // on that picture.
  if (!load_game_file(path, set, &own, &has_own) || set.pics[0] == nullptr) {
    v->error = failure_text(path);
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
    // With an image_size of 1024 the picture ends at byte 1036, so a file of 1040 bytes has 4
    // bytes that saving would lose.
    const long after = 12 + static_cast<long>(p.image_size);
    v->changes.push_back(
        {"trailing_bytes", 0, after, length - after,
         plural(length - after, "byte", "bytes") + " after the pixels are not read"});
  }
  if (has_own) note_high_values(own.rgb, v);
  MEMORY_STREAM out;
  std::vector<uint8_t> written;
  // The order matters: the stream must exist before the writer gets it, and take closes it, so
  // nothing can be written afterwards. The same chain ends verify_cif.
  if (out.stream() == nullptr || !p.write_img(out.stream()) || !out.take(&written)) {
    v->error = "could not be written in memory";
    return;
  }
  settle(file, written, v);
}

void verify_cif(const std::string& path, const std::vector<uint8_t>& file, VERIFIED* v) {
  QORPIC_ARRAY set;
  // Set by the reader to the place in the file where it stopped; a value below 0 is treated as
  // unknown and skips the check for unread bytes.
  long end = -1;
  if (!load_cif_extent(set, path.c_str(), &end)) {
    v->error = failure_text(path);
    return;
  }
  v->pictures = set.num_pics;
  const long length = static_cast<long>(file.size());
  // The start of the current entry, worked out from the sizes of those before it: after two plain
  // 10 x 10 pictures of 12 + 100 bytes each it is 224.
  long pos = 0;
  bool compressed_last = false;
  for (int i = 0; i < set.num_pics; ++i) {
    const QOR_PICTURE& p = *set.pics[i];
    const long plain = 12 + static_cast<long>(p.width) * p.height;
    if (!p.rle) {
      pos += plain;
      continue;
    }
    // pos is not moved on here, because a compressed entry is the last one read and reaches up to
    // end. Its stored size is therefore end - pos.
    compressed_last = true;
    v->changes.push_back({"compressed", i, pos, end - pos,
                          "picture " + std::to_string(i) + " (at byte " + std::to_string(pos) +
                              ") is compressed: it is saved plain, " +
                              plural(plain, "byte", "bytes") + " instead of " +
                              std::to_string(end - pos)});
  }
  if (end >= 0 && end < length) {
    // Names the rule that ended the reading. If the last plain entry ends at 224 in a file of 230
    // bytes, the 6 left over are too few for another entry.
    const long rest = length - end;
    std::string text = plural(rest, "byte", "bytes") + " after ";
    if (compressed_last)
      text += "the compressed picture are not read (no entry after a compressed one is)";
    else if (set.num_pics == MAX_QOR_PICS && rest > 10)
      text += "the 100th entry are not read (a set holds 100 pictures)";
    else
      text += "the last entry are not read (10 bytes or fewer are no entry)";
    // Scripts see not_read when the reader stopped at a compressed entry or a full set, and
    // trailing_bytes when it simply ran out of entries.
    v->changes.push_back(
        {compressed_last || set.num_pics == MAX_QOR_PICS ? "not_read" : "trailing_bytes", -1, end,
         rest, text});
  }
  MEMORY_STREAM out;
  std::vector<uint8_t> written;
  if (out.stream() == nullptr || !set.write_cif(out.stream()) || !out.take(&written)) {
    v->error = "could not be written in memory";
    return;
  }
  settle(file, written, v);
}

// The pixels of one picture that put writes back; none keeps the picture's bytes.
struct PIXELS {
  // Borrowed and not owned: the picture or image it points into must outlive the call that uses
  // it.
  const uint8_t* data = nullptr;
  size_t size = 0;
};

// What put writes: each row of the pictures at the place the reader took it from.
void place_rows(const std::vector<TEXTURE_ROW>& rows, const std::vector<PIXELS>& pictures,
                std::vector<uint8_t>* bytes) {
  for (const TEXTURE_ROW& r : rows) {
    // Rows of pictures outside the list are skipped, which leaves their bytes as they are.
    if (r.pic < 0 || static_cast<size_t>(r.pic) >= pictures.size()) continue;
    const PIXELS& p = pictures[static_cast<size_t>(r.pic)];
    // first is the index of the row's first pixel within its picture. A row with first 64, width
    // 32 and pos 1000 puts pixels 64 to 95 at bytes 1000 to 1031. A picture with no data has size
    // 0, so its rows copy nothing.
    for (unsigned c = 0; c < r.width && r.first + c < p.size; ++c) {
      const size_t at = static_cast<size_t>(r.pos) + c;
      // The part of a row that would lie beyond the end of the file is dropped, so the length
      // never changes.
      if (at < bytes->size()) (*bytes)[at] = p.data[r.first + c];
    }
  }
}

// A texture archive goes back through put, which writes each row where the reader found it: the
// archive round-trips when every row read is what stands at its place.
void verify_texture(const std::string& path, const std::vector<uint8_t>& file, VERIFIED* v) {
  PUT_ARCHIVE archive;
  PUT_FAILURE failure;
  if (!load_put_archive(path, &archive, &failure)) {
    v->error = without_name(path, put_failure_text(failure));
    return;
  }
  const TEXTURE_TYPE& texture = archive.texture;
  const int n = archive.pictures;
  v->pictures = n;
  // Counts for each picture the pixels its rows supply, to be held against width * height further
  // down.
  std::vector<long> covered(static_cast<size_t>(n), 0);
  for (const TEXTURE_ROW& r : archive.rows)
    if (r.pic >= 0 && r.pic < n) covered[static_cast<size_t>(r.pic)] += r.width;
  std::vector<PIXELS> pixels(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i)
    pixels[static_cast<size_t>(i)] = {texture.pics[i]->data,
                                      static_cast<size_t>(texture.pics[i]->image_size - 28)};
  // Starting from a copy of the file means that only bytes under a row can come out different;
  // everything else matches by construction.
  std::vector<uint8_t> written = file;
  place_rows(archive.rows, pixels, &written);
  // With 120 records the note speaks of 20, numbered 100 to 119.
  if (texture.num_images > MAX_QOR_PICS)
    v->notes.push_back({"records_not_read", -1, -1, texture.num_images - MAX_QOR_PICS,
                        "records 100 to " + std::to_string(texture.num_images - 1) +
                            " are not read; put keeps their bytes"});
  for (int i = 0; i < n; ++i) {
    const TEXTURE_PIC& p = *texture.pics[i];
    const long shown = static_cast<long>(p.width) * p.height;
    // A 64 x 64 picture has 4096 pixels; if its rows supply 4032 of them, 64 are reported as
    // missing. This is a note, since the bytes in the archive are not touched by it.
    if (covered[static_cast<size_t>(i)] >= shown) continue;
    const long missing = shown - covered[static_cast<size_t>(i)];
    v->notes.push_back({"pixels_not_read", i, -1, missing,
                        "picture " + std::to_string(i) + ": " + std::to_string(missing) +
                            " of its " + std::to_string(shown) +
                            " pixels are not read from the archive (shown as 0); put cannot "
                            "place edits of them"});
  }
  settle(file, written, v);
}

void verify_palette(const std::string& path, const std::vector<uint8_t>& file, VERIFIED* v) {
  PALETTE pal;
  if (!load_qorpal(path.c_str(), pal.rgb)) {
    v->error = failure_text(path);
    return;
  }
  const long length = static_cast<long>(file.size());
  // This case comes before the general one, which would otherwise take the 8 extra bytes for a
  // tail: 776 is 8 + 768, with the colours last.
  if (length == 776)
    v->changes.push_back(
        {"palette_header", -1, 0, 8, "the 8 bytes before the colours are not saved"});
  else if (length > 768)
    v->changes.push_back(
        {"trailing_bytes", -1, 768, length - 768,
         plural(length - 768, "byte", "bytes") + " after the 768 of the colours are not read"});
  note_high_values(pal.rgb, v);
  // The expected output is the 768 colour values themselves, so no writer is called here.
  settle(file, std::vector<uint8_t>(pal.rgb, pal.rgb + 768), v);
}

// ---- Manifests: whether build or put would give the game file back -----------------------------

// The game file a manifest came from, where it is at hand: its pictures (the former indices of a
// remapped image) and its bytes.
struct SOURCE {
  // Stays false until both the bytes and the pictures have been read; callers must look at it
  // before they use anything else in here.
  bool loaded = false;
  std::vector<uint8_t> bytes;
  QORPIC_ARRAY set;     // IMG and CIF
  PUT_ARCHIVE archive;  // a texture archive

  // Picture index as the manifest numbers it, or null.
  const QOR_PICTURE* picture(int index, bool kind_texture) const {
    // The index comes from a manifest, so it is held against the size of the array first and then
    // against the number of entries in use.
    if (index < 0 || index >= MAX_QOR_PICS) return nullptr;
    if (kind_texture)
      return index < archive.texture.num_images ? archive.texture.pics[index] : nullptr;
    return index < set.num_pics ? set.pics[index] : nullptr;
  }
  bool load(const std::string& path, bool is_texture) {
    // The raw bytes are needed besides the pictures: settle compares with them, and for an archive
    // they are also the base that the rows are written into.
    if (!read_file_bytes(path, &bytes)) return false;
    if (!is_texture) return loaded = load_game_file(path, set, nullptr, nullptr) == TRUE;
    PUT_FAILURE ignored;  // the format's error stays in qor_error_code for the note
    return loaded = load_put_archive(path, &archive, &ignored);
  }
};

// Compares the header words carried inside a PNG with those of the manifest. These are all notes,
// because build_bytes uses the manifest's words whatever the image says.
void note_header_words(const MANIFEST_PIC& p, const IMAGE& image, VERIFIED* v) {
  const std::string who = "picture " + std::to_string(p.index) + " (" + p.image + "): ";
  if (!image.has_offsets)
    v->notes.push_back({"offsets_dropped", p.index, -1, -1,
                        who + "its oFFs chunk is gone (another program dropped it); the manifest "
                              "keeps the offsets, the image alone would build with 0, 0"});
  else if (image.x_offset != p.x_offset || image.y_offset != p.y_offset)
    v->notes.push_back({"offsets_differ", p.index, -1, -1,
                        who + "its oFFs chunk says " + std::to_string(image.x_offset) + ", " +
                            std::to_string(image.y_offset) + ", the manifest " +
                            std::to_string(p.x_offset) + ", " + std::to_string(p.y_offset) +
                            "; build takes the manifest's"});
  if (!image.has_null_bytes)
    v->notes.push_back({"null_bytes_dropped", p.index, -1, -1,
                        who + "its null_bytes text is gone (another program dropped it); the "
                              "manifest keeps the word"});
  else if (image.null_bytes != p.null_bytes)
    v->notes.push_back({"null_bytes_differ", p.index, -1, -1,
                        who + "its null_bytes text says " + std::to_string(image.null_bytes) +
                            ", the manifest " + std::to_string(p.null_bytes) +
                            "; build takes the manifest's"});
}

// The bytes build writes from the images (as taken) and the manifest's header words.
bool build_bytes(const MANIFEST& m, const std::vector<IMAGE>& images, std::vector<uint8_t>* out) {
  // A headerless picture has no header to write: its bytes are the pixels, followed by the palette
  // if it had one of its own.
  if (m.kind == "img" && m.headerless) {
    const IMAGE& image = images[0];
    out->assign(image.pixels.begin(), image.pixels.end());
    // The manifest's copy of the palette is preferred, since another program may have rewritten
    // the one in the image; the image's is used only when the manifest's is not 768 bytes long.
    if (m.own_palette && m.palette.size() == 768)
      out->insert(out->end(), m.palette.begin(), m.palette.end());
    else if (m.own_palette)
      out->insert(out->end(), image.palette6, image.palette6 + 768);
    return true;
  }
  QORPIC_ARRAY set;
  for (size_t k = 0; k < images.size(); ++k) {
    // A copy, because the caller still needs its images unchanged for explain_against_source.
    IMAGE image = images[k];
    const MANIFEST_PIC& p = m.pictures[k];
    // Overwrites whatever the image file carried, which is why dropped or altered PNG chunks do
    // not change the result.
    image.x_offset = p.x_offset;
    image.y_offset = p.y_offset;
    image.null_bytes = p.null_bytes;
    QOR_PICTURE* pic = set.pics[set.num_pics++] = to_picture(image);
    if (m.kind == "img" && p.image_size >= 0) keep_size_word(p, pic);
  }
  MEMORY_STREAM stream;
  if (stream.stream() == nullptr) return false;
  const boolean ok =
      m.kind == "img" ? set.pics[0]->write_img(stream.stream()) : set.write_cif(stream.stream());
  return ok && stream.take(out);
}

// What differs between the pictures as taken and the source's: the reason a rebuild differs.
void explain_against_source(const MANIFEST& m, const std::vector<IMAGE>& images, const SOURCE& src,
                            const std::string& source, VERIFIED* v) {
  const bool texture = m.kind == "texture";
  const int have = texture ? src.archive.pictures : src.set.num_pics;
  // The number of pictures is not compared for an archive: put leaves the pictures that a manifest
  // does not list as they are.
  if (!texture && static_cast<int>(m.pictures.size()) != have)
    v->changes.push_back({"pictures", -1, -1, -1,
                          "the manifest lists " +
                              plural(static_cast<long>(m.pictures.size()), "picture", "pictures") +
                              ", " + source + " has " + std::to_string(have)});
  for (size_t k = 0; k < images.size(); ++k) {
    const MANIFEST_PIC& p = m.pictures[k];
    const QOR_PICTURE* old = src.picture(p.index, texture);
    if (old == nullptr) continue;
    const IMAGE& image = images[k];
    // Pixels can only be compared one to one when both pictures have the same shape.
    if (image.width != old->width || image.height != old->height) continue;  // told already
    long differ = 0;
    // Each comparison adds 0 or 1, so the sum is the number of pixels that differ.
    for (size_t i = 0; i < image.pixels.size(); ++i) differ += image.pixels[i] != old->data[i];
    if (differ > 0)
      v->changes.push_back({"pixels", p.index, -1, differ,
                            "picture " + std::to_string(p.index) + ": " +
                                plural(differ, "pixel differs", "pixels differ") + " from " +
                                source});
    // Left out for an archive, where only the pixels of a picture are written back and the header
    // words stay untouched.
    if (!texture && (p.x_offset != old->x_offset || p.y_offset != old->y_offset ||
                     p.null_bytes != old->null_bytes))
      v->changes.push_back({"header_words", p.index, -1, -1,
                            "picture " + std::to_string(p.index) +
                                ": the manifest's offsets or null_bytes differ from " + source});
  }
}

// Goes through the stages of a rebuild: manifest, palette, source, images, bytes, comparison. A
// bad manifest or palette ends it with an error, while an unsuitable image becomes a change, so
// the user hears of all such images in one run.
void verify_manifest(const std::string& path, const std::string& source, const PALETTE* given,
                     VERIFIED* v) {
  MANIFEST m;
  std::string error;
  if (!read_manifest(path, &m, &error)) {
    v->error = error;
    return;
  }
  if (m.kind != "img" && m.kind != "cif" && m.kind != "texture") {
    v->error = "a manifest of unknown kind '" + m.kind + "'";
    return;
  }
  const bool texture = m.kind == "texture";
  v->route = texture ? "put" : "build";
  v->pictures = static_cast<int>(m.pictures.size());
  PALETTE target;
  if (!export_palette(m, given, &target, &error)) {
    v->error = error;
    return;
  }
  SOURCE src;
  // A source that cannot be loaded costs only a note: the images are still checked against the
  // manifest, as if no source had been given.
  if (!source.empty() && src.load(source, texture)) {
    v->source = source;
  } else if (!source.empty()) {
    v->notes.push_back({"source_unreadable", -1, -1, -1,
                        source + " cannot be loaded: " + qor_error_msgs[qor_error_code]});
  }

  std::vector<IMAGE> images(m.pictures.size());
  bool buildable = true;
  for (size_t k = 0; k < m.pictures.size(); ++k) {
    const MANIFEST_PIC& p = m.pictures[k];
    const std::string who = "picture " + std::to_string(p.index) + " (" + p.image + "): ";
    imgx::PNG_IMAGE png;
    bool is_png = false;
    IMAGE& image = images[k];
    if (!read_export_image(manifest_file(path, p.image), &image, &png, &is_png, &error)) {
      v->changes.push_back({"image_unreadable", p.index, -1, -1, who + error});
      buildable = false;
      continue;
    }
    // Another size is acceptable only where a header can record it. An archive has a fixed place
    // for each picture and a headerless file has no header, so both make the rebuild impossible.
    if (image.width != p.width || image.height != p.height) {
      v->changes.push_back(
          {"size", p.index, -1, -1,
           who + "the image is " + std::to_string(image.width) + " x " +
               std::to_string(image.height) + ", the manifest says " + std::to_string(p.width) +
               " x " + std::to_string(p.height) +
               (texture ? " (put refuses it: a picture keeps its size in an archive)"
                        : " (build takes the new size)")});
      if (texture || m.headerless) buildable = false;
    }
    // The source's pixels serve as the former indices of the image. They are passed on only if
    // width and height agree, since they are matched by position.
    const QOR_PICTURE* old = src.loaded ? src.picture(p.index, texture) : nullptr;
    const uint8_t* former =
        old != nullptr && old->width == image.width && old->height == image.height ? old->data
                                                                                   : nullptr;
    std::vector<uint8_t> fitted;
    int missing = 0;
    switch (imgx::fit_palette(png, target.rgb, former, &fitted, &missing)) {
      case imgx::PALETTE_FIT::SAME: break;
      case imgx::PALETTE_FIT::EXACT:
        // From here on image holds indices into the target palette, so the rebuild and the
        // comparison with the source see what the command would really write.
        image.pixels.swap(fitted);
        v->notes.push_back({"palette_rewritten", p.index, -1, -1,
                            who +
                                "another program rewrote its palette; every colour is in the "
                                "game palette, so " +
                                v->route + " maps them back to their indices exactly"});
        break;
      case imgx::PALETTE_FIT::MISSING:
        v->changes.push_back({"palette_missing", p.index, -1, missing,
                              who + plural(missing, "colour is", "colours are") +
                                  " not in the game palette: " + v->route +
                                  " refuses the image (--match gives the nearest colours)"});
        buildable = false;
        break;
    }
    // The note would mislead for a PCX, which has neither of these PNG chunks to lose.
    if (is_png) note_header_words(p, image, v);
    if (p.compressed && m.kind == "cif")
      v->changes.push_back({"compressed", p.index, -1, -1,
                            "picture " + std::to_string(p.index) +
                                " was a compressed entry: build writes it plain"});
  }
  // The reasons are already among the changes. round_trip stays false and written stays -1, so the
  // text output gives the number of pictures instead of two sizes.
  if (!buildable) return;

  std::vector<uint8_t> built;
  if (texture) {
    // Without the archive there are no rows to place and no bytes to start from. The verdict then
    // says only whether every image fits its manifest, and an empty source makes verified_text
    // word it that way.
    if (!src.loaded) {
      v->notes.push_back({"source_not_found", -1, -1, -1,
                          m.source + " is not at hand (give it too, or keep it beside the "
                                     "manifest): put writes into it, so nothing was compared"});
      v->round_trip = v->changes.empty();
      return;
    }
    // One slot for each possible index, so the manifest may list its pictures in any order and
    // leave some out. An empty slot keeps the archive's own bytes.
    std::vector<PIXELS> pictures(static_cast<size_t>(MAX_QOR_PICS));
    for (size_t k = 0; k < images.size(); ++k)
      pictures[static_cast<size_t>(m.pictures[k].index)] = {images[k].pixels.data(),
                                                            images[k].pixels.size()};
    built = src.bytes;
    place_rows(src.archive.rows, pictures, &built);
  } else if (!build_bytes(m, images, &built)) {
    v->error = "could not be built in memory";
    return;
  }
  v->written = static_cast<long>(built.size());
  // Reached only by the build route. The bytes were made, which shows that building works, but
  // there is nothing to hold them against.
  if (!src.loaded) {
    v->notes.push_back({"source_not_found", -1, -1, -1,
                        m.source + " is not at hand (give it too, or keep it beside the "
                                   "manifest): the bytes were not compared"});
    v->round_trip = v->changes.empty();
    return;
  }
  // The size reported is that of the game file and not of the manifest, so that both numbers in
  // the output describe the same kind of file.
  v->bytes = static_cast<long>(src.bytes.size());
  if (!texture) {
    // What the game file holds beyond its pictures is not in the manifest.
    VERIFIED own;
    // Runs the source through its own check just to learn which of its bytes the reader passes
    // over; those are lost in a rebuild too. The other findings are left out, because they
    // describe saving the game file directly.
    if (m.kind == "cif")
      verify_cif(source, src.bytes, &own);
    else if (!m.headerless)
      verify_img(source, src.bytes, &own);
    for (const FINDING& f : own.changes)
      if (f.what == "trailing_bytes" || f.what == "not_read") v->changes.push_back(f);
  }
  // The reasons must be collected before settle, which adds its "unexplained" finding only if
  // there are none and clears them all if the bytes agree.
  explain_against_source(m, images, src, source, v);
  settle(src.bytes, built, v);
}

bool is_palette_file(const std::string& name) {
  return file_kind_of(name.c_str()) == FILE_KIND::GAME_PALETTE;
}

// The files verify takes from folders: game files, game palettes and manifests.
bool verifiable(const std::string& name) {
  return is_game_file(name) || is_palette_file(name) || is_manifest_name(name);
}

// source: for a manifest, its game file where at hand ("" when not).
VERIFIED verify_file(const std::string& path, const std::string& source, const PALETTE* given) {
  VERIFIED v;
  v.file = path;
  const std::string base = base_name(path);
  const FILE_KIND_ROW* kind = file_kind_row(base.c_str());
  // Manifests are handled before the file is read as bytes, since read_manifest opens it itself.
  // The size of the result therefore stays 0 unless a source was compared.
  if (kind != nullptr && kind->io == FILE_IO::MANIFEST) {
    v.kind = "manifest";
    verify_manifest(path, source, given, &v);
    return v;
  }
  // The name from the table of file kinds becomes the kind in the output and also selects the
  // check below. A file of another sort leaves it empty and ends in the error.
  if (kind != nullptr && (kind->io == FILE_IO::PICTURES || kind->io == FILE_IO::GAME_PALETTE))
    v.kind = kind->name;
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
    // The first string is built explicitly because two plain character pointers cannot be joined
    // with +.
    s += (k ? ", " : "") + std::string("{\"what\": ") + json_string(f.what) +
         ", \"picture\": " + number_or_null(f.picture) +
         ", \"offset\": " + number_or_null(f.offset) + ", \"bytes\": " + number_or_null(f.bytes) +
         ", \"text\": " + json_string(f.text) + "}";
  }
  return s + "]";
}

std::string verified_json(const VERIFIED& v) {
  std::string manifest;
  // route and source appear for manifests only, so a script must not expect them on other lines.
  if (v.kind == "manifest")
    manifest = ", \"route\": " + json_string(v.route) +
               ", \"source\": " + (v.source.empty() ? "null" : json_string(v.source));
  return "{\"file\": " + json_string(v.file) + ", \"kind\": " + json_string(v.kind) + manifest +
         ", \"round_trip\": " + (v.round_trip ? "true" : "false") +
         ", \"bytes\": " + std::to_string(v.bytes) + ", \"written\": " + number_or_null(v.written) +
         ", \"pictures\": " + number_or_null(v.pictures) +
         ", \"changes\": " + findings_json(v.changes) + ", \"notes\": " + findings_json(v.notes) +
         ", \"error\": " + (v.error.empty() ? "null" : json_string(v.error)) + "}";
}

std::string verified_text(const VERIFIED& v) {
  std::string s = v.file + ": ";
  // No counts or findings are shown with an error, as they may be incomplete.
  if (!v.error.empty()) return s + "cannot be verified: " + v.error + "\n";
  if (v.kind == "manifest") {
    const std::string what = plural(v.pictures, "picture", "pictures");
    // For a manifest a good result can mean two things: with a source the bytes were compared and
    // agree, and without one only the images were checked. The failing cases are split likewise,
    // and sizes are given only where written was set.
    if (v.round_trip && !v.source.empty())
      s += v.route + " gives back " + v.source + " byte for byte (" + what + ")\n";
    else if (v.round_trip)
      s += "every image fits its manifest (" + what + "); the game file was not compared\n";
    else if (!v.source.empty() && v.written >= 0)
      s += v.route + " would not give back " + v.source + " byte for byte (" +
           std::to_string(v.bytes) + " -> " + plural(v.written, "byte", "bytes") + "):\n";
    else if (!v.source.empty())
      s += v.route + " would not give back " + v.source + " byte for byte (" + what + "):\n";
    else
      s += v.route + " would not give back the game file byte for byte (" + what + "):\n";
    for (const FINDING& f : v.changes) s += "  - " + f.text + "\n";
    for (const FINDING& f : v.notes) s += "  note: " + f.text + "\n";
    return s;
  }
  // A palette holds no pictures, so its count is left out of the sentence.
  const std::string what = v.pictures >= 0 && v.kind != "palette"
                               ? plural(v.pictures, "picture", "pictures") + ", "
                               : "";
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
  bool json = false, recursive = false, follow = false, options = true;
  std::string palette_name;
  std::vector<std::string> names;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // After "--" every argument is a name, which allows files that begin with a dash.
    if (options && a == "--") {
      options = false;
    } else if (options && a == "-p" && i + 1 < args.size()) {
      palette_name = args[++i];
    } else if (options && (a == "--json" || a == "-r" || a == "-L")) {
      (a == "-r" ? recursive : a == "-L" ? follow : json) = true;
    } else if (options && a.size() > 1 && a[0] == '-') {
      complain("verify: unknown option or missing value '" + a + "'; see qorpic --help");
      return 1;
    } else {
      names.push_back(a);
    }
  }
  if (names.empty()) {
    complain("verify: no file given; see qorpic --help");
    return 1;
  }
  PALETTE given;
  std::string error;
  if (!palette_name.empty() && !read_palette(palette_name, &given, &error)) {
    complain(palette_name + ": " + error);
    return 1;
  }
  std::vector<INPUT> inputs;
  int failures = 0;
  // The filter picks the files taken from folders, so images and other files lying beside a
  // manifest are not reported as unknown.
  collect_inputs(names, recursive, follow, ".", verifiable, &inputs, &failures);
  // A manifest's game file: one of this run at the same path below its folder (or given by its
  // name), else the one beside the manifest, else the one of its name here (where build looks).
  std::map<std::string, std::string> game_files;
  for (const INPUT& in : inputs)
    if (is_game_file(in.path)) game_files[join_path(in.out_sub, base_name(in.path))] = in.path;
  // Manifests are read here just for the name of their game file. One that cannot be read yields
  // "", and verify_file then reads it again and reports the error.
  auto source_of = [&](const INPUT& in) -> std::string {
    if (file_kind_of(in.path.c_str()) != FILE_KIND::MANIFEST) return "";
    MANIFEST m;
    std::string ignored;
    // The source must be a bare file name: a manifest with a slash or a backslash in it is treated
    // as having no source, so it cannot direct the reading to another folder.
    if (!read_manifest(in.path, &m, &ignored) || m.source.empty() ||
        m.source.find_first_of("/\\") != std::string::npos)
      return "";
    // A game file given in the same run is preferred to one found on disk, so an export folder and
    // its originals can be verified side by side.
    auto it = game_files.find(join_path(in.out_sub, m.source));
    if (it != game_files.end()) return it->second;
    for (const std::string& name : {manifest_file(in.path, m.source), m.source}) {
      struct stat st;
      // Folders, FIFOs and devices of that name are passed over, so the next candidate gets its
      // turn.
      if (stat(name.c_str(), &st) == 0 && S_ISREG(st.st_mode)) return name;
    }
    return "";
  };
  // Starts with the inputs that could not even be collected, so that they count towards the exit
  // status.
  long same = 0, changed = 0, failed = failures;
  for (const INPUT& in : inputs) {
    const VERIFIED v = verify_file(in.path, source_of(in), palette_name.empty() ? nullptr : &given);
    const std::string out = json ? verified_json(v) + "\n" : verified_text(v);
    std::fputs(out.c_str(), stdout);
    // An error is counted before round_trip is looked at, so each file adds to exactly one of the
    // three counts.
    if (!v.error.empty())
      ++failed;
    else
      ++(v.round_trip ? same : changed);
  }
  // Left out with --json, where a plain sentence would break a reader that expects an object on
  // each line.
  if (!json && inputs.size() > 1)
    std::printf("%zu files: %ld would round-trip, %ld would change, %ld cannot be verified\n",
                inputs.size(), same, changed, failed);
  return changed + failed > 0 ? 1 : 0;
}

}  // namespace qorpic
