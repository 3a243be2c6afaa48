// Running a scenario: set-up in the parent, the program with its timeline in a child, the checks
// of the end in the parent again.
#include "scenario.h"

#include <fcntl.h>
#include <ftw.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>

#include "dos.h"
#include "host.h"
#include "machine.h"
#include "script_backend.h"

namespace scenario {
namespace {

// The state of one run. fork gives the child its own copy, so what the parent gathers before the
// fork reaches the child, but nothing the child changes here comes back: its verdicts travel
// through the file at results_path.
struct Context {
  const Script* script = nullptr;
  Options options;
  // base_dir holds the other three: work_dir, where the program runs, and beside it the results
  // and the captured standard output, so that neither file turns up among the program's own.
  std::string scn_dir, base_dir, work_dir, results_path, stdout_path;
  uint32_t timeout_ms = 5000;
  std::vector<std::string> masks = {"qorpicg.pal", "smalthin.fnt", "qorpicg.dat", "qorpicg.txt",
                                    "*.pic"};
  std::vector<std::pair<std::string, std::string>> fixtures;  // source, name in the work dir
  std::vector<std::string> folders;                           // made in the work dir
  std::vector<std::string> arguments;                         // the program's command line
  std::vector<bool> done;                                     // per command: a check that has run
  FILE* results = nullptr;
};

// Null in the parent, and null again once finish_child has run; a check that comes due in either
// state does nothing.
Context* child_context = nullptr;  // for the exit handler of the child

// Base 0 accepts "0x1F" as well as decimal, and reads "010" as octal 8. *v is written even when
// the result is false ("12ab" leaves 12), so callers must go by the result.
bool to_int(const std::string& s, long* v) {
  if (s.empty()) return false;
  char* end = nullptr;
  *v = std::strtol(s.c_str(), &end, 0);
  return *end == 0;
}

// "data:NAME" lies in the data folder, an absolute path stays as it is, and the rest is taken from
// the script's own folder. This works from the child's directory because run makes both folders
// absolute first.
std::string source_path(const Context& c, const std::string& p) {
  if (p.compare(0, 5, "data:") == 0) return c.options.data_dir + "/" + p.substr(5);
  if (!p.empty() && p[0] == '/') return p;
  return c.scn_dir + "/" + p;
}

// Leaves *bytes alone when the file cannot be opened, so a caller that ignores the result and
// passes an empty string sees a missing file as an empty one.
bool read_file(const std::string& path, std::string* bytes) {
  std::ifstream f(path, std::ios::binary);
  if (!f) return false;
  bytes->assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
  return true;
}

// The words are joined before they are cut into pairs, so "4D 5A" and "4D5A" mean the same two
// bytes. No digits or an odd number of them is refused.
bool parse_hex(const std::vector<std::string>& words, size_t from, std::string* bytes) {
  std::string digits;
  for (size_t i = from; i < words.size(); ++i) digits += words[i];
  if (digits.empty() || digits.size() % 2 != 0) return false;
  for (size_t i = 0; i < digits.size(); i += 2) {
    char* end = nullptr;
    const std::string pair = digits.substr(i, 2);
    const long v = std::strtol(pair.c_str(), &end, 16);
    if (*end != 0) return false;
    bytes->push_back(static_cast<char>(v));
  }
  return true;
}

// A missing word means the left button. *ok is cleared for an unknown name but not set otherwise,
// so the caller must start it as true.
int button_of(const std::vector<std::string>& a, size_t i, bool* ok) {
  if (i >= a.size() || a[i] == "left") return 0;
  if (a[i] == "right") return 1;
  if (a[i] == "middle") return 2;
  *ok = false;
  return 0;
}

struct SignalName {
  const char* name;
  int sig;
  // True for the signals a script may send with "signal"; the others can only be named as the
  // expected end.
  bool deliverable;
};
const SignalName kSignals[] = {{"TERM", SIGTERM, true},  {"INT", SIGINT, true},
                               {"HUP", SIGHUP, true},    {"KILL", SIGKILL, false},
                               {"ABRT", SIGABRT, false}, {"SEGV", SIGSEGV, false}};

// "term", "TERM" or "SIGTERM" → the signal; 0 when unknown (or not one a script may send).
int signal_by_name(std::string name, bool to_send) {
  // The cast to unsigned char is needed because toupper is undefined for negative values, which a
  // plain char may have.
  for (char& ch : name) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  if (name.compare(0, 3, "SIG") == 0) name = name.substr(3);
  for (const SignalName& s : kSignals)
    if (name == s.name && (s.deliverable || !to_send)) return s.sig;
  return 0;
}

// SIGTERM gives "15 (SIGTERM)" where its number is 15; a signal outside the table gives the bare
// number.
std::string signal_text(int sig) {
  for (const SignalName& s : kSignals)
    if (s.sig == sig) return std::to_string(sig) + " (SIG" + s.name + ")";
  return std::to_string(sig);
}

// "alt+d" → modifier and key; false when a name is unknown.
bool keys_of(const std::string& chord, uint16_t* mod, uint16_t* key, bool* has_mod) {
  // The search starts at 1 so that a lone "+" is a key and not a separator. "alt++" splits at
  // index 3 into "alt" and "+".
  const size_t plus = chord.find('+', 1);
  *has_mod = plus != std::string::npos;
  if (!*has_mod) return machine::key_by_name(chord, key);
  return machine::key_by_name(chord.substr(0, plus), mod) &&
         machine::key_by_name(chord.substr(plus + 1), key);
}

// Shows at most max bytes and then "...", to keep messages short. buf holds two digits, a space
// and the final null; the cast keeps a byte such as 0xFF from being widened to FFFFFFFF.
std::string hex_of(const std::string& b, size_t max = 32) {
  std::string out;
  char buf[4];
  for (size_t i = 0; i < b.size() && i < max; ++i) {
    std::snprintf(buf, sizeof buf, "%02X ", static_cast<unsigned char>(b[i]));
    out += buf;
  }
  if (b.size() > max) out += "...";
  return out;
}

// ---- Checks -----------------------------------------------------------------------------------

std::string check_file(const Context& c, const std::vector<std::string>& a) {
  // Like the other checks, returns "" for a pass and otherwise the text of the failure, which may
  // be the usage.
  if (a.size() < 3) return "expect file NAME exists|missing|size N|bytes HEX|starts HEX|same PATH";
  char resolved[4096];
  // The name is looked up from the current directory, so the caller must be in work_dir: the child
  // starts there, and run_disk_checks_left changes to it.
  const bool exists = dos_resolve(a[1].c_str(), resolved, sizeof resolved) == 0;
  const std::string& what = a[2];
  if (what == "exists") return exists ? "" : a[1] + " does not exist";
  if (what == "missing") return exists ? a[1] + " exists" : "";
  // "missing" has been answered above, so from here on an absent file is a failure, whatever the
  // check asks.
  if (!exists) return a[1] + " does not exist";
  std::string got;
  if (!read_file(resolved, &got)) return a[1] + " cannot be read";
  if (what == "size") {
    long n = 0;
    if (a.size() != 4 || !to_int(a[3], &n)) return "expect file NAME size N";
    return static_cast<long>(got.size()) == n
               ? ""
               : a[1] + " has " + std::to_string(got.size()) + " bytes, not " + a[3];
  }
  std::string want;
  if (what == "bytes" || what == "starts") {
    if (!parse_hex(a, 3, &want)) return "bad hex bytes";
  } else if (what == "same") {
    if (a.size() != 4 || !read_file(source_path(c, a[3]), &want))
      return "cannot read " + (a.size() > 3 ? a[3] : "");
  } else {
    return "unknown file check '" + what + "'";
  }
  // "starts" needs a file at least as long as the wanted bytes; the other two need equal length
  // and content.
  const bool ok = what == "starts"
                      ? got.compare(0, want.size(), want) == 0 && got.size() >= want.size()
                      : got == want;
  if (ok) return "";
  // Finds the first difference for the message. When one is the start of the other, i stops at the
  // shorter length: 01 02 03 against 01 02 differs at byte 2, with 03 left over on one side.
  size_t i = 0;
  while (i < got.size() && i < want.size() && got[i] == want[i]) ++i;
  return a[1] + " differs at byte " + std::to_string(i) + " (" + std::to_string(got.size()) +
         " bytes: " + hex_of(got.substr(i)) + "; wanted " +
         hex_of(want.substr(std::min(i, want.size()))) + ")";
}

// Serves both "log" (want true) and "nolog" (want false). Without a log file the first fails and
// the second passes. The text must lie within one line.
std::string check_log(const std::vector<std::string>& a, bool want) {
  if (a.size() != 2) return "expect log \"TEXT\"";
  char resolved[4096];
  std::string text;
  if (dos_resolve("qorpicg.log", resolved, sizeof resolved) != 0 || !read_file(resolved, &text))
    return want ? "there is no qorpicg.log" : "";
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line))
    if (line.find(a[1]) != std::string::npos) return want ? "" : "the log has \"" + line + "\"";
  return want ? "no line of the log contains \"" + a[1] + "\"" : "";
}

