// The game's files as layers: reading them for GIMP and writing them back from GIMP's layers.
#include "picture_layers.h"

#include <strings.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <new>
#include <sstream>

#include "fileutil.h"
#include "genutil.h"
#include "qorpic_put_core.h"

namespace picture_layers {

namespace {

std::string base_name(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A bare name gives "." and a file in the root gives "/", so the result is never empty and
// find_game_palette can append "/qorpicg.pal" to it in each case.
std::string folder_of(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// "key=value" words into a map; FALSE if a word has no '='.
bool parse_words(const std::string& text, std::map<std::string, long>* words) {
  // Words are split at whitespace. A text without words succeeds with an empty map, and it is
  // take() that then refuses it for the missing keys. If a key comes twice, the later value wins.
  std::istringstream in(text);
  std::string word;
  while (in >> word) {
    const size_t eq = word.find('=');
    if (eq == std::string::npos || eq == 0) return false;
    const std::string value = word.substr(eq + 1);
    char* end = nullptr;
    // strtol sets errno on overflow but does not clear it on success, so an old error would
    // otherwise make a good number look bad.
    errno = 0;
    const long v = std::strtol(value.c_str(), &end, 10);
    // The empty value needs its own test: strtol stops at once there, *end is '\0', and "x=" would
    // pass as 0. A tail such as in "12x" is caught by *end.
    if (value.empty() || *end != '\0' || errno != 0) return false;
    (*words)[word.substr(0, eq)] = v;
  }
  return true;
}

// The range is checked while the value is still a long, so callers can narrow it afterwards
// without loss. *v stays as it was when the key is missing or the value lies outside lo..hi.
bool take(const std::map<std::string, long>& words, const char* key, long lo, long hi, long* v) {
  const auto it = words.find(key);
  if (it == words.end() || it->second < lo || it->second > hi) return false;
  *v = it->second;
  return true;
}

// The format's reason, with the system's where a file could not be opened or written (a short
// read is the file's own length, whatever errno still holds).
std::string failure(const std::string& what, int err, bool writing) {
  std::string text = what + ": " + qor_error_msgs[qor_error_code];
  const bool system =
      qor_error_code == QOR_ERR_OPEN || (writing && qor_error_code == QOR_ERR_SHORT);
  if (system && err != 0) text += std::string(" (") + std::strerror(err) + ")";
  return text;
}

long file_length(const std::string& path) { return get_filesize(path.c_str()); }

// What export would write differently from the file (the readers' limits and rules).
void note_differences(const std::string& path, OPENED* out) {
  // Only adds to out->notes; the pictures stay as read. It runs after a successful load, and the
  // last note names picture num_pics - 1, so the set must not be empty.
  const std::string name = base_name(path);
  const long length = file_length(path);
  const QORPIC_ARRAY& set = out->set;
  if (out->kind == KIND::IMG && set.num_pics == 1) {
    const QOR_PICTURE& p = *set.pics[0];
    // The cast comes before the multiplication, because two large 16-bit sizes multiplied as int
    // could overflow.
    const unsigned long pixels = static_cast<unsigned long>(p.width) * p.height;
    // The full-screen forms: 320 x 200 pixels and nothing before them.
    if ((length == 64000 || length == 64768) && p.width == 320 && p.height == 200 &&
        p.image_size == 64000) {
      out->notes.push_back(name +
                           " is a full-screen picture without a header: Export writes it with "
                           "the 12-byte header, as the editor saves it" +
                           (length == 64768 ? ", and without the palette at its end" : ""));
      // The checks below assume a 12-byte header. Without this return a file of 64768 bytes would
      // also be reported as having 64768 - 12 - 64000 = 756 bytes after the picture.
      return;
    }
    // Export counts the bytes anew from the size: a header that says 100 for an 8 x 8 picture is
    // written back with 64. The bytes after the picture are looked at only when the header's count
    // agrees, since their number is worked out from it.
    if (p.image_size != pixels)
      out->notes.push_back(name + ": the header counts " + std::to_string(p.image_size) +
                           " pixel bytes for " + std::to_string(p.width) + " x " +
                           std::to_string(p.height) + "; Export writes " + std::to_string(pixels));
    else if (length > 12 + static_cast<long>(p.image_size))
      out->notes.push_back(name + ": the " + std::to_string(length - 12 - p.image_size) +
                           " bytes after the picture are not kept by Export");
  }
  if (out->kind == KIND::CIF) {
    long used = 0;
    for (int i = 0; i < set.num_pics; ++i) {
      const QOR_PICTURE& p = *set.pics[i];
      // The sum in used takes 12 + image_size for each picture, which holds for uncompressed ones,
      // so the count of leftover bytes is given up here.
      if (p.rle) {
        out->notes.push_back(name + ": picture " + std::to_string(i) +
                             " is compressed; Export writes it uncompressed, as the editor's "
                             "Save All does (the reader takes nothing after a compressed "
                             "picture)");
        return;
      }
      used += 12 + p.image_size;
    }
    const std::string why =
        set.num_pics >= MAX_QOR_PICS
            ? "the editor reads at most " + std::to_string(MAX_QOR_PICS) + " pictures"
            : "too few for another picture";
    // Two pictures of 10 x 10 use 2 * (12 + 100) = 224 bytes; in a file of 230 bytes the last 6
    // are reported, too few even for a header.
    if (used < length)
      out->notes.push_back(name + ": the " + std::to_string(length - used) +
                           " bytes after picture " + std::to_string(set.num_pics - 1) +
                           " are not read (" + why + "), so Export does not keep them");
  }
}

// Turns one layer into a new picture, which the caller owns, or returns nullptr with the reason in
// *error. All checks are made before the allocation, so a refused layer leaves nothing to free.
QOR_PICTURE* picture_of(KIND kind, const LAYER& l, const POINT& origin, std::string* error) {
  unsigned width = l.width, height = l.height;
  const std::vector<uint8_t>* pixels = &l.pixels;
  // Stands in for the pixels of an empty picture; it is static because the pointer to it is used
  // after the block that sets it.
  static const std::vector<uint8_t> none;
  // A layer without a header takes its place relative to the origin: at x = 10 with the origin at
  // 30 its offset is -20. The subtraction is done in long so that, where long is wider than int, a
  // far-off layer reaches the range check below with its true value.
  long xo = static_cast<long>(l.x) - origin.x, yo = static_cast<long>(l.y) - origin.y;
  unsigned null_bytes = 0;
  if (l.has_header) {
    const HEADER& h = l.header;
    // Only the distance the layer was moved is added to the stored offset. A picture with x_offset
    // 65 that was put at layer_x 5 and now lies at 8 gets 65 + (8 - 5) = 68; unmoved, it keeps 65
    // whatever the origin is.
    xo = h.x_offset + (static_cast<long>(l.x) - h.layer_x);
    yo = h.y_offset + (static_cast<long>(l.y) - h.layer_y);
    null_bytes = h.null_bytes;
    // An empty picture was shown as a 1 x 1 layer; left so, it is empty again.
    if ((h.width == 0 || h.height == 0) && width == 1 && height == 1 && l.pixels.size() == 1 &&
        l.pixels[0] == 0) {
      // The picture's own size returns, for instance 0 x 5, and count becomes 0. A pixel painted
      // in any colour number but 0 fails the test above, and the layer is then exported as a real
      // 1 x 1 picture.
      width = h.width;
      height = h.height;
      pixels = &none;
    }
  }
  const unsigned long count = static_cast<unsigned long>(width) * height;
  // An archive's picture may have any shape within 65000 pixels; its size is checked against
  // the archive's own.
  const bool shape = kind != KIND::TEXTURE && (width > MAX_QOR_WIDTH || height > MAX_QOR_HEIGHT);
  if (shape || count > MAX_QOR_IMAGE_SIZE) {
    *error = "Layer \"" + l.name + "\" is " + std::to_string(width) + " x " +
             std::to_string(height) + ": a picture of the game is at most " +
             std::to_string(MAX_QOR_WIDTH) + " x " + std::to_string(MAX_QOR_HEIGHT) + " and " +
             std::to_string(MAX_QOR_IMAGE_SIZE) +
             " pixels (Image > Canvas Size or Layer > Layer Boundary Size make it smaller)";
    return nullptr;
  }
  // This must come before the casts to int16_t below, which would otherwise wrap an offset to a
  // wrong place without a word.
  if (xo < INT16_MIN || xo > INT16_MAX || yo < INT16_MIN || yo > INT16_MAX) {
    *error = "Layer \"" + l.name + "\" lies too far from the origin: its offsets would be " +
             std::to_string(xo) + ", " + std::to_string(yo) + ", and offsets run from " +
             std::to_string(INT16_MIN) + " to " + std::to_string(INT16_MAX);
    return nullptr;
  }
  // The copy below takes exactly count bytes, so a shorter vector would be read past its end. A
  // longer one is accepted and its tail ignored.
  if (pixels->size() < count) {
    *error = "Layer \"" + l.name + "\": its pixels could not be read";
    return nullptr;
  }
  QOR_PICTURE* p = new QOR_PICTURE;
  p->x_offset = static_cast<int16_t>(xo);
  p->y_offset = static_cast<int16_t>(yo);
  // The casts to 16 bits lose nothing: count is at most MAX_QOR_IMAGE_SIZE, and with neither side
  // 0 no side can be larger than count. A size with a 0 in it comes from a header, where
  // parse_header allows at most 65535.
  p->width = static_cast<uint16_t>(width);
  p->height = static_cast<uint16_t>(height);
  p->null_bytes = static_cast<uint16_t>(null_bytes);
  p->image_size = static_cast<uint16_t>(count);
  // One byte more than the pixels is requested, so the request is not for zero bytes when the
  // picture is empty.
  p->data = create_ptr(count + 1, static_cast<unsigned char*>(nullptr));
  std::copy(pixels->begin(), pixels->begin() + static_cast<long>(count), p->data);
  return p;
}

}  // namespace

KIND kind_of(const std::string& path) {
  const std::string name = base_name(path);
  // A name of three characters or fewer is compared whole, so a file called just "img" counts as
  // IMG. No dot is asked for before the three letters.
  const std::string tail = name.size() > 3 ? name.substr(name.size() - 3) : name;
  if (strcasecmp(tail.c_str(), "IMG") == 0) return KIND::IMG;
  if (strcasecmp(tail.c_str(), "CIF") == 0) return KIND::CIF;
  if (istexture(name.c_str())) return KIND::TEXTURE;
  return KIND::OTHER;
}

// The keys must match those parse_header asks for; their order is free, because the text is read
// back through a map.
std::string header_text(const HEADER& h) {
  return "x_offset=" + std::to_string(h.x_offset) + " y_offset=" + std::to_string(h.y_offset) +
         " null_bytes=" + std::to_string(h.null_bytes) +
         " compressed=" + std::to_string(h.compressed ? 1 : 0) +
         " width=" + std::to_string(h.width) + " height=" + std::to_string(h.height) +
         " layer_x=" + std::to_string(h.layer_x) + " layer_y=" + std::to_string(h.layer_y);
}

// All eight keys are required and unknown ones are ignored. *h is written only after every value
// has passed, so a refused text leaves it unchanged.
bool parse_header(const std::string& text, HEADER* h) {
  std::map<std::string, long> w;
  if (!parse_words(text, &w)) return false;
  long xo, yo, nb, c, width, height, lx, ly;
  if (!take(w, "x_offset", INT16_MIN, INT16_MAX, &xo) ||
      !take(w, "y_offset", INT16_MIN, INT16_MAX, &yo) || !take(w, "null_bytes", 0, 65535, &nb) ||
      !take(w, "compressed", 0, 1, &c) || !take(w, "width", 0, 65535, &width) ||
      !take(w, "height", 0, 65535, &height) || !take(w, "layer_x", INT_MIN, INT_MAX, &lx) ||
      !take(w, "layer_y", INT_MIN, INT_MAX, &ly))
    return false;
  *h = HEADER{static_cast<int>(xo),         static_cast<int>(yo),
              static_cast<unsigned>(nb),    c == 1,
              static_cast<unsigned>(width), static_cast<unsigned>(height),
              static_cast<int>(lx),         static_cast<int>(ly)};
  return true;
}

std::string origin_text(const POINT& p) {
  return "x=" + std::to_string(p.x) + " y=" + std::to_string(p.y);
}

// Works as parse_header does: both keys are required, and *p changes only on success.
bool parse_origin(const std::string& text, POINT* p) {
  std::map<std::string, long> w;
  long x, y;
  if (!parse_words(text, &w) || !take(w, "x", INT_MIN, INT_MAX, &x) ||
      !take(w, "y", INT_MIN, INT_MAX, &y))
    return false;
  *p = POINT{static_cast<int>(x), static_cast<int>(y)};
  return true;
}

LAYOUT lay_out(const QORPIC_ARRAY& set) {
  LAYOUT l;
  // These starting values serve an empty set, which gets a 1 x 1 canvas with its origin at 0, 0.
  long left = 0, top = 0, right = 1, bottom = 1;
  bool first = true;
  for (int i = 0; i < set.num_pics; ++i) {
    const QOR_PICTURE& p = *set.pics[i];
    const bool empty = p.width == 0 || p.height == 0;
    const long w = empty ? 1 : p.width, h = empty ? 1 : p.height;
    // The first picture replaces the starting values instead of being compared with them.
    // Otherwise point 0, 0 would always be part of the union, and a lone picture 20 wide at
    // x_offset 100 would get a canvas 120 wide instead of 20.
    if (first || p.x_offset < left) left = p.x_offset;
    if (first || p.y_offset < top) top = p.y_offset;
    if (first || p.x_offset + w > right) right = p.x_offset + w;
    if (first || p.y_offset + h > bottom) bottom = p.y_offset + h;
    first = false;
  }
  l.width = static_cast<int>(right - left);
  l.height = static_cast<int>(bottom - top);
  // A layer's place is its offset plus this origin, the reverse of what picture_of subtracts.
  // Pictures of 20 x 10 at (-10, 5) and 4 x 4 at (15, -3) span -10..19 and -3..15: the canvas is
  // 29 x 18, the origin (10, 3), and the layers lie at (0, 8) and (25, 0).
  l.origin = POINT{static_cast<int>(-left), static_cast<int>(-top)};
  for (int i = 0; i < set.num_pics; ++i)
    l.at.push_back(POINT{static_cast<int>(set.pics[i]->x_offset - left),
                         static_cast<int>(set.pics[i]->y_offset - top)});
  return l;
}

// The layout must come from lay_out on the same set, since layout.at is indexed by picture number.
std::vector<LAYER> layers_of(const QORPIC_ARRAY& set, const LAYOUT& layout) {
  std::vector<LAYER> layers;
  for (int i = 0; i < set.num_pics; ++i) {
    const QOR_PICTURE& p = *set.pics[i];
    LAYER l;
    // The name is for the user and for error messages; on export the order of the layers decides
    // the picture's number, not the name.
    l.name = std::to_string(i);
    l.x = layout.at[i].x;
    l.y = layout.at[i].y;
    // An empty picture still needs a layer of one pixel to keep its place in the order.
    const bool empty = p.width == 0 || p.height == 0;
    l.width = empty ? 1 : p.width;
    l.height = empty ? 1 : p.height;
    if (empty)
      l.pixels.assign(1, 0);
    else
      l.pixels.assign(p.data, p.data + static_cast<size_t>(p.width) * p.height);
    l.has_header = true;
    l.header.x_offset = p.x_offset;
    l.header.y_offset = p.y_offset;
    l.header.null_bytes = p.null_bytes;
    // Kept as information about the file: picture_of does not read it when it builds the picture
    // again.
    l.header.compressed = p.rle != 0;
    // This is the picture's size and not the layer's, which is how picture_of recognises the 1 x 1
    // layer of an empty picture.
    l.header.width = p.width;
    l.header.height = p.height;
    l.header.layer_x = l.x;
    l.header.layer_y = l.y;
    layers.push_back(std::move(l));
  }
  return layers;
}

// Expects a fresh OPENED: the old pictures are dropped, but notes are added to those already
// there, and palette_from keeps its value when no palette is found. The palette is looked for
// before the load, so that one inside the file can replace it.
bool open_file(const std::string& path, const std::vector<std::string>& data_dirs, OPENED* out,
               std::string* error) {
  out->kind = kind_of(path);
  out->set.destroy();
  const bool found = find_game_palette(path, data_dirs, out->palette, &out->palette_from);
  if (!found)
    // Grey by index: the indices stay exactly as in the file, only the colours are missing.
    for (int i = 0; i < 256; ++i)
      for (int k = 0; k < 3; ++k) out->palette[3 * i + k] = static_cast<unsigned char>(i >> 2);
  // load_pic receives out->palette and may overwrite it; comparing with this copy afterwards shows
  // whether it did.
  unsigned char before[768];
  std::memcpy(before, out->palette, sizeof before);
  errno = 0;
  boolean ok = FALSE;
  switch (out->kind) {
    case KIND::IMG:
    case KIND::CIF: ok = out->set.load_pic(path.c_str(), out->palette, 0); break;
    case KIND::TEXTURE: ok = out->set.load_texture(path.c_str()); break;
    case KIND::OTHER:
      *error = base_name(path) +
               ": not a file of the game (its name must end in IMG or CIF, or be a texture "
               "archive TEXTURE.nnn)";
      return false;
  }
  if (!ok) {
    // Saved first, because building the message may itself change errno.
    const int err = errno;
    *error = failure(base_name(path), err, false);
    // After a failed load the set can still hold the pictures read up to that point. Their number
    // is needed for the message, so destroy() has to wait until after it.
    if (out->kind == KIND::CIF && out->set.num_pics > 0)
      *error += " after picture " + std::to_string(out->set.num_pics - 1) +
                " (opening only the pictures before it would lose the rest on export)";
    out->set.destroy();
    return false;
  }
  if (out->set.num_pics == 0) {
    *error = base_name(path) + ": the file holds no picture";
    return false;
  }
  // The comparison is by content: if the file's palette equals the one already loaded,
  // palette_from goes on naming the palette file.
  if (std::memcmp(before, out->palette, sizeof before) != 0)
    out->palette_from = "the file itself";
  else if (!found)
    out->notes.push_back("No qorpicg.pal beside " + base_name(path) +
                         " or in the program's data folder: the pictures show a grey ramp "
                         "(their colour numbers are unchanged)");
  note_differences(path, out);
  return true;
}

// Layer i becomes picture i. The set is emptied first and again on failure, so the caller gets
// either all the pictures or none.
bool pictures_from_layers(KIND kind, const std::vector<LAYER>& layers, const POINT& origin,
                          QORPIC_ARRAY* set, std::string* error) {
  set->destroy();
  if (layers.empty()) {
    *error = "The image has no layer to export";
    return false;
  }
  if (kind == KIND::IMG && layers.size() != 1) {
    *error = "An IMG file holds one picture, and this image has " + std::to_string(layers.size()) +
             " layers: export it as a CIF file, or make one layer of them (Image > Merge Visible "
             "Layers)";
    return false;
  }
  // The limit holds for texture archives too, and is checked before the loop below stores into
  // set->pics by index.
  if (layers.size() > static_cast<size_t>(MAX_QOR_PICS)) {
    *error = "A CIF file holds at most " + std::to_string(MAX_QOR_PICS) +
             " pictures (the editor reads no more), and this image has " +
             std::to_string(layers.size()) + " layers";
    return false;
  }
  for (const LAYER& l : layers) {
    QOR_PICTURE* p = picture_of(kind, l, origin, error);
    if (p == nullptr) {
      set->destroy();
      return false;
    }
    set->pics[set->num_pics++] = p;
  }
  return true;
}

bool export_file(const std::string& path, const std::vector<LAYER>& layers, const POINT& origin,
                 std::string* error) {
  const KIND kind = kind_of(path);
  if (kind != KIND::IMG && kind != KIND::CIF) {
    *error = base_name(path) + ": export writes IMG and CIF files (the name ends in IMG or CIF)";
    return false;
  }
  QORPIC_ARRAY set;
  if (!pictures_from_layers(kind, layers, origin, &set, error)) return false;
  errno = 0;
  // pics[0] exists here, because pictures_from_layers accepts exactly one layer for an IMG file.
  const boolean ok =
      kind == KIND::IMG ? set.pics[0]->save_img(path.c_str()) : set.save_cif(path.c_str());
  if (!ok) {
    *error = failure(base_name(path) + " was not written", errno, true);
    return false;
  }
  return true;
}

bool find_game_palette(const std::string& path, const std::vector<std::string>& data_dirs,
                       unsigned char* pal, std::string* found) {
  std::vector<std::string> candidates = {folder_of(path) + "/qorpicg.pal"};
  for (const std::string& d : data_dirs) candidates.push_back(d + "/qorpicg.pal");
  // Each candidate is read into this buffer first, so a load that fails halfway leaves pal as it
  // was. A palette file that exists but cannot be loaded is passed over and the next folder is
  // tried.
  unsigned char read[768];
  for (const std::string& c : candidates) {
    if (fileexists(c.c_str()) && load_qorpal(c.c_str(), read)) {
      std::memcpy(pal, read, sizeof read);
      *found = c;
      return true;
    }
  }
  return false;
}

bool export_texture(const std::string& path, const std::string& source,
                    const std::vector<LAYER>& layers, std::string* error) {
  // The archive the layers came from gives every byte they do not change; written to another
  // name, that name gets a copy of it with the changes.
  const std::string from =
      kind_of(source) == KIND::TEXTURE && fileexists(source.c_str()) ? source : path;
  qorpic::PUT_ARCHIVE archive;
  // This variable hides the function failure() for the rest of the method, so the messages here
  // are put together by hand.
  qorpic::PUT_FAILURE failure;
  if (!qorpic::load_put_archive(from, &archive, &failure)) {
    *error =
        failure.text +
        (failure.err != 0 ? std::string(" (") + std::strerror(failure.err) + ")" : std::string()) +
        (from == path ? ": a texture archive is written back into an archive that exists" : "");
    return false;
  }
  // Equal counts are also what makes archive.texture.pics[i] valid for each picture in the loop
  // below.
  if (layers.size() != static_cast<size_t>(archive.pictures)) {
    *error = base_name(from) + " holds " + std::to_string(archive.pictures) +
             " pictures and the image " + std::to_string(layers.size()) +
             " layers: a texture archive keeps its pictures, one layer each, in their order";
    return false;
  }
  QORPIC_ARRAY set;
  // With the origin at 0, 0 a layer without a header has its canvas position as its offsets, and
  // passes the test below only if that is the place the archive gives. With a header, the stored
  // offsets plus any move are compared.
  if (!pictures_from_layers(KIND::TEXTURE, layers, POINT{}, &set, error)) return false;
  std::vector<qorpic::PUT_PICTURE> pictures;
  for (int i = 0; i < set.num_pics; ++i) {
    const QOR_PICTURE& p = *set.pics[i];
    const TEXTURE_PIC& t = *archive.texture.pics[i];
    if (p.x_offset != t.x_offset || p.y_offset != t.y_offset) {
      *error = "Layer \"" + layers[i].name +
               "\" was moved: a texture archive keeps its pictures' " + "offsets (" +
               std::to_string(t.x_offset) + ", " + std::to_string(t.y_offset) + " for picture " +
               std::to_string(i) + "), so move it back or export a CIF file";
      return false;
    }
    qorpic::PUT_PICTURE put;
    put.index = i;
    put.width = p.width;
    put.height = p.height;
    // picture_of set image_size to width times height, so the vector holds exactly the picture's
    // pixels.
    put.pixels.assign(p.data, p.data + p.image_size);
    pictures.push_back(std::move(put));
  }
  std::vector<qorpic::PUT_FAILURE> failures;
  if (qorpic::put_pictures(archive, pictures, path, &failures)) return true;
  *error = base_name(path) + " was not written:";
  // A single failure is always printed; the last one is left out only when others come before it.
  for (const qorpic::PUT_FAILURE& f : failures) {
    // The put core's last failure only says that nothing was written.
    if (&f == &failures.back() && failures.size() > 1) break;
    *error += " " + f.text +
              (f.err != 0 ? std::string(" (") + std::strerror(f.err) + ")" : std::string()) + ";";
  }
  // Each reason was added with a ";" after it, and this removes the last one.
  error->pop_back();
  return false;
}

void palette_to_rgb(const unsigned char* palette, unsigned char* rgb) {
  for (int i = 0; i < 768; ++i) {
    // Without the limit a larger value would not fit in 8 bits after the shift. Copying the top
    // two of the six bits into the low end makes the range reach both ends: 0 gives 0, 32 gives
    // 128 + 2 = 130, and 63 gives 252 + 3 = 255.
    const unsigned v = std::min<unsigned>(palette[i], 63);
    rgb[i] = static_cast<unsigned char>((v << 2) | (v >> 4));
  }
}

}  // namespace picture_layers
