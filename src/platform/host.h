// What the DOS program never had: the host window and the process.
#pragma once

namespace host {

void set_title(const char* title);   // the window's title; the script backend records it
const char* title();                 // the title last set ("" before any)
void set_fullscreen(bool on);        // integer scale, letterboxed; the pointer still maps exactly
bool fullscreen();
void toggle_fullscreen();
// SIGTERM, SIGINT and SIGHUP: the handler runs at the next pump (never inside the signal
// itself) with a short reason ("SIGTERM"), then the process ends by that signal as it does
// today (default action re-raised). Without a handler: today's behaviour.
void set_emergency_handler(void (*handler)(const char* reason));

}  // namespace host
