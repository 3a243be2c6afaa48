// The PNG reader and writer: the colour rule, round trips with offsets and texts, every kind of PNG
// another program may write, and damaged or refused files.
#include <png.h>
#include <zlib.h>

#include <csetjmp>
#include <cstring>

#include "fixture.h"
#include "imgx.h"

namespace {

using imgx::PNG_IMAGE;

TEST(ColourRule, SixBitToEightBitAndBack) {
  // The table fits v * 4 + v / 16: 16 gives 64 + 1 = 65 and 62 gives 248 + 3 = 251, so 63 reaches
  // full 255. Input above 63 is held at 255 instead of wrapping.
  const struct {
    unsigned v6;
    uint8_t v8;
  } cases[] = {{0, 0},    {1, 4},    {15, 60},  {16, 65},  {32, 130},
               {62, 251}, {63, 255}, {64, 255}, {200, 255}};
  for (const auto& c : cases) EXPECT_EQ(imgx::to8(c.v6), c.v8) << c.v6;
  // Going to 8 bits and back must lose nothing for the 64 valid values, or a palette would drift
  // each time it is exported and imported.
  for (unsigned v = 0; v < 64; ++v) EXPECT_EQ(imgx::to6(imgx::to8(v)), v);
}

// A file of any colour type and depth, rows given as the file stores them, through libpng itself.
void write_raw(const std::string& name, int w, int h, int type, int depth, const Bytes& rows,
               bool interlace = false, const Bytes& trns = {}, int palette_size = 0) {
  std::FILE* f = std::fopen(name.c_str(), "wb");
  // ASSERT macros return from the function they stand in, so this helper has to be void, and a
  // failure here ends the helper but not the test that called it.
  ASSERT_NE(f, nullptr);
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // libpng reports an error by jumping back to this point with a nonzero value, which then fails
  // the assertion. It has to be set before the calls below that can raise one.
  ASSERT_EQ(setjmp(png_jmpbuf(png)), 0);
  png_init_io(png, f);
  png_set_IHDR(png, info, w, h, depth, type, interlace ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_color plte[256];
  // Entry k is (k, 255 - k, 7), so a test can work out any colour from its index: entry 1 is 1,
  // 254, 7.
  for (int k = 0; k < 256; ++k)
    plte[k] = {static_cast<uint8_t>(k), static_cast<uint8_t>(255 - k), 7};
  // A palette_size of 0 means as many entries as the depth can index: 4 at 2 bits, 256 at 8.
  if (type == PNG_COLOR_TYPE_PALETTE)
    png_set_PLTE(png, info, plte, palette_size ? palette_size : 1 << depth);
  // For grey and RGB files the transparent colour is this black key, whatever trns holds; a
  // non-empty trns merely switches it on. That is why {1} makes the grey value 0 transparent.
  // Paletted files use the bytes of trns themselves, one alpha per entry from index 0.
  png_color_16 key = {};
  key.red = key.gray = 0;
  if (!trns.empty() && type == PNG_COLOR_TYPE_PALETTE)
    png_set_tRNS(png, info, trns.data(), static_cast<int>(trns.size()), nullptr);
  else if (!trns.empty())
    png_set_tRNS(png, info, nullptr, 0, &key);
  png_write_info(png, info);
  // The row length is derived, not passed, so rows must hold exactly h rows of equal packed length
  // and h must not be 0.
  const size_t stride = rows.size() / h;
  std::vector<png_bytep> pointers(h);
  for (int y = 0; y < h; ++y) pointers[y] = const_cast<png_bytep>(rows.data()) + y * stride;
  // This call makes all the Adam7 passes itself, so interlaced files are given the same whole rows
  // as plain ones.
  png_write_image(png, pointers.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  // Closing flushes what stdio still buffers; a reader opening the file earlier could find it cut
  // short.
  std::fclose(f);
}

class PngTest : public TempDirTest {};

PNG_IMAGE paletted(int w, int h) {
  PNG_IMAGE image;
  image.indexed = true;
  image.width = w;
  image.height = h;
  image.pixels = ramp(static_cast<size_t>(w) * h, 3);
  // The product wraps at 256, so the bytes take values over the whole range: k = 37 gives 259,
  // stored as 3. The number of colours stays at its default, which the round trip expects to be
  // 256.
  for (int k = 0; k < 768; ++k) image.palette[k] = static_cast<uint8_t>(k * 7);
  return image;
}

// What is written comes back: pixels, all 256 colours, offsets (also negative and beyond 16 bits)
// and texts; an image without offsets reads back without them.
TEST_F(PngTest, RoundTripKeepsPixelsPaletteOffsetsAndTexts) {
  const struct {
    int w, h;
    bool offsets;
    int32_t x, y;
    std::vector<imgx::PNG_TEXT> texts;
  } cases[] = {
      {5, 3, true, -12, 7, {{"null_bytes", "4660"}, {"Comment", "made here"}}},
      {1, 1, true, 70000, -70000, {}},
      {340, 220, false, 0, 0, {{"null_bytes", ""}}},
  };
  for (const auto& c : cases) {
    PNG_IMAGE out = paletted(c.w, c.h);
    out.has_offsets = c.offsets;
    out.x_offset = c.x;
    out.y_offset = c.y;
    out.texts = c.texts;
    std::string error;
    ASSERT_TRUE(imgx::write_png("Round.PNG", out, &error)) << error;
    PNG_IMAGE in;
    ASSERT_TRUE(imgx::read_png("round.png", &in, &error)) << error;  // names resolve as DOS did
    EXPECT_TRUE(in.indexed);
    EXPECT_EQ(in.width, c.w);
    EXPECT_EQ(in.height, c.h);
    EXPECT_EQ(in.pixels, out.pixels);
    EXPECT_EQ(in.colours, 256);
    EXPECT_EQ(0, std::memcmp(in.palette, out.palette, 768));
    EXPECT_EQ(in.has_offsets, c.offsets);
    if (c.offsets) {
      EXPECT_EQ(in.x_offset, c.x);
      EXPECT_EQ(in.y_offset, c.y);
    }
    // Comparing the counts first catches texts the reader or writer added; the lookups by key
    // below then leave their order open.
    ASSERT_EQ(in.texts.size(), c.texts.size());
    for (const auto& t : c.texts) {
      // An ASSERT, because the pointer is dereferenced on the next line and is null for a key that
      // is not there.
      ASSERT_NE(in.text(t.key), nullptr) << t.key;
      EXPECT_EQ(*in.text(t.key), t.value);
    }
  }
}

// Every kind of PNG another program may write reads as the same RGBA pixels (or indices).
TEST_F(PngTest, ReadsEveryColourTypeAndDepth) {
  const struct {
    const char* what;
    int w, type, depth;
    // Pixels are packed from the high bit down: 0xA0 at 1 bit starts 1, 0, 1, and 0x1B at 2 bits
    // is 0, 1, 2, 3.
    Bytes rows;  // one row
    // Adam7 puts the two pixels of the interlaced case into different passes, the first and the
    // sixth, so the reader has to merge passes to get both.
    bool interlace;
    Bytes trns;
    bool indexed;
    // Grey is stretched to the full range, so 4-bit 3 becomes 0x33, and 16-bit samples come down
    // to 8 bits, 0x0100 to 1. Indices are only unpacked, never scaled, since they name palette
    // entries.
    Bytes expect;  // RGBA per pixel, or indices
  } cases[] = {
      {"grey 1-bit",
       3,
       PNG_COLOR_TYPE_GRAY,
       1,
       {0xA0},
       false,
       {},
       false,
       {255, 255, 255, 255, 0, 0, 0, 255, 255, 255, 255, 255}},
      {"grey 4-bit",
       2,
       PNG_COLOR_TYPE_GRAY,
       4,
       {0x3F},
       false,
       {},
       false,
       {0x33, 0x33, 0x33, 255, 255, 255, 255, 255}},
      {"grey 16-bit",
       1,
       PNG_COLOR_TYPE_GRAY,
       16,
       {0x80, 0x00},
       false,
       {},
       false,
       {0x80, 0x80, 0x80, 255}},
      {"grey with alpha",
       1,
       PNG_COLOR_TYPE_GRAY_ALPHA,
       8,
       {9, 100},
       false,
       {},
       false,
       {9, 9, 9, 100}},
      {"grey with a transparent key",
       2,
       PNG_COLOR_TYPE_GRAY,
       8,
       {0, 5},
       false,
       {1},
       false,
       {0, 0, 0, 0, 5, 5, 5, 255}},
      {"RGB",
       2,
       PNG_COLOR_TYPE_RGB,
       8,
       {1, 2, 3, 4, 5, 6},
       false,
       {},
       false,
       {1, 2, 3, 255, 4, 5, 6, 255}},
      {"RGB 16-bit",
       1,
       PNG_COLOR_TYPE_RGB,
       16,
       {0xFF, 0xFF, 0x01, 0x00, 0x00, 0x00},
       false,
       {},
       false,
       {255, 1, 0, 255}},
      {"RGB interlaced",
       2,
       PNG_COLOR_TYPE_RGB,
       8,
       {1, 2, 3, 4, 5, 6},
       true,
       {},
       false,
       {1, 2, 3, 255, 4, 5, 6, 255}},
      {"RGBA",
       1,
       PNG_COLOR_TYPE_RGB_ALPHA,
       8,
       {10, 20, 30, 40},
       false,
       {},
       false,
       {10, 20, 30, 40}},
      {"RGBA 16-bit",
       1,
       PNG_COLOR_TYPE_RGB_ALPHA,
       16,
       {1, 0, 2, 0, 3, 0, 0x80, 0x80},
       false,
       {},
       false,
       {1, 2, 3, 0x80}},
      {"paletted 2-bit", 4, PNG_COLOR_TYPE_PALETTE, 2, {0x1B}, false, {}, true, {0, 1, 2, 3}},
      {"paletted 8-bit", 2, PNG_COLOR_TYPE_PALETTE, 8, {200, 7}, false, {}, true, {200, 7}},
  };
  for (const auto& c : cases) {
    write_raw("kind.png", c.w, 1, c.type, c.depth, c.rows, c.interlace, c.trns);
    PNG_IMAGE in;
    std::string error;
    ASSERT_TRUE(imgx::read_png("kind.png", &in, &error)) << c.what << ": " << error;
    EXPECT_EQ(in.indexed, c.indexed) << c.what;
    EXPECT_EQ(in.width, c.w) << c.what;
    EXPECT_EQ(in.pixels, c.expect) << c.what;
  }
}

TEST_F(PngTest, PaletteAndTransparencyOfAPalettedFile) {
  // The palette has 16 entries but only the first three get an alpha; entry 3 must therefore read
  // as opaque, 255.
  write_raw("p.png", 2, 1, PNG_COLOR_TYPE_PALETTE, 8, {1, 2}, false, {0, 127, 128}, 16);
  PNG_IMAGE in;
  std::string error;
  ASSERT_TRUE(imgx::read_png("p.png", &in, &error)) << error;
  EXPECT_EQ(in.colours, 16);
  EXPECT_EQ(Bytes(in.palette + 3, in.palette + 6), (Bytes{1, 254, 7}));
  EXPECT_EQ(Bytes(in.alpha, in.alpha + 4), (Bytes{0, 127, 128, 255}));
  EXPECT_EQ(Bytes(in.palette + 48, in.palette + 51), (Bytes{0, 0, 0}));  // past the file's palette
}

// Damaged and refused files fail with a reason, never a crash or an allocation of what they claim.
TEST_F(PngTest, DamagedFilesAreRefused) {
  PNG_IMAGE good = paletted(40, 30);
  std::string error;
  ASSERT_TRUE(imgx::write_png("good.png", good, &error));
  const Bytes bytes = read_bytes("good.png");
  Bytes huge = bytes;  // IHDR claims 100000 x 100000 (CRC fixed, so only the size is wrong)
  // Width is at byte 16 and height at 20, both big-endian; 0x000186A0 is 100000.
  for (int k : {16, 20}) huge[k] = 0, huge[k + 1] = 0x01, huge[k + 2] = 0x86, huge[k + 3] = 0xA0;
  // The checksum covers the chunk type and its data, 4 + 13 = 17 bytes from byte 12, and is stored
  // big-endian at byte 29.
  const uint32_t crc = static_cast<uint32_t>(crc32(crc32(0, nullptr, 0), huge.data() + 12, 17));
  for (int k = 0; k < 4; ++k) huge[29 + k] = static_cast<uint8_t>(crc >> (24 - 8 * k));
  Bytes bad_crc = bytes;
  // This flips a bit in the height's top byte, turning 30 into 16777246. The reason expected is
  // still the unreadable file, so the checksum has to be judged before the size.
  bad_crc[20] ^= 1;
  const struct {
    const char* what;
    // Twenty bytes end between width and height. The last 40 bytes are more than the 12 of the end
    // chunk, so that cut reaches into the chunk before it.
    Bytes file;
    const char* reason;
  } cases[] = {
      {"empty", {}, "not a PNG file"},
      {"a PCX", Bytes{10, 5, 1, 8, 0, 0, 0, 0, 0, 0}, "not a PNG file"},
      {"cut in the header", Bytes(bytes.begin(), bytes.begin() + 20), "not a readable PNG file"},
      {"cut in the pixels", Bytes(bytes.begin(), bytes.end() - 40), "not a readable PNG file"},
      {"header checksum wrong", bad_crc, "not a readable PNG file"},
      {"over the limit", huge, "100000 x 100000 is over the limit"},
  };
  for (const auto& c : cases) {
    write_bytes("bad.png", c.file);
    PNG_IMAGE in;
    EXPECT_FALSE(imgx::read_png("bad.png", &in, &error)) << c.what;
    EXPECT_NE(error.find(c.reason), std::string::npos) << c.what << ": " << error;
  }
  EXPECT_FALSE(imgx::read_png("missing.png", &good, &error));
  EXPECT_EQ(error, "cannot open the file");
  PNG_IMAGE in;
  // The width is one past the limit passed here and the height exactly at it, so a caller's own
  // limit is what refuses the file.
  EXPECT_FALSE(imgx::read_png("good.png", &in, &error, {39, 30, 5000}));
  EXPECT_NE(error.find("40 x 30 is over the limit: at most 39 x 30"), std::string::npos) << error;
}

// What cannot be written correctly is refused before the old file is touched.
TEST_F(PngTest, WriterRefusesWhatItCannotStore) {
  PNG_IMAGE ok = paletted(2, 2);
  std::string error;
  ASSERT_TRUE(imgx::write_png("keep.png", ok, &error));
  const Bytes before = read_bytes("keep.png");
  PNG_IMAGE rgba = ok;
  rgba.indexed = false;
  PNG_IMAGE short_pixels = ok;
  short_pixels.pixels.pop_back();
  PNG_IMAGE beyond = ok;
  // Four colours allow indices 0 to 3, so the first pixel is still valid and the writer must look
  // at the later ones to refuse.
  beyond.colours = 4;  // pixels are 3..6
  const struct {
    const char* what;
    PNG_IMAGE image;
    // Kept apart from the image so that the text cases can share ok. The value with a NUL is built
    // with its length, 3, as the literal alone would end at the NUL.
    std::vector<imgx::PNG_TEXT> texts;
  } cases[] = {
      {"not paletted", rgba, {}},
      {"fewer pixels than the size", short_pixels, {}},
      {"index beyond the palette", beyond, {}},
      {"empty key", ok, {{"", "x"}}},
      {"key of 80 characters", ok, {{std::string(80, 'k'), "x"}}},
      {"key with a leading space", ok, {{" key", "x"}}},
      {"key with a control character", ok, {{"a\nb", "x"}}},
      {"value with a NUL", ok, {{"key", std::string("a\0b", 3)}}},
  };
  // Taken by value, because each case's texts are put into its image before writing.
  for (auto c : cases) {
    c.image.texts = c.texts;
    EXPECT_FALSE(imgx::write_png("keep.png", c.image, &error)) << c.what;
    EXPECT_FALSE(error.empty()) << c.what;
    EXPECT_EQ(read_bytes("keep.png"), before) << c.what;
  }
}

TEST(PngName, ByExtensionInAnyCase) {
  // Only the last dot counts, so dir.x/b.Png passes and a.png.bak does not. The dot itself is
  // required, which rules out png and apng, but nothing need stand before it.
  const struct {
    const char* name;
    bool png;
  } cases[] = {{"a.png", true},  {"A.PNG", true}, {"dir.x/b.Png", true}, {".png", true},
               {"a.pcx", false}, {"png", false},  {"a.png.bak", false},  {"apng", false}};
  for (const auto& c : cases) EXPECT_EQ(imgx::is_png_name(c.name), c.png) << c.name;
}

}  // namespace
