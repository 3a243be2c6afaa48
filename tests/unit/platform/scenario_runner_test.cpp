// The scenario runner on a toy program: checks on the timeline and at the end, exit status by
// return and by exit, time-outs and unreadable lines.
#include <dirent.h>
#include <ftw.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "dos.h"
#include "host.h"
#include "scenario.h"
#include "xlib.h"

namespace {

// Make code of the latest key press, written by toy_keyboard on vector 9 and polled by
// toy_program. Releases do not clear it, so a code stays until the next press, and 't' sets the
// title again on every pass until then.
volatile uint8_t last_key = 0;
void toy_keyboard() {
  const uint8_t b = inportb(0x60);
  // The top bit marks a release: Esc goes down as 0x01 and up as 0x81. Storing the release too
  // could replace 0x01 before the loop has looked at it.
  if ((b & 0x80) == 0) last_key = b;
}

// Writes the reason into GONE.TXT when a signal ends it.
void toy_emergency(const char* reason) {
  FILE* f = dos_fopen("GONE.TXT", "wb");
  // The reason is the signal's name: the bytes 53 49 47 54 45 52 4D that a script below checks
  // spell SIGTERM.
  std::fputs(reason, f);
  std::fclose(f);
}

// Paints a 3 x 3 square of colour 5 at each left press, and pixel (0, 0) in colour 100 plus the
// wheel's steps so far; 't' sets the title; Esc ends it normally (status 0), 'b' through exit(1)
// as a bug report does. At the end it writes out.txt and says goodbye.
int toy_program() {
  x_set_mode(3, 360);
  x_mouse_init();
  setvect(9, toy_keyboard);
  host::set_emergency_handler(toy_emergency);
  last_key = 0;
  int wheel = 0;
  for (;;) {
    if (x_get_mouse_event(0) == 1)
      x_rect_fill(ButtonX - 1, ButtonY - 1, ButtonX + 1, ButtonY + 1, VisiblePageOffs, 5);
    wheel += x_get_mouse_wheel();
    // Drawn on every pass, so a script can read the wheel total as a colour: steps 3 and -1 leave
    // 102.
    x_put_pix(0, 0, VisiblePageOffs, 100 + wheel);
    if (last_key == 0x14) host::set_title("Toy - t");
    if (last_key == 0x01) break;
    if (last_key == 0x30) {
      std::printf("bug\n");
      // Leaves before the OUT.TXT code below, which is why the script for 'b' expects that file to
      // be missing.
      std::exit(1);
    }
  }
  FILE* f = dos_fopen("OUT.TXT", "wb");
  std::fputs("AB", f);
  std::fclose(f);
  std::printf("goodbye\n");
  return 0;
}

// TMPDIR is looked up at each call, so a test can redirect later runs with setenv; unset or empty
// falls back to /tmp.
std::string temp_dir() {
  const char* t = std::getenv("TMPDIR");
  return t != nullptr && t[0] != 0 ? t : "/tmp";
}

// Writes the text to a unique file, reads it back with read_script, runs toy_program under it and
// returns the runner's verdict: 0 for a pass, 1 for a failure. With keep set, the run's folder
// stays.
int run_text(const std::string& text, bool keep = false) {
  std::string tmpl = temp_dir() + "/qorpicg-runner-test-XXXXXX";
  const int fd = mkstemp(&tmpl[0]);
  EXPECT_GE(fd, 0);
  close(fd);
  const std::string path = tmpl;
  std::ofstream(path) << text;
  std::ofstream(path + ".fix") << "AB";
  scenario::Script script;
  // Expected to succeed for scripts with bad lines too; those must surface as a verdict of 1 from
  // the run.
  EXPECT_TRUE(scenario::read_script(path, &script));
  scenario::Options options;
  options.out_dir = temp_dir();
  options.real_time_limit_s = 30;
  options.keep_on_failure = false;
  options.keep = keep;
  const int r = scenario::run(script, options, toy_program);
  // The run's folder is made in the same directory, and the TMPDIR test counts the entries there,
  // so nothing of this helper's may stay behind.
  std::remove(path.c_str());
  std::remove((path + ".fix").c_str());
  return r;
}

TEST(ScenarioRunner, VerdictsOfWholeRuns) {
  struct Case {
    const char* what;
    std::string script;
    int result;
  };
  // A script without an "expect exit" line must end normally with status 0, so a lone "key b" or
  // "signal hup" fails. The click at 100, 50 paints x 99 to 101 and y 49 to 51, which leaves 103,
  // 50 at 0.
  const Case cases[] = {
      {"all pass",
       "click 100 50\nexpect pixel 101 51 5\nexpect rect 99 49 101 51 5\nexpect pixel 103 50 0\n"
       "key esc\nexpect file out.txt exists\nexpect file OUT.TXT size 2\nexpect file out.txt bytes "
       "41 42\n"
       "expect stdout \"goodbye\"\nexpect exit 0\n",
       0},
      {"a wrong pixel", "click 100 50\nexpect pixel 100 50 6\nkey esc\n", 1},
      {"a check before the input it needs", "expect pixel 100 50 5\nclick 100 50\nkey esc\n", 1},
      {"a missing file", "key esc\nexpect file nothere.txt exists\n", 1},
      {"the end through exit(1)",
       "key b\nexpect file out.txt missing\nexpect stdout \"bug\"\nexpect exit 1\n", 0},
      {"exit(1) where a normal end is expected", "key b\n", 1},
      {"wrong exit status", "key esc\nexpect exit 1\n", 1},
      {"outlives its script", "timeout 2000\nclick 10 10\n", 1},
      {"unknown command", "jump 3\nkey esc\n", 1},
      {"unknown key", "key hyperspace\n", 1},
      {"unclosed text", "type \"abc\nkey esc\n", 1},
      {"wheel notches add up", "wheel 3\nwheel -1\nexpect pixel 0 0 102\nkey esc\n", 0},
      {"a wheel of no steps", "wheel 0\nkey esc\n", 1},
      {"title",
       "expect title \"\"\nkey t\nexpect title \"Toy - t\"\nexpect title-prefix \"Toy \"\nkey "
       "esc\n",
       0},
      {"wrong title", "key t\nexpect title \"Toy\"\nkey esc\n", 1},
      {"wrong title prefix", "key t\nexpect title-prefix \"Toy - tt\"\nkey esc\n", 1},
      {"signal: files checked after the end by it",
       "signal term\nexpect file gone.txt bytes 53 49 47 54 45 52 4D\nexpect file out.txt missing\n"
       "expect exit signal TERM\n",
       0},
      {"signal: a wrong file after it",
       "signal hup\nexpect file gone.txt bytes 00\nexpect exit signal HUP\n", 1},
      {"signal where a normal end is expected", "signal hup\n", 1},
      {"signal: another signal than expected", "signal int\nexpect exit signal TERM\n", 1},
      {"signal: a look at the screen after it",
       "signal term\nexpect pixel 0 0 100\nexpect exit signal TERM\n", 1},
      {"an end by a signal expected, a normal end seen", "key esc\nexpect exit signal TERM\n", 1},
      {"a signal a script may not send", "signal kill\n", 1},
  };
  for (const Case& c : cases) EXPECT_EQ(run_text(c.script), c.result) << c.what;
}

std::vector<std::string> entries(const std::string& dir) {
  std::vector<std::string> names;
  if (DIR* d = opendir(dir.c_str())) {
    while (const dirent* e = readdir(d))
      if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
        names.push_back(e->d_name);
    closedir(d);
  }
  return names;
}

TEST(ScenarioRunner, RunsUnderTmpdirAndRemovesItsFolder) {
  const char* saved = std::getenv("TMPDIR");
  // Copied because setenv may invalidate the pointer that getenv returned.
  const std::string old = saved != nullptr ? saved : "";
  char tmpl[] = "/tmp/qorpicg-tmpdir-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  setenv("TMPDIR", tmpl, 1);
  EXPECT_EQ(run_text("key esc\n"), 0);
  EXPECT_TRUE(entries(tmpl).empty()) << "the run's folder is removed after a pass";
  EXPECT_EQ(run_text("key esc\n", true), 0);
  const std::vector<std::string> kept = entries(tmpl);
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(kept[0].compare(0, 17, "qorpicg-scenario-"), 0) << kept[0];
  // FTW_DEPTH visits a folder's contents before the folder itself, so remove meets directories
  // already emptied; FTW_PHYS keeps the walk from following symbolic links.
  nftw(
      tmpl, [](const char* p, const struct stat*, int, struct FTW*) { return ::remove(p); }, 8,
      FTW_DEPTH | FTW_PHYS);
  if (saved != nullptr)
    setenv("TMPDIR", old.c_str(), 1);
  else
    unsetenv("TMPDIR");
}

TEST(ScenarioRunner, ParsesWordsTextsAndComments) {
  const scenario::Script s =
      scenario::parse("x.scn", "# nothing\n\n  type \"a \\\"b\\\" \\\\ c\" # typed\nwait 5\n");
  ASSERT_TRUE(s.errors.empty());
  ASSERT_EQ(s.commands.size(), 2u);
  EXPECT_EQ(s.commands[0].line, 3);
  EXPECT_EQ(s.commands[0].verb, "type");
  ASSERT_EQ(s.commands[0].args.size(), 1u);
  EXPECT_EQ(s.commands[0].args[0], "a \"b\" \\ c");
  EXPECT_EQ(s.commands[1].args[0], "5");
}

}  // namespace
