// The screen capture file and the one-line editor drawn straight on the screen.
#include <functional>
#include <string>
#include <vector>

#include "gutil.h"
#include "gutil_fixture.h"
#include "xlib.h"

namespace {

using machine::key::kEnd;
using machine::key::kEnter;
using machine::key::kEsc;
// Checks the bytes of a saved screen file against pixels planted on the visible page, and the
// one-line editor against keys queued before it is called. The editor blocks until Enter or Esc,
// so its cases also queue a probe that reads the screen while the field is open.
constexpr uint16_t kBackspace = 0x0E;

using CaptureTest = GutilTest;

TEST_F(CaptureTest, SaveScreenWritesThePlanarTopLeftArea) {
  // Pixels at the corners of the 252 x 200 area, and one just outside it.
  x_put_pix(0, 0, VisiblePageOffs, 11);
  x_put_pix(5, 0, VisiblePageOffs, 77);
  // The last pixel of the area, in plane 3: 2 + 3 * 12600 + 199 * 63 + 62 = 50401, the final byte
  // of a 50402 byte file.
  x_put_pix(251, 199, VisiblePageOffs, 99);
  x_put_pix(252, 0, VisiblePageOffs, 55);
  write_file("cap.scr", "old contents");
  save_screen("cap.scr");
  const std::string f = read_file_bytes("cap.scr");
  ASSERT_EQ(f.size(), 50402u);
  EXPECT_EQ(static_cast<unsigned char>(f[0]), 63);
  EXPECT_EQ(static_cast<unsigned char>(f[1]), 200);
  // Plane x % 4, then row by row, 63 bytes a row.
  auto at = [&](int x, int y) {
    return static_cast<unsigned char>(f[2 + (x % 4) * 63 * 200 + y * 63 + x / 4]);
  };
  EXPECT_EQ(at(0, 0), 11);
  EXPECT_EQ(at(5, 0), 77);
  EXPECT_EQ(at(251, 199), 99);
  // The pixel just right of the area must not appear anywhere, so the whole file is searched for
  // its colour.
  EXPECT_EQ(f.find(static_cast<char>(55)), std::string::npos);

  save_screen("nodir/cap.scr");  // cannot be written: nothing happens
  EXPECT_TRUE(read_file_bytes("nodir/cap.scr").empty());
}

TEST_F(CaptureTest, GetStringLimitsAndCancel) {
  // Longer than the editor's line although the length asked for is 200, so the line's own bound of
  // 101 decides and the "z" finds no room.
  const std::string q150(150, 'q');
  const struct {
    const char* what;
    std::string initial;
    int length;
    std::function<void()> keys;
    boolean accepted;
    std::string result;
  } cases[] = {
      {"no more than length", "", 5, [&] { sb.type("abcdefg").wait(150).key(kEnter); }, TRUE,
       "abcde"},
      {"Backspace", "abc", 5, [&] { sb.key(kEnd).key(kBackspace).type("x").wait(150).key(kEnter); },
       TRUE, "abx"},
      {"Esc leaves the text", "abc", 5, [&] { sb.type("xy").wait(150).key(kEsc); }, FALSE, "abc"},
      {"a longer initial text is cut to length", "abcdefgh", 5, [&] { sb.key(kEnter); }, TRUE,
       "abcde"},
      {"the line holds 101 characters", q150, 200,
       [&] { sb.key(kEnd).type("z").wait(150).key(kEnter); }, TRUE, std::string(101, 'q')},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    settle();
    std::vector<char> buffer(c.initial.begin(), c.initial.end());
    // Large enough for both the limit and the initial text, whichever is longer, plus a
    // terminator.
    buffer.resize(
        size_t(c.length) + 1 > buffer.size() + 1 ? size_t(c.length) + 1 : buffer.size() + 1, '\0');
    int box = -1;
    // Runs 200 ms into the edit, while the field is still on the screen.
    sb.wait(200).call([&] { box = sb.pixel(48, 48); });
    c.keys();
    boolean accepted = FALSE;
    ASSERT_NO_THROW(accepted = x_getstring(50, 50, c.length, 80, buffer.data()));
    EXPECT_EQ(accepted, c.accepted);
    EXPECT_EQ(std::string(buffer.data()), c.result);
    EXPECT_EQ(box, 1) << "the field is drawn in colour 1 from (x - 2, y - 2)";
  }
}

}  // namespace