std::string check_title(const std::vector<std::string>& a) {
  if (a.size() != 2) return "expect " + a[0] + " \"TEXT\"";
  const std::string got = host::title();
  const bool ok = a[0] == "title" ? got == a[1] : got.compare(0, a[1].size(), a[1]) == 0;
  if (ok) return "";
  return "the title is \"" + got + "\", not " + (a[0] == "title" ? "" : "one starting ") + "\"" +
         a[1] + "\"";
}

// pixel X Y C, rect X0 Y0 X1 Y1 C (every pixel has colour C), some X0 Y0 X1 Y1 C (one at least).
std::string check_pixels(const std::vector<std::string>& a) {
  // One loop serves the three forms: a pixel is a rectangle whose two corners are the same point.
  // "some" turns the test round, passing at the first match instead of failing at the first
  // mismatch.
  const bool rect = a[0] != "pixel", some = a[0] == "some";
  std::vector<long> v;
  for (size_t i = 1; i < a.size(); ++i) {
    long n = 0;
    if (!to_int(a[i], &n)) return "not a number: " + a[i];
    v.push_back(n);
  }
  if (v.size() != (rect ? 5u : 3u))
    return rect ? "expect " + a[0] + " X0 Y0 X1 Y1 C" : "expect pixel X Y C";
  // Both corners belong to the rectangle, and the colour is the last number in each form.
  const long x0 = v[0], y0 = v[1], x1 = rect ? v[2] : v[0], y1 = rect ? v[3] : v[1],
             want = v.back();
  const uint8_t* page = machine::visible_page();
  for (long y = y0; y <= y1; ++y)
    for (long x = x0; x <= x1; ++x) {
      // Bounds are tested as each pixel is reached, so "some" may pass before it comes to the edge
      // of the screen, while "rect" fails there.
      if (x < 0 || x >= machine::kWidth || y < 0 || y >= machine::kHeight) return "off the screen";
      const int got = page[y * machine::kWidth + x];
      if (some && got == want) return "";
      if (!some && got != want)
        return "pixel (" + std::to_string(x) + ", " + std::to_string(y) + ") is " +
               std::to_string(got) + ", not " + std::to_string(want);
    }
  if (some)
    return "no pixel of (" + std::to_string(x0) + ", " + std::to_string(y0) + ") to (" +
           std::to_string(x1) + ", " + std::to_string(y1) + ") is " + std::to_string(want);
  return "";
}

