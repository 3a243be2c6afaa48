// The SDL window: events to the machine's feeds, pages to the screen.
#include "sdl_backend.h"

#include <SDL.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace machine {

namespace {

// Set once the process has begun to exit. The display may be what ended it (the X library exits
// when its connection breaks), and taking a window down on a dead display waits for an answer
// that never comes, at full speed; at exit the system takes the window down anyway.
bool exiting = false;
void note_exit() { exiting = true; }

// With QORPICG_PRESENT_STATS naming a file, the number of frames shown so far is kept in it
// (scripts/drag-cpu reads present rates from it while the program runs).
int stats_fd = -1;
long presents_made = 0;
void count_present() {
  ++presents_made;
  if (stats_fd < 0) return;
  char text[24];
  const int n = std::snprintf(text, sizeof text, "%ld\n", presents_made);
  if (pwrite(stats_fd, text, static_cast<size_t>(n), 0) < 0) stats_fd = -1;
}

}  // namespace

SdlBackend::SdlBackend() { std::memset(frame_, 0, sizeof frame_); }

SdlBackend::~SdlBackend() {
  if (backend() == this) attach(nullptr);
  if (exiting) return;
  if (texture_ != nullptr) SDL_DestroyTexture(texture_);
  if (renderer_ != nullptr) SDL_DestroyRenderer(renderer_);
  if (window_ != nullptr) SDL_DestroyWindow(window_);
  if (window_ != nullptr) SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

bool SdlBackend::open(const char* window_class) {
  // Registered after the backend was made, so it runs before the destructor of a static one.
  static const bool watching = std::atexit(note_exit) == 0;
  (void)watching;
  const char* stats = std::getenv("QORPICG_PRESENT_STATS");
  if (stats != nullptr && stats_fd < 0)
    stats_fd = ::open(stats, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  // The software renderer: the OpenGL path costs much memory and CPU where there is no GPU.
  // SIGTERM and SIGINT end the program as for any other: only the close box asks the exit question.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
  SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
  // SDL reads the class once, when video starts.
  if (window_class != nullptr) setenv("SDL_VIDEO_X11_WMCLASS", window_class, 0);
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    error_ = SDL_GetError();
    return false;
  }
  SDL_Rect usable{0, 0, kWidth * 2, kHeight * 2};
  if (SDL_GetDisplayUsableBounds(0, &usable) != 0) SDL_GetDisplayBounds(0, &usable);
  const int scale = integer_scale_for(usable.w, usable.h - 40);  // room for the title bar
  window_ = SDL_CreateWindow("QorPicG", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                             kWidth * scale, kHeight * scale, SDL_WINDOW_RESIZABLE);
  if (window_ != nullptr) {
    SDL_SetWindowMinimumSize(window_, kWidth, kHeight);  // the page at scale 1, no less
    renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
  }
  if (renderer_ != nullptr) {
    SDL_RenderSetLogicalSize(renderer_, kWidth, kHeight);
    SDL_RenderSetIntegerScale(renderer_, SDL_TRUE);
    // The frame's pixels (0xFFRRGGBB) in the window's own format where it is the same but for
    // the unused top byte: the software renderer then scales them as they are, several times
    // faster than through a conversion of every pixel.
    const Uint32 own = SDL_GetWindowPixelFormat(window_);
    texture_ = SDL_CreateTexture(
        renderer_, own == SDL_PIXELFORMAT_RGB888 ? own : Uint32{SDL_PIXELFORMAT_ARGB8888},
        SDL_TEXTUREACCESS_STREAMING, kWidth, kHeight);
  }
  if (texture_ == nullptr) {
    error_ = SDL_GetError();
    return false;
  }
  SDL_ShowCursor(SDL_DISABLE);  // the program draws its own
  start_ms_ = SDL_GetTicks();
  show();
  return true;
}

void SdlBackend::set_icon(const uint32_t* argb, int w, int h) {
  if (window_ == nullptr || argb == nullptr || w <= 0 || h <= 0) return;
  SDL_Surface* icon = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint32_t*>(argb), w, h, 32,
                                                         w * 4, SDL_PIXELFORMAT_ARGB8888);
  if (icon == nullptr) return;  // the window keeps the desktop's default icon
  SDL_SetWindowIcon(window_, icon);
  SDL_FreeSurface(icon);
}

uint32_t SdlBackend::now_ms() { return SDL_GetTicks() - start_ms_; }

namespace {

int button_index(uint8_t sdl_button) {
  switch (sdl_button) {
    case SDL_BUTTON_LEFT: return 0;
    case SDL_BUTTON_RIGHT: return 1;
    case SDL_BUTTON_MIDDLE: return 2;
    default: return -1;
  }
}

}  // namespace

