// Keys by the character they type and by name, for scripts.
#include <cctype>
#include <cstdlib>
#include <cstring>

#include "script_backend.h"

namespace machine {
namespace {

// Set-1 codes 0x02 .. 0x35 of the US layout, unshifted and shifted; blanks where no character.
const char kLower[] = "1234567890-=  qwertyuiop[]  asdfghjkl;'` \\zxcvbnm,./";
// Must stay aligned with kLower, since the index alone gives the code: 'q' and 'Q' are at 14,
// hence 0x10. The blanks hold the places of keys such as Backspace (0x0E) and Tab (0x0F).
const char kUpper[] = "!@#$%^&*()_+  QWERTYUIOP{}  ASDFGHJKL:\"~ |ZXCVBNM<>?";

struct Named {
  const char* name;
  uint16_t code;
};
// Names must be in lower case, because key_by_name folds its input before comparing. F1 to F10 are
// computed there; F11 and F12 need entries because their codes do not follow on from F10.
const Named kNames[] = {
    {"esc", key::kEsc},
    {"escape", key::kEsc},
    {"enter", key::kEnter},
    {"return", key::kEnter},
    {"tab", key::kTab},
    {"backspace", key::kBackspace},
    {"space", key::kSpace},
    {"shift", key::kLeftShift},
    {"lshift", key::kLeftShift},
    {"rshift", key::kRightShift},
    {"ctrl", key::kLeftCtrl},
    {"lctrl", key::kLeftCtrl},
    {"rctrl", key::kRightCtrl},
    {"alt", key::kLeftAlt},
    {"lalt", key::kLeftAlt},
    {"ralt", key::kRightAlt},
    {"capslock", 0x3A},
    {"numlock", 0x45},
    {"scrolllock", 0x46},
    {"f11", key::kF11},
    {"f12", key::kF12},
    {"up", key::kUp},
    {"down", key::kDown},
    {"left", key::kLeft},
    {"right", key::kRight},
    {"home", key::kHome},
    {"end", key::kEnd},
    {"pgup", key::kPgUp},
    {"pgdn", key::kPgDn},
    {"ins", key::kIns},
    {"insert", key::kIns},
    {"del", key::kDel},
    {"delete", key::kDel},
    {"pad-up", key::kPadUp},
    {"pad-down", key::kPadDown},
    {"pad-left", key::kPadLeft},
    {"pad-right", key::kPadRight},
    {"pad-home", key::kPadHome},
    {"pad-end", key::kPadEnd},
    {"pad-pgup", key::kPadPgUp},
    {"pad-pgdn", key::kPadPgDn},
    {"pad-ins", key::kPadIns},
    {"pad-del", key::kPadDel},
    {"pad-5", 0x4C},
    {"pad-minus", 0x4A},
    {"pad-plus", 0x4E},
    {"pad-star", 0x37},
    {"pad-slash", key::kPadSlash},
    {"pad-enter", key::kPadEnter},
};

}  // namespace

// Tries the space and control characters first, since the tables have no place for them. On false,
// code is left unset.
bool key_for_char(char c, uint16_t* code, bool* shift) {
  *shift = false;
  switch (c) {
    case ' ': *code = key::kSpace; return true;
    case '\n':
    case '\r': *code = key::kEnter; return true;
    case '\t': *code = key::kTab; return true;
    case '\b': *code = key::kBackspace; return true;
    default: break;
  }
  if (c == ' ' || c == 0) return false;
  for (int i = 0; kLower[i] != 0; ++i) {
    // One pass serves both tables: '1' and '!' both stop at index 0 and give 0x02, with shift set
    // only for '!'.
    if (kLower[i] == c || kUpper[i] == c) {
      if (kLower[i] == ' ') continue;
      *code = static_cast<uint16_t>(0x02 + i);
      *shift = kUpper[i] == c;
      return true;
    }
  }
  return false;
}

// Looks in the table first, then tries F1 to F10, then takes a single character as the key that
// types it.
bool key_by_name(const std::string& name, uint16_t* code) {
  std::string n;
  for (char c : name) n += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (const Named& k : kNames) {
    if (n == k.name) {
      *code = k.code;
      return true;
    }
  }
  // Asking for a digit lets a plain "f" fall through to the letter key below.
  if (n.size() >= 2 && n[0] == 'f' && std::isdigit(static_cast<unsigned char>(n[1]))) {
    const int f = std::atoi(n.c_str() + 1);
    // The codes of F1 to F10 are consecutive: "f5" gives 0x3B + 4 = 0x3F.
    if (f >= 1 && f <= 10) {
      *code = static_cast<uint16_t>(key::kF1 + f - 1);
      return true;
    }
  }
  bool shift = false;
  // The shift state is dropped, as a name means the key alone: "!" gives the same code as "1".
  return n.size() == 1 && key_for_char(n[0], code, &shift);
}

}  // namespace machine
