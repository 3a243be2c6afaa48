// What the GIMP plug-in decides without GIMP: where each picture's layer lies, the header words a
// layer carries, the pictures and refusals export makes of a stack of layers, and what opening a
// file says about its palette and the bytes export will not keep.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fixture.h"
#include "picture_layers.h"
#include "sample_writers.h"

using namespace picture_layers;

namespace {

// Sets only the size and offsets, without pixels, which is enough for lay_out. The picture is made
// with new and goes straight into a set's pics.
QOR_PICTURE* picture(int w, int h, int xo, int yo) {
  QOR_PICTURE* p = new QOR_PICTURE;
  p->width = static_cast<uint16_t>(w);
  p->height = static_cast<uint16_t>(h);
  p->x_offset = static_cast<int16_t>(xo);
  p->y_offset = static_cast<int16_t>(yo);
  return p;
}

// The layer carries no header, so export takes its offsets from where it lies, less the origin.
// The pixels are w * h bytes, so size and count agree.
LAYER layer(const std::string& name, int x, int y, unsigned w, unsigned h) {
  LAYER l;
  l.name = name;
  l.x = x;
  l.y = y;
  l.width = w;
  l.height = h;
  l.pixels.assign(static_cast<size_t>(w) * h, 1);
  return l;
}

// Works on a copy, so calls can be nested in an initializer list. at_x and at_y are the place the
// header remembers: a layer at 43, 58 with 40, 60 remembered was moved by 3, -2. The header's size
// comes from the layer, so a test of an empty picture must overwrite it.
LAYER with_header(LAYER l, int xo, int yo, unsigned nb, int at_x, int at_y) {
  l.has_header = true;
  l.header.x_offset = xo;
  l.header.y_offset = yo;
  l.header.null_bytes = nb;
  l.header.width = l.width;
  l.header.height = l.height;
  l.header.layer_x = at_x;
  l.header.layer_y = at_y;
  return l;
}

}  // namespace

// The offsets and null_bytes stand at the ends of their 16-bit ranges, while layer_y = 70000 lies
// beyond 16 bits. Comparing the two texts covers the fields that header_text writes.
TEST(PictureLayers, HeaderTextRoundTripsAndDamagedTextIsRefused) {
  HEADER h;
  h.x_offset = -32768;
  h.y_offset = 32767;
  h.null_bytes = 65535;
  h.compressed = true;
  h.width = 0;
  h.height = 220;
  h.layer_x = -5;
  h.layer_y = 70000;
  HEADER back;
  ASSERT_TRUE(parse_header(header_text(h), &back));
  EXPECT_EQ(header_text(back), header_text(h));

  const std::string good = header_text(HEADER{});
  // One fault in each: no text, the end from layer_y cut off, words after the end, an offset above
  // 32767, a missing number, a letter after the digit, a negative null_bytes. Cutting at the first
  // space replaces the leading x_offset field alone.
  for (const std::string& damaged :
       {std::string(""), good.substr(0, good.find(" layer_y")), good + " junk",
        "x_offset=40000" + good.substr(good.find(' ')), "x_offset=" + good.substr(good.find(' ')),
        "x_offset=1x" + good.substr(good.find(' ')),
        good.substr(0, good.find("null_bytes")) + "null_bytes=-1" +
            good.substr(good.find(" compressed"))}) {
    HEADER out;
    EXPECT_FALSE(parse_header(damaged, &out)) << damaged;
  }
}

