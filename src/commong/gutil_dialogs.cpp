// GUTIL modal dialogs: message, error, yes/no question, one-line input and memory status. Each
// sizes its shared window from its texts, draws it, polls until answered and erases it again.
#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "dos.h"
#include "gui.h"
#include "gutil.h"
#include "keybrd.h"
#include "keybrda.h"
#include "xlib.h"

namespace {

// Scan codes of the keys the yes/no question reads by their state.
constexpr int kScanY = 0x15;
constexpr int kScanN = 0x31;

// A formatted dialog text: at most dialog_text_length characters, longer text is cut.
struct DialogText {
  char buf[dialog_text_length + 1];
  DialogText(const char* format, va_list args) {
    buf[0] = '\0';
    if (format) std::vsnprintf(buf, sizeof buf, format, args);
  }
};

// The keys struck while a dialog was open were meant for it: their codes must not reach the
// next reader of the key buffer (an Esc code would cancel the next line editor at once).
void close_dialog(WINDOW_TYPE& w) {
  w.erase();
  ClearKeys();
}

BUTTON_TYPE* button_at(BUTTON_ARRAY& group, int i) {
  return i < group.live_count() ? group.buttons[i] : nullptr;
}

// Waits for a click on button 0 of ok_button, Esc, or (when enter_closes) Enter.
void wait_ok(const boolean hid_page, const bool enter_closes) {
  for (;;) {
    const int event = x_get_mouse_event(0);
    if (ok_button.check(event, hid_page) == 0) return;
    if (get_esc_state()) return;
    if (enter_closes && get_enter_state()) return;
  }
}

}  // namespace

void do_error_message(const char* title, const char* msg, ...) {
  va_list args;
  va_start(args, msg);
  const DialogText t(msg, args);
  va_end(args);

  error_window.new_title(title);
  if (BUTTON_TYPE* ok = button_at(ok_button, 0)) ok->new_text("Ok", -1);
  error_window.new_size(std::max(100, x_window_strlen(t.buf)) + 20, x_window_strhgt(t.buf) + 60);
  error_window.draw();
  error_window.printf_cent("%s", t.buf);
  // Any clicked button or Esc closes it; Enter does not.
  for (;;) {
    const int event = x_get_mouse_event(0);
    if (ok_button.check(event, TRUE) != -1) break;
    if (get_esc_state()) break;
  }
  close_dialog(error_window);
}

void do_message_window(const char* title, const char* msg, ...) {
  ok_window.new_title(title);
  va_list args;
  va_start(args, msg);
  const DialogText t(msg, args);
  va_end(args);

  // A text of several lines is as wide as its widest and one text line taller per line break.
  const int w = std::max({x_window_strlen(t.buf), x_strlen(title) + 20, 50});
  ok_window.new_size(w + 50, 65 + x_window_strhgt(t.buf) - x_window_strhgt(""));
  ok_window.move_buttons();
  ok_window.draw();
  ok_window.printf_cent("%s", t.buf);
  wait_ok(FALSE, true);
  close_dialog(ok_window);
}

boolean get_choice(const char* msg, const char* title) {
  choice_window.new_title(title);
  // A question of several lines (the text after the last line break gets " [Y/N]?") is as wide
  // as its widest line and one text line taller per line break.
  const int more = x_window_strhgt(msg) - x_window_strhgt("");
  const char* last = msg ? std::strrchr(msg, '\n') : nullptr;
  const int w = std::max({x_window_strlen(msg),
                          last ? x_strlen(last + 1) + x_strlen(" [Y/N]?") : x_strlen(msg),
                          x_strlen(title), 50});
  int width = w + 50;
  int height = 65 + more;
  if (choice_window.vertical && choice_window.horizontal) {
    // Tiled frames come in whole tiles.
    width = ((w + 50 + 2 * choice_window.vertical->width) & ~15) + 11;
    height = ((2 * choice_window.horizontal->height + 50 + (more > 0 ? more + 15 : 0)) & ~15) + 12;
  }
  choice_window.new_size(width, height);
  choice_window.move_buttons();
  choice_window.draw();
  choice_window.printf_cent("%s [Y/N]?", msg ? msg : "");

  boolean answer = FALSE;
  for (;;) {
    const int event = x_get_mouse_event(0);
    const int clicked = yes_buttons.check(event, FALSE);
    if (clicked == 0) answer = TRUE;
    bool done = clicked == 0 || clicked == 1;
    // A click seen in the same pass as Esc or N keeps its answer.
    if (get_esc_state() || key_press[kScanN]) {
      done = true;
    } else if (key_press[kScanY]) {
      answer = TRUE;
      done = true;
    }
    if (done) break;
  }
  close_dialog(choice_window);
  return answer;
}

