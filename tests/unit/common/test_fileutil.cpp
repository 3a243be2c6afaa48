/*
 * Tests the log file, the opening and size helpers, the line and word readers, the whole-file
 * loaders and savers, replacement through a temporary file and the directory helpers, working on
 * real files in a TempDir. Tests built on LogTest also compare the lines a call left in the log,
 * and those whose call ends the program run it in a child process through EXPECT_EXIT. The log,
 * replace_durable, the creation mask and the current directory are shared by the whole process, so
 * a test that changes one of them sets it back.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <regex>
#include <string>
#include <vector>

#include "dos.h"
#include "fileutil.h"
#include "genutil.h"
#include "test_support.h"

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

// ---- Log file ------------------------------------------------------------------------------

TEST(LogFile, LinesPrefixFirstAndClosingLine) {
  TempDir dir;
  const std::string path = dir.file("qorpicg.log");
  // Writing without an open log must be ignored; the exact list of lines expected below would show
  // a stray one. The same goes for the write after closing.
  write_log_entry("before any log");  // nowhere to go
  open_log_file(path.c_str());
  // The two times bracket the write, so that the hour in the log can be checked further down
  // without failing when the hour changes in between.
  dos_time_t before;
  dos_gettime(&before);
  write_log_entry("value %d and %s", 7, "text");
  write_log_entry(nullptr);  // nothing at all, not even a prefix
  dos_time_t after;
  dos_gettime(&after);
  close_log_file();
  write_log_entry("after closing");

  dos_date_t d;
  dos_getdate(&d);
  // The opening line repeats the path as it was passed and gives the date as day/month/year
  // without padding.
  char first[256];
  snprintf(first, sizeof first, "Opened Log File %s on %d/%d/%d", path.c_str(), d.day, d.month,
           d.year);
  // Here the lines are compared without their time prefix; read_lines() below returns them whole.
  EXPECT_THAT(log_bodies(path), ElementsAre(first, "value 7 and text", "Closing log file..."));

  // A matching line starts like " 9:05:03.07 - ": the hour may begin with a blank, while minutes,
  // seconds and hundredths have two digits.
  const std::regex prefix("^[ 12][0-9]:[0-5][0-9]:[0-5][0-9]\\.[0-9][0-9] - .*");
  for (const std::string& line : read_lines(path))
    EXPECT_TRUE(std::regex_match(line, prefix)) << line;
  if (before.hour == after.hour) {  // the hour takes two places, padded with a blank
    char hour[8];
    snprintf(hour, sizeof hour, "%2d:", before.hour);
    EXPECT_EQ(read_lines(path)[1].substr(0, 3), hour);
  }
}

TEST(LogFile, SecondOpenClosesTheFirst) {
  TempDir dir;
  const std::string a = dir.file("a.log"), b = dir.file("b.log");
  open_log_file(a.c_str());
  write_log_entry("in a");
  open_log_file(b.c_str());
  write_log_entry("in b");
  close_log_file();
  const auto la = log_bodies(a), lb = log_bodies(b);
  // Three lines in the first log mean opening, entry and closing: the second open_log_file() has
  // to write the closing line before it switches files.
  ASSERT_EQ(la.size(), 3u);
  EXPECT_EQ(la[1], "in a");
  EXPECT_EQ(la[2], "Closing log file...");
  ASSERT_EQ(lb.size(), 3u);
  EXPECT_THAT(lb[0], HasSubstr("Opened Log File "));
  EXPECT_EQ(lb[1], "in b");
}

TEST(LogFile, FailedOpenLeavesTheLogClosed) {
  TempDir dir;
  // The parent directories do not exist, so the open fails. Writing and closing must then do
  // nothing, and the empty directory shows that no file appeared elsewhere in it.
  open_log_file(dir.file("missing/dir/x.log").c_str());
  EXPECT_EQ(log_file_open, FALSE);
  write_log_entry("goes nowhere");
  close_log_file();
  EXPECT_TRUE(dir_entries(dir.path()).empty());
}

TEST(FileBugDeathTest, HeaderAndDetailTakenAsText) {
  // The file name contains a conversion on purpose. It is inserted through %s and must come out
  // unchanged; formatting the finished detail a second time would look for an argument that does
  // not exist.
  EXPECT_EXIT(
      file_bug("Bad thing", "Filename = '%s' (%d)", "100%s.img", 3), ::testing::ExitedWithCode(1),
      ::testing::AllOf(HasSubstr("FILEUTIL v0.20 - January 1997, Kel VarrowAn error has occured."),
                       HasSubstr("BUG: Bad thing\n    Filename = '100%s.img' (3)\n\n\n")));
  // A detail of 150 characters is cut to 100. Looking for 100 of them alone would also accept an
  // uncut text, hence the second condition that 101 in a row do not occur.
  const std::string name(150, 'n');
  EXPECT_EXIT(file_bug("Long", "%s", name.c_str()), ::testing::ExitedWithCode(1),
              ::testing::AllOf(HasSubstr("    " + std::string(100, 'n') + "\n\n\n"),
                               Not(HasSubstr(std::string(101, 'n')))));
}

// ---- Opening and sizes ---------------------------------------------------------------------

TEST_F(LogTest, OpenfileLogsAttemptAndFailure) {
  const std::string missing = dir.file("missing.img");
  EXPECT_EQ(openfile(missing.c_str(), "rb", FALSE), nullptr);
  // On Linux fopen() can open a directory for reading and fail only at the first read, so the
  // refusal has to come from a check made at opening.
  EXPECT_EQ(openfile(dir.path().c_str(), "rb", FALSE), nullptr);  // a directory is no file
  write_bytes(dir.file("here.img"), "abc");
  FILE* f = openfile(dir.file("here.img").c_str(), "rb", FALSE);
  ASSERT_NE(f, nullptr);
  fclose(f);
  // A successful open logs the attempt alone, while a failed one adds a second line.
  EXPECT_THAT(logged(),
              ElementsAre("Attempting to open file '" + missing + "' in mode 'rb'",
                          "     Failed to open file!",
                          "Attempting to open file '" + dir.path() + "' in mode 'rb'",
                          "     Failed to open file!",
                          "Attempting to open file '" + dir.file("here.img") + "' in mode 'rb'"));
}

TEST(OpenfileDeathTest, BugArgumentEndsTheProgram) {
  // TRUE as the last argument turns a failed open into the end of the program, where FALSE gives
  // back null. The report repeats the name and the mode.
  EXPECT_EXIT(openfile("/nonexistent/x.pal", "rb", TRUE), ::testing::ExitedWithCode(1),
              ::testing::AllOf(HasSubstr("FILEUTIL v0.20"),
                               HasSubstr("BUG: Bad filename or file does not exist\n"
                                         "    Filename = '/nonexistent/x.pal'\n"
                                         "   Mode = 'rb'\n\n\n")));
}

TEST(FileSizes, ByNameAndByStream) {
  TempDir dir;
  const std::string p = dir.file("data.bin");
  write_bytes(p, std::string(1234, 'z'));
  EXPECT_EQ(get_filesize(p.c_str()), 1234);
  // A missing file gives -1, which keeps it apart from an existing file of length 0.
  EXPECT_EQ(get_filesize(dir.file("none").c_str()), -1);
  EXPECT_EQ(fileexists(p.c_str()), TRUE);
  EXPECT_EQ(fileexists(dir.file("none").c_str()), FALSE);
  FILE* f = dos_fopen(p.c_str(), "rb");
  ASSERT_NE(f, nullptr);
  // Moving off the start first shows that measuring an open stream puts its position back, so a
  // caller can ask for the size in the middle of reading.
  fseek(f, 10, SEEK_SET);
  EXPECT_EQ(get_filesize(f), 1234);
  EXPECT_EQ(ftell(f), 10);
  fclose(f);
}

// ---- Text readers --------------------------------------------------------------------------

namespace {

// The outcome of one reader call. In the tables below 0 means that a line ended, or for read_word
// that a blank ended the word; 1 is the end of the file, 2 a line end after a word and 3 a buffer
// filled to its limit.
struct Step {
  int ret;
  std::string text;
};

// Runs a reader over the bytes until it reports the end, checking the buffer's bounds each time.
std::vector<Step> read_all(int (*reader)(FILE*, char*, int), const std::string& bytes, int msl) {
  TempDir dir;
  const std::string p = dir.file("in.txt");
  write_bytes(p, bytes);
  FILE* f = dos_fopen(p.c_str(), "rb");
  std::vector<Step> steps;
  // The limit of 50 calls keeps a reader that never reports the end from hanging the test.
  for (int guard = 0; guard < 50; guard++) {
    // Room for msl characters and the terminator, followed by 8 guard bytes. With msl 5 the buffer
    // has 14 bytes, and indexes 6 to 13 must still hold '#' after the call.
    std::vector<char> buf(static_cast<size_t>(msl) + 1 + 8, '#');
    const int ret = reader(f, buf.data(), msl);
    for (size_t i = static_cast<size_t>(msl) + 1; i < buf.size(); i++)
      EXPECT_EQ(buf[i], '#') << "overrun";
    // The step is stored before the end is tested, because the call that reports the end can also
    // deliver text, as with a last line that has no line end.
    steps.push_back({ret, buf.data()});
    if (ret == 1) break;
  }
  fclose(f);
  return steps;
}

// Flattens the steps into one string, so {0, "abc"} and {1, "def"} become "0:abc|1:def|" and a
// whole run compares in one line.
std::string show(const std::vector<Step>& steps) {
  std::string s;
  for (const Step& st : steps) s += std::to_string(st.ret) + ":" + st.text + "|";
  return s;
}

}  // namespace

TEST(ReadEol, Lines) {
  // Once msl characters are stored, read_eol takes one more from the file. If that is the line
  // end, as in "abcde\nx" with msl 5, the line is finished; in "abcdefg\nx" it is the 'f', which
  // is lost, and the next call starts at 'g'. With msl 0 each call just loses one character, so
  // "ab\n" takes three calls before the end is reported.
  struct Case {
    const char* name;
    std::string bytes;
    int msl;
    // Null for the long case, whose text is built and checked in the loop instead of being spelled
    // out.
    const char* expect;
  } cases[] = {
      {"two lines, last without end", "abc\ndef", 10, "0:abc|1:def|"},
      {"exactly msl consumes the end", "abcde\nx", 5, "3:abcde|1:x|"},
      {"longer loses one character", "abcdefg\nx", 5, "3:abcde|0:g|1:x|"},
      {"DOS line ends", "a\r\nb\r\n", 10, "0:a|0:b|1:|"},
      {"lone carriage return kept", "a\rb\n", 10, "0:a\rb|1:|"},
      {"empty file", "", 10, "1:|"},
      {"empty lines", "\n\n", 10, "0:|0:|1:|"},
      {"zero length", "ab\n", 0, "3:|3:|3:|1:|"},
      {"max line of 101", std::string(101, 'q') + "\n" + std::string(150, 'r'), 101, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto steps = read_all(read_eol, c.bytes, c.msl);
    if (c.expect) {
      EXPECT_EQ(show(steps), c.expect);
    } else {
      ASSERT_EQ(steps.size(), 3u);
      EXPECT_EQ(steps[0].ret, 3);
      EXPECT_EQ(steps[1].text, std::string(101, 'r'));
      // Of the 150 characters, 101 are stored and one is lost to the look-ahead, which leaves 48.
      EXPECT_EQ(steps[2].text, std::string(48, 'r'));
    }
  }
}

TEST_F(LogTest, ReadEolSkipsWithNullBufferAndLogsOverlongLines) {
  const std::string p = dir.file("skip.txt");
  // The calls below share one stream, so each starts where the previous one stopped and their
  // order cannot be changed.
  write_bytes(p, "a long line to skip\nshort\ntoo long here\nend");
  FILE* f = dos_fopen(p.c_str(), "rb");
  char buf[6];
  EXPECT_EQ(read_eol(f, nullptr, 5), 0);  // a null buffer skips the whole line
  EXPECT_EQ(read_eol(f, buf, 5), 3);      // exactly 5: the line end is consumed
  EXPECT_STREQ(buf, "short");
  EXPECT_EQ(read_eol(f, buf, 5), 3);
  EXPECT_STREQ(buf, "too l");
  // The call before stored "too l" and lost the 'o', so this one skips "ng here" with its line
  // end.
  EXPECT_EQ(read_eol(f, nullptr, 5), 0);  // the rest of that line
  EXPECT_EQ(read_eol(f, nullptr, 5), 1);
  fclose(f);
  // The two messages belong to the two calls that returned 3. Skipping with a null buffer logs
  // nothing, even for a line longer than msl.
  EXPECT_THAT(logged(), ElementsAre("Max string length exceeded, 5 - read_eol()",
                                    "Max string length exceeded, 5 - read_eol()"));
}

TEST(ReadWord, Words) {
  // Blanks and tabs before a word are skipped, but a line end is not: an empty line gives 2 with
  // empty text, so a caller can count lines. A full buffer costs one character as in read_eol,
  // which turns "abcdefgh" with msl 3 into "abc" and "efg". If that character is the blank after
  // the word, the result is still 3 and not 0.
  struct Case {
    const char* name;
    const char* bytes;
    int msl;
    const char* expect;
  } cases[] = {
      {"blank word line end", " abc\n", 10, "2:abc|1:|"},
      {"word then blank", "abc def", 10, "0:abc|1:def|"},
      {"tabs", "\t\tab\tcd\n", 10, "0:ab|2:cd|1:|"},
      {"long words lose a character", "abcdefgh x", 3, "3:abc|3:efg|1:x|"},
      {"exactly msl then blank", "abc d", 3, "3:abc|1:d|"},
      {"DOS line end", "abc\r\nd", 10, "2:abc|1:d|"},
      {"empty line", "\nx", 10, "2:|1:x|"},
      {"only blanks", "   ", 10, "1:|"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(show(read_all(read_word, c.bytes, c.msl)), c.expect);
  }
}

// ---- Whole-file loaders --------------------------------------------------------------------

TEST(ReadFile, WholeFileUpTo65000Bytes) {
  TempDir dir;
  const std::string p = dir.file("help.txt");
  write_bytes(p, "line one\nline two\n");
  char* text = read_file(p.c_str());
  ASSERT_NE(text, nullptr);
  EXPECT_STREQ(text, "line one\nline two\n");
  // The block that read_file() returns belongs to the caller, who has to free it.
  far_free(text);

  std::string big(65000, 'b');
  // Index 2500 lies in the third 1000-byte piece, at offset 500. A single different byte there
  // reveals a piece stored at the wrong place, which a uniform file would hide.
  big[2500] = 'X';
  write_bytes(p, big);
  text = read_file(p.c_str());
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(std::string(text), big);  // read across the 1000-byte pieces, terminated
  far_free(text);

  EXPECT_EQ(read_file(dir.file("none").c_str()), nullptr);
}

TEST(ReadFileDeathTest, LargerFileEndsTheProgram) {
  TempDir dir;
  const std::string p = dir.file("huge.txt");
  // The number in the report is the low 16 bits of the size: 70000 - 65536 = 4464.
  write_bytes(p, std::string(70000, 'h'));
  EXPECT_EXIT(
      read_file(p.c_str()), ::testing::ExitedWithCode(1),
      ::testing::AllOf(
          HasSubstr("BUG: ERROR: *read_file() can only read files less than 65000b in size!"),
          HasSubstr("Filename = '" + p + "' (4464)")));
}

TEST_F(LogTest, LoadersFillNewZeroedBlocks) {
  struct Case {
    const char* name;
    size_t file_bytes;
    bool short_read;
  } cases[] = {{"short", 100, true}, {"exact", 768, false}, {"longer", 1000, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Reopening starts the log afresh for each case. Otherwise the warning from "short" would
    // still be found when "exact" is checked.
    close_log_file();
    open_log_file(log_path.c_str());
    std::string bytes;
    // The bytes run from 1 to 63 and are never 0, so a zero in the loaded block can only be a part
    // the file did not fill.
    for (size_t i = 0; i < c.file_bytes; i++) bytes += static_cast<char>(1 + i % 63);
    const std::string p = dir.file(std::string(c.name) + ".pal");
    write_bytes(p, bytes);
    unsigned char* pal = create_ptr(10, static_cast<unsigned char*>(nullptr));
    // Taken while the 10-byte block exists, so that its release and the new allocation show up in
    // one difference.
    const long free_before = farcoreleft();
    ASSERT_EQ(load_pal(p.c_str(), &pal), TRUE);
    EXPECT_EQ(farcoreleft(), free_before - 760);  // the old 10-byte block went, 770 came
    const size_t n = c.file_bytes < 768 ? c.file_bytes : 768;
    EXPECT_EQ(std::memcmp(pal, bytes.data(), n), 0);
    // For the 100-byte file, indexes 100 to 769 must be zero. For the 1000-byte file just the last
    // two are checked, which shows that reading stopped after 768 bytes.
    for (size_t i = n; i < 770; i++) EXPECT_EQ(pal[i], 0) << i;
    far_free(pal);
    const auto lines = logged();
    const bool warned =
        std::find(lines.begin(), lines.end(), "Warning: File read came up short") != lines.end();
    EXPECT_EQ(warned, c.short_read);
    if (c.short_read) {
      EXPECT_EQ(lines.back(), "File '" + p + "' attempted to read 768 bytes");
    }
  }

  const std::string font = dir.file("smalthin.fnt");
  // The literal is split because a hex escape takes in as many hex digits as follow: written in
  // one piece, the 'f' of "fontdata" would become part of \x0e.
  write_bytes(font,
              "\x08\x0e"
              "fontdata");
  // Starts as null, so this load has no old block to give back.
  unsigned char* f = nullptr;
  ASSERT_EQ(load_font(font.c_str(), &f), TRUE);
  EXPECT_EQ(std::memcmp(f,
                        "\x08\x0e"
                        "fontdata",
                        10),
            0);
  EXPECT_EQ(f[10], 0);  // size + 1, the extra byte zero
  unsigned char* kept = f;
  // A load that fails must leave the caller's pointer and block alone; the comparison with kept
  // checks the pointer, and the block is then freed once as usual.
  EXPECT_EQ(load_font(dir.file("missing.fnt").c_str(), &f), FALSE);
  EXPECT_EQ(f, kept);
  far_free(f);
}

TEST_F(LogTest, ShadeTableLoadIsBoundedByTheCallersTable) {
  // The file holds a count byte and then 256 bytes for each level, while the caller's table has
  // room for two levels. A larger count must not write past them, and a smaller one leaves the
  // rest of the table as it was. The count 255 also checks that the byte is read as unsigned,
  // since as a signed char it would be -1.
  struct Case {
    const char* name;
    std::string file;
    bool warn_levels;
    int filled_levels;  // of the two-level table
  } cases[] = {
      {"same levels", std::string("\x02") + std::string(512, 'A'), false, 2},
      {"more levels", std::string("\x03") + std::string(768, 'A'), true, 2},
      {"fewer levels", std::string("\x01") + std::string(256, 'A'), true, 1},
      {"all 255 levels", std::string("\xFF") + std::string(255 * 256, 'A'), true, 2},
      {"empty", "", false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    close_log_file();
    open_log_file(log_path.c_str());
    const std::string p = dir.file("t.shd");
    write_bytes(p, c.file);
    std::vector<unsigned char> table(2 * 256 + 16, '.');  // 16 guard bytes after the table
    ASSERT_EQ(load_shadetable(p.c_str(), table.data(), 2), TRUE);
    // At most 512 bytes may turn into 'A', so the 16 guard bytes from index 512 on have to stay
    // '.' in each case.
    for (size_t i = 0; i < table.size(); i++)
      ASSERT_EQ(table[i], i < static_cast<size_t>(c.filled_levels) * 256 ? 'A' : '.') << i;
    const auto lines = logged();
    const bool warned =
        std::find(lines.begin(), lines.end(),
                  "Error: SHD file contains a different number of shade levels!") != lines.end();
    EXPECT_EQ(warned, c.warn_levels);
  }
}

// ---- Savers --------------------------------------------------------------------------------

TEST(SavePal, WritesNewAndReplacesKeepingPermissions) {
  TempDir dir;
  unsigned char pal[768];
  for (int i = 0; i < 768; i++) pal[i] = static_cast<unsigned char>(i % 64);
  const std::string p = dir.file("game.pal");
  ASSERT_EQ(save_pal(p.c_str(), pal), TRUE);
  EXPECT_EQ(read_bytes(p), std::string(reinterpret_cast<char*>(pal), 768));

  // Gives the old file permissions of its own, which the saved file must take over although it is
  // written anew. The mask 07777 further down removes the file type from st_mode.
  chmod(p.c_str(), 0640);
  pal[0] = 63;
  ASSERT_EQ(save_pal(p.c_str(), pal), TRUE);
  EXPECT_EQ(read_bytes(p)[0], 63);
  struct stat st;
  ASSERT_EQ(stat(p.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_THAT(dir_entries(dir.path()), ElementsAre("game.pal"));  // no temporary file left

  EXPECT_EQ(save_pal(dir.file("no/such/dir.pal").c_str(), pal), FALSE);
}

TEST(SaveShadetable, RoundTripAndLevelCountLimit) {
  TempDir dir;
  std::vector<unsigned char> table(3 * 256);
  for (size_t i = 0; i < table.size(); i++) table[i] = static_cast<unsigned char>(i * 7);
  const std::string p = dir.file("x.shd");
  ASSERT_EQ(save_shadetable(p.c_str(), table.data(), 3), TRUE);
  const std::string bytes = read_bytes(p);
  ASSERT_EQ(bytes.size(), 1u + 768u);
  EXPECT_EQ(bytes[0], 3);
  // Filled with zeros so that the comparison after loading cannot pass on leftovers.
  std::vector<unsigned char> back(3 * 256, 0);
  ASSERT_EQ(load_shadetable(p.c_str(), back.data(), 3), TRUE);
  EXPECT_EQ(back, table);

  // 256 levels would not fit the one-byte count: refused, and the old file stays.
  std::vector<unsigned char> big(256 * 256, 1);
  EXPECT_EQ(save_shadetable(p.c_str(), big.data(), 256), FALSE);
  EXPECT_EQ(read_bytes(p), bytes);
}

TEST(OpenReplace, FailuresLeaveTheOldFileAndNoTemporary) {
  TempDir dir;
  const std::string p = dir.file("pic.img");
  write_bytes(p, "old contents");

  // A stream from open_replace() writes to a temporary file beside the target. It has to end in
  // either close_replace(), which puts the new file in place, or abort_replace(), which discards
  // it; both dispose of the stream, so no fclose() follows.
  FILE* f = open_replace(p.c_str());
  ASSERT_NE(f, nullptr);
  fputs("half", f);
  EXPECT_EQ(read_bytes(p), "old contents");  // nothing visible before the commit
  abort_replace(f);
  EXPECT_EQ(read_bytes(p), "old contents");
  EXPECT_THAT(dir_entries(dir.path()), ElementsAre("pic.img"));

  // A write that fails underneath (the descriptor is gone) is not reported as success.
  f = open_replace(p.c_str());
  ASSERT_NE(f, nullptr);
  fputs("new contents", f);
  // The text is still in the stream's buffer at this point. With the descriptor closed, the flush
  // inside close_replace() is what fails, and its result must decide whether the old file is
  // replaced.
  close(fileno(f));
  EXPECT_EQ(close_replace(f), FALSE);
  EXPECT_EQ(read_bytes(p), "old contents");
  EXPECT_THAT(dir_entries(dir.path()), ElementsAre("pic.img"));

  // A rename that fails (the target became a directory) removes the temporary file.
  const std::string d = dir.file("target");
  f = open_replace(d.c_str());
  ASSERT_NE(f, nullptr);
  // Made after open_replace(), which itself refuses a directory; this way the failure comes at the
  // rename. The file inside shows that the directory was left alone.
  mkdir(d.c_str(), 0755);
  write_bytes(d + "/inside", "x");
  EXPECT_EQ(close_replace(f), FALSE);
  EXPECT_TRUE(exists(d + "/inside"));
  auto entries = dir_entries(dir.path());
  // Sorted so that the comparison does not depend on the order in which the directory lists its
  // names.
  std::sort(entries.begin(), entries.end());
  EXPECT_THAT(entries, ElementsAre("pic.img", "target"));

  EXPECT_EQ(open_replace(dir.file("none/x.img").c_str()), nullptr);
  EXPECT_EQ(open_replace(p.c_str(), "rb"), nullptr);     // only for writing
  EXPECT_EQ(open_replace(dir.path().c_str()), nullptr);  // a directory is not replaced
}

// Flushed to the disk or not, a save replaces the file whole and keeps its permission bits (also
// those the creation mask takes from a new file); while it is written, the temporary file is no
// more open to others than the old file.
TEST(OpenReplace, ReplacesWholeFlushedOrNot) {
  // The mask 022 takes away group write, which the mode 0620 contains. A file created under it
  // would lose that bit unless the permissions are set explicitly afterwards.
  const mode_t old_mask = umask(022);
  for (const boolean durable : {TRUE, FALSE}) {
    SCOPED_TRACE(durable);
    TempDir dir;
    const std::string p = dir.file("shared.pal");
    write_bytes(p, "old");
    ASSERT_EQ(chmod(p.c_str(), 0620), 0);
    replace_durable = durable;
    FILE* f = open_replace(p.c_str());
    ASSERT_NE(f, nullptr);
    fputs("new", f);
    const auto entries = dir_entries(dir.path());
    // Between opening and commit there are two names, the old file and the temporary one.
    ASSERT_EQ(entries.size(), 2u);
    for (const std::string& name : entries) {
      struct stat st;
      ASSERT_EQ(stat(dir.file(name).c_str(), &st), 0);
      // Fails on any permission bit outside 0620. A temporary file created with 0644, for example,
      // would leave 044, meaning that others could read data the old file kept from them.
      EXPECT_EQ(st.st_mode & 07777 & ~0620u, 0u) << name;
    }
    const boolean ok = close_replace(f);
    // Set back right after the commit, so that tests running later do not inherit FALSE.
    replace_durable = TRUE;
    EXPECT_EQ(ok, TRUE);
    EXPECT_EQ(read_bytes(p), "new");
    struct stat st;
    ASSERT_EQ(stat(p.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0620u);
    EXPECT_THAT(dir_entries(dir.path()), ElementsAre("shared.pal"));
  }
  // The mask belongs to the process and would otherwise affect the files of later tests.
  umask(old_mask);
}

TEST(OpenReplace, CommitReplacesACaseVariantName) {
  TempDir dir;
  write_bytes(dir.file("WALL.IMG"), "old");
  FILE* f = open_replace(dir.file("wall.img").c_str());
  ASSERT_NE(f, nullptr);
  fputs("new", f);
  ASSERT_EQ(close_replace(f), TRUE);
  // Looking for the exact name alone would leave WALL.IMG and wall.img side by side on a file
  // system that tells case apart. One entry is expected, still under its old spelling.
  EXPECT_THAT(dir_entries(dir.path()), ElementsAre("WALL.IMG"));
  EXPECT_EQ(read_bytes(dir.file("WALL.IMG")), "new");
}

// ---- Directories ---------------------------------------------------------------------------

TEST(Directories, IsdirectoryChangesIntoIt) {
  TempDir dir;
  char old[4096];
  // A successful isdirectory() changes the current directory, so the starting point is saved here
  // and restored at the end, before the TempDir goes away.
  ASSERT_EQ(dos_getcwd(old, sizeof old), 0);
  mkdir(dir.file("sub").c_str(), 0755);
  write_bytes(dir.file("plain"), "x");
  ASSERT_EQ(dos_chdir(dir.path().c_str()), 0);

  EXPECT_EQ(isdirectory("plain"), FALSE);
  EXPECT_EQ(isdirectory("nothere"), FALSE);
  EXPECT_EQ(isdirectory(""), FALSE);
  EXPECT_EQ(isdirectory("sub   \t"), TRUE);  // trailing blanks and tabs cut
  char now[4096];
  ASSERT_EQ(dos_getcwd(now, sizeof now), 0);
  EXPECT_THAT(std::string(now), HasSubstr("sub"));
  // Returns from "sub" to its parent. The next check names "sub" relative to the current directory
  // and would fail without this step.
  EXPECT_EQ(isdirectory(".."), TRUE);
  // "sub" and the nine blanks make exactly 12 characters; with the rest dropped and the blanks
  // cut, the name is "sub" again.
  EXPECT_EQ(isdirectory("sub         trailing text"), TRUE);  // only the first 12 characters count
  EXPECT_EQ(check_disk(2), TRUE);

  ASSERT_EQ(dos_chdir(old), 0);
}

TEST(Directories, Wildcards) {
  struct Case {
    const char* s;
    boolean expect;
  } cases[] = {{"*.img", TRUE}, {"wall?.cif", TRUE}, {"wall.img", FALSE}, {"", FALSE}};
  for (const Case& c : cases) EXPECT_EQ(iswildcard(c.s), c.expect) << c.s;
  EXPECT_EQ(iswildcard(nullptr), FALSE);
}