bool sdl_event_to_input(const SDL_Event& e, Input* in) {
  *in = Input{};
  switch (e.type) {
    case SDL_QUIT: in->kind = Input::kClose; return true;
    case SDL_KEYDOWN:
    case SDL_KEYUP: {  // repeats come as more make codes
      const uint16_t code = sdl_scancode_to_set1(e.key.keysym.scancode);
      if (code == 0) return false;
      *in = key_input(code, e.type == SDL_KEYDOWN);
      return true;
    }
    case SDL_MOUSEMOTION:  // logical coordinates: the renderer maps them for its logical size
      in->kind = Input::kMove;
      in->x = e.motion.x;
      in->y = e.motion.y;
      return true;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      const int b = button_index(e.button.button);
      if (b < 0) return false;
      in->kind = Input::kButton;
      in->down = e.type == SDL_MOUSEBUTTONDOWN;
      in->index = static_cast<uint8_t>(b);
      in->x = e.button.x;
      in->y = e.button.y;
      return true;
    }
    case SDL_MOUSEWHEEL:  // vertical notches only; sideways is Shift+wheel in the program
      in->kind = Input::kWheel;
      in->x = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -e.wheel.y : e.wheel.y;
      return in->x != 0;
    default: return false;
  }
}

void SdlBackend::take_events() {
  SDL_Event e;
  while (SDL_PollEvent(&e) != 0) {
    if (e.type == SDL_WINDOWEVENT) {
      if (e.window.event == SDL_WINDOWEVENT_EXPOSED ||
          e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)
        show();
      continue;
    }
    Input in;
    if (sdl_event_to_input(e, &in) && queue_count_ < kQueue)
      queue_[(queue_head_ + queue_count_++) % kQueue] = in;
  }
}

void SdlBackend::hand_on() {
  while (queue_count_ > 0) {
    const Input& in = queue_[queue_head_];
    const bool moves = in.x != pointer_x_ || in.y != pointer_y_;
    if (in.kind == Input::kButton && in.down) {
      if (moves) {  // arrive first, press a moment later
        pointer_x_ = in.x;
        pointer_y_ = in.y;
        last_move_ms_ = now_ms();
        feed_mouse_move(in.x, in.y);
        return;
      }
      if (static_cast<int32_t>(now_ms() - (last_move_ms_ + kPressSettleMs)) < 0) return;
    }
    if (in.kind == Input::kMove) {
      if (moves) last_move_ms_ = now_ms();
      pointer_x_ = in.x;
      pointer_y_ = in.y;
    }
    feed(in);
    queue_head_ = (queue_head_ + 1) % kQueue;
    --queue_count_;
  }
}

// The program pumps many times a millisecond while it works; asking the X connection each time
// costs a system call that mostly finds nothing. It is asked once a millisecond at most, and
// straight after a wait (which woke because something came).
void SdlBackend::poll_input() {
  const uint32_t t = now_ms();
  if (woke_ || t != last_host_poll_ms_) {
    woke_ = false;
    last_host_poll_ms_ = t;
    take_events();
  }
  hand_on();
}

void SdlBackend::wait_until(uint32_t deadline_ms) {
  if (queue_count_ > 0) {  // a press waiting to settle
    const uint32_t settle = last_move_ms_ + kPressSettleMs;
    if (static_cast<int32_t>(settle - deadline_ms) < 0) deadline_ms = settle;
  }
  const int32_t left = static_cast<int32_t>(deadline_ms - now_ms());
  if (left > 0) SDL_WaitEventTimeout(nullptr, left);
  woke_ = true;
}

void SdlBackend::present(const uint8_t* page, const uint8_t* palette, const uint8_t* cursor_pbm,
                         int cursor_x, int cursor_y, uint8_t cursor_color,
                         bool cursor_in_own_colors) {
  uint32_t colours[256];
  for (int i = 0; i < 256; ++i)
    colours[i] = 0xFF000000u | static_cast<uint32_t>(dac_to_8bit(palette[i * 3])) << 16 |
                 static_cast<uint32_t>(dac_to_8bit(palette[i * 3 + 1])) << 8 |
                 dac_to_8bit(palette[i * 3 + 2]);
  for (int i = 0; i < kWidth * kHeight; ++i) frame_[i] = colours[page[i]];
  if (cursor_pbm != nullptr) {
    const int bw = cursor_pbm[0], bh = cursor_pbm[1];
    for (int r = 0; r < bh; ++r)
      for (int c = 0; c < 4 * bw; ++c) {
        const uint8_t v = cursor_pbm[2 + (c & 3) * bw * bh + r * bw + (c >> 2)];
        const int x = cursor_x + c, y = cursor_y + r;
        if (v == 0 || x < 0 || x >= kWidth || y < 0 || y >= kHeight) continue;
        frame_[y * kWidth + x] = colours[cursor_in_own_colors ? v : cursor_color];
      }
  }
  count_present();
  show_changes();
}

