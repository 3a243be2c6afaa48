// The floor an SDL program can reach: a window like the editor's (software renderer, a 360 x 240
// page of palette indices scaled by an integer), presenting a frame when the pointer moved, at
// most once per 16 ms, and otherwise asleep in SDL_WaitEventTimeout. scripts/drag-cpu measures
// the editor against it. Any key or the close box ends it. With QORPICG_PRESENT_STATS naming a
// file, the number of presents so far is kept in it, as the editor does. With a second argument
// N it also presents N frames a second on its own, each a page of its own (a set played), and
// otherwise sleeps until the next one is due.
#include <SDL.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

constexpr int kWidth = 360, kHeight = 240;
constexpr uint32_t kPresentMs = 16;

struct Window {
  SDL_Window* window = nullptr;
  SDL_Renderer* renderer = nullptr;
  SDL_Texture* texture = nullptr;
  std::vector<uint8_t> page = std::vector<uint8_t>(kWidth * kHeight);
  std::vector<uint32_t> frame = std::vector<uint32_t>(kWidth * kHeight);
  uint32_t colours[256];
  int x = 0, y = 0;
};

bool open(Window& w, int scale) {
  SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
  w.window = SDL_CreateWindow("bare window", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                              kWidth * scale, kHeight * scale, SDL_WINDOW_RESIZABLE);
  if (w.window != nullptr) w.renderer = SDL_CreateRenderer(w.window, -1, SDL_RENDERER_SOFTWARE);
  if (w.renderer == nullptr) return false;
  SDL_RenderSetLogicalSize(w.renderer, kWidth, kHeight);
  SDL_RenderSetIntegerScale(w.renderer, SDL_TRUE);
  w.texture = SDL_CreateTexture(w.renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                kWidth, kHeight);
  SDL_ShowCursor(SDL_DISABLE);
  for (int i = 0; i < 256; ++i) w.colours[i] = 0xFF000000u | static_cast<uint32_t>(i * 0x010101);
  return w.texture != nullptr;
}

// What the editor's presenter does per frame: the page through the palette, a cursor on top.
void present(Window& w) {
  for (int i = 0; i < kWidth * kHeight; ++i) w.frame[i] = w.colours[w.page[i]];
  for (int r = 0; r < 8; ++r)
    for (int c = 0; c <= r && w.x + c < kWidth && w.y + r < kHeight; ++c)
      w.frame[(w.y + r) * kWidth + w.x + c] = ~0u;
  SDL_UpdateTexture(w.texture, nullptr, w.frame.data(), kWidth * 4);
  SDL_SetRenderDrawColor(w.renderer, 0, 0, 0, 255);
  SDL_RenderClear(w.renderer);
  SDL_RenderCopy(w.renderer, w.texture, nullptr, nullptr);
  SDL_RenderPresent(w.renderer);
}

// False when the event ends the program.
bool take(Window& w, const SDL_Event& e, bool* dirty) {
  switch (e.type) {
    case SDL_QUIT:
    case SDL_KEYDOWN: return false;
    case SDL_MOUSEMOTION:
      w.x = e.motion.x < 0 ? 0 : e.motion.x >= kWidth ? kWidth - 1 : e.motion.x;
      w.y = e.motion.y < 0 ? 0 : e.motion.y >= kHeight ? kHeight - 1 : e.motion.y;
      if ((e.motion.state & SDL_BUTTON_LMASK) != 0) w.page[w.y * kWidth + w.x] = 200;  // paint
      *dirty = true;
      return true;
    default: return true;
  }
}

}  // namespace

int main(int argc, char** argv) {
  const int scale = argc > 1 ? std::atoi(argv[1]) : 2;
  const int fps = argc > 2 ? std::atoi(argv[2]) : 0;
  Window w;
  if (!open(w, scale > 0 ? scale : 2)) {
    std::fprintf(stderr, "bare_window: %s\n", SDL_GetError());
    return 1;
  }
  const char* stats = std::getenv("QORPICG_PRESENT_STATS");
  const int stats_fd =
      stats != nullptr ? ::open(stats, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644) : -1;
  present(w);
  long presents = 1;
  uint32_t last = SDL_GetTicks();
  bool dirty = false, running = true;
  // The frames of the set: three pages of their own patterns.
  std::vector<std::vector<uint8_t>> frames(3, std::vector<uint8_t>(kWidth * kHeight));
  for (int f = 0; f < 3; ++f)
    for (int i = 0; i < kWidth * kHeight; ++i)
      frames[f][i] = static_cast<uint8_t>((i % kWidth + i / kWidth * (f + 1)) % 251);
  const uint32_t started = SDL_GetTicks();
  long frame = 0;
  while (running) {
    const uint32_t now = SDL_GetTicks();
    int wait = dirty ? static_cast<int>(last + kPresentMs - now) : 1000;
    if (fps > 0) {
      const uint32_t due = started + static_cast<uint32_t>((frame + 1) * 1000 / fps);
      if (static_cast<int32_t>(now - due) >= 0) {
        ++frame;
        w.page = frames[frame % 3];
        dirty = true;
      }
      const int to_next = static_cast<int>(due - now);
      if (to_next < wait) wait = to_next;
    }
    SDL_Event e;
    if (SDL_WaitEventTimeout(&e, wait > 0 ? wait : 0) != 0) {
      running = take(w, e, &dirty);
      while (running && SDL_PollEvent(&e) != 0) running = take(w, e, &dirty);
    }
    if (dirty && static_cast<int32_t>(SDL_GetTicks() - (last + kPresentMs)) >= 0) {
      last = SDL_GetTicks();  // the interval counts from the start of a present, as the editor's
      present(w);
      ++presents;
      if (stats_fd >= 0) {
        char text[24];
        const int n = std::snprintf(text, sizeof text, "%ld\n", presents);
        if (pwrite(stats_fd, text, static_cast<size_t>(n), 0) < 0) return 1;
      }
      dirty = false;
    }
  }
  SDL_Quit();
  return 0;
}