// The origin is the smallest offset with its sign turned, and the canvas reaches to the farthest
// edges. In the first case the smallest offsets are -40, -60, so the origin is 40, 60; the right
// edges are 40, 32, 12 and the lower ones 0, 32, 0, which makes 80 x 92. The third picture lies at
// 40 - 12 = 28, 60 - 40 = 20.
TEST(PictureLayers, PicturesLieAtTheirOffsetsAboutOneOrigin) {
  const struct {
    std::vector<std::vector<int>> pics;  // w, h, xo, yo
    int width, height, ox, oy;
    std::vector<std::vector<int>> at;
  } cases[] = {
      {{{80, 60, -40, -60}, {32, 32, 0, 0}, {24, 40, -12, -40}},
       80,
       92,
       40,
       60,
       {{0, 0}, {40, 60}, {28, 20}}},
      {{{10, 10, 5, 5}}, 10, 10, -5, -5, {{0, 0}}},
      // An empty picture has a layer of one pixel, which the canvas holds.
      {{{0, 0, 100, 100}, {2, 2, 0, 0}}, 101, 101, 0, 0, {{100, 100}, {0, 0}}},
      {{{5, 0, 0, 0}}, 1, 1, 0, 0, {{0, 0}}},
      {{{1, 1, -32768, -32768}, {1, 1, 32767, 32767}},
       65536,
       65536,
       32768,
       32768,
       {{0, 0}, {65535, 65535}}},
  };
  for (const auto& c : cases) {
    QORPIC_ARRAY set;
    for (const auto& p : c.pics) set.pics[set.num_pics++] = picture(p[0], p[1], p[2], p[3]);
    const LAYOUT l = lay_out(set);
    EXPECT_EQ(l.width, c.width);
    EXPECT_EQ(l.height, c.height);
    EXPECT_EQ(l.origin.x, c.ox);
    EXPECT_EQ(l.origin.y, c.oy);
    ASSERT_EQ(l.at.size(), c.at.size());
    for (size_t i = 0; i < c.at.size(); ++i) {
      EXPECT_EQ(l.at[i].x, c.at[i][0]) << i;
      EXPECT_EQ(l.at[i].y, c.at[i][1]) << i;
    }
  }
}

// With a header, the offsets are the header's plus the distance moved; without one, the place less
// the origin: "new" gets 45 - 40 = 5 and 66 - 60 = 6. A header of width 0 keeps the picture empty
// while its layer is still 1 x 1; "grown" is 2 x 1, so the layer's size counts.
TEST(PictureLayers, LayersBecomePicturesWithTheirOffsets) {
  const POINT origin{40, 60};
  std::vector<LAYER> layers = {
      with_header(layer("0", 0, 0, 80, 60), -40, -60, 7, 0, 0),    // where it was put
      with_header(layer("1", 43, 58, 32, 32), 0, 0, 9, 40, 60),    // moved by 3, -2
      layer("new", 45, 66, 2, 2),                                  // from the origin
      with_header(layer("empty", 10, 10, 1, 1), 5, 6, 3, 10, 10),  // an empty picture
      with_header(layer("grown", 10, 10, 2, 1), 5, 6, 3, 10, 10),  // no longer empty
  };
  // The helper copied the layers' own sizes into these headers; a width of 0 makes both pictures
  // empty ones. The height 4 must survive into the result, 0 x 4.
  layers[3].header.width = 0;
  layers[3].header.height = 4;
  layers[3].pixels = {0};
  layers[4].header.width = 0;
  QORPIC_ARRAY set;
  std::string error;
  ASSERT_TRUE(pictures_from_layers(KIND::CIF, layers, origin, &set, &error)) << error;
  ASSERT_EQ(set.num_pics, 5);
  // Columns: x offset, y offset, width, height, null_bytes, image_size. The last is width times
  // height, such as 80 * 60 = 4800.
  const int want[5][6] = {{-40, -60, 80, 60, 7, 4800},
                          {3, -2, 32, 32, 9, 1024},
                          {5, 6, 2, 2, 0, 4},
                          {5, 6, 0, 4, 3, 0},
                          {5, 6, 2, 1, 3, 2}};
  for (int i = 0; i < 5; ++i) {
    const QOR_PICTURE& p = *set.pics[i];
    EXPECT_EQ(p.x_offset, want[i][0]) << i;
    EXPECT_EQ(p.y_offset, want[i][1]) << i;
    EXPECT_EQ(p.width, want[i][2]) << i;
    EXPECT_EQ(p.height, want[i][3]) << i;
    EXPECT_EQ(p.null_bytes, want[i][4]) << i;
    EXPECT_EQ(p.image_size, want[i][5]) << i;
  }
}

