// put's core on archives laid out byte by byte: rows written where the reader took them, every
// other byte kept, and each refusal leaving the output unwritten. Linked against qorpic_core
// alone, as another program would link it.
#include <algorithm>
#include <string>
#include <vector>

#include "fixture.h"
#include "qorpic_put_core.h"
#include "qorputil.h"

namespace {

using qorpic::PUT_FAILURE;
using qorpic::PUT_PICTURE;

// Two pictures of 4 x 2 whose headers lie 28 bytes apart (one group: rows 0, 1, 1, 0 from
// 1056) and one of 3 x 1 on its own at 2000; every other byte tells its position.
Archive sample() {
  Archive a(3, 3);
  a.fill(26 + 60, 2100);
  a.record(0, 1000);
  a.record(1, 1028);
  a.record(2, 2000);
  a.picture(1000, 4, 2, 36);
  a.picture(1028, 4, 2, 36);
  a.picture(2000, 3, 1, 31);
  return a;
}

PUT_PICTURE picture(int index, int w, int h, uint8_t value) {
  PUT_PICTURE p;
  p.index = index;
  p.width = w;
  p.height = h;
  p.pixels.assign(static_cast<size_t>(w) * h, value);
  return p;
}

std::string texts(const std::vector<PUT_FAILURE>& failures) {
  std::string all;
  for (const PUT_FAILURE& f : failures) all += f.text + "\n";
  return all;
}

class PutCoreTest : public TempDirTest {};

TEST_F(PutCoreTest, RowsGoWhereTheyWereRead) {
  const Archive a = sample();
  write_bytes(path("TEXTURE.000"), a.b);
  std::vector<PUT_FAILURE> failures;
  ASSERT_TRUE(qorpic::put_pictures("TEXTURE.000", {picture(1, 4, 2, 9)}, "TEXTURE.001", &failures))
      << texts(failures);
  const Bytes got = read_bytes(path("TEXTURE.001"));
  ASSERT_EQ(got.size(), a.b.size());
  Bytes want = a.b;
  std::fill(want.begin() + 1060, want.begin() + 1068, 9);  // picture 1's two rows, side by side
  EXPECT_EQ(got, want);
  TEXTURE_TYPE t;
  ASSERT_TRUE(t.load_texture("TEXTURE.001"));
  EXPECT_EQ(Bytes(t.pics[1]->data, t.pics[1]->data + 8), Bytes(8, 9));
}

// Each refusal names the picture and writes nothing.
TEST_F(PutCoreTest, RefusalsWriteNothing) {
  struct Case {
    const char* what;
    std::vector<PUT_PICTURE> pictures;
    const char* words;
  } cases[] = {
      {"an index the archive lacks", {picture(3, 4, 2, 1)}, "picture 3 is not in"},
      {"another shape of as many pixels", {picture(0, 2, 4, 1)}, "keeps its size"},
      {"one picture twice", {picture(2, 3, 1, 1), picture(2, 3, 1, 2)}, "picture 2 is given twice"},
  };
  write_bytes(path("TEXTURE.000"), sample().b);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<PUT_FAILURE> failures;
    EXPECT_FALSE(qorpic::put_pictures("TEXTURE.000", c.pictures, "OUT.000", &failures));
    EXPECT_NE(texts(failures).find(c.words), std::string::npos) << texts(failures);
    EXPECT_FALSE(exists(path("OUT.000")));
  }
}

// Layouts of damaged or hostile directories, whose changed picture's rows would run over what
// belongs to another record, and pictures whose changed pixels no row holds: each is refused with
// its reason and the archive stays as it was.
struct Layout {
  const char* what;
  Archive archive;
  int edit;  // the picture changed (every pixel to 7)
  const char* words;
};

// Two pictures with their headers at at0 and at1, each a group of its own, every other byte
// telling its position.
Archive two_pictures(unsigned at0, unsigned w0, unsigned h0, unsigned at1, unsigned w1,
                     unsigned h1) {
  Archive a(2, 2);
  a.fill(66, 300);
  a.record(0, at0);
  a.record(1, at1);
  a.picture(at0, w0, h0, 28 + w0 * h0);
  a.picture(at1, w1, h1, 28 + w1 * h1);
  return a;
}

// Picture 0 of 16 x 2 with rows from 128 to 160, over the header of picture 1 at 140 (40 bytes
// away), whose row is at 168.
Archive over_a_header() { return two_pictures(100, 16, 2, 140, 4, 1); }

// Three records (the directory ends at 86); picture 2's header at 54 lies in the directory's
// uninterpreted bytes, so its row (82 to 86) runs over record 2.
Archive over_the_directory() {
  Archive a(3, 3);
  a.fill(86, 700);
  a.record(0, 500);
  a.record(1, 600);
  a.picture(500, 2, 1, 30);
  a.picture(600, 2, 1, 30);
  a.record(2, 54);
  a.at(54, qor_header(0, 0, 4, 1, 0, 32));
  return a;
}

// Picture 1's header lies inside picture 0's rows (128 to 228), and so does its own row (178 to
// 182).
Archive over_rows() { return two_pictures(100, 50, 2, 150, 4, 1); }

// 101 records: the reader takes 100 (picture 0, and 99 records of one small picture); the 101st
// points at a header inside picture 0's rows, which the game reads all the same.
Archive over_a_header_beyond_100() {
  Archive a(101, 101);
  a.fill(26 + 20 * 101, 6100);
  a.record(0, 5000);
  a.picture(5000, 4, 2, 36);
  for (unsigned i = 1; i < 100; ++i) a.record(i, 6000);
  a.picture(6000, 1, 1, 29);
  a.record(100, 5030);
  return a;
}

