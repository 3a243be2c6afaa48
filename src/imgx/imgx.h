// Image exchange with other programs: the one PNG reader and writer, the one reader of PCX images
// into the same form, the 6-bit to 8-bit colour rule, matching outside colours to a game palette,
// and game pictures to and from images with their header words. Used by the editor and by qorpic
// alike.
#pragma once

#include <bitset>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class PCX_HEADER;
class QOR_PICTURE;

namespace imgx {

// ---- Colour values --------------------------------------------------------------------------

// A VGA 6-bit value as an 8-bit one: values above 63 count as 63, then (v << 2) | (v >> 4), so 63
// becomes 255 and to6 gives v back. Every 8-bit palette written anywhere goes through this.
inline uint8_t to8(unsigned v6) {
  const unsigned v = v6 > 63 ? 63 : v6;
  return static_cast<uint8_t>((v << 2) | (v >> 4));
}
inline uint8_t to6(uint8_t v8) { return static_cast<uint8_t>(v8 >> 2); }

// count colours of 3 bytes each.
void palette_to8(const uint8_t* pal6, uint8_t* rgb8, int count = 256);
void palette_to6(const uint8_t* rgb8, uint8_t* pal6, int count = 256);

// ---- PNG --------------------------------------------------------------------------------------

struct PNG_TEXT {
  std::string key;  // 1 to 79 printable Latin-1 characters, no leading, trailing or double spaces
  std::string value;
};

// An image as read from or written to a file of another program: every PNG and PCX import is read
// into this one form (the name is the PNG reader's, which came first).
struct PNG_IMAGE {
  int width = 0;
  int height = 0;
  // indexed: one byte per pixel, an index into palette. Otherwise four bytes per pixel, red,
  // green, blue, alpha (grey, 16-bit and low bit depths are widened or narrowed to that).
  bool indexed = false;
  // What the file held: "paletted", "greyscale", "greyscale with alpha", "truecolour",
  // "truecolour with alpha".
  const char* kind = "paletted";
  std::vector<uint8_t> pixels;
  int colours = 0;            // palette entries in the file (1 to 256); written: 256 if 0
  uint8_t palette[768] = {};  // 8-bit red, green, blue; entries past colours are 0
  uint8_t alpha[256];         // per palette entry; 255 where the file gives none
  bool has_offsets = false;   // an oFFs chunk in pixels
  int32_t x_offset = 0;
  int32_t y_offset = 0;
  std::vector<PNG_TEXT> texts;  // tEXt (also zTXt and iTXt when read), in file order

