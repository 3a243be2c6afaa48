// QORPIC_ARRAY: CIF files, compressed entries, choosing the reader and writer by name.
#include <cstring>

#include "fileutil.h"
#include "fixture.h"
#include "qorputil.h"

namespace {

// The size word equals w * h, which is what marks an entry as uncompressed to the reader. Words
// hold 16 bits, so w * h has to stay below 65536; pixel values wrap after 255.
Bytes plain_entry(unsigned w, unsigned h, unsigned first, int xo = 0) {
  Bytes b = qor_header(xo, 0, w, h, 0, w * h);
  append(b, ramp(w * h, first));
  return b;
}

// Here size counts decoded positions, not the bytes in codes, and it must differ from w * h or the
// entry would be read as a plain one. The 64 filler bytes between header and codes have to be
// skipped by the reader: 0xEE taken as a code would start a run of 77 and spoil the expected
// pixels.
Bytes compressed_entry(unsigned w, unsigned h, unsigned size, const Bytes& codes) {
  Bytes b = qor_header(0, 0, w, h, 0, size);
  append(b, Bytes(64, 0xEE));
  append(b, codes);
  return b;
}

// Takes width * height bytes whatever image_size says, so pixels the decoder never reached are
// compared too.
Bytes pixels(const QOR_PICTURE* p) { return Bytes(p->data, p->data + p->width * p->height); }

// The fixture makes its temporary directory the current one, so a bare "three.cif" and
// path("three.cif") name the same file.
class CifTest : public TempDirTest {};

TEST_F(CifTest, EntriesAreAppendedToTheSet) {
  Bytes file;
  for (unsigned k = 0; k < 3; ++k) append(file, plain_entry(10, 10, 10 * k, static_cast<int>(k)));
  ASSERT_EQ(file.size(), 3u * 112);
  write_bytes(path("three.cif"), file);

  QORPIC_ARRAY set;
  ASSERT_TRUE(set.load_cif("three.cif"));
  ASSERT_TRUE(set.load_cif("three.cif"));
  ASSERT_EQ(set.num_pics, 6);
  // Slots 3 to 5 come from the second load, so slot 4 is the file's entry 1: x offset 1 and pixels
  // from 10.
  EXPECT_EQ(set.pics[4]->x_offset, 1);
  EXPECT_EQ(set.pics[4]->rle, FALSE);
  EXPECT_EQ(pixels(set.pics[4]), ramp(100, 10));
}

TEST_F(CifTest, ReadingStopsAtTrailingBytesAndAtOneHundred) {
  struct Case {
    const char* what;
    // An entry's sixth word starts at byte 10, so 10 trailing bytes do not reach it. With 11, its
    // low byte is 0 and its high byte lies past the end and reads as 0xFF, giving 65280, above the
    // accepted 65000.
    int entries;
    size_t trailing;
    bool ok;
    int count;
  } cases[] = {
      {"10 trailing bytes are ignored", 3, 10, true, 3},
      {"11 trailing bytes are an entry", 3, 11, false, 3},  // its sixth word reads 0xFF00
      {"150 entries give 100", 150, 0, true, 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes file;
    for (int k = 0; k < c.entries; ++k) append(file, plain_entry(2, 2, static_cast<unsigned>(k)));
    append(file, Bytes(c.trailing, 0));
    write_bytes(path("t.cif"), file);
    QORPIC_ARRAY set;
    // The error code is a global, so it is cleared to keep a value from the preceding case from
    // satisfying the check.
    qor_error_code = 0;
    EXPECT_EQ(set.load_cif("t.cif"), c.ok ? TRUE : FALSE);
    EXPECT_EQ(set.num_pics, c.count);
    if (!c.ok) {
      EXPECT_EQ(qor_error_code, QOR_ERR_SIZE);
    }
  }
}

TEST_F(CifTest, FullSetAddsNothing) {
  Bytes file;
  for (int k = 0; k < 100; ++k) append(file, plain_entry(1, 1, static_cast<unsigned>(k)));
  write_bytes(path("full.cif"), file);
  QORPIC_ARRAY set;
  ASSERT_TRUE(set.load_cif("full.cif"));
  qor_error_code = 0;
  // A load that can add nothing fails, unlike the 150-entry file above, which fills an empty set
  // to 100 and still succeeds.
  EXPECT_FALSE(set.load_cif("full.cif"));
  EXPECT_EQ(qor_error_code, QOR_ERR_NUM_IMAGES);
  EXPECT_EQ(set.num_pics, 100);
  EXPECT_EQ(set.pics[99]->data[0], 99);
}

// A run byte b gives b - 161 pixels; decoding stops once image_size positions are produced and
// never writes past width * height; past the end of the file every byte is one pixel of 255.
TEST_F(CifTest, CompressedEntryDecoding) {
  struct Case {
    const char* what;
    // The limit is tested between codes, not inside a run. With size 5, the codes 1, 2, 3 give
    // three positions and 164, 4 adds 164 - 161 = 3 more, all kept although that makes six; the
    // next code is then not decoded. With size 13, the final run of nine reaches position 13 and
    // its last pixel is dropped, as 4 x 3 holds 12.
    unsigned size;
    Bytes codes;
    Bytes expect;      // 4 x 3 pixels
    bool more = true;  // another entry follows, which is never read
  } cases[] = {
      {"literals and runs, the last cut at the picture's end",
       13,
       {7, 162, 200, 163, 9, 170, 5},
       {7, 200, 9, 9, 5, 5, 5, 5, 5, 5, 5, 5}},
      {"stops at image_size positions",
       5,
       {1, 2, 3, 164, 4, 1, 1},
       {1, 2, 3, 4, 4, 4, 0, 0, 0, 0, 0, 0}},
      {"the file ends", 13, {1}, {1, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255}, false},
      // Past the end every byte is a single 255, never a run: the rest up to image_size only.
      {"the file ends short of image_size",
       7,
       {1, 163, 4},
       {1, 4, 4, 255, 255, 255, 255, 0, 0, 0, 0, 0},
       false},
      {"the file ends after a run byte",
       6,
       {2, 170},
       {2, 255, 255, 255, 255, 255, 255, 255, 255, 255, 0, 0},
       false},
      {"161 is a pixel, 162 a run",
       20,
       {161, 162, 161, 255, 3},
       {161, 161, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes file = plain_entry(2, 1, 50);
    append(file, compressed_entry(4, 3, c.size, c.codes));
    // A compressed entry ends the reading, so the count below stays 2 even with this entry behind
    // it. It is left out where the codes themselves must run into the end of the file.
    if (c.more) append(file, plain_entry(2, 1, 60));
    write_bytes(path("rle.cif"), file);
    QORPIC_ARRAY set;
    ASSERT_TRUE(set.load_cif("rle.cif"));
    ASSERT_EQ(set.num_pics, 2);
    EXPECT_EQ(pixels(set.pics[0]), Bytes({50, 51}));
    EXPECT_EQ(set.pics[1]->rle, TRUE);
    // After decoding, image_size holds the pixel count, 4 * 3, and no longer the size word from
    // the file.
    EXPECT_EQ(set.pics[1]->image_size, 12);
    EXPECT_EQ(pixels(set.pics[1]), c.expect);
  }
}

// A bad entry makes the load fail but does not undo it: the entries before it stay counted. Plain
// pixels cut short are an error, whereas missing compressed codes are filled with 255.
TEST_F(CifTest, RejectedEntriesKeepThoseBefore) {
  struct Case {
    const char* what;
    Bytes entry;
    int code;
  } cases[] = {
      {"too wide", qor_header(0, 0, 341, 10, 0, 3410), QOR_ERR_SIZE},
      {"too big a size word", qor_header(0, 0, 10, 10, 0, 65001), QOR_ERR_SIZE},
      // 300 x 220 = 66000, whose low 16 bits (464) would pass for an uncompressed entry.
      {"product over 65000", qor_header(0, 0, 300, 220, 0, 464), QOR_ERR_SIZE},
      {"short pixels",
       [] {
         Bytes b = qor_header(0, 0, 4, 4, 0, 16);
         // The header promises 16 pixels and only two follow.
         append(b, {1, 2});
         return b;
       }(),
       QOR_ERR_SHORT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes file = plain_entry(3, 2, 0);
    append(file, c.entry);
    write_bytes(path("bad.cif"), file);
    QORPIC_ARRAY set;
    qor_error_code = 0;
    EXPECT_FALSE(set.load_cif("bad.cif"));
    EXPECT_EQ(qor_error_code, c.code);
    EXPECT_EQ(set.num_pics, 1);
    EXPECT_EQ(pixels(set.pics[0]), ramp(6));
    // Whatever the uncounted slot holds, its block backs its size.
    if (set.pics[1] != nullptr && set.pics[1]->width * set.pics[1]->height > 0) {
      EXPECT_NE(set.pics[1]->data, nullptr);
    }
  }
}

TEST_F(CifTest, OversizedEntryIsLogged) {
  Bytes file = plain_entry(10, 10, 0);
  append(file, qor_header(0, 0, 341, 10, 0, 3410));
  write_bytes(path("log.cif"), file);
  open_log_file(path("t.log").c_str());
  QORPIC_ARRAY set;
  EXPECT_FALSE(set.load_cif("log.cif"));
  // The log is closed before it is read back, so that buffered text has reached the file.
  close_log_file();
  const Bytes log = read_bytes(path("t.log"));
  const std::string text(log.begin(), log.end());
  // Images are numbered from 0, and the offset is hexadecimal and taken after the rejected header:
  // 112 bytes of the first entry plus 12 make 124, or 7C.
  EXPECT_NE(text.find("ERROR: Cif Image #1 too Large (341/10) 3410, Offset = 7C\n"),
            std::string::npos)
      << text;
}

TEST_F(CifTest, ReaderAndWriterChosenByName) {
  Bytes img = qor_header(0, 0, 1, 1, 0, 1);
  img.push_back(77);
  Bytes cif = plain_entry(1, 1, 88);
  struct Case {
    // The last three letters decide, in either case and with no dot needed, so "cimg" is an IMG.
    // "mg" is too short to match.
    const char* name;
    const Bytes* content;
    int code;  // 0: loads
  } cases[] = {
      {"a.IMG", &img, 0},
      {"b.iMg", &img, 0},
      {"cimg", &img, 0},
      {"d.cif", &cif, 0},
      {"eCIF", &cif, 0},
      {"f.pcx", &img, QOR_ERR_FORMAT},
      {"mg", &img, QOR_ERR_FORMAT},
      {"TEXTURE.ABC", &img, QOR_ERR_FORMAT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    write_bytes(path(c.name), *c.content);
    QORPIC_ARRAY set;
    qor_error_code = 0;
    unsigned char pal[768];
    EXPECT_EQ(set.load_pic(c.name, pal, 0), c.code == 0 ? TRUE : FALSE);
    EXPECT_EQ(qor_error_code, c.code);
    if (c.code == 0) {
      ASSERT_EQ(set.num_pics, 1);
      EXPECT_EQ(set.pics[0]->data[0], (*c.content)[12]);
      EXPECT_TRUE(set.save_pic(c.name, 0));
      // Loading and saving under the same name must reproduce the file byte for byte.
      EXPECT_EQ(read_bytes(path(c.name)), *c.content);
    } else {
      EXPECT_EQ(set.num_pics, 0);
      EXPECT_FALSE(set.save_pic(c.name, 0));
      EXPECT_EQ(qor_error_code, QOR_ERR_FORMAT);
    }
  }
}

TEST_F(CifTest, ImgGoesIntoTheGivenSlot) {
  Bytes img = qor_header(0, 0, 1, 1, 0, 1);
  img.push_back(5);
  write_bytes(path("one.img"), img);
  QORPIC_ARRAY set;
  ASSERT_TRUE(set.load_pic("one.img", nullptr, 5));
  EXPECT_NE(set.pics[5], nullptr);
  // The count rises only when an empty slot is filled; loading into slot 5 again replaces the
  // picture. After such a load num_pics is therefore not an upper bound for the used slots.
  EXPECT_EQ(set.num_pics, 1);  // by one, not up to the slot
  ASSERT_TRUE(set.load_pic("one.img", nullptr, 5));
  EXPECT_EQ(set.num_pics, 1);
  // The nearest indexes outside the valid slots 0 to 99.
  for (int bad : {-1, 100}) {
    qor_error_code = 0;
    EXPECT_FALSE(set.load_pic("one.img", nullptr, bad));
    EXPECT_EQ(qor_error_code, QOR_ERR_NUM_IMAGES);
  }
}

TEST_F(CifTest, SavingWithoutAPictureWritesNothing) {
  write_bytes(path("keep.img"), {1, 2, 3});
  QORPIC_ARRAY set;
  // One name exists and one does not: the refusal must neither truncate the first nor create the
  // second.
  for (const char* name : {"keep.img", "new.img"}) {
    qor_error_code = 0;
    EXPECT_FALSE(set.save_pic(name, 0));
    EXPECT_EQ(qor_error_code, QOR_ERR_NUM_IMAGES);
  }
  EXPECT_EQ(read_bytes(path("keep.img")), Bytes({1, 2, 3}));
  EXPECT_FALSE(exists(path("new.img")));
}

TEST_F(CifTest, SaveSkipsNullEntriesAndWritesEveryEntryUncompressed) {
  Bytes file = plain_entry(2, 2, 0);
  append(file, plain_entry(1, 3, 10));
  append(file, plain_entry(3, 1, 20));
  // Size 7 for six pixels marks the entry as compressed. The codes give one pixel of 1 and 166 -
  // 161 = 5 of 9; the seventh position comes from past the end of the file and is dropped.
  append(file, compressed_entry(3, 2, 7, {1, 166, 9}));
  write_bytes(path("in.cif"), file);
  QORPIC_ARRAY set;
  ASSERT_TRUE(set.load_cif("in.cif"));
  ASSERT_EQ(set.num_pics, 4);
  delete set.pics[2];
  // num_pics stays 4, so the writer still visits this slot and has to find null there rather than
  // a freed picture.
  set.pics[2] = nullptr;
  ASSERT_TRUE(set.save_pic("OUT.CIF", 0));

  Bytes expect = plain_entry(2, 2, 0);
  append(expect, plain_entry(1, 3, 10));
  // The rewritten entry has size 6 and loses the 64 bytes that stood before its codes.
  append(expect, qor_header(0, 0, 3, 2, 0, 6));
  append(expect, {1, 9, 9, 9, 9, 9});
  EXPECT_EQ(read_bytes(path("OUT.CIF")), expect);
}

// An entry's size word is what decides compression on reading, so the writer gives every entry
// its pixel count; a picture that no reader would take back is refused.
TEST_F(CifTest, SaveWritesEntriesThatReadBack) {
  Bytes odd = qor_header(0, 0, 3, 3, 0, 4);  // a legal IMG with fewer pixels than it shows
  append(odd, {1, 2, 3, 4});
  write_bytes(path("odd.img"), odd);
  QORPIC_ARRAY set;
  ASSERT_TRUE(set.load_pic("odd.img", nullptr, 0));
  // The entry must be written with size 9. Keeping the 4 would make the reader take the pixels for
  // compressed codes.
  ASSERT_TRUE(set.save_cif("odd.cif"));
  QORPIC_ARRAY back;
  ASSERT_TRUE(back.load_cif("odd.cif"));
  EXPECT_EQ(back.pics[0]->rle, FALSE);
  EXPECT_EQ(pixels(back.pics[0]), Bytes({1, 2, 3, 4, 0, 0, 0, 0, 0}));

  Bytes huge = qor_header(0, 0, 340, 220, 0, 1);
  huge.push_back(1);
  write_bytes(path("huge.img"), huge);
  // 340 * 220 = 74800 pixels is over the CIF limit of 65000, yet the IMG reader accepts it. One
  // such picture makes the whole save fail, although slot 0 could be written.
  ASSERT_TRUE(set.load_pic("huge.img", nullptr, 1));
  qor_error_code = 0;
  EXPECT_FALSE(set.save_cif("odd.cif"));
  EXPECT_EQ(qor_error_code, QOR_ERR_SIZE);
  QORPIC_ARRAY again;
  EXPECT_TRUE(again.load_cif("odd.cif"));  // the earlier file is untouched
  EXPECT_EQ(again.num_pics, 1);
}

TEST_F(CifTest, MissingFiles) {
  QORPIC_ARRAY set;
  qor_error_code = 0;
  EXPECT_FALSE(set.load_pic("none.cif", nullptr, 0));
  EXPECT_EQ(qor_error_code, QOR_ERR_OPEN);
  qor_error_code = 0;
  EXPECT_FALSE(set.save_cif("nodir/x.cif"));
  EXPECT_EQ(qor_error_code, QOR_ERR_OPEN);
}

}  // namespace

// Where the reader stops is what tells a tool which bytes of a file are no part of the set.
TEST_F(CifTest, ExtentEndsAfterTheLastEntryTaken) {
  const Bytes two = [] {
    Bytes b = plain_entry(2, 2, 0);
    append(b, plain_entry(3, 1, 5));
    return b;
  }();
  struct Case {
    const char* what;
    Bytes file;
    // Plain entries take 12 + 4 = 16 and 12 + 3 = 15 bytes, so the pair ends at 31. A compressed
    // entry adds its header, the 64 bytes and the codes actually read; pixels filled in past the
    // end of the file do not move the extent.
    long end;
  } cases[] = {
      {"plain entries", two, 16 + 15},
      {"trailing bytes after them",
       [&] {
         Bytes b = two;
         append(b, Bytes(7, 1));
         return b;
       }(),
       31},
      {"a compressed entry and what follows it",
       [&] {
         Bytes b = two;
         append(b, compressed_entry(4, 1, 3, {1, 163, 9}));
         append(b, two);
         return b;
       }(),
       31 + 12 + 64 + 3},
      {"codes cut short",
       [&] {
         Bytes b = two;
         append(b, compressed_entry(9, 1, 8, {1}));
         return b;
       }(),
       31 + 12 + 64 + 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    write_bytes(path("e.cif"), c.file);
    QORPIC_ARRAY set;
    long end = 0;
    ASSERT_TRUE(load_cif_extent(set, "e.cif", &end));
    EXPECT_EQ(end, c.end);
  }
}

// The stream writers are what the file writers write.
TEST_F(CifTest, StreamWritersWriteWhatSavingWrites) {
  // The negative offset checks that the sign survives in both writers; the compressed entry makes
  // both expand it.
  Bytes file = plain_entry(2, 2, 0, -3);
  append(file, compressed_entry(3, 2, 7, {1, 166, 9}));
  write_bytes(path("in.cif"), file);
  QORPIC_ARRAY set;
  ASSERT_TRUE(set.load_cif("in.cif"));
  ASSERT_TRUE(set.save_cif("out.cif"));
  ASSERT_TRUE(set.pics[0]->save_img("out.img"));
  char* buf = nullptr;
  size_t size = 0;
  std::FILE* f = open_memstream(&buf, &size);
  ASSERT_TRUE(set.write_cif(f));
  // The buffer pointer and size are valid only after the stream is flushed or closed, and the
  // buffer is then the caller's to free.
  std::fclose(f);
  EXPECT_EQ(Bytes(buf, buf + size), read_bytes(path("out.cif")));
  std::free(buf);
  f = open_memstream(&buf, &size);
  ASSERT_TRUE(set.pics[0]->write_img(f));
  std::fclose(f);
  EXPECT_EQ(Bytes(buf, buf + size), read_bytes(path("out.img")));
  std::free(buf);
}