// A picture of 4 x 2 whose size word holds one row: its second row has no place.
Archive one_row_short() {
  Archive a(1, 1);
  a.fill(46, 200);
  a.record(0, 100);
  a.picture(100, 4, 2, 32);
  return a;
}

// Eleven records at one header: the eleventh belongs to no group and gets no rows.
Archive in_no_group() {
  Archive a(11, 11);
  a.fill(26 + 220, 600);
  for (unsigned i = 0; i < 11; ++i) a.record(i, 400);
  a.picture(400, 2, 1, 30);
  return a;
}

TEST_F(PutCoreTest, DamagedLayoutsAreRefusedBeforeAnythingIsWritten) {
  const Layout cases[] = {
      {"rows over the next picture's header", over_a_header(), 0,
       "overlap the header of picture 1"},
      {"rows over the directory", over_the_directory(), 2, "overlap the directory"},
      {"rows over another group's rows", over_rows(), 1, "overlap the rows of picture 0"},
      {"rows over a record beyond the hundredth", over_a_header_beyond_100(), 0,
       "overlap the header of picture 100"},
      {"a row the size word leaves out", one_row_short(), 0,
       "picture 0: 4 changed pixels have no place in TEXTURE.000"},
      {"a picture in no group", in_no_group(), 10, "picture 10: 2 changed pixels have no place"},
  };
  for (const Layout& c : cases) {
    SCOPED_TRACE(c.what);
    write_bytes(path("TEXTURE.000"), c.archive.b);
    qorpic::PUT_ARCHIVE a;
    PUT_FAILURE failure;
    ASSERT_TRUE(qorpic::load_put_archive("TEXTURE.000", &a, &failure)) << failure.text;
    const TEXTURE_PIC& t = *a.texture.pics[c.edit];
    std::vector<PUT_FAILURE> failures;
    EXPECT_FALSE(
        qorpic::put_pictures(a, {picture(c.edit, t.width, t.height, 7)}, "TEXTURE.000", &failures));
    EXPECT_NE(texts(failures).find(c.words), std::string::npos) << texts(failures);
    EXPECT_EQ(failures.back().text, "TEXTURE.000: nothing was written");
    EXPECT_EQ(read_bytes(path("TEXTURE.000")), c.archive.b);
    EXPECT_EQ(listing().size(), 1u);
  }
}

// Only changed pictures are written: a picture given as it is may overlap what it likes, and a
// sound picture of a damaged archive is written.
TEST_F(PutCoreTest, UnchangedPicturesAreNotWritten) {
  const Archive a = over_a_header();
  write_bytes(path("TEXTURE.000"), a.b);
  PUT_PICTURE same = picture(0, 16, 2, 0);
  same.pixels = Bytes(a.b.begin() + 128, a.b.begin() + 160);
  std::vector<PUT_FAILURE> failures;
  ASSERT_TRUE(
      qorpic::put_pictures("TEXTURE.000", {same, picture(1, 4, 1, 7)}, "TEXTURE.000", &failures))
      << texts(failures);
  Bytes want = a.b;
  std::fill(want.begin() + 168, want.begin() + 172, 7);
  EXPECT_EQ(read_bytes(path("TEXTURE.000")), want);
}

// The archive goes through a buffer of 1 MiB: a row that straddles two fills of it, and the
// bytes after the last row, come out right.
TEST_F(PutCoreTest, LargeArchivesAreCopiedWhole) {
  const size_t mib = 1 << 20;
  Archive a(1, 1);
  a.fill(46, 2 * mib + mib / 2);
  a.record(0, mib - 30);
  a.picture(mib - 30, 4, 2, 36);
  write_bytes(path("TEXTURE.000"), a.b);
  std::vector<PUT_FAILURE> failures;
  ASSERT_TRUE(qorpic::put_pictures("TEXTURE.000", {picture(0, 4, 2, 7)}, "TEXTURE.001", &failures))
      << texts(failures);
  Bytes want = a.b;
  std::fill(want.begin() + mib - 2, want.begin() + mib + 6, 7);
  EXPECT_EQ(read_bytes(path("TEXTURE.001")), want);
}

TEST_F(PutCoreTest, AnArchiveThatDoesNotLoadIsNamed) {
  std::vector<PUT_FAILURE> failures;
  EXPECT_FALSE(qorpic::put_pictures("TEXTURE.009", {picture(0, 1, 1, 0)}, "OUT.000", &failures));
  ASSERT_EQ(failures.size(), 1u);
  EXPECT_EQ(failures[0].text, std::string("TEXTURE.009: ") + qor_error_msgs[QOR_ERR_OPEN]);
  EXPECT_EQ(failures[0].file, "TEXTURE.009");
  // A FIFO is refused at once instead of waiting for a writer.
  ASSERT_EQ(mkfifo(path("TEXTURE.008").c_str(), 0600), 0);
  failures.clear();
  EXPECT_FALSE(qorpic::put_pictures("TEXTURE.008", {picture(0, 1, 1, 0)}, "OUT.000", &failures));
  ASSERT_EQ(failures.size(), 1u);
  EXPECT_EQ(failures[0].text, "TEXTURE.008: not a regular file, so not an archive");
}

}  // namespace
