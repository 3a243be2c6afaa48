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

TEST_F(PutCoreTest, AnArchiveThatDoesNotLoadIsNamed) {
  std::vector<PUT_FAILURE> failures;
  EXPECT_FALSE(qorpic::put_pictures("TEXTURE.009", {picture(0, 1, 1, 0)}, "OUT.000", &failures));
  ASSERT_EQ(failures.size(), 1u);
  EXPECT_EQ(failures[0].text, std::string("TEXTURE.009: ") + qor_error_msgs[QOR_ERR_OPEN]);
  EXPECT_EQ(failures[0].file, "TEXTURE.009");
}

}  // namespace
