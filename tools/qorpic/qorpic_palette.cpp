// qorpic palette: the game palette, 768-byte 8-bit raw palettes and GIMP palettes.
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "dos.h"
#include "fileutil.h"
#include "qorpic.h"

namespace qorpic {

namespace {

enum class KIND { GAME, RAW, GIMP, UNKNOWN };

// Narrows file_kind_of to the palettes this command handles; a picture's or a manifest's name
// becomes UNKNOWN.
KIND kind_of(const std::string& name) {
  switch (file_kind_of(name.c_str())) {
    case FILE_KIND::GAME_PALETTE: return KIND::GAME;
    case FILE_KIND::RAW_PALETTE: return KIND::RAW;
    case FILE_KIND::GIMP_PALETTE: return KIND::GIMP;
    default: return KIND::UNKNOWN;
  }
}

bool folder(const std::string& name) {
  struct stat st;
  return stat(name.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

constexpr long MAX_TEXT_PALETTE = 1L << 20;  // a GIMP palette of 256 colours is a few KiB

// The limit is tested after each block, so at most one block more than limit is ever held; a file
// of exactly limit bytes passes. On failure text may hold what was read so far.
bool read_all(const std::string& name, long limit, std::string* text, std::string* error) {
  if (!regular_file(name, error)) return false;
  std::FILE* f = dos_fopen(name.c_str(), "rb");
  if (f == nullptr) {
    *error = with_reason("cannot open the file", name, false, 0);
    return false;
  }
  text->clear();
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) {
    text->append(buf, n);
    if (static_cast<long>(text->size()) > limit) {
      std::fclose(f);
      *error = "too large for a palette";
      return false;
    }
  }
  std::fclose(f);
  return true;
}

// Colours are gathered in a local palette and copied out at the end, so a bad line leaves pal
// untouched.
bool read_gimp(const std::string& name, PALETTE* pal, std::string* error) {
  std::string text;
  if (!read_all(name, MAX_TEXT_PALETTE, &text, error)) return false;
  // Turns away other files before any line is split. It looks at 12 bytes only, so "GIMP Palette
  // 2" gets past it and is refused by the whole-line test below.
  if (text.compare(0, 12, "GIMP Palette") != 0) {  // also an empty file
    *error = "not a GIMP palette (its first line must be \"GIMP Palette\")";
    return false;
  }
  PALETTE result;
  int colours = 0, line_no = 0;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    // A last line without a newline ends at the end of the text; pos then becomes size + 1, which
    // stops the loop.
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(pos, end - pos);
    pos = end + 1;
    ++line_no;
    // Files with CR LF line ends would otherwise fail the exact comparison of the first line.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line_no == 1) {
      if (line != "GIMP Palette") {
        *error = "not a GIMP palette (its first line must be \"GIMP Palette\")";
        return false;
      }
      continue;
    }
    const size_t first = line.find_first_not_of(" \t");
    // Blanks may stand before a #, but "Name:" and "Columns:" are recognised only at the very
    // start of a line. Whatever else is not blank must be a colour.
    if (first == std::string::npos || line[first] == '#' || line.compare(0, 5, "Name:") == 0 ||
        line.compare(0, 8, "Columns:") == 0)
      continue;
    int rgb[3];
    const char* p = line.c_str();
    // strtol skips leading blanks and leaves after at p when it finds no number; a number too
    // large for long comes back as the largest long and fails the range test. What follows the
    // third number is ignored, so "255 128 0 Orange" gives 255, 128, 0.
    for (int& v : rgb) {
      char* after = nullptr;
      const long x = std::strtol(p, &after, 10);
      if (after == p || x < 0 || x > 255) {
        *error = "line " + std::to_string(line_no) + ": expected red, green and blue from 0 to 255";
        return false;
      }
      v = static_cast<int>(x);
      p = after;
    }
    // Reached only by a line that parsed as a colour, so comments after the 256th colour do no
    // harm. It also keeps 3 * colours + k below 768.
    if (colours == 256) {
      *error = "more than 256 colours";
      return false;
    }
    for (int k = 0; k < 3; ++k) result.rgb[3 * colours + k] = to6(static_cast<uint8_t>(rgb[k]));
    ++colours;
  }
  *pal = result;  // a shorter palette leaves the remaining colours black
  return true;
}

// Only the first 768 bytes count: a file of 772 is taken and its last 4 are ignored. A shorter one
// is refused before pal is touched.
bool read_raw(const std::string& name, PALETTE* pal, std::string* error) {
  std::string bytes;
  if (!read_all(name, MAX_TEXT_PALETTE, &bytes, error)) return false;
  if (bytes.size() < 768) {
    *error = "a raw palette has 768 bytes; this file has " + std::to_string(bytes.size());
    return false;
  }
  for (int k = 0; k < 768; ++k) pal->rgb[k] = to6(static_cast<uint8_t>(bytes[k]));
  return true;
}

}  // namespace