// The displayed palette (the machine's, as the screen shows it, 6-bit values): palette same PATH
// (all 256 entries as the palette file's first 768 bytes), palette N PATH M (entry N as entry M
// of the file), palette N R G B.
std::string check_palette(const Context& c, const std::vector<std::string>& a) {
  const uint8_t* shown = machine::palette();
  std::string file;
  long n = 0, m = 0, rgb[3] = {0, 0, 0};
  // The word count, with a[0] being "palette", tells the three forms apart: 3, 4 or 5 words.
  const bool whole = a.size() == 3 && a[1] == "same";
  const bool from_file = a.size() == 4 && to_int(a[1], &n) && to_int(a[3], &m);
  const bool values = a.size() == 5 && to_int(a[1], &n) && to_int(a[2], &rgb[0]) &&
                      to_int(a[3], &rgb[1]) && to_int(a[4], &rgb[2]);
  if (!whole && !from_file && !values)
    return "expect palette same PATH | palette N PATH M | palette N R G B";
  if (whole || from_file) {
    // The path is the third word in both forms that name a file.
    const std::string& path = a[2];
    if (!read_file(source_path(c, path), &file) || file.size() < 768)
      return "cannot read a palette from " + path;
  }
  // Entry i is the three bytes from 3 * i, so entry 255 ends at byte 767, which is why 768 bytes
  // are demanded above.
  const auto entry = [](const uint8_t* p, long i) {
    return std::to_string(p[3 * i]) + " " + std::to_string(p[3 * i + 1]) + " " +
           std::to_string(p[3 * i + 2]);
  };
  const uint8_t* f = reinterpret_cast<const uint8_t*>(file.data());
  if (whole) {
    for (long i = 0; i < 256; ++i)
      if (std::memcmp(shown + 3 * i, f + 3 * i, 3) != 0)
        return "entry " + std::to_string(i) + " shows " + entry(shown, i) + ", not " + entry(f, i);
    return "";
  }
  // In the form with R G B, m is still 0 and passes its half of this test.
  if (n < 0 || n > 255 || m < 0 || m > 255)
    return "no entry " + std::to_string(n < 0 || n > 255 ? n : m);
  uint8_t want[3];
  for (int k = 0; k < 3; ++k) want[k] = from_file ? f[3 * m + k] : static_cast<uint8_t>(rgb[k]);
  if (std::memcmp(shown + 3 * n, want, 3) == 0) return "";
  // want holds a single entry, hence index 0 for it and n for the screen.
  return "entry " + std::to_string(n) + " shows " + entry(shown, n) + ", not " + entry(want, 0);
}

// "" when the command is not a check the child runs, else its verdict ("" passes is kept apart
// by the caller).
bool child_check(const Command& cmd) {
  // dump counts as a check too, so it gets a verdict and is missed if it does not run. An "expect"
  // of an unknown kind also lands here, and evaluate then fails it.
  if (cmd.verb == "dump") return true;
  return cmd.verb == "expect" && !cmd.args.empty() && cmd.args[0] != "exit" &&
         cmd.args[0] != "stdout";
}

// A check of what the program left on disk: the parent runs it when the program ended before
// the check's time came and could not run it itself (ended by a signal).
bool disk_check(const Command& cmd) {
  // These three need no screen, title or palette of a living program, just the working directory.
  return cmd.verb == "expect" && !cmd.args.empty() &&
         (cmd.args[0] == "file" || cmd.args[0] == "log" || cmd.args[0] == "nolog");
}

