// What the DOS program never had: the host window and the process.
#pragma once

namespace host {

void set_title(const char* title);  // the window's title; the script backend records it
const char* title();                // the title last set ("" before any)
void set_fullscreen(bool on);       // integer scale, letterboxed; the pointer still maps exactly
bool fullscreen();
void toggle_fullscreen();  // also F11 and Alt+Enter, taken by the machine before the program
// SIGTERM, SIGINT and SIGHUP: the handler runs at the next pump (never inside the signal
// itself) with a short reason ("SIGTERM"), then the process ends by that signal as it does
// today (default action re-raised). Without a handler: today's behaviour.
void set_emergency_handler(void (*handler)(const char* reason));
// The window's close box: the handler runs at the next pump, not nested in itself. Without one a
// close only sets a flag (the machine's close_requested).
void set_close_handler(void (*handler)());
// The handler set now, or null (a modal window puts its own in place and the former one back).
using CLOSE_HANDLER = void (*)();
CLOSE_HANDLER close_handler();

}  // namespace host
