/*
 * Tests the general helpers: heap blocks that are renewed in place, the fatal report of bug(),
 * in-place string editing, byte search, the command dispatcher and small character, number and
 * text functions. Most tests loop over a table of cases, with SCOPED_TRACE naming the case that
 * fails. Calls that end the program run in a child process, so the heap limit, report header, log
 * and interrupt routines they set do not reach other tests. Functions that print are checked by
 * capturing standard output.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "dos.h"
#include "fileutil.h"
#include "genutil.h"
#include "keybrd.h"
#include "test_support.h"

using ::testing::HasSubstr;
using ::testing::Not;

// ---- Heap blocks ---------------------------------------------------------------------------

TEST(CreatePtr, SizeAndTextForms) {
  const long free_before = farcoreleft();

  // The typed null pointer says that there is no old block to free and also selects the char
  // overload; the unsigned char one is used further down.
  char* p = create_ptr(5, static_cast<char*>(nullptr));
  ASSERT_NE(p, nullptr);
  for (int i = 0; i < 5; i++) EXPECT_EQ(p[i], 0);
  // Fills the block with non-zero bytes, so that a renewed block that was not cleared would be
  // noticed.
  std::memset(p, 'x', 5);
  p = create_ptr(8, p);  // renewed in one step: freed, then a fresh zeroed block
  for (int i = 0; i < 8; i++) EXPECT_EQ(p[i], 0);

  // Here too the old block is handed over: after each call only the returned pointer may be used,
  // which is why p is always reassigned.
  p = create_ptr("text", p);
  EXPECT_STREQ(p, "text");
  p = create_ptr(static_cast<const char*>(nullptr), p);  // a null text frees and gives null
  EXPECT_EQ(p, nullptr);

  p = create_farptr(100, p);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p[0], 0);
  p = create_farptr("far", p);
  EXPECT_STREQ(p, "far");
  p = create_ptr(0, p);  // a zero size frees and gives null
  EXPECT_EQ(p, nullptr);

  unsigned char* pixels = create_ptr(64 * 3, static_cast<unsigned char*>(nullptr));
  // 64 * 3 is 192, so index 191 is the last byte of the block.
  EXPECT_EQ(pixels[191], 0);
  pixels = create_ptr(0u, pixels);
  EXPECT_EQ(pixels, nullptr);

  EXPECT_EQ(farcoreleft(), free_before);  // every block given back
}

TEST(CreatePtrDeathTest, ExhaustedHeapEndsThroughBug) {
  struct Case {
    const char* name;
    // Lambdas without captures convert to plain function pointers, which lets the table hold the
    // calls unexecuted until the child process runs them.
    char* (*call)();
    const char* detail;
  } cases[] = {
      {"size", [] { return create_ptr(100000, static_cast<char*>(nullptr)); },
       "    create_ptr() - *temp_ptr (100000)\n\n\n"},
      {"far size", [] { return create_farptr(100000, static_cast<char*>(nullptr)); },
       "    create_farptr() - *temp_ptr (100000)\n\n\n"},
      {"negative size", [] { return create_ptr(-1, static_cast<char*>(nullptr)); },
       "    create_ptr() - *temp_ptr (-1)\n\n\n"},
  };
  // With 50,000 bytes left, a request for 100,000 has to fail. The size -1 must fail as well, and
  // the report prints it as the signed number that was passed.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EXIT(
        {
          dos_set_heap_size(dos_heap_used() + 50000);  // 50,000 bytes left
          c.call();
        },
        ::testing::ExitedWithCode(1),
        ::testing::AllOf(HasSubstr("BUG: Could not allocate memory for pointer!\n"),
                         HasSubstr(c.detail)));
  }
}

// ---- Bug report ----------------------------------------------------------------------------

TEST(BugDeathTest, ReportLayout) {
  const std::string fixed =
      "An error has occured.  You should record this information along with\n"
      "conditions before the crash (filenames, actions, etc...), system info\n"
      "(CPU type, OS, memory, etc...) and send a bug report to...\n";
  // The detail is indented by four blanks and followed by three line ends. The absence of
  // "FILEUTIL" tells this report from that of file_bug(), which puts its own header in front.
  EXPECT_EXIT(bug("Something broke", "in %s (%d)", "here", 42), ::testing::ExitedWithCode(1),
              ::testing::AllOf(HasSubstr(fixed), HasSubstr("farheapcheck() = "),
                               HasSubstr("   farcoreleft = "),
                               HasSubstr("BUG: Something broke\n    in here (42)\n\n\n"),
                               Not(HasSubstr("FILEUTIL"))));
  // No detail: straight from the BUG line to the three line ends.
  EXPECT_EXIT(bug("Plain", nullptr), ::testing::ExitedWithCode(1),
              ::testing::AllOf(HasSubstr("BUG: Plain\n\n\n\n"), Not(HasSubstr("    \n"))));
  // With a header the report starts with it, directly followed by the first fixed line.
  EXPECT_EXIT(
      {
        err_header_string = "TOOL v%s - ";
        err_header_version = "1.5";
        bug("Headed", nullptr);
      },
      ::testing::ExitedWithCode(1), HasSubstr("TOOL v1.5 - An error has occured."));
}

TEST(BugDeathTest, LongDetailIsCutTo100Characters) {
  const std::string long_detail(150, 'x');
  // The cut at 100 characters is proved from both sides: 100 are present and 101 are not.
  EXPECT_EXIT(bug("Long", "%s", long_detail.c_str()), ::testing::ExitedWithCode(1),
              ::testing::AllOf(HasSubstr("    " + std::string(100, 'x') + "\n\n\n"),
                               Not(HasSubstr(std::string(101, 'x')))));
}

TEST(BugDeathTest, ExitHandlersRunAfterTheReport) {
  TempDir dir;
  const std::string log = dir.file("qorpicg.log");
  EXPECT_EXIT(
      {
        open_log_file(log.c_str());
        install_keyboard();
        set_timer_int(Timer);
        write_log_entry("working");
        bug("Fatal", "detail");
      },
      ::testing::ExitedWithCode(1), HasSubstr("BUG: Fatal\n    detail"));
  // EXPECT_EXIT has waited for the child, so its log file is complete. The clean-up is expected in
  // the reverse order of the setup: timer, keyboard, then the log, which must close last for the
  // other two to be able to write their lines.
  const auto lines = log_bodies(log);
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(std::vector<std::string>(lines.end() - 4, lines.end()),
            (std::vector<std::string>{
                "working", "Replacing the Interrupt Timer with Original Routine",
                "Replacing Keyboard Interrupt with Original Routine", "Closing log file..."}));
  for (const std::string& l : lines)
    EXPECT_THAT(l, Not(HasSubstr("BUG")));  // the report is not logged
}

// ---- String helpers ------------------------------------------------------------------------

TEST(StringHelpers, EditInPlace) {
  // Each lambda fixes the extra arguments, which gives helpers with different signatures one
  // common form. Note the difference at the terminator's index: chradd() accepts a position equal
  // to the length and appends, while chrdel() leaves the text unchanged there.
  struct Case {
    const char* name;
    const char* before;
    void (*op)(char*);
    const char* after;
  } cases[] = {
      {"chrcat", "ab", [](char* s) { chrcat(s, 'c'); }, "abc"},
      {"chrcat empty", "", [](char* s) { chrcat(s, 'c'); }, "c"},
      {"chradd front", "bc", [](char* s) { chradd(s, 0, 'a'); }, "abc"},
      {"chradd middle", "ac", [](char* s) { chradd(s, 1, 'b'); }, "abc"},
      {"chradd at length appends", "ab", [](char* s) { chradd(s, 2, 'c'); }, "abc"},
      {"chradd past length", "ab", [](char* s) { chradd(s, 3, 'c'); }, "ab"},
      {"chradd negative", "ab", [](char* s) { chradd(s, -1, 'c'); }, "ab"},
      {"chrdel first", "abc", [](char* s) { chrdel(s, 0); }, "bc"},
      {"chrdel last", "abc", [](char* s) { chrdel(s, 2); }, "ab"},
      {"chrdel at length", "abc", [](char* s) { chrdel(s, 3); }, "abc"},
      {"chrdel negative", "abc", [](char* s) { chrdel(s, -1); }, "abc"},
      {"rstrip two blanks", "  ", [](char* s) { rstrip(s); }, ""},
      {"rstrip blanks and tabs", "ab \t ", [](char* s) { rstrip(s); }, "ab"},
      {"rstrip keeps inner", " a b", [](char* s) { rstrip(s); }, " a b"},
      {"strprop", "the  red box", [](char* s) { strprop(s); }, "The  Red Box"},
      {"strprop leading blank", " one", [](char* s) { strprop(s); }, " One"},
      {"strprop not after tab", "a\tb c", [](char* s) { strprop(s); }, "A\tb C"},
      {"strprop non-letters", "1st 2nd", [](char* s) { strprop(s); }, "1st 2nd"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The helpers edit in place and string literals must not be modified, so each case works on a
    // copy with room to grow.
    char buf[32] = {};
    std::strcpy(buf, c.before);
    c.op(buf);
    EXPECT_STREQ(buf, c.after);
  }
}

TEST(StringHelpers, StripAndNulls) {
  char s[] = "  ab ";
  // lstrip() moves nothing and returns a pointer into the same buffer, here past two blanks.
  // rstrip() cuts at the end and returns the start it was given.
  EXPECT_EQ(lstrip(s), s + 2);
  char tabs[] = "\t\t";
  EXPECT_EQ(*lstrip(tabs), 0);
  EXPECT_EQ(rstrip(s), s);
  EXPECT_EQ(lstrip(nullptr), nullptr);
  EXPECT_EQ(rstrip(nullptr), nullptr);
  EXPECT_EQ(strprop(nullptr), nullptr);
}

TEST(StringHelpers, ByteCopyAndSearch) {
  char dst[8] = "zzzzzzz";
  EXPECT_EQ(strcpy_b(dst, "ab\0cd", 5), dst);
  EXPECT_EQ(std::memcmp(dst, "ab\0cdzz", 8), 0);  // exactly 5 bytes, no terminator
  // A count of zero or less copies nothing; otherwise the 'a' checked below would have become 'q'.
  strcpy_b(dst, "qq", 0);
  strcpy_b(dst, "qq", -3);
  EXPECT_EQ(dst[0], 'a');

  // Lengths are passed explicitly, so a zero byte is data like any other. In "aab" the second 'a'
  // breaks the match begun at the first; the search goes on behind it and returns -1, although
  // "ab" stands at index 1. In "abcab" the text ends before a match begun at index 3 is complete.
  struct Case {
    const char* hay;
    int l1;
    const char* needle;
    int l2;
    int start;
    long expect;
  } cases[] = {
      {"hello world", 11, "world", 5, 0, 6},
      {"hello world", 11, "hello", 5, 1, -1},  // before start
      {"ab\0cd", 5, "\0c", 2, 0, 2},           // terminators mean nothing
      {"abcabc", 6, "abc", 3, 1, 3},
      {"abcab", 5, "abc", 3, 1, -1},  // runs to l1 only
      {"aab", 3, "ab", 2, 0, -1},     // the mismatching byte is not retried
      {"xyz", 3, "", 0, 0, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.hay);
    // The call takes both pointers before both lengths, unlike the order of the table's fields.
    EXPECT_EQ(strstr_b(c.hay, c.needle, c.l1, c.l2, c.start), c.expect);
  }
}

// ---- Command dispatcher --------------------------------------------------------------------

namespace {
// The handlers record here what they were called with. The test clears it before each case, so an
// empty string afterwards means that no handler ran.
std::string last_call;
boolean do_load(char* args) {
  last_call = std::string("load:") + (args ? args : "<null>");
  // do_load returns FALSE and do_save TRUE, yet the table expects TRUE for both: parse_command()
  // reports that a command was found and not what its handler returned.
  return FALSE;
}
boolean do_save(char* args) {
  last_call = std::string("save:") + (args ? args : "<null>");
  return TRUE;
}
// The null pair ends the table, since parse_command() receives no count.
const COMMAND_TYPE commands[] = {{"load", do_load}, {"save", do_save}, {nullptr, nullptr}};
}  // namespace

TEST(ParseCommand, DispatchTable) {
  // Names match without regard to case and may be shortened, so "sa" finds save. The handler gets
  // the rest of the line without the blanks around it, or null if nothing follows the name. Blanks
  // alone match each name, and the first table entry wins.
  struct Case {
    const char* input;
    boolean result;
    const char* call;
  } cases[] = {
      {"LOAD pic.img", TRUE, "load:pic.img"},
      {"  load    pic.img  ", TRUE, "load:pic.img"},
      {"sa", TRUE, "save:<null>"},
      {"Save", TRUE, "save:<null>"},
      {"   ", TRUE, "load:<null>"},  // only blanks: an abbreviation of every name
      {"quit", FALSE, ""},
      {"", FALSE, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    last_call.clear();
    char buf[64];
    std::strcpy(buf, c.input);
    // Output is captured for each case, because the list of commands may be printed for an unknown
    // name but not when a command runs.
    testing::internal::CaptureStdout();
    EXPECT_EQ(parse_command(buf, commands), c.result);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(last_call, c.call);
    if (std::string(c.input) == "quit")
      EXPECT_EQ(out, "\n   Possible commands are...\n      load\n      save");
    else
      EXPECT_EQ(out, "");
  }
  EXPECT_EQ(parse_command(nullptr, commands), FALSE);
}

// ---- Character, number and rectangle helpers ------------------------------------------------

TEST(Helpers, CharacterClasses) {
  for (int c = 0; c < 256; c++) {
    SCOPED_TRACE(c);
    // Where char is signed, values from 128 on become negative here, so the classes are also tried
    // with negative arguments.
    const char ch = static_cast<char>(c);
    EXPECT_EQ(isprintable(ch), to_boolean(c >= 32 && c <= 126));
    EXPECT_EQ(iscomment(ch), to_boolean(c == ';' || c == '#'));
    // strchr() also finds the terminator when asked for 0, so that value has to be excluded by
    // hand.
    const bool punct = std::strchr(" !\"'(),-.:;?[]`", c) != nullptr && c != 0;
    EXPECT_EQ(ispunctuation(static_cast<unsigned char>(c)), to_boolean(punct || c >= 252));
  }
}

TEST(Helpers, Arithmetic) {
  // The point comes first, then the corner, width and height. A start of 10 and a size of 5 cover
  // 10 to 14.
  EXPECT_EQ(iscontained(10, 10, 10, 10, 5, 5), TRUE);
  EXPECT_EQ(iscontained(14, 14, 10, 10, 5, 5), TRUE);
  EXPECT_EQ(iscontained(15, 12, 10, 10, 5, 5), FALSE);  // right edge is outside
  EXPECT_EQ(iscontained(12, 15, 10, 10, 5, 5), FALSE);  // bottom edge is outside
  EXPECT_EQ(iscontained(9, 12, 10, 10, 5, 5), FALSE);
  // The second argument is a tolerance that includes its ends: 10 with 2 accepts 8 to 12.
  EXPECT_EQ(range(10, 2, 8), TRUE);
  EXPECT_EQ(range(10, 2, 12), TRUE);
  EXPECT_EQ(range(10, 2, 13), FALSE);
  EXPECT_EQ(maximum(3, 70000), 70000u);
  EXPECT_EQ(sign(-7), -1);
  EXPECT_EQ(sign(0), 0);
  EXPECT_EQ(sign(9), 1);
  int a = 3, b = -9;
  swap(a, b);
  EXPECT_EQ(a, -9);
  EXPECT_EQ(b, 3);
  // Both references name the same variable here; a swap by exclusive-or would turn it into 0.
  swap(a, a);
  EXPECT_EQ(a, -9);
  EXPECT_EQ(pow2(0), 1u);
  EXPECT_EQ(pow2(-4), 1u);
  EXPECT_EQ(pow2(10), 1024u);
  EXPECT_EQ(pow2(31), 0x80000000u);
  // Shifting a 32-bit value by 40 would be undefined in C++, so exponents past the last bit need a
  // defined result, which is 0.
  EXPECT_EQ(pow2(40), 0u);

  // Filled with 9 to show how far the conversion writes: two bytes with the low one first, then a
  // zero, and the fourth byte stays. The long form below writes four bytes and a zero.
  char two[4] = {9, 9, 9, 9};
  int_to_hex(0x1234, two);
  EXPECT_EQ(std::memcmp(two, "\x34\x12\0\x09", 4), 0);
  char four[6] = {9, 9, 9, 9, 9, 9};
  long_to_hex(0xA1B2C3D4ul, four);
  EXPECT_EQ(std::memcmp(four, "\xD4\xC3\xB2\xA1\0\x09", 6), 0);
}

TEST(Helpers, TextMeasures) {
  // The length is that of the longest line and the height is the number of lines. A line end opens
  // another line even with nothing after it, so "a\n" has height 2, while an empty text has height
  // 0.
  struct Case {
    const char* s;
    int len, hgt;
  } cases[] = {
      {"ab\ncde", 3, 2}, {"abcd\ne", 4, 2}, {"", 0, 0}, {"x", 1, 1}, {"a\n", 1, 2}, {"\n\n", 0, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.s);
    EXPECT_EQ(w_strlen(c.s), c.len);
    EXPECT_EQ(w_strhgt(c.s), c.hgt);
  }
  EXPECT_EQ(w_strlen(nullptr), 0);
  EXPECT_EQ(w_strhgt(nullptr), 0);
}

TEST(Helpers, PrintNumber) {
  struct Case {
    unsigned long n;
    const char* text;
  } cases[] = {
      {0, "0"},          {999, "999"},
      {1000, "1,000"},   {1000500, "1,000,500"},
      {12345, "12,345"}, {4294967295ul, "4,294,967,295"},
  };
  // 1000500 checks that inner groups keep their zeros, as "1,000,500" and not "1,0,500". The last
  // value is the largest that fits 32 bits.
  for (const Case& c : cases) {
    testing::internal::CaptureStdout();
    print_number(c.n);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.text);
  }
}