// Several cases pass a limit by one: 101 layers, 341 wide, 221 high. 300 x 217 keeps to both sides
// but has 65,100 pixels, too many in all, as are the 65,650 of 650 x 101. In the last case the
// header's -32768 and a move of -1 make -32769.
TEST(PictureLayers, ExportRefusesWhatTheFormatCannotHold) {
  const struct {
    KIND kind;
    std::vector<LAYER> layers;
    const char* phrase;
  } cases[] = {
      {KIND::CIF, {}, "no layer"},
      {KIND::IMG, {layer("a", 0, 0, 2, 2), layer("b", 0, 0, 2, 2)}, "holds one picture"},
      {KIND::CIF, std::vector<LAYER>(101, layer("x", 0, 0, 1, 1)), "at most 100 pictures"},
      {KIND::CIF, {layer("wide", 0, 0, 341, 1)}, "\"wide\" is 341 x 1"},
      {KIND::IMG, {layer("tall", 0, 0, 1, 221)}, "1 x 221"},
      {KIND::CIF, {layer("many", 0, 0, 300, 217)}, "300 x 217"},
      {KIND::TEXTURE, {layer("many", 0, 0, 650, 101)}, "650 x 101"},
      {KIND::CIF, {layer("far", 32768, 0, 1, 1)}, "offsets would be 32768, 0"},
      {KIND::CIF, {with_header(layer("far", -1, 0, 1, 1), -32768, 0, 0, 0, 0)}, "-32769"},
  };
  for (const auto& c : cases) {
    QORPIC_ARRAY set;
    std::string error;
    EXPECT_FALSE(pictures_from_layers(c.kind, c.layers, POINT{}, &set, &error)) << c.phrase;
    EXPECT_NE(error.find(c.phrase), std::string::npos) << error;
    EXPECT_EQ(set.num_pics, 0);
  }
  // An archive's picture may be wider than an IMG's.
  QORPIC_ARRAY set;
  // 650 x 100 is 65,000 pixels, which still fits, at a width that a CIF picture is refused.
  std::string error;
  EXPECT_TRUE(
      pictures_from_layers(KIND::TEXTURE, {layer("wide", 0, 0, 650, 100)}, POINT{}, &set, &error));
}

TEST(PictureLayers, ExportNamesTheSystemsReasonAndTheFormatsKinds) {
  std::string error;
  EXPECT_FALSE(export_file("/nonexistent-folder/a.cif", {layer("a", 0, 0, 1, 1)}, POINT{}, &error));
  EXPECT_NE(error.find("a.cif was not written: Failed to Open File (No such file or directory)"),
            std::string::npos)
      << error;
  EXPECT_FALSE(export_file("/tmp/a.pcx", {layer("a", 0, 0, 1, 1)}, POINT{}, &error));
  EXPECT_NE(error.find("export writes IMG and CIF files"), std::string::npos) << error;
}

class OpenFile : public TempDirTest {};

