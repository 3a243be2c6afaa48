// Host services: the mouse wheel in the mouse model, the window title and full screen as the
// script backend records them, and the ending signals handed to the program at a pump.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "dos.h"
#include "host.h"
#include "machine.h"
#include "script_backend.h"
#include "xlib.h"

namespace {

using machine::ScriptBackend;

TEST(Wheel, StepsAddUpUntilReadAndOnlyWithAMouse) {
  ScriptBackend sb;
  x_set_mode(3, 360);
  sb.wheel(2).wheel(-5).wheel(1);
  sb.run_until(sb.cursor());
  EXPECT_EQ(x_get_mouse_wheel(), 0) << "no driver yet: the notches went nowhere";

  x_mouse_init();
  sb.wheel(2).wheel(-5).wheel(1);
  sb.run_until(sb.cursor());
  EXPECT_EQ(x_get_mouse_wheel(), -2);
  EXPECT_EQ(x_get_mouse_wheel(), 0) << "reading clears the count";

  sb.wheel(3);
  sb.run_until(sb.cursor());
  x_mouse_init();
  EXPECT_EQ(x_get_mouse_wheel(), 0) << "a reset driver starts at nought";
  sb.wheel(3);
  sb.run_until(sb.cursor());
  x_mouse_remove();
  EXPECT_EQ(x_get_mouse_wheel(), 0);
}

TEST(Wheel, AFreeSpinningWheelSaturatesInsteadOfWrapping) {
  ScriptBackend sb;
  x_set_mode(3, 360);
  x_mouse_init();
  for (int i = 0; i < 3; ++i) machine::feed_mouse_wheel(30000);
  EXPECT_EQ(x_get_mouse_wheel(), 32767);
  for (int i = 0; i < 3; ++i) machine::feed_mouse_wheel(-30000);
  EXPECT_EQ(x_get_mouse_wheel(), -32768);
}

TEST(Window, TitlesAreRecordedInOrderAndANewMachineStartsUntitled) {
  {
    ScriptBackend sb;
    EXPECT_STREQ(host::title(), "");
    host::set_title("QorPicG - a.cif");
    host::set_title("QorPicG - a.cif *");
    host::set_title(host::title());  // its own text again
    EXPECT_STREQ(host::title(), "QorPicG - a.cif *");
    ASSERT_EQ(sb.titles().size(), 3u);
    EXPECT_EQ(sb.titles()[0], "QorPicG - a.cif");
    EXPECT_EQ(sb.titles()[2], "QorPicG - a.cif *");

    const std::string long_name(2000, 'x');
    host::set_title(long_name.c_str());
    const std::string kept = host::title();
    EXPECT_FALSE(kept.empty());
    EXPECT_EQ(long_name.compare(0, kept.size(), kept), 0) << "a long title is cut, not garbled";
  }
  ScriptBackend next;
  EXPECT_STREQ(host::title(), "");
  EXPECT_FALSE(host::fullscreen());
}

TEST(Window, FullScreenTogglesAndReachesTheBackend) {
  ScriptBackend sb;
  EXPECT_FALSE(host::fullscreen());
  host::toggle_fullscreen();
  EXPECT_TRUE(host::fullscreen());
  EXPECT_TRUE(sb.fullscreen_seen());
  host::set_fullscreen(false);
  EXPECT_FALSE(sb.fullscreen_seen());
  host::toggle_fullscreen();
  host::toggle_fullscreen();
  EXPECT_FALSE(host::fullscreen());
}

// ---- Ending signals, each in a child process: what it wrote to a pipe, and how it ended. ----

int report_fd = -1;
void say(const char* s) {
  if (write(report_fd, s, std::char_traits<char>::length(s)) < 0) _exit(3);
}
void handler_saying_reason(const char* reason) {
  say("handler:");
  say(reason);
}
void handler_hit_again(const char*) {
  say("handler;");
  raise(SIGTERM);  // a second signal while the handler runs ends the process at once
  say("survived");
}

struct SignalCase {
  const char* what;
  void (*handler)(const char*);
  int sig;
  bool ignored_at_start;
  const char* said;  // everything the child wrote
  int ended_by;      // 0: exited normally (status 7)
};

void run_child(const SignalCase& c) {
  if (c.ignored_at_start) signal(c.sig, SIG_IGN);
  ScriptBackend sb;
  host::set_emergency_handler(c.handler);
  raise(c.sig);
  say("raised;");   // the handler never runs inside the signal
  machine::pump();  // ... but at the next pump
  say("pumped;");
  _exit(7);
}

TEST(EndingSignals, HandlerRunsAtThePumpThenTheSignalEndsTheProcess) {
  const SignalCase cases[] = {
      {"no handler: the signal's default action", nullptr, SIGTERM, false, "", SIGTERM},
      {"SIGTERM", handler_saying_reason, SIGTERM, false, "raised;handler:SIGTERM", SIGTERM},
      {"SIGINT", handler_saying_reason, SIGINT, false, "raised;handler:SIGINT", SIGINT},
      {"SIGHUP", handler_saying_reason, SIGHUP, false, "raised;handler:SIGHUP", SIGHUP},
      {"a second signal inside the handler", handler_hit_again, SIGTERM, false, "raised;handler;",
       SIGTERM},
      {"ignored at start (nohup) stays ignored", handler_saying_reason, SIGHUP, true,
       "raised;pumped;", 0},
  };
  for (const SignalCase& c : cases) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      close(fds[0]);
      report_fd = fds[1];
      run_child(c);
    }
    close(fds[1]);
    std::string said;
    char buf[64];
    for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;)
      said.append(buf, static_cast<size_t>(n));
    close(fds[0]);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_EQ(said, c.said) << c.what;
    if (c.ended_by == 0) {
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 7) << c.what;
    } else {
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.ended_by) << c.what;
    }
  }
}

}  // namespace

// F11 and Alt+Enter are the host's: they switch full screen wherever the program polls (a dialog
// that only waits as much as the main loop), once a stroke, and never reach the keyboard handler.
namespace {
int isr_bytes = 0;
void count_isr() { ++isr_bytes; }
}  // namespace

TEST(Window, F11AndAltEnterSwitchFullScreenWhereverTheProgramPolls) {
  namespace key = machine::key;
  ScriptBackend sb;
  setvect(9, count_isr);
  auto settle = [&] {
    for (int i = 0; i < 50; ++i) delay(20);
  };
  sb.key(key::kF11);
  settle();
  EXPECT_TRUE(host::fullscreen());
  EXPECT_EQ(isr_bytes, 0) << "F11 is not the program's";
  // Held: the host repeats the press.
  sb.key_down(key::kF11)
      .wait(100)
      .key_down(key::kF11)
      .wait(100)
      .key_down(key::kF11)
      .wait(100)
      .key_up(key::kF11);
  settle();
  EXPECT_FALSE(host::fullscreen()) << "one switch a stroke";
  sb.key_with(key::kLeftAlt, key::kPadEnter);
  settle();
  EXPECT_TRUE(host::fullscreen());
  EXPECT_EQ(isr_bytes, 2) << "the program sees Alt going down and up, not the Enter";
  sb.key(key::kEnter);
  settle();
  EXPECT_TRUE(host::fullscreen()) << "Enter alone is the program's";
  EXPECT_EQ(isr_bytes, 4);
  host::set_fullscreen(false);
}
