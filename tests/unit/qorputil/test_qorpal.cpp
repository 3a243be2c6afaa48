// Game palette files and the error texts.
#include <cstring>

#include "fixture.h"
#include "qorputil.h"

namespace {

// These tests check the error texts and the loading and saving of 768-byte palettes. Files are
// written under path() and opened by bare name, and the caller's buffer is filled beforehand so
// that untouched bytes can be told from loaded ones. The length of the file decides where the
// colours start, and saving writes just the 768 colour bytes. As qor_error_code keeps the last
// failure, it is set to 0 before the calls whose code matters.
class QorpalTest : public TempDirTest {};

TEST(QorErrorMsgs, Texts) {
  const char* expect[6] = {"No Error Code Generated",     "Unknown File Format",
                           "Failed to Open File",         "Short Count Received on File Read/Write",
                           "Invalid Image Size Received", "Invalid Number of Images Received"};
  for (int i = 0; i < 6; ++i) EXPECT_STREQ(qor_error_msgs[i], expect[i]);
}

TEST_F(QorpalTest, FormsByLength) {
  const Bytes colours = ramp(768, 3);
  struct Case {
    const char* what;
    Bytes file;
    bool ok;
    Bytes expect;  // the whole 768-byte buffer afterwards (it starts as 0xAA)
  } cases[] = {
      {"768 bytes", colours, true, colours},
      {"776 bytes: 8 skipped",
       [&] {
         Bytes b = colours;
         // With 8 bytes in front the length is 776, the one case here where the colours start at
         // byte 8 instead of 0.
         b.insert(b.begin(), 8, 0xEE);
         return b;
       }(),
       true, colours},
      {"800 bytes: the first 768",
       [&] {
         Bytes b = colours;
         // A length of 800 is not 776, so nothing is skipped and the 32 extra bytes at the end are
         // ignored.
         append(b, Bytes(32, 0xEE));
         return b;
       }(),
       true, colours},
      {"700 bytes: copied, then short", Bytes(colours.begin(), colours.begin() + 700), false,
       [&] {
         Bytes b(colours.begin(), colours.begin() + 700);
         // The last 68 bytes keep the filler: a short file fails, yet the 700 bytes it had are
         // already in the caller's buffer.
         b.resize(768, 0xAA);
         return b;
       }()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    write_bytes(path("game.col"), c.file);
    unsigned char pal[768];
    std::memset(pal, 0xAA, sizeof pal);
    qor_error_code = 0;
    EXPECT_EQ(load_qorpal("game.col", pal), c.ok ? TRUE : FALSE);
    EXPECT_EQ(qor_error_code, c.ok ? 0 : QOR_ERR_SHORT);
    EXPECT_EQ(Bytes(pal, pal + 768), c.expect);
  }
}

TEST_F(QorpalTest, SaveWritesThePlainForm) {
  Bytes file(8, 0xEE);
  append(file, ramp(768, 9));
  write_bytes(path("in.pal"), file);
  unsigned char pal[768];
  ASSERT_TRUE(load_qorpal("in.pal", pal));
  ASSERT_TRUE(save_qorpal("in.pal", pal));  // over the file it came from
  // The loaded file had 776 bytes and its replacement has 768, so the 8 leading bytes are gone
  // after a round trip.
  EXPECT_EQ(read_bytes(path("in.pal")), ramp(768, 9));
  ASSERT_TRUE(save_qorpal("new.pal", pal));
  EXPECT_EQ(read_bytes(path("new.pal")), ramp(768, 9));
  // Just in.pal and new.pal may remain, with no temporary file beside them.
  EXPECT_EQ(listing().size(), 2u);
}

TEST_F(QorpalTest, OpenFailures) {
  unsigned char pal[768];
  std::memset(pal, 1, sizeof pal);
  qor_error_code = 0;
  EXPECT_FALSE(load_qorpal("none.pal", pal));
  EXPECT_EQ(qor_error_code, QOR_ERR_OPEN);
  // Unlike a short file, one that cannot be opened leaves the buffer untouched.
  EXPECT_EQ(Bytes(pal, pal + 768), Bytes(768, 1));
  qor_error_code = 0;
  EXPECT_FALSE(save_qorpal("nodir/x.pal", pal));
  EXPECT_EQ(qor_error_code, QOR_ERR_OPEN);
  write_bytes(path("ok.pal"), Bytes(768, 2));
  EXPECT_TRUE(load_qorpal("ok.pal", pal));
  // The code is still that of the failed save, since the successful load does not reset it.
  EXPECT_EQ(qor_error_code, QOR_ERR_OPEN);
}

}  // namespace