  PNG_IMAGE();
  // The value of the first text with this key, or null.
  const std::string* text(const std::string& key) const;
  void set_text(const std::string& key, const std::string& value);
};

// The largest picture a reader takes; a file that claims more is refused before anything is
// allocated for it.
struct PNG_LIMITS {
  long max_width = 16384;
  long max_height = 16384;
  long max_pixels = 16L << 20;
};

// The tEXt key under which a PNG written here carries a picture's null_bytes header word.
constexpr const char* NULL_BYTES_KEY = "null_bytes";

// Reads a PNG file (the name resolved as every file of the program is). On failure false with a
// reason in *error and *image unspecified.
bool read_png(const std::string& name, PNG_IMAGE* image, std::string* error,
              const PNG_LIMITS& limits = PNG_LIMITS());
// Writes image, which must be indexed, as an 8-bit paletted PNG with its palette, its offsets in
// oFFs (when has_offsets) and its texts in tEXt chunks. The old file is replaced only by a complete
// new one. On failure false with a reason in *error.
bool write_png(const std::string& name, const PNG_IMAGE& image, std::string* error);
// The same file's bytes, made in memory: touches no file and no state of the program, so threads
// may encode side by side.
bool encode_png(const PNG_IMAGE& image, std::vector<uint8_t>* bytes, std::string* error);

// Whether the name ends in ".png", in any case (the table of file kinds' rule).
bool is_png_name(const std::string& name);

// ---- PCX, and either kind by name --------------------------------------------------------------

// Reads a PCX file once, into the same form as a PNG: 8 bits in one plane as indices with the
// file's 256 colours (each as the game's 6-bit value holds it, to8(v >> 2), as PCX_TYPE::load_pcx
// gives them), 8 bits in three planes as RGBA (kind "truecolour"). A short file is completed
// with bytes of 255. header (if not null) receives the file's header, width and height as the
// image's size, once the size is known to be within the limits (also for a kind then refused):
// the editor's PCX object keeps it for the next save. On failure false with a reason in *error:
// "cannot open the file", PCX_CUT_HEADER (the file is shorter than a PCX header), an empty or too
// large size, "N-bit image", or "could not read the file's palette" (the file ends sooner than it
// said, or the reading fails).
extern const char PCX_CUT_HEADER[];
bool read_pcx(const std::string& name, PNG_IMAGE* image, std::string* error,
              const PNG_LIMITS& limits = PNG_LIMITS(), PCX_HEADER* header = nullptr);
// A PNG file (by is_png_name) or else a PCX file, each read once.
bool read_image(const std::string& name, PNG_IMAGE* image, std::string* error,
                const PNG_LIMITS& limits = PNG_LIMITS(), PCX_HEADER* header = nullptr);

// A picture as the one kind of PCX file the programs write (PCX_TYPE::write_pcx): width * height
// palette indices row by row (1 to 32767 each way), the game palette pal6 (768 values, each by
// to8), and of header only the fields that do not describe the layout (the resolution, the EGA
// palette, the palette type, the padding; PCX_HEADER() gives the usual ones). save_pcx replaces
// the file only by a complete one (errno tells why not); encode_pcx touches no file.
bool save_pcx(const std::string& name, const PCX_HEADER& header, int width, int height,
              const uint8_t* pixels, const uint8_t* pal6);
bool encode_pcx(const PCX_HEADER& header, int width, int height, const uint8_t* pixels,
                const uint8_t* pal6, std::vector<uint8_t>* bytes);

// ---- Game pictures to and from images -----------------------------------------------------------

// A game picture on its way to or from an image file: palette indices row by row and the header
// words an image may carry (a PNG's oFFs offsets, its null_bytes in a tEXt of NULL_BYTES_KEY).
struct PICTURE_IMAGE {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> pixels;
  bool has_offsets = false;
  int x_offset = 0;
  int y_offset = 0;
  bool has_null_bytes = false;
  unsigned null_bytes = 0;
  bool has_palette = false;  // the image file's own palette, in 6-bit values
  uint8_t palette6[768] = {};
};

// The one rule for the header words a PNG carries: oFFs in pixels gives the offsets, the tEXt
// null_bytes (decimal digits only) gives null_bytes; an image without them has none (the flags
// false, the values 0). A word that a picture cannot hold (an offset outside -32768 to 32767, a
// null_bytes that is no number from 0 to 65535) is refused, not changed: false with the reason,
// *image unchanged.
bool take_header_words(const PNG_IMAGE& png, PICTURE_IMAGE* image, std::string* error);
// pic takes image: its pixels (a block of width * height + 1 bytes), size, offsets and null_bytes
// (the values; the flags say only what a file carried); its rle flag stays. The caller has checked
// the size against its limits.
void picture_from_image(const PICTURE_IMAGE& image, QOR_PICTURE* pic);
// The width * height pixels of pic and all its header words.
PICTURE_IMAGE image_from_picture(const QOR_PICTURE& pic);
// The PNG of image: indexed, 256 colours of pal6 by the 6-bit rule, its offsets in oFFs and its
// null_bytes in tEXt (each where it has them).
PNG_IMAGE png_of(const PICTURE_IMAGE& image, const uint8_t* pal6);

// ---- Colour matching ---------------------------------------------------------------------------

// The palette entries that matching may choose (bit k for entry k). A game keeps some entries for
// its own effects (animated water, lights, the interface), and a picture matched into those would
// flicker or vanish in the game, so they can be left out; every function below takes all unless
// told otherwise. Index 0 stays the index of transparent pixels whether it is allowed or not: it
// is the game's transparent colour, not a colour matching chooses.
using ENTRIES = std::bitset<256>;
inline ENTRIES all_entries() { return ENTRIES().set(); }

// A list of entries as a person writes it: indices and ranges from 0 to 255 separated by commas,
// "0,224-255" (a range a-b with a <= b; repeats and overlaps are fine). *entries takes the
// entries named. False with the reason in *error for anything else: an empty list or item, a
// number past 255, a range that runs backwards, signs, spaces or other characters.
bool parse_entries(const std::string& text, ENTRIES* entries, std::string* error);

// Finds the nearest colour of one palette by the "redmean" weighted distance on 8-bit values, ties
// to the lower index. What it works out is kept (the entries that can be nearest per part of the
// colour space, and a table of the 32K colours met last, 128 KB), so reuse one matcher as long as
// the palette stays: a batch pays for each part of the colour space once. Once a piece of an
// image has brought mostly new colours, the matcher goes on by cells of 8 x 8 x 8 colours (192 KB
// more, and up to 16 MB of answers for the cells asked for most, for photo-like batches).
// Building one is cheap.
class MATCHER {
 public:
  // pal6: 256 colours of the game's 6-bit values (768 bytes). allowed: the entries it may answer;
  // of equal colours the lowest allowed one. Callers refuse an empty set with their own message;
  // given one anyway, the matcher takes every entry rather than answer nothing.
  explicit MATCHER(const uint8_t* pal6, const ENTRIES& allowed = all_entries());
  uint8_t nearest(uint8_t r, uint8_t g, uint8_t b);
  // count RGBA pixels (4 bytes each) to indices; alpha below 128 gives index 0.
  void match_pixels(const uint8_t* rgba, size_t count, uint8_t* out);
  // The palette as 8-bit values, as the distance sees it.
  const uint8_t* rgb8() const { return rgb8_; }
  // Distance used for matching; exposed so that a plain reference can be checked against it.
  static long distance(int r1, int g1, int b1, int r2, int g2, int b2);

