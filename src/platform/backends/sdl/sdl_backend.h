// The window backend: one resizable SDL window showing the visible page at an integer scale,
// letterboxed, through SDL's software renderer (light where there is no GPU). Host keys become
// set-1 bytes, window coordinates logical ones, the close box a close request.
//
//   machine::SdlBackend window;
//   if (!window.open()) { fprintf(stderr, "%s\n", window.error()); return 0; }
//   machine::attach(&window);
//   ... run the program ...
//   machine::attach(nullptr);
#pragma once

#include <cstdint>
#include <string>

#include "machine.h"

union SDL_Event;
struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;

namespace machine {

// The set-1 code of a key by its SDL scancode (0xE0-prefixed keys above 0xFF); 0 for keys the
// PC keyboard of this program has not (media keys, Pause).
uint16_t sdl_scancode_to_set1(int sdl_scancode);

// The machine's input for one host event (keys with their set-1 bytes); false for events that are
// not input to the program (window events, keys the PC has not, wheels turned sideways).
bool sdl_event_to_input(const SDL_Event& event, Input* in);

// 6-bit palette intensity to 8 bits.
uint8_t dac_to_8bit(uint8_t six_bit);

// Whether a window manager runs that can grant full screen (always on other systems than X11).
bool sdl_window_manager_present(SDL_Window* window);

// The largest integer scale at which a 360 x 240 page fits a usable area of w x h pixels.
int integer_scale_for(int w, int h);

class SdlBackend : public Backend {
 public:
  SdlBackend();
  ~SdlBackend() override;
  SdlBackend(const SdlBackend&) = delete;
  SdlBackend& operator=(const SdlBackend&) = delete;

  // Opens the window titled "QorPicG", no smaller than one page at scale 1; false with error()
  // set when there is no display. window_class is the X11 class (WM_CLASS) that docks match
  // against the menu entry (null: SDL's own, the executable's name); the environment's
  // SDL_VIDEO_X11_WMCLASS still wins.
  bool open(const char* window_class = nullptr);
  // The window's own icon (_NET_WM_ICON): w x h pixels 0xAARRGGBB, row by row.
  void set_icon(const uint32_t* argb, int w, int h);
  const char* error() const { return error_.c_str(); }

  uint32_t now_ms() override;
  void poll_input() override;
  void wait_until(uint32_t deadline_ms) override;
  void present(const uint8_t* page, const uint8_t* palette, const uint8_t* cursor_pbm, int cursor_x,
               int cursor_y, uint8_t cursor_color, bool cursor_in_own_colors) override;
  void text_mode() override;
  void fatal_message(const char* title, const char* text) override;
  void set_title(const char* title) override;
  void set_fullscreen(bool on) override;

  // A press the host reports together with the pointer's arrival (a synthetic "move and click")
  // is handed on this long after the move, so that the program has polled with the pointer there.
  static constexpr uint32_t kPressSettleMs = 20;

 private:
  void show();          // the last frame again, the whole window (after an expose or a resize)
  void show_changes();  // only the rows of the frame that differ from the one shown
  void take_events();
  void hand_on();

  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* texture_ = nullptr;
  uint32_t start_ms_ = 0;
  uint32_t frame_[kWidth * kHeight];
  uint32_t shown_[kWidth * kHeight];  // the frame as the window shows it
  bool shown_whole_ = false;          // shown_ holds what the window shows
  static constexpr int kQueue = 1024;
  Input queue_[kQueue];  // read from the host, not yet handed on (a press may wait to settle)
  int queue_head_ = 0, queue_count_ = 0;
  uint32_t last_move_ms_ = 0;
  uint32_t last_host_poll_ms_ = 0;
  bool woke_ = true;                  // a wait ended: the host has something, or time has come
  bool emulated_fullscreen_ = false;  // a borderless window over the display (no window manager)
  struct {
    int x, y, w, h;
  } windowed_ = {0, 0, 0, 0};  // where the window was before
  int pointer_x_ = -1, pointer_y_ = -1;
  std::string error_;
};

}  // namespace machine
