#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dos.h"
#include "genutil.h"
#include "keybrd.h"
#include "machine.h"

namespace {

// Scan codes of a stroke (press and release) of each character used here.
std::vector<int> strokes(const std::string& text) {
  std::vector<int> out;
  for (char c : text) {
    int code = 0;
    switch (c) {
      case 'a': code = 0x1E; break;
      case 'b': code = 0x30; break;
      case 'c': code = 0x2E; break;
      case 'n': code = 0x31; break;
      case 'x': code = 0x2D; break;
      case 'y': code = 0x15; break;
      case '\b': code = 0x0E; break;
      case '\r': code = 0x1C; break;
      case 27: code = 0x01; break;
      case 'N':  // with Shift
        out.insert(out.end(), {0x2A, 0x31, 0xB1, 0xAA});
        continue;
    }
    out.push_back(code);
    out.push_back(code | 0x80);
  }
  return out;
}

void type(const std::string& text) {
  for (int b : strokes(text)) machine::feed_scancode(static_cast<uint8_t>(b));
}

}  // namespace

TEST(Console, YesNoAnswers) {
  struct Case {
    const char* keys;
    bool with_all;
    int expect;
  } cases[] = {
      {"xy", false, 0}, {"N", false, 1}, {"\x1b", false, 2},
      {"ay", false, 0}, {"a", true, 3},  {"bn", true, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    type(c.keys);
    EXPECT_EQ(c.with_all ? get_yesnoall() : get_yesno(), c.expect);
  }
  // With the program's own keyboard handler in place the keys come from its buffer.
  install_keyboard();
  type("xy");
  EXPECT_EQ(get_yesno(), 0);
  delete_keyboard();
}

TEST(Console, GetLine) {
  struct Case {
    const char* keys;
    int msl;
    boolean result;
    const char* text;
  } cases[] = {
      {"ab\bc\r", 10, TRUE, "ac"},
      {"\b\ba\r", 10, TRUE, "a"},
      {"ab\x1b", 10, FALSE, "ab"},
      {"ab", 2, FALSE, "ab"},  // ends as soon as the text is full
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    type(c.keys);
    char buf[16] = "old";
    EXPECT_EQ(get_line(buf, c.msl), c.result);
    EXPECT_STREQ(buf, c.text);
  }
}

TEST(Console, CentredTexts) {
  con_text_mode();
  cprintf_centx(5, "%s", "abc");  // (80 - 3) / 2 + 1 = 39
  EXPECT_EQ(con_cell_char(39, 5), 'a');
  cprintf_cent(-2, "%d", 1234);  // row 25 / 2 - 2 = 10, column 39
  EXPECT_EQ(con_cell_char(39, 10), '1');
  cprintf_centxy(-2, "%d", 1234);  // one row lower on a 25-row screen
  EXPECT_EQ(con_cell_char(39, 11), '1');
  con_gotoxy(1, 7);
  printf_centx("xy");  // on the cursor's row: column 40
  EXPECT_EQ(con_cell_char(40, 7), 'x');
  const std::string wide(150, 'w');
  cprintf_centx(20, "%s!", wide.c_str());  // cut to 100 characters, from column 1
  EXPECT_EQ(con_cell_char(1, 21), 'w');    // the 100 characters wrap once at 80 columns
  EXPECT_EQ(con_cell_char(20, 21), 'w');
  EXPECT_NE(con_cell_char(21, 21), 'w');
  EXPECT_EQ(get_screenwidth(), 80);
  EXPECT_EQ(get_screenheight(), 25);
  con_text_mode();
}