// The same file is opened three times while palettes are added, so the order of the steps matters:
// none, then one in the data folder, then one beside the file too. At the last open both exist and
// the 20 must win over the 10.
TEST_F(OpenFile, PaletteBesideTheFileFirstThenTheDataFolderThenGrey) {
  ASSERT_EQ(mkdir(path("game").c_str(), 0755), 0);
  ASSERT_EQ(mkdir(path("data").c_str(), 0755), 0);
  Bytes entry = qor_header(0, 0, 2, 2, 0, 4);
  append(entry, ramp(4));
  write_bytes(path("game/a.cif"), entry);
  Bytes data_pal(768, 10), own_pal(768, 20);
  write_bytes(path("data/qorpicg.pal"), data_pal);

  OPENED grey;
  std::string error;
  ASSERT_TRUE(open_file(path("game/a.cif"), {path("none")}, &grey, &error)) << error;
  EXPECT_TRUE(grey.palette_from.empty());
  EXPECT_EQ(grey.palette[3 * 255], 63);
  ASSERT_EQ(grey.notes.size(), 1u);
  EXPECT_NE(grey.notes[0].find("grey"), std::string::npos);

  OPENED from_data;
  ASSERT_TRUE(open_file(path("game/a.cif"), {path("none"), path("data")}, &from_data, &error));
  EXPECT_EQ(from_data.palette_from, path("data") + "/qorpicg.pal");
  EXPECT_EQ(from_data.palette[0], 10);
  EXPECT_TRUE(from_data.notes.empty());

  // The mixed case of this name means the palette must be found whatever the case of its letters.
  write_bytes(path("game/QorPicG.Pal"), own_pal);
  OPENED own;
  ASSERT_TRUE(open_file(path("game/a.cif"), {path("data")}, &own, &error));
  EXPECT_EQ(own.palette[0], 20);
}

TEST_F(OpenFile, SaysWhatExportWillNotKeep) {
  Bytes two = qor_header(0, 0, 2, 2, 0, 4);
  append(two, ramp(4));
  Bytes trailing = two;
  append(trailing, Bytes(5, 0xEE));  // too short for an entry: the reader leaves it
  Bytes img = qor_header(0, 0, 2, 2, 0, 3);
  append(img, ramp(3));
  Bytes packed = qor_header(0, 0, 2, 2, 0, 5);
  append(packed, Bytes(64, 0));
  append(packed, {1, 2, 3, 4, 0});
  // The second header promises 16 bytes and 3 follow: the whole file is refused, though its first
  // picture is complete.
  Bytes cut = two;
  append(cut, qor_header(0, 0, 4, 4, 0, 16));
  append(cut, ramp(3));
  // An entry here takes 13 bytes, a header of 12 and one pixel. The reader takes pictures 0 to 99
  // of the 101, which leaves the 13 bytes that the note must name.
  Bytes crowded;
  for (int i = 0; i < 101; ++i) {
    append(crowded, qor_header(0, 0, 1, 1, 0, 1));
    crowded.push_back(static_cast<uint8_t>(i));
  }
  const struct {
    const char* name;
    Bytes bytes;
    const char* phrase;  // in a note, or in the error when the file is refused
    bool opens;
  } cases[] = {
      {"clean.cif", two, nullptr, true},
      {"trailing.cif", trailing, "the 5 bytes after picture 0 are not read (too few", true},
      {"crowded.cif", crowded,
       "the 13 bytes after picture 99 are not read (the editor reads at most 100", true},
      {"short.img", img, "counts 3 pixel bytes for 2 x 2", true},
      {"packed.cif", packed, "picture 0 is compressed", true},
      {"cut.cif", cut, "after picture 0", false},
      {"FULL.IMG", Bytes(64000, 1), "without a header", true},
      {"other.pcx", two, "not a file of the game", false},
  };
  // Without a palette beside the files, the note about grey would be added and the clean file
  // could not be silent.
  write_bytes(path("qorpicg.pal"), Bytes(768, 1));
  for (const auto& c : cases) {
    write_bytes(path(c.name), c.bytes);
    OPENED out;
    std::string error;
    EXPECT_EQ(open_file(path(c.name), {}, &out, &error), c.opens) << c.name << ": " << error;
    // Error and notes are joined, so one phrase serves both opened and refused files; a null
    // phrase demands that nothing was said.
    std::string said = error;
    for (const std::string& n : out.notes) said += n;
    if (c.phrase == nullptr)
      EXPECT_EQ(said, "") << c.name;
    else
      EXPECT_NE(said.find(c.phrase), std::string::npos) << c.name << ": " << said;
  }
}

