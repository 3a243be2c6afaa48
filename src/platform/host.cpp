// The host's window title and full screen, and the process's ending signals.
#include "host.h"

#include <signal.h>

#include <cstring>

#include "machine.h"
#include "machine_state.h"

namespace {

// The title outlives any backend, but not an attach: a new machine starts untitled.
char title_text[512];
bool full_screen = false;

// Written by the signal handler, read by the pump.
volatile sig_atomic_t pending_signal = 0;
volatile sig_atomic_t handling = 0;
void (*emergency)(const char* reason) = nullptr;

constexpr int kEndingSignals[] = {SIGTERM, SIGINT, SIGHUP};

const char* reason_of(int sig) {
  switch (sig) {
    case SIGTERM: return "SIGTERM";
    case SIGINT: return "SIGINT";
    case SIGHUP: return "SIGHUP";
    default: return "signal";
  }
}

// Only notes the signal: the program is in the middle of something. A second signal while the
// handler already runs (a handler stuck on a dead disk) ends the process at once.
extern "C" void on_ending_signal(int sig) {
  if (handling != 0) {
    signal(sig, SIG_DFL);
    raise(sig);
    return;
  }
  pending_signal = sig;
}

void install(int sig, bool ours) {
  struct sigaction old {};
  sigaction(sig, nullptr, &old);
  if (old.sa_handler == SIG_IGN) return;  // started with it ignored (nohup): keep it so
  struct sigaction sa {};
  sa.sa_handler = ours ? on_ending_signal : SIG_DFL;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;  // the program's file calls go on undisturbed
  sigaction(sig, &sa, nullptr);
}

[[noreturn]] void end_by(int sig) {
  signal(sig, SIG_DFL);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, sig);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  raise(sig);
  _exit(128 + sig);  // not reached: the default action of these signals ends the process
}

}  // namespace

namespace host {

void set_title(const char* title) {
  if (title == nullptr) title = "";
  if (title != title_text) {
    std::strncpy(title_text, title, sizeof title_text - 1);
    title_text[sizeof title_text - 1] = 0;
  }
  machine::backend()->set_title(title_text);
}

const char* title() { return title_text; }

void set_fullscreen(bool on) {
  full_screen = on;
  machine::backend()->set_fullscreen(on);
}

bool fullscreen() { return full_screen; }

void toggle_fullscreen() { set_fullscreen(!full_screen); }

void set_emergency_handler(void (*handler)(const char* reason)) {
  emergency = handler;
  for (int sig : kEndingSignals) install(sig, handler != nullptr);
}

void set_close_handler(void (*handler)()) { machine::set_close_handler(handler); }
CLOSE_HANDLER close_handler() { return machine::close_handler(); }

}  // namespace host

namespace machine {
namespace detail {

// Key indices as Input gives them: the make code, + 0x80 for the prefixed ones.
constexpr uint8_t kF11 = 0x57, kEnter = 0x1C, kPadEnter = 0x9C, kAlt = 0x38, kRightAlt = 0xB8;
bool alt_down[2];
bool taken_down[256];  // keys whose press was taken here, so their release is taken too

void reset_host() {
  title_text[0] = 0;
  full_screen = false;
  std::memset(alt_down, 0, sizeof alt_down);
  std::memset(taken_down, 0, sizeof taken_down);
}

// F11 and Alt+Enter are taken here, before the program sees them, in every loop of it (dialogs
// too); the editor's table of keys lists them for its texts only.
bool take_host_key(const Input& key) {
  if (key.index == kAlt || key.index == kRightAlt) alt_down[key.index == kRightAlt] = key.down;
  if (!key.down) {
    const bool taken = taken_down[key.index];
    taken_down[key.index] = false;
    return taken;
  }
  const bool alt = alt_down[0] || alt_down[1];
  if (key.index != kF11 && !(alt && (key.index == kEnter || key.index == kPadEnter))) return false;
  // A held key repeats its press: one switch per stroke.
  if (!taken_down[key.index]) host::toggle_fullscreen();
  taken_down[key.index] = true;
  return true;
}

void run_emergency() {
  const int sig = pending_signal;
  if (sig == 0 || handling != 0) return;
  handling = 1;
  if (emergency != nullptr) emergency(reason_of(sig));
  end_by(sig);
}

}  // namespace detail
}  // namespace machine