// sb may be null, as it is when the parent calls; only dump uses it. A command of the verb
// "expect" must have at least one word, which child_check and disk_check see to.
std::string evaluate(const Context& c, const Command& cmd, machine::ScriptBackend* sb) {
  if (cmd.verb == "dump") {
    if (cmd.args.size() != 1) return "dump FILE.ppm";
    // run has made out_dir absolute, so the picture does not land in the program's working
    // directory.
    const std::string dir = c.options.out_dir.empty() ? "." : c.options.out_dir;
    const std::string path = cmd.args[0][0] == '/' ? cmd.args[0] : dir + "/" + cmd.args[0];
    if (sb == nullptr || !sb->write_ppm(path)) return "cannot write " + path;
    std::fprintf(stderr, "dumped the visible page to %s\n", path.c_str());
    return "";
  }
  const std::string& kind = cmd.args[0];
  if (kind == "pixel" || kind == "rect" || kind == "some") return check_pixels(cmd.args);
  if (kind == "file") return check_file(c, cmd.args);
  if (kind == "log") return check_log(cmd.args, true);
  if (kind == "nolog") return check_log(cmd.args, false);
  if (kind == "title" || kind == "title-prefix") return check_title(cmd.args);
  if (kind == "palette") return check_palette(c, cmd.args);
  return "unknown check '" + kind + "'";
}

void report(Context& c, size_t index, const std::string& verdict) {
  machine::HeapExempt exempt;
  // Marks the command so that finish_child does not judge it a second time.
  c.done[index] = true;
  const Command& cmd = c.script->commands[index];
  // One line, "PASS 12 " or "FAIL 12 text", with the script's line number: the form read_results
  // takes apart.
  std::fprintf(c.results, "%s %d %s\n", verdict.empty() ? "PASS" : "FAIL", cmd.line,
               verdict.c_str());
  // Flushed at once, because a program ended by a signal would lose what is still in the buffer.
  std::fflush(c.results);
}

// ---- The timeline -------------------------------------------------------------------------------

// A command's words, and the numbers among them (0 where a word is not one).
struct Words {
  // A reference into the command, which must therefore outlive this object.
  const std::vector<std::string>& a;
  // As long as a, so n[i] belongs to a[i].
  std::vector<long> n;
  // True for a command without words as well, so the readers test the count before they use n.
  bool numbers = true;  // every word is a number
  explicit Words(const Command& cmd) : a(cmd.args) {
    for (const std::string& w : a) {
      long v = 0;
      if (!to_int(w, &v)) numbers = false;
      n.push_back(v);
    }
  }
};

// Each reader of a group of commands: nothing when the command is not one of its own, "" when it
// was taken, else the usage to report.
using Verdict = std::optional<std::string>;

// Only records what is asked for; set_up makes the folders and copies the fixtures later, when the
// whole script has been read without errors.
Verdict set_up_command(Context& c, const Command& cmd, Words& w) {
  const auto& a = w.a;
  if (cmd.verb == "fixture") {
    // The name is what follows the last "/" or ":", so "data:TEXTURE.000" arrives as
    // "TEXTURE.000". With neither in it, npos + 1 wraps to 0 and the whole word is the name.
    if (a.size() == 1)
      c.fixtures.emplace_back(source_path(c, a[0]), a[0].substr(a[0].find_last_of("/:") + 1));
    else if (a.size() == 3 && a[1] == "as")
      c.fixtures.emplace_back(source_path(c, a[0]), a[2]);
    else
      return "fixture PATH [as NAME]";
  } else if (cmd.verb == "folder") {
    // A plain name of one level keeps the folder directly inside work_dir, and mkdir makes no more
    // than one level.
    if (a.size() != 1 || a[0].find('/') != std::string::npos || a[0] == "." || a[0] == "..")
      return "folder NAME";
    c.folders.push_back(a[0]);
  } else if (cmd.verb == "argument") {
    if (a.size() != 1) return "argument WORD";
    c.arguments.push_back(a[0]);
  } else if (cmd.verb == "data") {
    if (a.size() != 1) return "data MASK";
    c.masks.push_back(a[0]);
  } else if (cmd.verb == "timeout") {
    if (a.size() != 1 || !w.numbers) return "timeout MS";
    c.timeout_ms = static_cast<uint32_t>(w.n[0]);
  } else {
    return std::nullopt;
  }
  return "";
}

Verdict pointer_command(machine::ScriptBackend& sb, const Command& cmd, Words& w) {
  const auto& a = w.a;
  auto& n = w.n;
  bool ok = true;
  if (cmd.verb == "wait" || cmd.verb == "at") {
    // A negative number is refused because the cast to uint32_t would turn -1 into more than four
    // thousand million milliseconds.
    if (a.size() != 1 || !w.numbers || n[0] < 0) return cmd.verb + " MS";
    if (cmd.verb == "wait")
      sb.wait(static_cast<uint32_t>(n[0]));
    else
      sb.at(static_cast<uint32_t>(n[0]));
  } else if (cmd.verb == "move") {
    if (a.size() != 2 || !w.numbers) return "move X Y";
    sb.move(n[0], n[1]);
  } else if (cmd.verb == "press" || cmd.verb == "release") {
    const int b = button_of(a, 0, &ok);
    if (!ok || a.size() > 1) return cmd.verb + " [left|right|middle]";
    if (cmd.verb == "press")
      sb.press(b);
    else
      sb.release(b);
  } else if (cmd.verb == "click" || cmd.verb == "doubleclick") {
    // The numbers are tested one by one, since a button name as third word makes w.numbers false.
    // The size comes first in the condition, which guards the indexes.
    const bool xy = a.size() >= 2 && to_int(a[0], &n[0]) && to_int(a[1], &n[1]);
    const int b = button_of(a, 2, &ok);
    if (!xy || !ok || a.size() > 3) return cmd.verb + " X Y [left|right|middle]";
    sb.click(n[0], n[1], b);
    if (cmd.verb == "doubleclick") sb.click(n[0], n[1], b);
  } else if (cmd.verb == "drag") {
    bool xy = a.size() >= 4;
    // Stops at the first word that is no number; with fewer than four words it does not start.
    for (int k = 0; k < 4 && xy; ++k) xy = to_int(a[k], &n[k]);
    const int b = button_of(a, 4, &ok);
    if (!xy || !ok || a.size() > 5) return "drag X0 Y0 X1 Y1 [button]";
    sb.drag(n[0], n[1], n[2], n[3], b);
  } else if (cmd.verb == "wheel") {
    if (a.size() != 1 || !w.numbers || n[0] == 0) return "wheel STEPS";
    sb.wheel(static_cast<int>(n[0]));
  } else {
    return std::nullopt;
  }
  return "";
}