 private:
  // The entries that can be nearest per box of 64 x 64 x 64 colours, of 32 x 32 x 32 and per cell
  // of 16 x 16 x 16, each worked out the first time it is asked for.
  struct SPAN {
    uint32_t first = 0;   // in box_pool_ (indices) or words_ (packed entries)
    uint32_t count = 0;   // 0 until worked out
    uint32_t unique = 0;  // a cell of 16's entries before its padding
  };
  int narrow(const uint8_t* from, int n, int32_t r0, int32_t g0, int32_t b0, int32_t size,
             uint8_t* keep) const;
  const SPAN& box(uint32_t at, uint32_t side);
  const SPAN& cell16(uint32_t at);
  uint8_t search(int r, int g, int b);
  // By colour: a table of the colours met last in front of the search.
  void match_colours(const uint8_t* rgba, size_t count, uint8_t* out);
  uint8_t answer(uint32_t pixel);
  void answers_avx2(const uint32_t* words, size_t count, uint8_t* out);
  // By cell of 8 x 8 x 8 colours.
  void match_cells(const uint8_t* rgba, size_t count, uint8_t* out);
  bool match8(const uint8_t* rgba, uint8_t* out);
  uint8_t cell_answer(const uint8_t* pixel);
  void direct16(const uint8_t* rgba, size_t count, uint8_t* out);
  uint8_t cell_lookup(uint32_t rgb);
  uint32_t entry(uint32_t cell);
  void asked(uint32_t cell);
  void classify(uint32_t cell);
  void make_block(uint32_t cell, const uint32_t* words, int count);
  void fill_block(int r0, int g0, int b0, const uint32_t* words, int count, uint8_t* answers) const;

