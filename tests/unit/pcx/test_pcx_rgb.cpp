// 24-bit PCX files (8 bits in three planes) read as colours; every PCX read once into the image
// exchange's form.
#include <cstring>
#include <vector>

#include "fixture.h"
#include "imgx.h"
#include "pcx.h"

namespace {

// A 128-byte header of bits per pixel and planes, Xmax / Ymax and bytes per line (per plane).
Bytes header(int bits, int planes, int xmax, int ymax, int bytes_per_line) {
  Bytes b = {10, 5, 1, static_cast<uint8_t>(bits)};
  for (int w : {0, 0, xmax, ymax, 72, 72}) put16(b, static_cast<unsigned>(w));
  // Zeros offsets 16 to 64, so that the plane count lands at offset 65 and the bytes per line at
  // 66 and 67.
  b.resize(65, 0);
  b.push_back(static_cast<uint8_t>(planes));
  put16(b, static_cast<unsigned>(bytes_per_line));
  put16(b, 1);
  b.resize(128, 0);
  return b;
}

// RGBA of pixels given as red, green, blue triples.
Bytes rgba(const Bytes& rgb) {
  Bytes out;
  // The length must be a multiple of three, since a step reads three bytes without checking; every
  // pixel gets alpha 255.
  for (size_t k = 0; k < rgb.size(); k += 3) append(out, {rgb[k], rgb[k + 1], rgb[k + 2], 255});
  return out;
}

class PcxRgbTest : public TempDirTest {};

TEST_F(PcxRgbTest, PlanesOfEachLineBecomeColours) {
  struct Case {
    const char* what;
    int width, height, bpl;
    Bytes codes;
    Bytes expect_rgb;
  } cases[] = {
      {"literal planes",
       2,
       2,
       2,
       {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12},
       {1, 3, 5, 2, 4, 6, 7, 9, 11, 8, 10, 12}},
      {"padding byte after each plane dropped",
       1,
       2,
       2,
       {1, 0, 2, 0, 3, 0, 4, 0, 5, 0, 6, 0},
       {1, 2, 3, 4, 5, 6}},
      {"a run across the planes and lines",
       2,
       2,
       2,
       {0xC7, 9, 1, 0xC4, 0xC8},
       {9, 9, 9, 9, 9, 9, 9, 0xC8, 0xC8, 1, 0xC8, 0xC8}},
      {"values from 0xC0 up as runs of one", 1, 1, 1, {0xC1, 0xC0, 0xC1, 0xFF, 7}, {0xC0, 0xFF, 7}},
      {"a short file ends in 255", 2, 1, 2, {1, 2, 3}, {1, 3, 255, 2, 255, 255}},
      // Far more padding than pixels: decoded line by line, a run carried from one plane on.
      {"wide padding, a run into the next plane",
       1,
       2,
       20,
       {1, 0xD4, 7, 0xD3, 0, 3, 0xD3, 0, 4, 0xD3, 0, 5, 0xD3, 0, 6, 0xD3, 0},
       {1, 7, 3, 4, 5, 6}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes file = header(8, 3, c.width - 1, c.height - 1, c.bpl);
    append(file, c.codes);
    write_bytes(path("rgb.pcx"), file);
    int w = 0, h = 0;
    std::vector<uint8_t> pixels;
    ASSERT_TRUE(load_pcx_rgb("rgb.pcx", 65532, &w, &h, &pixels));
    EXPECT_EQ(w, c.width);
    EXPECT_EQ(h, c.height);
    EXPECT_EQ(Bytes(pixels.begin(), pixels.end()), rgba(c.expect_rgb));
  }
}

// Apart from the last, these files are bare headers. Missing pixels alone do not cause a refusal,
// as the short file above loads, so the layout or size in the header must.
TEST_F(PcxRgbTest, OtherLayoutsAndSizesAreRefused) {
  struct Case {
    const char* what;
    Bytes file;
  } cases[] = {
      {"8 bits in one plane", header(8, 1, 1, 1, 2)},
      {"1 bit in 4 planes", header(1, 4, 7, 1, 1)},
      {"8 bits in 4 planes", header(8, 4, 1, 1, 2)},
      {"256 x 256: more pixels than allowed", header(8, 3, 255, 255, 256)},
      {"no width", header(8, 3, -1, 0, 2)},
      {"too short for a header", {10, 5, 1, 8}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    write_bytes(path("no.pcx"), c.file);
    int w = -1, h = -1;
    std::vector<uint8_t> pixels;
    // The limit counts pixels: 256 x 256 is 65536, four over it.
    EXPECT_FALSE(load_pcx_rgb("no.pcx", 65532, &w, &h, &pixels));
    // Starting from -1 shows that a refusal leaves the width unwritten.
    EXPECT_EQ(w, -1);
  }
  int w = 0, h = 0;
  std::vector<uint8_t> pixels;
  EXPECT_FALSE(load_pcx_rgb("missing.pcx", 65532, &w, &h, &pixels));
}

// One read gives the indices with the palette, or the colours, and the header the editor keeps
// for its next save, also of a kind it then refuses.
TEST_F(PcxRgbTest, OneReadGivesIndicesOrColoursAndTheHeader) {
  struct Case {
    const char* what;
    int bits, planes, xmax, ymax;
    bool read, indexed, header;
    const char* error;
  } cases[] = {
      {"8 bits in one plane", 8, 1, 1, 0, true, true, true, ""},
      {"8 bits in three planes", 8, 3, 1, 0, true, false, true, ""},
      {"4 bits in one plane", 4, 1, 1, 0, false, false, true, "4-bit image"},
      {"1 bit in four planes", 1, 4, 7, 0, false, false, true, "4-bit image"},
      {"beyond the limit", 8, 1, 255, 255, false, false, false, "too large"},
      {"no size", 8, 1, -1, 0, false, false, false, "empty"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes file = header(c.bits, c.planes, c.xmax, c.ymax, c.xmax + 1);
    file[12] = 33;  // horizontal resolution, carried
    append(file, {0xC6, 0xC8});
    file.push_back(12);
    for (int k = 0; k < 768; ++k) file.push_back(static_cast<uint8_t>(255 - k % 256));
    write_bytes(path("any.pcx"), file);
    imgx::PNG_IMAGE image;
    std::string error;
    PCX_HEADER h;
    h.horz_res = 1;
    const imgx::PNG_LIMITS limits = {65532, 65532, 65532};
    ASSERT_EQ(imgx::read_pcx("any.pcx", &image, &error, limits, &h), c.read) << error;
    EXPECT_EQ(h.horz_res, c.header ? 33 : 1);
    if (c.header) {
      EXPECT_EQ(h.width, c.xmax + 1) << "the size, as load_pcx keeps it";
    }
    if (!c.read) {
      EXPECT_NE(error.find(c.error), std::string::npos) << error;
      continue;
    }
    EXPECT_EQ(image.width, 2);
    EXPECT_EQ(image.height, 1);
    EXPECT_EQ(image.indexed, c.indexed);
    if (c.indexed) {
      EXPECT_EQ(image.pixels, (Bytes{0xC8, 0xC8}));
      EXPECT_EQ(image.colours, 256);
      // The colours as load_pcx gives them (6-bit) and the one rule makes them 8-bit again.
      for (int k = 0; k < 768; ++k)
        ASSERT_EQ(image.palette[k], imgx::to8(static_cast<uint8_t>((255 - k % 256) >> 2))) << k;
    } else {
      EXPECT_STREQ(image.kind, "truecolour");
      EXPECT_EQ(image.pixels, rgba({0xC8, 0xC8, 0xC8, 0xC8, 0xC8, 0xC8}));
    }
  }
  imgx::PNG_IMAGE image;
  std::string error;
  EXPECT_FALSE(imgx::read_pcx("missing.pcx", &image, &error));
  EXPECT_EQ(error, "cannot open the file");
}

}  // namespace
