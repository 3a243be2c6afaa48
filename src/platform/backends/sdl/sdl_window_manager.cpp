// Whether a window manager runs on the window's X display. Kept apart: the X headers define
// macros (None, Bool, Status, ...) that nothing else should see.
#include <SDL.h>
#include <SDL_syswm.h>

#include "sdl_backend.h"

#if defined(SDL_VIDEO_DRIVER_X11)
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#endif

namespace machine {

bool sdl_window_manager_present(SDL_Window* window) {
#if defined(SDL_VIDEO_DRIVER_X11)
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11)
    return true;
  Display* display = info.info.x11.display;
  // An EWMH window manager names its check window on the root window.
  const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", True);
  if (check == None) return false;
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  const int r = XGetWindowProperty(display, DefaultRootWindow(display), check, 0, 1, False,
                                   XA_WINDOW, &type, &format, &count, &after, &data);
  const bool present = r == Success && data != nullptr && count == 1;
  if (data != nullptr) XFree(data);
  return present;
#else
  (void)window;
  return true;  // other video systems always have their compositor
#endif
}

}  // namespace machine
