// The data files the build writes, read through the program's own readers.
#include <cmath>
#include <cstring>
#include <filesystem>

#include "fileutil.h"
#include "genutil.h"
#include "gui.h"
#include "pic_fixture.h"
#include "qorputil.h"

namespace {

namespace fs = std::filesystem;

// Each test works on a copy of the data files in its temporary directory.
class DataFiles : public PicTest {
 protected:
  void SetUp() override {
    PicTest::SetUp();
    for (const auto& entry : fs::directory_iterator(QORPICG_DATA_BUILD_DIR))
      fs::copy_file(entry.path(), entry.path().filename());
  }
};

TEST_F(DataFiles, ResourceTableNamesEveryPictureTheToolkitNeeds) {
  PIC_ARRAY table;
  ASSERT_EQ(table.load_pic_table("qorpicg.dat"), TRUE);
  for (int16_t* index : indices()) {
    if (index == &MouseItem_Index) continue;
    ASSERT_GE(*index, 0);
    const PIC_TYPE* p = table.pics[*index];
    ASSERT_NE(p, nullptr);
    EXPECT_NE(p->data, nullptr);
    EXPECT_GT(p->width * p->height, 0);
  }
  check_misc_index();
  const PIC_TYPE* mouse = table.pics[Mouse_Index];
  EXPECT_LE(mouse->width, 8) << "the cursor is at most 8 x 8";
  EXPECT_LE(mouse->height, 8);
  EXPECT_NE(planar_pixel(mouse->data, 0, 0), 0) << "the hot spot is the top-left pixel";
  for (const std::string& line : log()) EXPECT_EQ(line.find("Warning"), std::string::npos) << line;
}

// The four frame tiles cover a tiled window completely, whatever size the dialogs give it: no
// pixel of what lies beneath shows through (the bottom row is left to what lies beneath).
TEST_F(DataFiles, WindowTilesLeaveNoGapsInTheFrame) {
  PIC_ARRAY table;
  ASSERT_EQ(table.load_pic_table("qorpicg.dat"), TRUE);
  const struct {
    int w, h;
  } sizes[] = {{200, 100}, {200, 145}, {180, 105}, {283, 76}, {77, 60}, {331, 92}};
  for (const auto& s : sizes) {
    SCOPED_TRACE(std::to_string(s.w) + " x " + std::to_string(s.h));
    constexpr int kBeneath = 255;
    x_rect_fill(0, 0, 359, 239, VisiblePageOffs, kBeneath);
    WINDOW_TYPE w(10, 20, s.w, s.h, nullptr, nullptr);
    w.corner = table.pics[Window_Corner_Index];
    w.horizontal = table.pics[Window_Horiz_Index];
    w.vertical = table.pics[Window_Vert_Index];
    w.middle = table.pics[Window_Middle_Index];
    w.draw();
    for (int y = 20; y < 20 + s.h - 1; ++y)
      for (int x = 10; x < 10 + s.w; ++x)
        ASSERT_NE(page_pixel(VisiblePageOffs, x, y), kBeneath)
            << "(" << x - 10 << ", " << y - 20 << ")";
    w.erase();
    w.corner = w.horizontal = w.vertical = w.middle = nullptr;
  }
}

TEST_F(DataFiles, FontHasEveryPrintableCharacterInItsLayout) {
  unsigned char* font = nullptr;
  ASSERT_EQ(load_font("smalthin.fnt", &font), TRUE);
  const int first = font[0], h = font[2];
  EXPECT_EQ(first, 32);
  EXPECT_EQ(h, 7);
  EXPECT_EQ(font[3], 0) << "proportional";
  EXPECT_EQ(fs::file_size("smalthin.fnt"), size_t(4 + 95 * (h + 1)));
  for (int ch = 33; ch < 127; ++ch) {
    const unsigned char* g = font + 4 + (ch - first) * (h + 1);
    int rightmost = -1;
    for (int r = 0; r < h; ++r)
      for (int b = 0; b < 8; ++b)
        if (g[r] >> b & 1) rightmost = std::max(rightmost, b);
    EXPECT_GE(rightmost, 0) << "'" << char(ch) << "' has pixels";
    EXPECT_GT(g[h], rightmost + 1) << "'" << char(ch) << "' advances past its pixels with a gap";
    EXPECT_LE(g[h], 8);
  }
  const unsigned char* space = font + 4;
  for (int r = 0; r < h; ++r) EXPECT_EQ(space[r], 0);
  EXPECT_GE(space[h], 2);

  // Through the graphics kit: "{" is a mark pointing down, each row narrower and centred.
  x_text_init();
  x_register_userfont(font);
  x_set_font(2);
  EXPECT_EQ(x_get_char_width('A'), font[4 + ('A' - first) * (h + 1) + h]);
  x_rect_fill(0, 0, 20, 20, VisiblePageOffs, 0);
  x_char_put('{', 5, 5, VisiblePageOffs, 9);
  std::vector<std::pair<int, int>> rows;  // first and last column of each drawn row
  for (int y = 5; y < 5 + h; ++y) {
    int lo = -1, hi = -1;
    for (int x = 5; x < 13; ++x)
      if (page_pixel(VisiblePageOffs, x, y) == 9) {
        if (lo < 0) lo = x;
        hi = x;
      }
    if (lo >= 0) rows.push_back({lo, hi});
  }
  ASSERT_GE(rows.size(), 2u);
  for (size_t i = 1; i < rows.size(); ++i) {
    EXPECT_GT(rows[i].first, rows[i - 1].first);
    EXPECT_LT(rows[i].second, rows[i - 1].second);
    EXPECT_EQ(rows[i].first + rows[i].second, rows[0].first + rows[0].second);
  }
  far_free(font);
}

// Contrast of two palette colours as the eye sees it (1 to 21).
double contrast(const unsigned char* pal, int a, int b) {
  auto luminance = [&](int i) {
    double l = 0;
    const double weight[3] = {0.2126, 0.7152, 0.0722};
    for (int k = 0; k < 3; ++k) {
      const double c = pal[3 * i + k] / 63.0;
      l += weight[k] * (c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4));
    }
    return l;
  };
  const double la = luminance(a), lb = luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

TEST_F(DataFiles, PaletteGivesTheInterfaceColoursReadableContrast) {
  unsigned char pal[768] = {};
  ASSERT_EQ(load_qorpal("qorpicg.pal", pal), TRUE);
  EXPECT_EQ(fs::file_size("qorpicg.pal"), 768u);
  for (unsigned char v : pal) ASSERT_LE(v, 63);
  EXPECT_EQ(pal[0] + pal[1] + pal[2], 0) << "the canvas is black";
  // Foreground on background, as the toolkit draws them.
  const struct {
    int fg, bg;
    const char* what;
  } text[] = {
      {80, 87, "text on windows and menus"},
      {80, 92, "status text and marks"},
      {80, 0, "marks on the canvas"},
      {224, 89, "button labels"},
      {0, 82, "selected list row"},
      {80, 105, "pressed menu head"},
      {226, 106, "window titles"},
      {226, 244, "error window title"},
      {33, 107, "highlighted menu entry"},
      {15, 0, "cursor on the canvas"},
      {81, 92, "hover frame"},
  };
  for (const auto& t : text) EXPECT_GE(contrast(pal, t.fg, t.bg), 4.5) << t.what;
  // Bevels: the light edge lighter and the dark edge darker than the face they frame.
  EXPECT_GT(contrast(pal, 83, 93), contrast(pal, 87, 93)) << "window bevel";
  EXPECT_GT(contrast(pal, 86, 92), contrast(pal, 89, 92)) << "button bevel";
  for (int near_black : {1, 2}) EXPECT_LT(contrast(pal, near_black, 0), 1.5) << near_black;

  // A painting palette: the greys run from black to white, and nearly every colour has a darker
  // one of its own hue to shade to.
  for (int i = 1; i < 16; ++i) EXPECT_GT(pal[3 * i], pal[3 * (i - 1)]);
  unsigned char table[20 * 256 + 1] = {};
  create_shadetable(2, pal, table);
  int undarkened = 0;
  for (int k = 1; k < 256; ++k) undarkened += table[256 + k] == 0;
  EXPECT_LE(undarkened, 4);
}

TEST_F(DataFiles, HelpTextCoversTheCommandsAndFitsTheViewer) {
  FILE* f = openfile("qorpicg.txt", "rt", FALSE);
  ASSERT_NE(f, nullptr);
  std::string all;
  char line[102];
  int r = 0, lines = 0;
  do {
    r = read_eol(f, line, max_string_length);
    EXPECT_NE(r, 3) << "line " << lines + 1 << " is longer than the viewer's lines";
    EXPECT_LE(std::strlen(line), 100u);
    EXPECT_EQ(std::strchr(line, '\t'), nullptr);
    all += line;
    all += '\n';
    ++lines;
  } while (r != 1);
  fclose(f);
  EXPECT_LT(lines, 2000) << "the viewer shows 2000 lines";
  const char* topics[] = {
      // Menus and their entries
      "File",
      "Load Picture",
      "Save All",
      "Save Current",
      "Load Palette",
      "Save Palette",
      "Load PCX",
      "Save PCX",
      "Merge Picture",
      "Merge PCX",
      "Exit",
      "Edit",
      "Clear All",
      "Add Picture",
      "Del Current",
      "Change Size",
      "View",
      "Zoom 100%",
      "Zoom 500%",
      "Center",
      "Help",
      "QorPicG.Txt",
      "About QorPicG",
      "Program Status",
      // Buttons
      "Add Pic",
      "Del Pic",
      "Load ",
      "100%",
      "500%",
      "Cent",
      "Fill",
      "Size",
      "Rand",
      "NoGap",
      "Gap",
      "Next Pic",
      "Prev Pic",
      // Keys and mouse
      "Esc",
      "Up arrow",
      "Down arrow",
      "Left arrow",
      "Right arrow",
      "Home",
      "End",
      "PgUp",
      "PgDn",
      "Alt+D",
      "Right button",
      "Left button",
      // Formats
      "IMG file",
      "CIF file",
      "Texture archive",
      "Palette file",
      "PCX file",
      "qorpicg.dat",
  };
  for (const char* t : topics) EXPECT_NE(all.find(t), std::string::npos) << t;
}

}  // namespace