Verdict key_command(machine::ScriptBackend& sb, const Command& cmd, Words& w) {
  const auto& a = w.a;
  if (cmd.verb == "key" || cmd.verb == "keydown" || cmd.verb == "keyup") {
    uint16_t mod = 0, key = 0;
    bool has_mod = false;
    // A chord such as "alt+d" is accepted by "key" alone; "keydown" and "keyup" take one key, so a
    // script that holds a modifier must name it by itself.
    if (a.size() != 1 || !keys_of(a[0], &mod, &key, &has_mod) || (has_mod && cmd.verb != "key"))
      return "unknown key" + (a.empty() ? std::string() : " '" + a[0] + "'");
    if (cmd.verb == "keydown")
      sb.key_down(key);
    else if (cmd.verb == "keyup")
      sb.key_up(key);
    else if (has_mod)
      sb.key_with(mod, key);
    else
      sb.key(key);
  } else if (cmd.verb == "type") {
    if (a.size() != 1) return "type \"TEXT\"";
    sb.type(a[0]);
  } else if (cmd.verb == "close") {
    if (!a.empty()) return "close";
    sb.close_box();
  } else if (cmd.verb == "signal") {
    const int sig = a.size() == 1 ? signal_by_name(a[0], true) : 0;
    if (sig == 0) return "signal term|int|hup";
    // The signal is raised inside the program when its time comes, not while the script is read;
    // sig is captured by value because this function has returned by then. The wait puts one step
    // of machine time before the next command.
    sb.call([sig] { raise(sig); }).wait(machine::ScriptBackend::kStepMs);
  } else {
    return std::nullopt;
  }
  return "";
}

// The checks: those of the end are only read here; the others go on the timeline.
Verdict check_command(Context& c, machine::ScriptBackend& sb, size_t i, Words& w) {
  const Command& cmd = c.script->commands[i];
  const auto& a = w.a;
  // The three-word form is tested first: the next branch demands two words and would report a
  // usage error for it.
  if (cmd.verb == "expect" && a.size() == 3 && a[0] == "exit" && a[1] == "signal") {
    if (signal_by_name(a[2], false) == 0) return "expect exit signal TERM|INT|HUP|KILL|ABRT|SEGV";
  } else if (cmd.verb == "expect" && !a.empty() && (a[0] == "exit" || a[0] == "stdout")) {
    if (a.size() != 2 || (a[0] == "exit" && !to_int(a[1], &w.n[1])))
      return "expect " + a[0] + " VALUE";
  } else if (child_check(cmd)) {
    // c is captured by reference and must outlive the timeline, which it does as a local of run:
    // the child leaves by exit and does not return from there.
    sb.call([&c, i] {
      if (child_context == nullptr) return;
      machine::HeapExempt exempt;
      // Asked for when the check runs, so the backend is the one attached at that moment.
      machine::ScriptBackend* live = dynamic_cast<machine::ScriptBackend*>(machine::backend());
      report(c, i, evaluate(c, c.script->commands[i], live));
    });
  } else {
    return std::nullopt;
  }
  return "";
}

// Puts every command on the backend's timeline (or into the set-up); false with errors for lines
// that cannot be read. With run false the checks are scheduled but will never be called.
bool schedule(Context& c, machine::ScriptBackend& sb, std::vector<std::string>* errors) {
  const Script& s = *c.script;
  c.arguments.clear();  // scheduled once in the parent and again in the child
  for (size_t i = 0; i < s.commands.size(); ++i) {
    const Command& cmd = s.commands[i];
    Words w(cmd);
    // A reader answers nothing for a verb that is not its own, and the next one is asked. An empty
    // text ends the search as a success, any other text becomes an error with the script's path
    // and line; reading goes on, so one run reports the errors of the whole script.
    Verdict v = set_up_command(c, cmd, w);
    if (!v) v = pointer_command(sb, cmd, w);
    if (!v) v = key_command(sb, cmd, w);
    if (!v) v = check_command(c, sb, i, w);
    if (!v) v = "unknown command '" + cmd.verb + "'";
    if (!v->empty()) errors->push_back(s.path + ":" + std::to_string(cmd.line) + ": " + *v);
  }
  return errors->empty();
}