void SdlBackend::show() {
  if (texture_ == nullptr) return;
  SDL_UpdateTexture(texture_, nullptr, frame_, kWidth * static_cast<int>(sizeof frame_[0]));
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
  SDL_RenderClear(renderer_);
  SDL_RenderCopy(renderer_, texture_, nullptr, nullptr);
  SDL_RenderPresent(renderer_);
  std::memcpy(shown_, frame_, sizeof shown_);
  shown_whole_ = true;
}

// Scaling the page into the window is most of what a present costs. The software renderer draws
// into the window's own surface, which keeps what was drawn, so only each run of changed rows is
// drawn again, as one rectangle across its changed columns: a palette step, a brush square or the
// pointer costs what it changes on the screen, not a whole window.
void SdlBackend::show_changes() {
  if (texture_ == nullptr) return;
  if (!shown_whole_) {
    show();
    return;
  }
  constexpr int pitch = kWidth * static_cast<int>(sizeof frame_[0]);
  bool any = false;
  for (int y = 0; y < kHeight;) {
    SDL_Rect r{kWidth, y, 0, 0};
    int right = -1;
    for (; y < kHeight; ++y) {
      const uint32_t* now = frame_ + y * kWidth;
      const uint32_t* was = shown_ + y * kWidth;
      int x0 = 0, x1 = kWidth - 1;
      while (x0 < kWidth && now[x0] == was[x0]) ++x0;
      if (x0 == kWidth) break;  // the row is as shown: the run ends
      while (now[x1] == was[x1]) --x1;
      if (r.h == 0) r.y = y;
      ++r.h;
      if (x0 < r.x) r.x = x0;
      if (x1 > right) right = x1;
    }
    ++y;
    if (r.h == 0) continue;
    r.w = right - r.x + 1;
    SDL_UpdateTexture(texture_, &r, frame_ + r.y * kWidth + r.x, pitch);
    SDL_RenderCopy(renderer_, texture_, &r, &r);
    for (int row = r.y; row < r.y + r.h; ++row)
      std::memcpy(shown_ + row * kWidth + r.x, frame_ + row * kWidth + r.x,
                  static_cast<size_t>(r.w) * sizeof frame_[0]);
    any = true;
  }
  if (any) SDL_RenderPresent(renderer_);
}

void SdlBackend::text_mode() {
  std::memset(frame_, 0, sizeof frame_);
  show();
}

void SdlBackend::set_title(const char* title) {
  if (window_ != nullptr) SDL_SetWindowTitle(window_, title);
}

// The desktop's own resolution: the renderer's logical size keeps the page at an integer scale,
// letterboxed, and maps the pointer back to logical coordinates as in a window. Full screen is
// the window manager's to grant; where none runs (a bare X server), SDL would take the window
// for full screen while it keeps its size, so the page would be drawn and the pointer mapped for
// a size it has not: a borderless window over the whole display does instead.
void SdlBackend::set_fullscreen(bool on) {
  if (window_ == nullptr) return;
  if (on && !emulated_fullscreen_ && !sdl_window_manager_present(window_)) {
    SDL_GetWindowPosition(window_, &windowed_.x, &windowed_.y);
    SDL_GetWindowSize(window_, &windowed_.w, &windowed_.h);
    SDL_Rect bounds{0, 0, windowed_.w, windowed_.h};
    SDL_GetDisplayBounds(SDL_GetWindowDisplayIndex(window_), &bounds);
    SDL_SetWindowBordered(window_, SDL_FALSE);
    SDL_SetWindowPosition(window_, bounds.x, bounds.y);
    SDL_SetWindowSize(window_, bounds.w, bounds.h);
    emulated_fullscreen_ = true;
  } else if (!on && emulated_fullscreen_) {
    SDL_SetWindowBordered(window_, SDL_TRUE);
    SDL_SetWindowSize(window_, windowed_.w, windowed_.h);
    SDL_SetWindowPosition(window_, windowed_.x, windowed_.y);
    emulated_fullscreen_ = false;
  } else if (!emulated_fullscreen_) {
    SDL_SetWindowFullscreen(window_, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
  }
  show();
}

void SdlBackend::fatal_message(const char* title, const char* text) {
  SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, title, text, window_);
}

}  // namespace machine