// Keeps the archive's bytes as written, what open_file made of them, and the layers made from
// that. A test changes the layers and compares the files with archive_.
class TextureExport : public TempDirTest {
 protected:
  // A texture archive of two groups, opened as the plug-in opens it.
  void SetUp() override {
    TempDirTest::SetUp();
    samples::PICTURE a, b, c;
    for (samples::PICTURE* p : {&a, &b, &c}) {
      p->width = 4;
      p->height = 3;
      p->pixels = ramp(12, static_cast<unsigned>(p - &a) * 20);
    }
    c.x_offset = -2;
    archive_ = samples::texture_archive({{a, b}, {c}}, "test");
    write_bytes(path("TEXTURE.001"), archive_);
    std::string error;
    ASSERT_TRUE(open_file(path("TEXTURE.001"), {}, &opened_, &error)) << error;
    layers_ = layers_of(opened_.set, lay_out(opened_.set));
  }
  Bytes archive_;
  OPENED opened_;
  std::vector<LAYER> layers_;
};

// Untouched layers exported over their own archive must change no byte. Then one pixel is painted,
// index 5 in a picture 4 wide, so column 1 of row 1, and exported to a second name: one byte may
// differ there, and the source must stay as it was.
TEST_F(TextureExport, WritesPaintedPixelsInPlaceAndKeepsEveryOtherByte) {
  std::string error;
  ASSERT_TRUE(export_texture(path("TEXTURE.001"), path("TEXTURE.001"), layers_, &error)) << error;
  EXPECT_EQ(read_bytes(path("TEXTURE.001")), archive_);

  layers_[2].pixels[5] = 0xEE;
  // Under another name: a copy of the archive the layers came from, with the change.
  ASSERT_TRUE(export_texture(path("TEXTURE.002"), path("TEXTURE.001"), layers_, &error)) << error;
  const Bytes painted = read_bytes(path("TEXTURE.002"));
  ASSERT_EQ(painted.size(), archive_.size());
  int changed = 0;
  for (size_t i = 0; i < painted.size(); ++i) changed += painted[i] != archive_[i];
  EXPECT_EQ(changed, 1);
  EXPECT_EQ(read_bytes(path("TEXTURE.001")), archive_);
}

// Each case breaks one condition: the number of layers, a layer's place, its size, or a source
// that is an archive. A refusal may neither touch the old file nor leave a new one.
TEST_F(TextureExport, RefusesWhatTheArchiveCannotTakeAndWritesNothing) {
  std::vector<LAYER> fewer(layers_.begin(), layers_.end() - 1);
  std::vector<LAYER> moved = layers_;
  moved[1].x += 1;
  std::vector<LAYER> grown = layers_;
  grown[0].width = 5;
  // 5 x 3 makes 15 pixels, so the layer agrees with itself and differs only from the archive's 4 x
  // 3.
  grown[0].pixels.resize(15);
  const struct {
    std::vector<LAYER> layers;
    const char* target;
    const char* source;
    const char* phrase;
  } cases[] = {
      {fewer, "TEXTURE.001", "TEXTURE.001", "holds 3 pictures and the image 2 layers"},
      {moved, "TEXTURE.001", "TEXTURE.001", "Layer \"1\" was moved"},
      {grown, "TEXTURE.001", "TEXTURE.001", "keeps its size"},
      {layers_, "TEXTURE.003", "gone.cif", "an archive that exists"},
  };
  for (const auto& c : cases) {
    std::string error;
    EXPECT_FALSE(export_texture(path(c.target), path(c.source), c.layers, &error)) << c.phrase;
    EXPECT_NE(error.find(c.phrase), std::string::npos) << error;
  }
  EXPECT_EQ(read_bytes(path("TEXTURE.001")), archive_);
  EXPECT_FALSE(exists(path("TEXTURE.003")));
}