// ---- The child ----------------------------------------------------------------------------------

void finish_child() {
  // Judges the checks whose time had not come when the program left, against the state it left
  // behind, in the script's order. It is reached through exit, so an end by signal skips it and
  // leaves those checks to the parent.
  Context* c = child_context;
  if (c == nullptr) return;
  machine::HeapExempt exempt;
  machine::ScriptBackend* live = dynamic_cast<machine::ScriptBackend*>(machine::backend());
  for (size_t i = 0; i < c->script->commands.size(); ++i)
    if (!c->done[i] && child_check(c->script->commands[i]))
      report(*c, i, evaluate(*c, c->script->commands[i], live));
  // Neither PASS nor FAIL, so read_results passes over it.
  std::fprintf(c->results, "END\n");
  std::fflush(c->results);
  child_context = nullptr;
}

// The script's arguments after the program's name, as a shell would pass them.
void start_command_line(Context& c) {
  // The hook gets a real argument vector, with pointers into name and c.arguments that hold for
  // the length of the call. With one argument there are three pointers, the last one null, and the
  // count passed is 2.
  if (c.options.command_line == nullptr) return;
  std::vector<char*> argv;
  std::string name = "qorpicg";
  argv.push_back(&name[0]);
  for (std::string& a : c.arguments) argv.push_back(&a[0]);
  argv.push_back(nullptr);
  const int status = c.options.command_line(static_cast<int>(argv.size()) - 1, argv.data());
  // A status of 0 or more ends the run here, and exit still lets finish_child judge the open
  // checks. A negative one means go on to the editor.
  if (status >= 0) {
    std::fflush(stdout);
    std::exit(status);
  }
}

[[noreturn]] void run_child(Context& c, int (*entry)()) {
  machine::ScriptBackend* sb = nullptr;
  {
    machine::HeapExempt exempt;
    // _exit is used until the set-up is done: it skips the exit handlers and does not write out
    // stdio buffers inherited from the parent.
    if (chdir(c.work_dir.c_str()) != 0) _exit(120);
    // The editor's settings of this run alone, whatever the person running it keeps.
    setenv("XDG_CONFIG_HOME", (c.work_dir + "/.config").c_str(), 1);
    // File descriptor 1 itself is replaced, so whatever the program prints goes into the file that
    // the "stdout" checks read.
    const int out = open(c.stdout_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out < 0 || dup2(out, 1) < 0) _exit(120);
    close(out);
    c.results = std::fopen(c.results_path.c_str(), "w");
    if (c.results == nullptr) _exit(120);
    dos_clear_data_dirs();
    if (!c.options.data_dir.empty()) dos_add_data_dir(c.options.data_dir.c_str());
    // The masks come from the parent's pass over the script, copied by fork. The second pass below
    // would be too late to add them.
    for (const std::string& m : c.masks) dos_add_data_mask(m.c_str());
    // Not deleted, as the process ends through exit and finish_child still asks for the backend.
    sb = new machine::ScriptBackend();
    std::vector<std::string> errors;
    // The errors are not looked at: the parent has read the same script and would have stopped on
    // one.
    schedule(c, *sb, &errors);
    sb->set_timeout(c.timeout_ms);
    sb->set_timeout_handler([&c] {
      std::fprintf(
          c.results,
          "FAIL 0 the program was still running %u ms of machine time after the script ended\n",
          c.timeout_ms);
      std::fflush(c.results);
      std::exit(124);
    });
    // Set after the script is scheduled and before the program starts: from here on checks are
    // live and exit writes their verdicts.
    child_context = &c;
    std::atexit(finish_child);
  }
  int result = 0;
  {
    machine::HeapCounted counted;
    start_command_line(c);
    result = entry();
  }
  // exit and not return, since a return would carry the child on into the parent's code.
  std::exit(result);
}

// ---- The parent ---------------------------------------------------------------------------------

std::string absolute(const std::string& path) {
  // realpath needs an existing path and follows links. For one that does not exist yet, the
  // current directory is put in front instead.
  char buf[PATH_MAX];
  if (realpath(path.c_str(), buf) != nullptr) return buf;
  if (!path.empty() && path[0] == '/') return path;
  if (getcwd(buf, sizeof buf) == nullptr) return path;
  return std::string(buf) + "/" + path;
}

// A result other than 0 stops nftw, so the removal ends at the first entry that cannot be removed.
int remove_entry(const char* path, const struct stat*, int, struct FTW*) { return ::remove(path); }

// An existing target is overwritten, so of two fixtures with one name the later stays.
bool copy_file(const std::string& from, const std::string& to) {
  std::string bytes;
  if (!read_file(from, &bytes)) return false;
  std::ofstream f(to, std::ios::binary);
  f << bytes;
  return static_cast<bool>(f);
}

// How the program ended.
struct Ending {
  bool exited = false;  // through exit or a return from main, with status
  int status = 0;
  int sig = 0;      // else by this signal (0: it could not be started or was stopped)
  std::string why;  // what went wrong, for an end that was not an exit
};

