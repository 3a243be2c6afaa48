// PCX_TYPE: reading, writing and handing the buffer to a tile picture.
#include <sys/stat.h>

#include <cstring>

#include "dos.h"
#include "fixture.h"
#include "imgx.h"
#include "pcx.h"
#include "pic.h"
#include "short_read.h"

namespace {

// A 128-byte header with the file's Xmax / Ymax and bytes per line.
Bytes pcx_header(int xmax, int ymax, int bytes_per_line) {
  Bytes b = {10, 5, 1, 8};
  put16(b, 0);
  put16(b, 0);
  put16(b, static_cast<unsigned>(xmax));
  put16(b, static_cast<unsigned>(ymax));
  put16(b, 72);
  put16(b, 72);
  b.resize(65, 0);
  b.push_back(1);
  put16(b, static_cast<unsigned>(bytes_per_line));
  put16(b, 1);
  b.resize(128, 0);
  return b;
}

Bytes palette_block(unsigned first) {
  Bytes b = {12};
  append(b, ramp(768, first));
  return b;
}

Bytes image(const PCX_TYPE& p) {
  return Bytes(p.data + 2, p.data + 2 + p.header.width * p.header.height);
}

class PcxTest : public TempDirTest {};

// Lines of a 5 x 2 image padded to 6 bytes, the padding written in every way an encoder may.
TEST_F(PcxTest, PaddingIsDropped) {
  struct Case {
    const char* what;
    int width, height, bpl;
    Bytes codes;
    Bytes expect;
  } cases[] = {
      {"literal padding",
       5,
       2,
       6,
       {1, 2, 3, 4, 5, 0, 6, 7, 8, 9, 10, 0},
       {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
      {"run over the last pixel and the padding",
       5,
       2,
       6,
       {1, 2, 3, 0xC3, 4, 6, 7, 8, 9, 0xC2, 10},
       {1, 2, 3, 4, 4, 6, 7, 8, 9, 10}},
      {"padding as a one-pixel run",
       5,
       2,
       6,
       {1, 2, 3, 4, 5, 0xC1, 0xEE, 6, 7, 8, 9, 10, 0},
       {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
      // A one-pixel-wide image whose every row is a run over pixel and padding: the last row
      // must be its own pixel, not the row above.
      {"1 wide, pixel and padding in one run", 1, 3, 2, {0xC2, 7, 0xC2, 8, 0xC2, 9}, {7, 8, 9}},
      {"runs carry on into the next line", 3, 2, 5, {0xC7, 4, 6, 0xC3, 5}, {4, 4, 4, 4, 4, 6}},
      {"lines narrower than the image read unpadded",
       3,
       2,
       1,
       {1, 2, 3, 0xC3, 9},
       {1, 2, 3, 9, 9, 9}},
      {"a run passing the end is cut", 2, 2, 2, {0xFF, 3}, {3, 3, 3, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes file = pcx_header(c.width - 1, c.height - 1, c.bpl);
    append(file, c.codes);
    append(file, palette_block(0));
    write_bytes(path("pad.pcx"), file);
    PCX_TYPE pcx;
    ASSERT_TRUE(pcx.load_pcx("pad.pcx", nullptr));
    EXPECT_EQ(pcx.header.width, c.width);
    EXPECT_EQ(pcx.header.height, c.height);
    EXPECT_EQ(pcx.data[0], c.width);
    EXPECT_EQ(pcx.data[1], c.height);
    EXPECT_EQ(image(pcx), c.expect);
    // The image exchange's reader decodes the same way.
    imgx::PNG_IMAGE read;
    std::string error;
    ASSERT_TRUE(imgx::read_pcx("pad.pcx", &read, &error)) << error;
    EXPECT_EQ(read.pixels, c.expect);
  }
}

// Long unpadded streams of every mix of codes decode as reading them one by one does.
TEST_F(PcxTest, LongStreamsDecodeCodeByCode) {
  struct Case {
    const char* what;
    int high_percent;  // share of bytes 0xC0 and above
    int longest;       // runs of up to this many pixels
  } cases[] = {{"mostly literals", 5, 63},
               {"all bytes alike", 25, 63},
               {"mostly runs", 80, 63},
               {"runs only", 100, 63},
               {"empty runs across the reader's buffer", 70, 0}};
  const int w = 300, h = 200;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes codes;
    unsigned x = 99;
    for (int k = 0; k < 150000; ++k) {
      x = x * 1103515245u + 12345u;
      const bool high = static_cast<int>((x >> 8) % 100) < c.high_percent;
      codes.push_back(
          static_cast<uint8_t>(high ? 0xC0 + (x >> 16) % (c.longest + 1) : (x >> 16) % 0xC0));
    }
    // Code by code, the plain way; the file's end reads as 0xFF.
    Bytes expect;
    for (size_t k = 0; expect.size() < static_cast<size_t>(w * h);) {
      const int b = k < codes.size() ? codes[k++] : 0xFF;
      const int n = b >= 0xC0 ? b - 0xC0 : 1;
      const int v = b >= 0xC0 ? (k < codes.size() ? codes[k++] : 0xFF) : b;
      for (int j = 0; j < n; ++j) expect.push_back(static_cast<uint8_t>(v));
    }
    expect.resize(w * h);
    Bytes file = pcx_header(w - 1, h - 1, w);
    append(file, codes);
    write_bytes(path("long.pcx"), file);
    PCX_TYPE pcx;
    ASSERT_TRUE(pcx.load_pcx("long.pcx", nullptr));
    EXPECT_EQ(image(pcx), expect);
  }
}

TEST_F(PcxTest, PaletteIsReadOnlyWhenAsked) {
  Bytes file = pcx_header(1, 0, 2);
  append(file, {5, 6});
  append(file, palette_block(0));
  write_bytes(path("p.pcx"), file);

  PCX_TYPE pcx;
  ASSERT_TRUE(pcx.load_pcx("p.pcx", nullptr));
  EXPECT_EQ(pcx.palette[1].red, 0);
  unsigned char pal[768];
  ASSERT_TRUE(pcx.load_pcx("p.pcx", pal));
  for (int k = 0; k < 768; ++k) ASSERT_EQ(pal[k], (k & 0xFF) >> 2) << k;
  EXPECT_EQ(pcx.palette[255].blue, 0xFF >> 2);
  EXPECT_EQ(pcx.palette[1].green, 4 >> 2);

  // A file larger than one read of the reader: the palette is fetched from the end.
  Bytes big = pcx_header(255, 254, 256);
  for (int i = 0; i < 256 * 255; ++i) append(big, {0xC1, static_cast<uint8_t>(0xC0 + i % 64)});
  append(big, palette_block(5));
  ASSERT_GT(big.size(), 65536u * 2);
  write_bytes(path("big.pcx"), big);
  ASSERT_TRUE(pcx.load_pcx("big.pcx", pal));
  EXPECT_EQ(pal[0], 5 >> 2);
  EXPECT_EQ(pal[767], ((767 + 5) & 0xFF) >> 2);
  EXPECT_EQ(pcx.data[2 + 256 * 255 - 1], 0xC0 + (256 * 255 - 1) % 64);
}

// A damaged file still gives an image of its header's size: what is missing is colour 255.
TEST_F(PcxTest, ShortFiles) {
  Bytes file = pcx_header(2, 1, 4);
  write_bytes(path("empty.pcx"), file);
  PCX_TYPE pcx;
  unsigned char pal[768];
  std::memset(pal, 0, sizeof pal);
  ASSERT_TRUE(pcx.load_pcx("empty.pcx", pal));
  EXPECT_EQ(image(pcx), Bytes(6, 255));
  // The palette is the file's last 768 bytes; bytes before its start count as 0xFF.
  EXPECT_EQ(pal[0], 63);
  EXPECT_EQ(pal[767], 0);

  append(file, {1, 0xC2});
  write_bytes(path("cut.pcx"), file);
  ASSERT_TRUE(pcx.load_pcx("cut.pcx", nullptr));
  EXPECT_EQ(image(pcx), Bytes({1, 255, 255, 255, 255, 255}));

  write_bytes(path("tiny.pcx"), {10, 5});  // no size in the header at all
  EXPECT_FALSE(pcx.load_pcx("tiny.pcx", nullptr));

  // Cut inside the header, after its size: the fields that are missing would be made up.
  const Bytes header = pcx_header(2, 1, 4);
  write_bytes(path("header.pcx"), Bytes(header.begin(), header.begin() + 70));
  EXPECT_FALSE(pcx.load_pcx("header.pcx", nullptr));
  imgx::PNG_IMAGE read;
  std::string why;
  EXPECT_FALSE(imgx::read_pcx(path("header.pcx"), &read, &why, imgx::PNG_LIMITS(), nullptr));
  EXPECT_EQ(why, imgx::PCX_CUT_HEADER);
}

// Past one read of the reader, the palette is read again from the file's end, also from one that
// ends in the middle of it. A reading that ends sooner than the file said (it shrank, or the disk
// failed) gives no palette: the load fails and leaves the object as it was, never a palette of
// bytes the file did not give.
TEST_F(PcxTest, APaletteThatCannotBeReadFailsTheLoad) {
  Bytes big = pcx_header(255, 254, 256);
  for (int i = 0; i < 256 * 255; ++i) append(big, {0xC1, static_cast<uint8_t>(i % 64)});
  append(big, palette_block(5));
  big.resize(3 * 65536 + 100);  // the reader's last piece holds less than a palette
  write_bytes(path("cut.pcx"), big);
  const Bytes tail(big.end() - 768, big.end());
  PCX_TYPE pcx;
  unsigned char pal[768];
  ASSERT_TRUE(pcx.load_pcx("cut.pcx", pal));
  for (int k = 0; k < 768; ++k) ASSERT_EQ(pal[k], tail[k] >> 2) << k;
  imgx::PNG_IMAGE image;
  std::string error;
  ASSERT_TRUE(imgx::read_pcx("cut.pcx", &image, &error)) << error;
  EXPECT_EQ(image.palette[3], imgx::to8(tail[1] >> 2));

  const unsigned char* kept = pcx.data;
  std::memset(pal, 7, sizeof pal);
  short_read::arm(65536);  // every read but the reader's pieces of the pixels
  const boolean loaded = pcx.load_pcx("cut.pcx", pal);
  const bool read = imgx::read_pcx("cut.pcx", &image, &error);
  short_read::disarm();
  EXPECT_FALSE(loaded);
  EXPECT_EQ(pcx.data, kept);
  EXPECT_EQ(pcx.header.width, 256);
  EXPECT_EQ(pal[100], 7) << "untouched";
  EXPECT_FALSE(read);
  EXPECT_EQ(error, "could not read the file's palette");
  EXPECT_TRUE(image.pixels.empty());
}

TEST_F(PcxTest, RefusedImagesLeaveTheObjectAlone) {
  struct Case {
    const char* what;
    int xmax, ymax;
  } cases[] = {
      {"923 x 71 = 65533 pixels: the buffer would pass 65535 bytes", 922, 70},
      {"32768 x 2", 32767, 1},
      {"32768 x 1: too wide for the header's signed word", 32767, 0},
      {"no width", -1, 5},
      {"negative height", 3, -7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    write_bytes(path("big.pcx"), pcx_header(c.xmax, c.ymax, 2));
    PCX_TYPE pcx;
    pcx.header.width = 77;
    EXPECT_FALSE(pcx.load_pcx("big.pcx", nullptr));
    EXPECT_EQ(pcx.data, nullptr);
    EXPECT_EQ(pcx.header.width, 77);
  }
  write_bytes(path("max.pcx"), pcx_header(257, 253, 0));  // 258 x 254 + 3 = 65535: the largest
  PCX_TYPE pcx;
  EXPECT_TRUE(pcx.load_pcx("max.pcx", nullptr));
  EXPECT_FALSE(pcx.load_pcx("missing.pcx", nullptr));
}

TEST_F(PcxTest, RunLengthEncodingOfSavedRows) {
  struct Case {
    const char* what;
    Bytes row;
    Bytes codes;
  } cases[] = {
      {"a pair of high values and a low one", {0xC5, 0xC5, 0x10}, {0xC2, 0xC5, 0x10}},
      {"a single high value", {0xD0}, {0xC1, 0xD0}},
      {"70 equal pixels", Bytes(70, 3), {0xFF, 3, 0xC7, 3}},
      {"the last pixel differs", {1, 1, 2}, {0xC2, 1, 2}},
      {"0xBF is still a literal", {0xBF, 0xC0}, {0xBF, 0xC1, 0xC0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const int w = static_cast<int>(c.row.size());
    PCX_TYPE pcx;
    Bytes buffer = {static_cast<uint8_t>(w), 1};
    append(buffer, c.row);
    pcx.data = buffer.data();
    pcx.header.width = static_cast<int16_t>(w);
    pcx.header.height = 1;
    for (int k = 0; k < 256; ++k) pcx.palette[k] = {static_cast<uint8_t>(k), 1, 2};
    const boolean ok = pcx.save_pcx("row.pcx");
    pcx.data = nullptr;
    ASSERT_TRUE(ok);
    const Bytes file = read_bytes(path("row.pcx"));
    ASSERT_EQ(file.size(), 128 + c.codes.size() + 769);
    EXPECT_EQ(Bytes(file.begin() + 128, file.end() - 769), c.codes);
    EXPECT_EQ(file[file.size() - 769], 12);
    EXPECT_EQ(file[file.size() - 3], 255);
    EXPECT_EQ(file[file.size() - 1], 2);
  }
}

// The codes of every row as the plain encoder makes them: runs of up to 63 equal pixels that
// stop at the row's end; a lone pixel below 0xC0 is its own byte.
Bytes plain_codes(const Bytes& pixels, int w, int h) {
  Bytes codes;
  for (int r = 0; r < h; ++r) {
    const uint8_t* row = pixels.data() + static_cast<size_t>(r) * w;
    for (int c = 0; c < w;) {
      int n = 1;
      while (c + n < w && n < 63 && row[c + n] == row[c]) ++n;
      if (n > 1 || row[c] >= 0xC0) codes.push_back(static_cast<uint8_t>(0xC0 + n));
      codes.push_back(row[c]);
      c += n;
    }
  }
  return codes;
}

// Pictures of every kind the encoder treats apart (lone pixels from 0xC0 on among others, runs
// across the ends of rows and of 64-pixel words, rows wider than the pieces it encodes at a
// time, codes that fill its buffer several times) are saved with the plain encoding's codes.
// The buffer holds exactly the pixels, so that a sanitizer sees any read past them.
TEST_F(PcxTest, SavedCodesAreThePlainEncoding) {
  struct Case {
    const char* what;
    int w, h;
    uint8_t (*pixel)(int c, int r, unsigned noise);
  } cases[] = {
      {"noise, a quarter from 0xC0 on, 320 x 200", 320, 200,
       [](int, int, unsigned x) { return static_cast<uint8_t>(x >> 24); }},
      {"one column of high values and runs", 1, 300,
       [](int, int r, unsigned) { return static_cast<uint8_t>(0xC0 + r / 3 % 4); }},
      {"a flat picture: runs cut at every row end", 17, 40,
       [](int, int, unsigned) { return static_cast<uint8_t>(0xE0); }},
      {"a run of every length from 1 to 130, high and low, then 0xBF and 0xC0 in turn", 131, 130,
       [](int c, int r, unsigned) {
         return static_cast<uint8_t>(c <= r ? (r % 2 ? 0xC7 : 7) : (c - r) % 2 ? 0xBF : 0xC0);
       }},
      {"pairs and lone pixels in rows of 15", 15, 33,
       [](int c, int r, unsigned x) {
         return static_cast<uint8_t>((x >> 28) < 5 ? 0xC0 + (c + r) / 2 % 3 : x >> 24);
       }},
      {"sparse changes in rows of 64", 64, 64,
       [](int c, int r, unsigned x) {
         return static_cast<uint8_t>((x >> 26) == 0 ? x >> 16 : (c / 20 + r) % 3 + 0xBE);
       }},
      {"a row wider than a piece", 20000, 3,
       [](int c, int, unsigned x) {
         return static_cast<uint8_t>(c % 1000 < 500 ? x >> 24 : c / 70);
       }},
      {"game-like: flat, gradient and noise", 320, 200,
       [](int c, int r, unsigned x) {
         return static_cast<uint8_t>(r < 66 ? 32 + r / 4 : (c / 16 + r / 16) % 2 ? 107 : x >> 24);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes buffer = {static_cast<uint8_t>(c.w & 0xFF), static_cast<uint8_t>(c.h & 0xFF)};
    unsigned x = 12345;
    for (int r = 0; r < c.h; ++r)
      for (int col = 0; col < c.w; ++col) {
        x = x * 1103515245u + 12345u;
        buffer.push_back(c.pixel(col, r, x));
      }
    const Bytes pixels(buffer.begin() + 2, buffer.end());
    PCX_TYPE pcx;
    pcx.data = buffer.data();
    pcx.header.width = static_cast<int16_t>(c.w);
    pcx.header.height = static_cast<int16_t>(c.h);
    for (int k = 0; k < 256; ++k)
      pcx.palette[k] = {static_cast<uint8_t>(k), static_cast<uint8_t>(~k), 9};
    const boolean ok = pcx.save_pcx("codes.pcx");
    pcx.data = nullptr;
    ASSERT_TRUE(ok);
    const Bytes file = read_bytes(path("codes.pcx"));
    const Bytes expect = plain_codes(pixels, c.w, c.h);
    ASSERT_EQ(file.size(), 128 + expect.size() + 769);
    EXPECT_TRUE(Bytes(file.begin() + 128, file.end() - 769) == expect);
    EXPECT_EQ(file[file.size() - 769], 12);
    EXPECT_EQ(file[file.size() - 768 + 3 * 200 + 1], static_cast<uint8_t>(~200));
    PCX_TYPE back;
    ASSERT_TRUE(back.load_pcx("codes.pcx", nullptr));
    EXPECT_TRUE(image(back) == pixels);
  }
}

TEST_F(PcxTest, SavedFilesReadBack) {
  for (int w : {1, 3, 320}) {
    SCOPED_TRACE(w);
    const int h = w == 320 ? 200 : 3;
    Bytes buffer = {static_cast<uint8_t>(w), static_cast<uint8_t>(h)};
    for (int i = 0; i < w * h; ++i) buffer.push_back(static_cast<uint8_t>((i / 7) * 37));
    PCX_TYPE out;
    out.data = buffer.data();
    out.header.width = static_cast<int16_t>(w);
    out.header.height = static_cast<int16_t>(h);
    out.header.bytes_per_line = 999;  // not written: a line is the width
    const boolean ok = out.save_pcx("rt.pcx");
    out.data = nullptr;
    ASSERT_TRUE(ok);
    const Bytes file = read_bytes(path("rt.pcx"));
    EXPECT_EQ(file[8] | file[9] << 8, w - 1);
    EXPECT_EQ(file[10] | file[11] << 8, h - 1);
    EXPECT_EQ(file[66] | file[67] << 8, w);
    EXPECT_EQ(file[12] | file[13] << 8, 300);
    PCX_TYPE in;
    ASSERT_TRUE(in.load_pcx("rt.pcx", nullptr));
    EXPECT_EQ(image(in), Bytes(buffer.begin() + 2, buffer.end()));
  }
}

// A header kept from an imported file must not make the saved file claim another layout than
// it has: other programs read the width as Xmax - Xmin + 1 and trust the planes and bits.
TEST_F(PcxTest, SavedHeaderDescribesTheSavedLayout) {
  Bytes file = pcx_header(5, 1, 6);
  file[1] = 2;    // version without a 256-colour palette
  file[3] = 4;    // bits per pixel
  file[4] = 3;    // Xmin
  file[6] = 1;    // Ymin
  file[12] = 99;  // horizontal resolution: carried
  file[65] = 3;   // planes
  append(file, {0xC6, 1, 0xC6, 2});
  write_bytes(path("in.pcx"), file);
  PCX_TYPE pcx;
  ASSERT_TRUE(pcx.load_pcx("in.pcx", nullptr));
  EXPECT_EQ(pcx.header.x, 3);
  ASSERT_TRUE(pcx.save_pcx("out.pcx"));
  const Bytes out = read_bytes(path("out.pcx"));
  EXPECT_EQ(Bytes(out.begin(), out.begin() + 13), Bytes({10, 5, 1, 8, 0, 0, 0, 0, 5, 0, 1, 0, 99}));
  EXPECT_EQ(out[65], 1);
  PCX_TYPE back;
  ASSERT_TRUE(back.load_pcx("out.pcx", nullptr));
  EXPECT_EQ(image(back), Bytes({1, 1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 2}));
}

// A picture and a game palette as the editor's Save PCX and qorpic export write them: the same
// file as the PCX object's of the same pixels and header, the colours by the 6-bit rule (values
// above 63 as 63), in a file or in memory; a picture that is no image leaves the old file.
TEST_F(PcxTest, PicturesAreWrittenAsThePcxObjectWritesThem) {
  uint8_t pal6[768];
  for (int k = 0; k < 768; ++k) pal6[k] = static_cast<uint8_t>(k * 37 % 64);
  pal6[13] = 70;
  PCX_HEADER kept;  // as a file imported before left it
  kept.horz_res = 72;
  kept.ega_palette[3] = 9;
  kept.palette_type = 2;
  kept.x = 5;
  struct Case {
    int w, h;
    uint8_t (*pixel)(int c, int r);
  } cases[] = {
      {1, 1, [](int, int) { return uint8_t{0xC0}; }},
      {63, 2, [](int c, int) { return static_cast<uint8_t>(c < 62 ? 0xFF : 5); }},
      {129, 3, [](int c, int r) { return static_cast<uint8_t>(c / 64 % 2 ? 0xC1 : 0xBF + r); }},
      {65, 3, [](int c, int r) { return static_cast<uint8_t>((c + 65 * r) / 65 % 3 * 0x60); }},
      {7, 200, [](int c, int r) { return static_cast<uint8_t>((c * 7919 + r * 31) % 251); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.w);
    Bytes buffer = {static_cast<uint8_t>(c.w), static_cast<uint8_t>(c.h)};
    for (int r = 0; r < c.h; ++r)
      for (int col = 0; col < c.w; ++col) buffer.push_back(c.pixel(col, r));
    const uint8_t* pixels = buffer.data() + 2;
    PCX_TYPE pcx;
    pcx.header = kept;
    pcx.header.width = static_cast<int16_t>(c.w);
    pcx.header.height = static_cast<int16_t>(c.h);
    for (int k = 0; k < 256; ++k)
      pcx.palette[k] = {imgx::to8(pal6[3 * k]), imgx::to8(pal6[3 * k + 1]),
                        imgx::to8(pal6[3 * k + 2])};
    pcx.data = buffer.data();
    const boolean ok = pcx.save_pcx("object.pcx");
    pcx.data = nullptr;
    ASSERT_TRUE(ok);
    const Bytes want = read_bytes(path("object.pcx"));
    ASSERT_TRUE(imgx::save_pcx("picture.pcx", kept, c.w, c.h, pixels, pal6));
    EXPECT_TRUE(read_bytes(path("picture.pcx")) == want);
    Bytes bytes;
    ASSERT_TRUE(imgx::encode_pcx(kept, c.w, c.h, pixels, pal6, &bytes));
    EXPECT_TRUE(bytes == want);
    EXPECT_EQ(want[12], 72);
    EXPECT_EQ(want[want.size() - 768 + 13], 255) << "70 is held as 63";
  }
  write_bytes(path("old.pcx"), {1, 2, 3});
  const uint8_t one[1] = {1};
  for (int w : {0, -1, 32768}) EXPECT_FALSE(imgx::save_pcx("old.pcx", kept, w, 1, one, pal6)) << w;
  EXPECT_FALSE(imgx::save_pcx("old.pcx", kept, 1, 1, nullptr, pal6));
  EXPECT_EQ(read_bytes(path("old.pcx")), Bytes({1, 2, 3}));
  EXPECT_EQ(listing().size(), 3u);
}

TEST_F(PcxTest, SaveKeepsTheOldFileOnFailure) {
  write_bytes(path("old.pcx"), {1, 2, 3});
  ASSERT_EQ(chmod(path("old.pcx").c_str(), 0604), 0);
  PCX_TYPE pcx;
  pcx.header.width = 2;
  pcx.header.height = 2;
  EXPECT_FALSE(pcx.save_pcx("old.pcx"));  // no pixels
  EXPECT_EQ(read_bytes(path("old.pcx")), Bytes({1, 2, 3}));
  EXPECT_FALSE(pcx.save_pcx("nodir/x.pcx"));

  Bytes buffer = {2, 2, 1, 2, 3, 4};
  pcx.data = buffer.data();
  EXPECT_TRUE(pcx.save_pcx("old.pcx"));
  pcx.data = nullptr;
  struct stat st;
  ASSERT_EQ(stat(path("old.pcx").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0604u);
  EXPECT_EQ(read_bytes(path("old.pcx")).size(), 128u + 4 + 769);
  EXPECT_EQ(listing().size(), 1u);
}

TEST_F(PcxTest, BufferIsSharedWithTilePicture) {
  Bytes file = pcx_header(2, 1, 4);
  append(file, {1, 2, 3, 0, 4, 5, 6, 0});
  append(file, palette_block(0));
  write_bytes(path("t.pcx"), file);
  PCX_TYPE pcx;
  ASSERT_TRUE(pcx.load_pcx("t.pcx", nullptr));
  {
    PIC_TYPE pic;
    pic.x_offset = 9;
    pcx.convert_to_lbm(&pic);
    EXPECT_EQ(pic.data, pcx.data);
    EXPECT_EQ(pic.width, 3);
    EXPECT_EQ(pic.height, 2);
    EXPECT_EQ(pic.x_offset, 0);
    EXPECT_EQ(Bytes(pic.data + 2, pic.data + 8), Bytes({1, 2, 3, 4, 5, 6}));

    unsigned char pal[768];
    for (int k = 0; k < 768; ++k) pal[k] = static_cast<unsigned char>(k % 64);
    PCX_TYPE other;
    other.convert_from_lbm(&pic, pal);
    EXPECT_EQ(other.data, pic.data);
    EXPECT_EQ(other.header.width, 3);
    EXPECT_EQ(other.palette[1].red, (3 % 64) * 4);
    other.data = nullptr;
    pcx.data = nullptr;  // the picture owns the buffer now
  }
  pcx.convert_to_lbm(nullptr);
}

// Without the one buffer: a 340 x 220 image (74800 pixels) as indices and its palette, up to the
// bound the caller gives.
TEST_F(PcxTest, IndicesBeyondOneBuffer) {
  Bytes file = pcx_header(339, 219, 340);
  Bytes pixels(340 * 220);
  for (size_t k = 0; k < pixels.size(); ++k) pixels[k] = static_cast<uint8_t>(k % 191);
  append(file, pixels);  // values below 0xC0 stand for themselves
  append(file, palette_block(4));
  write_bytes(path("wide.pcx"), file);
  PCX_TYPE pcx;
  EXPECT_FALSE(pcx.load_pcx("wide.pcx", nullptr));
  PCX_HEADER h;
  imgx::PNG_IMAGE got;
  std::string error;
  const imgx::PNG_LIMITS limits = {340, 220, 340 * 220};
  ASSERT_TRUE(imgx::read_pcx("wide.pcx", &got, &error, limits, &h)) << error;
  EXPECT_EQ(h.width, 340);
  EXPECT_EQ(h.height, 220);
  EXPECT_EQ(got.pixels, pixels);
  EXPECT_EQ(got.palette[0], imgx::to8(4 >> 2));
  EXPECT_EQ(got.palette[767], imgx::to8(((767 + 4) & 0xFF) >> 2));
  const imgx::PNG_LIMITS fewer = {340, 220, 340 * 220 - 1};
  EXPECT_FALSE(imgx::read_pcx("wide.pcx", &got, &error, fewer, &h));
  EXPECT_FALSE(imgx::read_pcx("missing.pcx", &got, &error, limits, &h));
}

}  // namespace