namespace {

// The three buttons of get_choice3 in the look of the yes/no buttons, made for each question
// (and freed with it, so that the memory report at exit balances).
void make_three_buttons(BUTTON_ARRAY& group, const char* const labels[3]) {
  const BUTTON_TYPE* like = button_at(yes_buttons, 0);
  const int half = ScrnPhysicalPixelWidth / 2;
  for (int i = 0; i < 3; ++i)
    group.new_button(half - 66 + 46 * i, 150, 40, like ? like->height : 16, labels[i], nullptr,
                     like ? like->pic : nullptr, like ? like->tile : FALSE,
                     like ? like->border_width : 2, TRUE, nullptr, like ? like->bg_color : 89,
                     like ? like->text_color : 224, FALSE);
}

// The scan code of a letter key, or 0.
int letter_scan(char c) {
  // The letter rows of the keyboard from scan code 0x10 on.
  static const char keys[] = "qwertyuiop\0\0\0\0asdfghjkl\0\0\0\0\0zxcvbnm";
  if (c == '\0') return 0;
  c = static_cast<char>(c | 0x20);
  for (size_t i = 0; i + 1 < sizeof keys; ++i)
    if (keys[i] == c) return 0x10 + static_cast<int>(i);
  return 0;
}

}  // namespace

int get_choice3(const char* msg, const char* title, const char* first, const char* second,
                const char* third) {
  const char* const labels[3] = {first, second, third};
  BUTTON_ARRAY group;
  make_three_buttons(group, labels);
  int scans[3];
  for (int i = 0; i < 3; ++i) scans[i] = labels[i] != nullptr ? letter_scan(labels[i][0]) : 0;
  BUTTON_ARRAY* kept = choice_window.buttons;
  choice_window.buttons = &group;
  choice_window.new_title(title);
  const int more = x_window_strhgt(msg) - x_window_strhgt("");
  const int w = std::max({x_window_strlen(msg), x_strlen(title), 3 * 46 + 10});
  int width = w + 30;
  int height = 65 + more;
  if (choice_window.vertical && choice_window.horizontal) {
    width = ((w + 30 + 2 * choice_window.vertical->width) & ~15) + 11;
    height = ((2 * choice_window.horizontal->height + 50 + (more > 0 ? more + 15 : 0)) & ~15) + 12;
  }
  choice_window.new_size(width, height);
  choice_window.move_buttons();
  choice_window.draw();
  choice_window.printf_cent("%s", msg ? msg : "");

  bool free[3] = {false, false, false};
  int answer = -1;
  while (answer < 0) {
    const int event = x_get_mouse_event(0);
    const int clicked = group.check(event, FALSE);
    if (clicked >= 0 && clicked < 3)
      answer = clicked;
    else if (get_esc_state())
      answer = 2;
    else
      for (int i = 0; i < 3 && answer < 0; ++i)
        if (scans[i] != 0 && key_press[scans[i]] && free[i]) answer = i;
    // A letter key counts once it has gone down in this window, not while still held from before.
    for (int i = 0; i < 3; ++i)
      if (scans[i] != 0 && !key_press[scans[i]]) free[i] = true;
  }
  close_dialog(choice_window);
  choice_window.buttons = kept;
  return answer;
}

boolean do_input_window(const int c, const int length, const char* title, const char* msg,
                        char* string) {
  choice_window.new_title(title);
  // The question's buttons become "Ok" and "Cancel" for this run only.
  BUTTON_TYPE* b0 = button_at(yes_buttons, 0);
  BUTTON_TYPE* b1 = button_at(yes_buttons, 1);
  const int w0 = b0 ? b0->width : 0;
  const int w1 = b1 ? b1->width : 0;
  if (b0) b0->new_text("Ok", -1);
  if (b1) b1->new_text("Cancel", -1);

  choice_window.new_size(std::max(length * 6 + 6, x_strlen(msg)) + 20, 102);
  choice_window.draw();
  choice_window.printf_cent("%s", msg ? msg : "");
  choice_window.printf(" ");
  choice_window.printf(" ");
  int mouse_return = -1;
  ClearKeys();  // the editor reads only what is typed here
  const boolean accepted = choice_window.input_string(length, c, string, &mouse_return, 0, -1);
  close_dialog(choice_window);

  if (b0) b0->new_text("Yes", w0);
  if (b1) b1->new_text("No", w1);
  return accepted;
}

void memory_window(const unsigned long init_mem) {
  ok_window.new_title("Memory Status");
  ok_window.new_size(180, 105);
  ok_window.move_buttons();
  ok_window.draw();
  ok_window.printf("   Initial Memory = %ld bytes", static_cast<long>(init_mem));
  ok_window.printf("Current Available = %ld bytes", farcoreleft());
  switch (farheapcheck()) {
    case -1: ok_window.printf("FarHeapCheck() = Heap Corrupt! (-1)"); break;
    case 1: ok_window.printf("FarHeapCheck() = No Heap (1)"); break;
    case 2: ok_window.printf("FarHeapCheck() = Heap Ok (2)"); break;
    default: break;
  }
  wait_ok(FALSE, true);
  close_dialog(ok_window);
}