// Waits for the child within the real-time limit.
Ending wait_child(pid_t pid, unsigned limit_s) {
  Ending end;
  // Polls every 5 ms. The time is counted in sleeps, not read from a clock, so the true limit is
  // slightly longer than limit_s: 2 s means 400 sleeps and the work between them.
  for (unsigned waited_ms = 0;; waited_ms += 5) {
    int status = 0;
    const pid_t r = waitpid(pid, &status, WNOHANG);
    if (r == pid) {
      end.exited = WIFEXITED(status);
      if (end.exited)
        end.status = WEXITSTATUS(status);
      else
        end.sig = WTERMSIG(status), end.why = "the program ended by signal " + signal_text(end.sig);
      return end;
    }
    if (waited_ms >= limit_s * 1000) {
      // The second waitpid blocks until the killed child is collected. sig stays 0, so a script
      // that expects an end by KILL is not satisfied by this kill.
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      end.why = "the program did not end within " + std::to_string(limit_s) + " s of real time";
      return end;
    }
    usleep(5000);
  }
}

// The working directory and the fixtures; the number of what could not be made.
int set_up(Context& c) {
  int failures = 0;
  mkdir(c.work_dir.c_str(), 0755);
  // Folders come before fixtures, so that a fixture may be copied into one with "as FOLDER/NAME".
  // A folder named twice counts as a failure, since mkdir refuses the second.
  for (const std::string& d : c.folders) {
    if (mkdir((c.work_dir + "/" + d).c_str(), 0755) != 0) {
      std::fprintf(stderr, "%s: cannot make the folder %s\n", c.script->path.c_str(), d.c_str());
      ++failures;
    }
  }
  for (const auto& f : c.fixtures) {
    if (!copy_file(f.first, c.work_dir + "/" + f.second)) {
      std::fprintf(stderr, "%s: cannot copy the fixture %s\n", c.script->path.c_str(),
                   f.first.c_str());
      ++failures;
    }
  }
  return failures;
}

// The child's verdicts: failures printed, the lines of every check it reported into *reported.
int read_results(const Context& c, std::vector<int>* reported) {
  std::string results;
  // When the child failed before it made the file, the text stays empty and no check counts as
  // reported.
  read_file(c.results_path, &results);
  std::istringstream in(results);
  std::string line;
  int failures = 0;
  while (std::getline(in, line)) {
    std::istringstream w(line);
    std::string verdict;
    int at = 0;
    w >> verdict >> at;
    if (verdict != "PASS" && verdict != "FAIL") continue;
    reported->push_back(at);
    if (verdict == "PASS") continue;
    std::string msg;
    // The rest of the line still begins with its space, which is why the format below has none
    // after "FAILED:".
    std::getline(w, msg);
    std::fprintf(stderr, "%s:%d: FAILED:%s\n", c.script->path.c_str(), at, msg.c_str());
    ++failures;
  }
  return failures;
}

// Checks of the disk that the program never reached, run here in its working directory.
int run_disk_checks_left(const Context& c, std::vector<int>* reported) {
  char here[PATH_MAX];
  // Returning 0 hides nothing: the checks stay out of *reported, and run_and_judge fails them as
  // never run.
  if (getcwd(here, sizeof here) == nullptr || chdir(c.work_dir.c_str()) != 0) return 0;
  int failures = 0;
  for (const Command& cmd : c.script->commands) {
    if (!disk_check(cmd) ||
        std::find(reported->begin(), reported->end(), cmd.line) != reported->end())
      continue;
    // Entered before the check is made, so that run_and_judge does not count it again as one that
    // never ran.
    reported->push_back(cmd.line);
    const std::string verdict = evaluate(c, cmd, nullptr);
    if (verdict.empty()) continue;
    std::fprintf(stderr, "%s:%d: FAILED: %s\n", c.script->path.c_str(), cmd.line, verdict.c_str());
    ++failures;
  }
  // Back to the old directory, because the run's folder may be removed afterwards.
  if (chdir(here) != 0) std::perror("chdir");
  return failures;
}

// The checks of the end: how the program ended and what it printed.
int judge_end(const Context& c, const Ending& end, const std::string& out) {
  const std::string& path = c.script->path;
  int failures = 0;
  // Stays false when the script says nothing that fits the way the program ended; then the default
  // at the bottom applies, a normal end with status 0.
  bool end_given = false;
  for (const Command& cmd : c.script->commands) {
    if (cmd.verb != "expect" || cmd.args.empty()) continue;
    const auto& a = cmd.args;
    if (a[0] == "exit" && a.size() == 3) {
      end_given = true;
      const int want = signal_by_name(a[2], false);
      // A program stopped for running too long has sig 0 and fails here with its own reason.
      if (end.exited || end.sig != want) {
        const std::string got =
            end.exited ? "the exit status is " + std::to_string(end.status) : end.why;
        std::fprintf(stderr, "%s:%d: FAILED: %s, not an end by signal %s\n", path.c_str(), cmd.line,
                     got.c_str(), signal_text(want).c_str());
        ++failures;
      }
    } else if (a[0] == "exit" && a.size() == 2 && end.exited) {
      end_given = true;
      // Compared as text, so the script must write the status in plain decimal, such as 124.
      if (std::to_string(end.status) != a[1]) {
        std::fprintf(stderr, "%s:%d: FAILED: the exit status is %d, not %s\n", path.c_str(),
                     cmd.line, end.status, a[1].c_str());
        ++failures;
      }
    } else if (a[0] == "stdout" && a.size() == 2 && out.find(a[1]) == std::string::npos) {
      std::fprintf(stderr, "%s:%d: FAILED: standard output lacks \"%s\"; it was:\n%s\n",
                   path.c_str(), cmd.line, a[1].c_str(), out.c_str());
      ++failures;
    }
  }
  // Also reached when the script expects a status but a signal ended the program: that check is
  // skipped above, and the failure is reported here.
  if (!end.exited && !end_given) {
    std::fprintf(stderr, "%s: %s\n", path.c_str(), end.why.c_str());
    ++failures;
  } else if (end.exited && !end_given && end.status != 0) {
    std::fprintf(stderr, "%s: FAILED: the exit status is %d, not 0 (a normal end)\n", path.c_str(),
                 end.status);
    ++failures;
  }
  return failures;
}