bool read_palette(const std::string& name, PALETTE* pal, std::string* error) {
  switch (kind_of(name)) {
    case KIND::GAME:
      // A folder is let through so that load_qorpal gives the reason. The text regular_file left
      // in error is then replaced if the load fails.
      if (!regular_file(name, error) && !folder(name)) return false;  // the loader tells that
      if (load_qorpal(name.c_str(), pal->rgb)) return true;
      *error = with_reason(qor_error_msgs[qor_error_code], name, false, 0);
      return false;
    case KIND::RAW: return read_raw(name, pal, error);
    case KIND::GIMP: return read_gimp(name, pal, error);
    case KIND::UNKNOWN: break;
  }
  *error = "unknown kind of palette (give a .pal, .col, .raw, .act or .gpl file)";
  return false;
}

bool write_palette(const std::string& name, const PALETTE& pal, std::string* error) {
  switch (kind_of(name)) {
    case KIND::GAME: {
      // The saver gets a copy, so the caller's palette stays as it was whatever happens to the
      // array.
      PALETTE copy = pal;
      // Cleared so that a number left by an earlier call is not reported as the reason for this
      // failure.
      errno = 0;
      if (save_qorpal(name.c_str(), copy.rgb)) return true;
      *error = with_reason(qor_error_msgs[qor_error_code], name, true, errno);
      return false;
    }
    case KIND::RAW: {
      std::string bytes(768, '\0');
      for (int k = 0; k < 768; ++k) bytes[k] = static_cast<char>(to8(pal.rgb[k]));
      return write_replace(name, bytes.data(), bytes.size(), "cannot create the file",
                           "could not write the file completely", error);
    }
    case KIND::GIMP: {
      // These are the lines read_gimp skips, so a palette written here can be read back.
      std::string text = "GIMP Palette\nName: " + stem(name) + "\nColumns: 16\n#\n";
      for (int k = 0; k < 256; ++k) {
        char line[64];
        // to8 turns the stored values into the 0 to 255 that read_gimp expects, and the entry's
        // name after the tab is ignored there.
        std::snprintf(line, sizeof line, "%3d %3d %3d\tIndex %d\n", to8(pal.rgb[3 * k]),
                      to8(pal.rgb[3 * k + 1]), to8(pal.rgb[3 * k + 2]), k);
        text += line;
      }
      return write_replace(name, text.data(), text.size(), "cannot create the file",
                           "could not write the file completely", error);
    }
    case KIND::UNKNOWN: break;
  }
  *error = "unknown kind of palette (give a .pal, .col, .raw, .act or .gpl file)";
  return false;
}

// Returns the exit status, 0 or 1. The source is completely in memory before the target is
// written, and a failed read leaves the target alone.
int cmd_palette(const std::vector<std::string>& args) {
  if (args.size() != 2) {
    complain("palette: give the palette to read and the one to write; see qorpic --help");
    return 1;
  }
  // Both kinds are checked first, so that nothing is read for a name that cannot be written.
  for (const std::string& name : args) {
    if (kind_of(name) == KIND::UNKNOWN) {
      complain(name + ": unknown kind of palette (give a .pal, .col, .raw, .act or .gpl file)");
      return 1;
    }
  }
  PALETTE pal;
  std::string error;
  if (!read_palette(args[0], &pal, &error)) {
    complain(args[0] + ": " + error);
    return 1;
  }
  if (!write_palette(args[1], pal, &error)) {
    complain(args[1] + ": " + error);
    return 1;
  }
  return 0;
}

}  // namespace qorpic