  uint8_t rgb8_[768];
  int32_t pal_r_[256], pal_g_[256], pal_b_[256];  // the palette split by channel
  uint8_t live_index_[256];  // the entries that take part: the first allowed of each colour
  int lives_ = 0;
  std::vector<SPAN> supers_, boxes_, cells16_;
  std::vector<uint8_t> box_pool_;  // the boxes' entries, each's in index order
  // Entries packed (red, green, blue, index from the low byte up), in index order: the cells of
  // 16's, each padded to a multiple of eight with its last so they are measured eight at a time,
  // and the lists of cells of 8.
  std::vector<uint32_t> words_;
  std::vector<uint32_t> front_;  // per slot: colour << 8 | index, of the colours met last
  size_t searches_ = 0;          // colours searched so far
  bool by_cells_ = false;        // whether matching goes by cells from now on
  int images_by_cells_ = 0;      // images (calls) matched by cells so far
  size_t direct_pixels_ = 0;     // pixels that may still go by cells of 16 only
  // Per cell of 8 x 8 x 8 colours (5 bits of each channel): its one answer, its list of entries
  // or its block of 512 answers (see imgx_match.cpp), and how many colours it has been asked for.
  std::vector<uint32_t> cells_;
  std::vector<uint16_t> asked_;
  std::vector<uint8_t> blocks_;
};

// RGBA pixels (4 bytes each, count of them) to indices. Alpha below 128 gives index 0. dither:
// Floyd-Steinberg error diffusion over width-wide rows (the alpha rule still holds per pixel).
void match_rgba(MATCHER& m, const uint8_t* rgba, int width, int height, uint8_t* out, bool dither);
// A whole PNG_IMAGE to indices of the matcher's palette: an indexed one through its own palette
// (and its transparency), a truecolour one pixel by pixel.
std::vector<uint8_t> match_image(MATCHER& m, const PNG_IMAGE& image, bool dither);

// Whether an image's palette is the game palette: every entry used by its pixels has the colour of
// the same game entry (8-bit values compared after the 6-bit rule, so a palette written here, or
// one scaled by 4, counts as the same).
bool same_palette(const PNG_IMAGE& image, const uint8_t* pal6);

// ---- Images whose palette another program rewrote -----------------------------------------------

// Colours are compared as the game holds them: an 8-bit value v stands for the 6-bit v >> 2, and
// target values above 63 count as 63. SAME is what qorpic and the editor write (256 entries, the
// game's colours, a palette scaled by 4 too) and what keeps their palette: unused entries may
// differ. A shorter palette is one that a program made anew (reduced to the colours used), even
// where its few entries happen to agree with the target's first ones: where the target holds a
// colour twice, its indices say nothing of which one the picture had.
enum class PALETTE_FIT {
  SAME,     // a whole palette of 256 entries, and same_palette: the indices stand as they are
  EXACT,    // another palette (reordered, reduced, merged), but every colour is in the target
  MISSING,  // some colours are not in the target
};
// image: an indexed PNG_IMAGE (or the same form filled from a PCX); a truecolour one is taken
// pixel by pixel (alpha below 128 gives index 0, as in matching). Of an indexed image only the
// colours of its entries count, not their alpha, and an index past its palette has no colour.
// pal6: the target's 768 bytes of 6-bit values. former: the indices the picture had before
// (width * height of them) or null.
// out: the target indices per pixel, filled for SAME (the pixels) and EXACT (each pixel the target
// index of its colour: where several have it, the former index there if that is one of them, else
// the lowest); for MISSING the pixels of a missing colour are 0. *missing (if not null): how many
// distinct colours the target lacks (0 unless MISSING).
// allowed: the entries EXACT may give; a colour held only by others counts as missing, and a former
// index that is not allowed is not kept. SAME keeps every index as it stands, allowed or not: the
// picture is in the target's own indices already and nothing is matched.
PALETTE_FIT fit_palette(const PNG_IMAGE& image, const uint8_t* pal6, const uint8_t* former,
                        std::vector<uint8_t>* out, int* missing,
                        const ENTRIES& allowed = all_entries());

// After matching (match_image): a pixel whose index has the same target colour as the former index
// there takes the former one, so that matching picks among equal colours as the picture did, where
// the former one is allowed. Pixels that matching made transparent (alpha below 128) stay 0.
void prefer_former(const PNG_IMAGE& image, const uint8_t* pal6, const uint8_t* former,
                   std::vector<uint8_t>* out, const ENTRIES& allowed = all_entries());

}  // namespace imgx