// Runs the program in a child and judges the run; the number of failures.
int run_and_judge(Context& c, int (*entry)()) {
  // Text still buffered at the fork would be copied into the child and could be printed twice.
  std::fflush(stdout);
  std::fflush(stderr);
  const pid_t pid = fork();
  if (pid == 0) run_child(c, entry);
  Ending end;
  if (pid < 0)
    end.why = "cannot start the program";
  else
    end = wait_child(pid, c.options.real_time_limit_s);
  // The order counts: first the child's own verdicts, then the disk checks it did not reach, and
  // what is in neither is a failure. A check can thus not pass by being skipped, for instance a
  // pixel check after an end by signal.
  std::vector<int> reported;
  int failures = read_results(c, &reported);
  failures += run_disk_checks_left(c, &reported);
  for (const Command& cmd : c.script->commands) {
    if (child_check(cmd) &&
        std::find(reported.begin(), reported.end(), cmd.line) == reported.end()) {
      std::fprintf(stderr, "%s:%d: FAILED: the check never ran\n", c.script->path.c_str(),
                   cmd.line);
      ++failures;
    }
  }
  std::string out;
  read_file(c.stdout_path, &out);
  return failures + judge_end(c, end, out);
}

// A fresh folder for the run, under TMPDIR when it is set.
bool make_base_dir(Context& c) {
  const char* tmp = std::getenv("TMPDIR");
  std::string tmpl =
      std::string(tmp != nullptr && tmp[0] != 0 ? tmp : "/tmp") + "/qorpicg-scenario-XXXXXX";
  // mkdtemp writes the final name over the X's, so it needs a string of its own to change. The
  // folder is new each time, and runs side by side do not meet.
  if (mkdtemp(&tmpl[0]) == nullptr) {
    std::perror("mkdtemp");
    return false;
  }
  c.base_dir = tmpl;
  c.work_dir = c.base_dir + "/work";
  c.results_path = c.base_dir + "/results.txt";
  c.stdout_path = c.base_dir + "/stdout.txt";
  return true;
}

}  // namespace

// Reads the script through once without running it, makes the folder and the fixtures, then runs
// the program and judges it. Returns 0 when nothing failed, else 1.
int run(const Script& script, const Options& options, int (*entry)()) {
  Context c;
  c.script = &script;
  c.options = options;
  // One entry per command, made before scheduling, because report and finish_child index it
  // without a test.
  c.done.assign(script.commands.size(), false);
  const size_t slash = script.path.find_last_of('/');
  // The child works in another directory: every path it is given is made absolute first.
  c.scn_dir = absolute(slash == std::string::npos ? "." : script.path.substr(0, slash));
  // An empty data folder stays empty, since the child takes that to mean there is none.
  if (!c.options.data_dir.empty()) c.options.data_dir = absolute(c.options.data_dir);
  c.options.out_dir = absolute(c.options.out_dir.empty() ? "." : c.options.out_dir);
  // Starts with what read_script found, so both kinds of error are printed together.
  std::vector<std::string> errors = script.errors;
  // The dry pass finds usage errors and fills in fixtures, folders, masks and the timeout, before
  // any folder is made or process started.
  machine::ScriptBackend dry(false);
  if (!schedule(c, dry, &errors) || !errors.empty()) {
    for (const std::string& e : errors) std::fprintf(stderr, "%s\n", e.c_str());
    return 1;
  }
  if (!make_base_dir(c)) return 1;
  int failures = set_up(c);
  // The program is not started on an incomplete set-up, whose failed checks would say little.
  if (failures == 0) failures = run_and_judge(c, entry);
  if (!options.keep && (failures == 0 || !options.keep_on_failure)) {
    // FTW_DEPTH visits a folder after its contents, as remove needs it empty. FTW_PHYS does not
    // follow links, so what a link points to outside the folder stays.
    nftw(c.base_dir.c_str(), remove_entry, 16, FTW_DEPTH | FTW_PHYS);
  } else {
    std::fprintf(stderr, "%s: the run's files are in %s\n", script.path.c_str(),
                 c.base_dir.c_str());
  }
  if (failures == 0) std::fprintf(stderr, "%s: passed\n", script.path.c_str());
  return failures == 0 ? 0 : 1;
}

}  // namespace scenario
