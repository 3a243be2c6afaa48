// The scenario runner on a toy program: checks on the timeline and at the end, exit status by
// return and by exit, time-outs and unreadable lines.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "dos.h"
#include "scenario.h"
#include "xlib.h"

namespace {

volatile uint8_t last_key = 0;
void toy_keyboard() {
  const uint8_t b = inportb(0x60);
  if ((b & 0x80) == 0) last_key = b;
}

// Paints a 3 x 3 square of colour 5 at each left press; Esc ends it normally, 'b' through exit(0)
// as a bug report does. At the end it writes out.txt and says goodbye.
boolean toy_program() {
  x_set_mode(3, 360);
  x_mouse_init();
  setvect(9, toy_keyboard);
  last_key = 0;
  for (;;) {
    if (x_get_mouse_event(0) == 1) x_rect_fill(ButtonX - 1, ButtonY - 1, ButtonX + 1, ButtonY + 1, VisiblePageOffs, 5);
    if (last_key == 0x01) break;
    if (last_key == 0x30) {
      std::printf("bug\n");
      std::exit(0);
    }
  }
  FILE* f = dos_fopen("OUT.TXT", "wb");
  std::fputs("AB", f);
  std::fclose(f);
  std::printf("goodbye\n");
  return TRUE;
}

int run_text(const std::string& text) {
  char tmpl[] = "/tmp/qorpicg-runner-test-XXXXXX";
  const int fd = mkstemp(tmpl);
  EXPECT_GE(fd, 0);
  close(fd);
  const std::string path = tmpl;
  std::ofstream(path) << text;
  std::ofstream(path + ".fix") << "AB";
  scenario::Script script;
  EXPECT_TRUE(scenario::read_script(path, &script));
  scenario::Options options;
  options.out_dir = "/tmp";
  options.real_time_limit_s = 30;
  options.keep_on_failure = false;
  const int r = scenario::run(script, options, toy_program);
  std::remove(path.c_str());
  std::remove((path + ".fix").c_str());
  return r;
}

TEST(ScenarioRunner, VerdictsOfWholeRuns) {
  struct Case { const char* what; std::string script; int result; };
  const Case cases[] = {
      {"all pass",
       "click 100 50\nexpect pixel 101 51 5\nexpect rect 99 49 101 51 5\nexpect pixel 103 50 0\n"
       "key esc\nexpect file out.txt exists\nexpect file OUT.TXT size 2\nexpect file out.txt bytes 41 42\n"
       "expect stdout \"goodbye\"\nexpect exit 1\n",
       0},
      {"a wrong pixel", "click 100 50\nexpect pixel 100 50 6\nkey esc\n", 1},
      {"a check before the input it needs", "expect pixel 100 50 5\nclick 100 50\nkey esc\n", 1},
      {"a missing file", "key esc\nexpect file nothere.txt exists\n", 1},
      {"the end through exit(0)", "key b\nexpect file out.txt missing\nexpect stdout \"bug\"\nexpect exit 0\n", 0},
      {"exit(0) where a normal end is expected", "key b\n", 1},
      {"wrong exit status", "key esc\nexpect exit 0\n", 1},
      {"outlives its script", "timeout 2000\nclick 10 10\n", 1},
      {"unknown command", "jump 3\nkey esc\n", 1},
      {"unknown key", "key hyperspace\n", 1},
      {"unclosed text", "type \"abc\nkey esc\n", 1},
  };
  for (const Case& c : cases) EXPECT_EQ(run_text(c.script), c.result) << c.what;
}

TEST(ScenarioRunner, ParsesWordsTextsAndComments) {
  const scenario::Script s = scenario::parse("x.scn", "# nothing\n\n  type \"a \\\"b\\\" \\\\ c\" # typed\nwait 5\n");
  ASSERT_TRUE(s.errors.empty());
  ASSERT_EQ(s.commands.size(), 2u);
  EXPECT_EQ(s.commands[0].line, 3);
  EXPECT_EQ(s.commands[0].verb, "type");
  ASSERT_EQ(s.commands[0].args.size(), 1u);
  EXPECT_EQ(s.commands[0].args[0], "a \"b\" \\ c");
  EXPECT_EQ(s.commands[1].args[0], "5");
}

}  // namespace
