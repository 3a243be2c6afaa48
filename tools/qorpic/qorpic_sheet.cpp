// qorpic sheet: one PNG contact sheet of every picture of files and folders, each picture with its
// file name and index under it, to browse an install at a glance.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>

#include "qorpic.h"

namespace qorpic {

namespace {

// Lays the pictures of all inputs out on one grid, in a single palette, and writes it as an
// indexed PNG. cmd_sheet reads the options and the palette, gather copies every picture into an
// ENTRY with its label, and write_sheet makes all cells as large as the widest and the tallest
// entry need before it draws pixels and labels. The entries are all held in memory at once, and
// the sheet itself is allocated only after its size has passed the limits. A file that fails to
// load is counted and skipped, so a sheet can be written while the command still returns 1.
constexpr int GLYPH_W = 4;  // 3 columns and a space
constexpr int LABEL_H = 7;  // 5 rows and a margin above and below
constexpr long MAX_SIDE = 16384;
// Counted in pixels of one byte each: 67108864, which 16384 x 4096 just reaches, so both limits
// are needed.
constexpr long MAX_SHEET = 64L << 20;

// A 3 x 5 font: five rows of three bits per character, the top row first.
uint16_t glyph(char ch) {
  // The position of a character here is its index in rows, so the two must be extended together
  // and in the same order.
  static const char* const order = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ.-_# ";
  // In octal each digit is one row and its bits 4, 2, 1 are the left, middle and right column:
  // 075557 is a full top row, three rows with both sides set and a full bottom row.
  static const uint16_t rows[] = {
      075557, 026227, 071747, 071717, 055711, 074717, 074757, 071111, 075757, 075717,  // 0-9
      025755, 065656, 034443, 065556, 074647, 074644, 034553, 055755, 072227, 011157,  // A-J
      055655, 044447, 057755, 075555, 025552, 065644, 025573, 065655, 034717, 072222,  // K-T
      055557, 055552, 055775, 055255, 055222, 071247, 000002, 000700, 000007, 057575,  // U-#
      000000};
  // strchr also finds the terminating zero, so the test of *at below keeps a zero character from
  // being read as an index past the table. The cast keeps toupper defined for bytes above 127.
  const char* at = std::strchr(order, std::toupper(static_cast<unsigned char>(ch)));
  return at != nullptr && *at != 0 ? rows[at - order] : 072202;  // '?' for the rest
}

struct SHEET {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> pixels;
  uint8_t ink = 255;
};

void draw_text(SHEET& s, int x, int y, const std::string& text, int max_w) {
  // A label is cut at the last whole glyph that fits: with max_w 32 at most 8 characters are
  // drawn. There is no check against the sheet's edges, so the caller must leave room.
  for (size_t k = 0; k < text.size() && static_cast<int>(k + 1) * GLYPH_W <= max_w; ++k) {
    const uint16_t g = glyph(text[k]);
    // The top left dot (r 0, c 0) is bit 14 and the bottom right one (r 4, c 2) is bit 0.
    for (int r = 0; r < 5; ++r)
      for (int c = 0; c < 3; ++c)
        if (g & (1u << ((4 - r) * 3 + (2 - c))))
          s.pixels[static_cast<size_t>(y + r) * s.width + x + static_cast<int>(k) * GLYPH_W + c] =
              s.ink;
  }
}

struct ENTRY {
  std::string label;
  IMAGE image;
};

// The brightest and the darkest colour of the palette, for the labels and the background.
void pick_colours(const PALETTE& pal, uint8_t* ink, uint8_t* paper) {
  // The weighted sum is at most 255 * 10 = 2550, so both start values lose to the first entry. The
  // strict comparisons below keep the lowest index among equals.
  int best = -1, worst = 1 << 30;
  for (int k = 0; k < 256; ++k) {
    const int v = pal.rgb[3 * k] * 3 + pal.rgb[3 * k + 1] * 6 + pal.rgb[3 * k + 2];
    if (v > best) best = v, *ink = static_cast<uint8_t>(k);
    if (v < worst) worst = v, *paper = static_cast<uint8_t>(k);
  }
}

bool gather(const std::vector<INPUT>& inputs, std::vector<ENTRY>* entries, int* failed) {
  for (const INPUT& in : inputs) {
    QORPIC_ARRAY set;
    if (!load_game_file(in.path, set, nullptr, nullptr)) {
      complain(load_failure(in.path));
      ++*failed;
      continue;
    }
    for (int i = 0; i < set.num_pics; ++i) {
      const QOR_PICTURE* p = set.pics[i];
      // An empty slot gets no cell, but i still counts it, so a label shows the index the picture
      // has in its file.
      if (p == nullptr) continue;
      ENTRY e;
      e.label = base_name(in.path) + " #" + std::to_string(i);
      e.image.width = p->width;
      e.image.height = p->height;
      // The pixels are copied because set lives only for this pass of the loop.
      e.image.pixels.assign(p->data, p->data + static_cast<size_t>(p->width) * p->height);
      entries->push_back(std::move(e));
    }
  }
  return !entries->empty();
}

int write_sheet(const std::vector<ENTRY>& entries, const std::string& out, int cols, int scale,
                const PALETTE& pal) {
  // With a single 32 x 32 picture labelled by 8 characters at scale 1, both widths are 32, so the
  // cell is 36 wide and 32 + 7 + 4 = 43 high. The picture takes rows 2 to 33 and the label rows 35
  // to 39.
  int cell_w = 0, cell_h = 0;
  for (const ENTRY& e : entries) {
    cell_w = std::max(cell_w,
                      std::max(e.image.width * scale, static_cast<int>(e.label.size()) * GLYPH_W));
    cell_h = std::max(cell_h, e.image.height * scale);
  }
  cell_w += 4;
  cell_h += LABEL_H + 4;
  // Fewer entries than columns would leave empty columns. The caller passes at least one entry,
  // which keeps cols above 0 for the division that follows.
  cols = std::min<int>(cols, static_cast<int>(entries.size()));
  // Rounds up: 9 entries in 8 columns give (9 + 7) / 8 = 2 rows.
  const long rows = (static_cast<long>(entries.size()) + cols - 1) / cols;
  const long w = static_cast<long>(cols) * cell_w, h = rows * cell_h;
  if (w > MAX_SIDE || h > MAX_SIDE || w * h > MAX_SHEET) {
    complain(out + ": the sheet would be " + std::to_string(w) + " x " + std::to_string(h) +
             " pixels, more than one image should be; give fewer files, another --cols or a "
             "smaller --scale");
    return 1;
  }
  SHEET s;
  uint8_t paper = 0;
  pick_colours(pal, &s.ink, &paper);
  s.width = static_cast<int>(w);
  s.height = static_cast<int>(h);
  s.pixels.assign(static_cast<size_t>(w * h), paper);
  for (size_t k = 0; k < entries.size(); ++k) {
    const IMAGE& img = entries[k].image;
    const int x0 = static_cast<int>(k % cols) * cell_w + 2,
              y0 = static_cast<int>(k / cols) * cell_h + 2;
    // Dividing by scale repeats each pixel: at scale 2, columns 0 and 1 both come from pixel 0.
    for (int y = 0; y < img.height * scale; ++y)
      for (int x = 0; x < img.width * scale; ++x)
        s.pixels[static_cast<size_t>(y0 + y) * s.width + x0 + x] =
            img.pixels[static_cast<size_t>(y / scale) * img.width + x / scale];
    draw_text(s, x0, y0 + cell_h - LABEL_H - 3, entries[k].label, cell_w - 4);
  }
  IMAGE sheet;
  sheet.width = s.width;
  sheet.height = s.height;
  sheet.pixels.swap(s.pixels);
  std::string error;
  if (!write_png(out, sheet, pal, &error)) {
    complain(out + ": " + error);
    return 1;
  }
  return 0;
}

bool number_option(const std::string& name, const std::string& v, int lo, int hi, int* out) {
  char* end = nullptr;
  const long n = std::strtol(v.c_str(), &end, 10);
  // An empty string would pass as 0 and "8x" as 8 without the first two tests; strtol clamps a
  // number too large for a long, which then fails the range.
  if (v.empty() || *end != 0 || n < lo || n > hi) {
    complain("sheet: " + name + " takes a whole number from " + std::to_string(lo) + " to " +
             std::to_string(hi));
    return false;
  }
  *out = static_cast<int>(n);
  return true;
}

}  // namespace

int cmd_sheet(const std::vector<std::string>& args) {
  std::vector<std::string> names;
  std::string out, palette_name;
  int cols = 8, scale = 1;
  bool recursive = false, follow = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // An option given last, without its value, fails its own branch and ends up in the unknown
    // option message.
    const bool more = i + 1 < args.size();
    if (a == "-o" && more) {
      out = args[++i];
    } else if (a == "-p" && more) {
      palette_name = args[++i];
    } else if ((a == "--cols" || a == "--scale") && more) {
      if (!number_option(a, args[++i], 1, a == "--cols" ? 1000 : 8, a == "--cols" ? &cols : &scale))
        return 1;
    } else if (a == "-r" || a == "-L") {
      (a == "-r" ? recursive : follow) = true;
    } else if (a.size() > 1 && a[0] == '-') {
      complain("sheet: unknown option or missing value '" + a + "'; see qorpic --help");
      return 1;
    } else {
      names.push_back(a);
    }
  }
  if (names.empty() || file_kind_of(out.c_str()) != FILE_KIND::PNG) {
    complain("sheet: give files or folders and -o SHEET.png; see qorpic --help");
    return 1;
  }
  PALETTE pal;
  std::string error;
  if (palette_name.empty() ? !default_palette(&pal, &error)
                           : !read_palette(palette_name, &pal, &error)) {
    complain((palette_name.empty() ? "" : palette_name + ": ") + error);
    return 1;
  }
  std::vector<INPUT> inputs;
  int failed = 0;
  collect_inputs(names, recursive, follow, ".", &inputs, &failed);
  std::vector<ENTRY> entries;
  if (!gather(inputs, &entries, &failed)) {
    complain(out + ": no pictures to show; nothing written");
    return 1;
  }
  const int status = write_sheet(entries, out, cols, scale, pal);
  // A sheet that lacks some of the inputs still ends with 1, so scripts notice the gap.
  return status != 0 || failed > 0 ? 1 : 0;
}

}  // namespace qorpic
