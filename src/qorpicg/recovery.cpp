// Unsaved work kept when the editor is ended from outside (SIGTERM, SIGINT, SIGHUP), loses its
// display or ends with a fatal error report: the whole set and the palette are written beside
// the user's files, and the next start in that folder says where they are.
#include <cstdio>
#include <cstdlib>

#include "dos.h"
#include "fileutil.h"
#include "gutil.h"
#include "history.h"
#include "host.h"
#include "qorpicg.h"
#include "qorputil.h"

namespace {

constexpr const char* kRecoveredPictures = "qorpicg-recovered.cif";
constexpr const char* kRecoveredPalette = "qorpicg-recovered.pal";

// Set from start-up to the normal shutdown; a recovery runs at most once.
boolean armed = FALSE;

boolean any_picture() {
  for (int i = 0; i < pictures.num_pics && i < MAX_QOR_PICS; ++i)
    if (pictures.pics[i] != nullptr) return TRUE;
  return FALSE;
}

void report(const char* text, const char* reason) {
  std::fprintf(stderr, "QorPicG: %s (%s)\n", text, reason);
  write_log_entry("%s (%s), recover_pictures()", text, reason);
}

void emergency(const char* reason) { recover_pictures(reason); }

void at_exit() { recover_pictures("ended without a normal shutdown"); }

}  // namespace

void recover_pictures(const char* reason) {
  if (!armed) return;
  armed = FALSE;
  if (!pictures_dirty() && !history_changing()) return;
  const boolean pics_ok = any_picture() ? pictures.save_cif(kRecoveredPictures) : TRUE;
  const boolean pal_ok = pal != nullptr ? save_qorpal(kRecoveredPalette, pal) : TRUE;
  if (pics_ok && pal_ok) {
    report(any_picture()
               ? "Unsaved pictures written to qorpicg-recovered.cif and qorpicg-recovered.pal"
               : "Unsaved palette written to qorpicg-recovered.pal",
           reason);
  } else {
    report(
        "Could not write the unsaved pictures to qorpicg-recovered.cif and qorpicg-recovered.pal",
        reason);
  }
}

void recovery_arm() {
  static boolean registered = FALSE;
  if (!registered)
    std::atexit(at_exit);  // after the log's handler, so it runs before the log closes
  registered = TRUE;
  armed = TRUE;
  host::set_emergency_handler(emergency);
  update_title();
}

void recovery_disarm() {
  armed = FALSE;
  host::set_emergency_handler(nullptr);
}

void recovery_notice() {
  dos_find_t f;
  const boolean found = to_boolean(dos_findfirst(kRecoveredPictures, &f, 0) == 0);
  dos_findclose(&f);
  if (!found) return;
  write_log_entry("Recovered pictures found in %s, recovery_notice()", kRecoveredPictures);
  if (redraw_all) redraw_screen();
  if (redraw) redraw_status();
  do_message_window("Recovered Pictures", "Unsaved pictures of an earlier run are in %s",
                    kRecoveredPictures);
}
