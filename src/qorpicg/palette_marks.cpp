// The marks on palette entries: the guard the tools' pixel writes go through, the count in the
// window title, and the settings file that keeps the marks for each palette file.
#include "palette_marks.h"

#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "dos.h"
#include "fileutil.h"
#include "gutil.h"
#include "qorpicg.h"

bool colour_protected[256];
bool colour_not_for_matching[256];

int protected_count() {
  int n = 0;
  for (bool p : colour_protected) n += p ? 1 : 0;
  return n;
}

bool any_protected() {
  // Eight entries a word: the drawing tools ask before every write.
  uint64_t any = 0;
  for (size_t i = 0; i < sizeof colour_protected; i += 8) {
    uint64_t w;
    std::memcpy(&w, reinterpret_cast<const unsigned char*>(colour_protected) + i, 8);
    any |= w;
  }
  return any != 0;
}

bool holds_protected(const uint8_t* p, size_t n) {
  if (!any_protected()) return false;
  for (size_t i = 0; i < n; ++i)
    if (colour_protected[p[i]]) return true;
  return false;
}

void guarded_fill(uint8_t* p, size_t n, uint8_t c) {
  if (!any_protected()) {
    std::memset(p, c, n);
    return;
  }
  for (size_t i = 0; i < n; ++i)
    if (!colour_protected[p[i]]) p[i] = c;
}

void protected_title(char* out, size_t size) {
  if (size == 0) return;
  const int n = protected_count();
  if (n > 0)
    std::snprintf(out, size, " - protected %d", n);
  else
    out[0] = '\0';
}

// ---- The settings file ----------------------------------------------------------------------

namespace {

// Far more than the lines of every palette a person has; a larger file is not ours to rewrite.
constexpr long kMaxSettingsBytes = 1L << 20;
// A path of the system's length and two full lists of entries fit with room to spare.
constexpr size_t kMaxLine = 8192;
constexpr char kPaletteWord[] = "palette ";

// The absolute path the marks in use belong to ("" before any palette was read).
std::string marks_key;
// A failure to keep the marks was shown; shown again only after a success.
bool failure_shown = false;

// The palette file's absolute path: the file the name leads to as a load opens it (the current
// folder's, else the data folder's copy of a data file's name), its links resolved; a name that
// leads to no file, taken from the current folder.
std::string absolute_path(const char* name) {
  char host[4096];
  const char* path =
      dos_resolve(name, host, sizeof host) == 0 || dos_data_path(name, host, sizeof host) == 0
          ? host
          : name;
  char real[PATH_MAX];
  if (realpath(path, real) != nullptr) return real;
  if (path[0] == '/') return path;
  char cwd[4096];
  if (dos_getcwd(cwd, sizeof cwd) != 0) return "";
  return std::string(cwd) + "/" + path;
}

// "0,224-239": the marked entries as single entries and runs.
std::string list_text(const bool marks[256]) {
  std::string text;
  for (int i = 0; i < 256;) {
    if (!marks[i]) {
      ++i;
      continue;
    }
    int j = i;
    while (j + 1 < 256 && marks[j + 1]) ++j;
    if (!text.empty()) text += ',';
    text += std::to_string(i);
    if (j > i) text += "-" + std::to_string(j);
    i = j + 1;
  }
  return text;
}

// An entry number of one to three digits, 0 to 255, at text[*at]; moves past it.
bool read_entry(const std::string& text, size_t* at, int* value) {
  int v = 0, digits = 0;
  while (*at < text.size() && text[*at] >= '0' && text[*at] <= '9' && digits < 4) {
    v = v * 10 + (text[*at] - '0');
    ++*at;
    ++digits;
  }
  *value = v;
  return digits > 0 && digits < 4 && v <= 255;
}

// The entries and runs of a list into marks (which it adds to); false for anything else.
bool parse_list(const std::string& text, bool marks[256]) {
  size_t at = 0;
  while (at < text.size()) {
    int first = 0, last = 0;
    if (!read_entry(text, &at, &first)) return false;
    last = first;
    if (at < text.size() && text[at] == '-') {
      ++at;
      if (!read_entry(text, &at, &last) || last < first) return false;
    }
    for (int i = first; i <= last; ++i) marks[i] = true;
    if (at == text.size()) break;
    if (text[at] != ',' || ++at == text.size()) return false;
  }
  return true;
}

struct PALETTE_LINE {
  std::string path;
  bool protect[256] = {};
  bool not_for_matching[256] = {};
};

enum class LINE_KIND { other, palette, damaged };

// A line of the settings file: a palette's marks, a damaged one of those, or a line of another
// kind. Fields of another name are a later version's, and passed over.
LINE_KIND parse_line(std::string line, PALETTE_LINE* out) {
  if (line.compare(0, sizeof kPaletteWord - 1, kPaletteWord) != 0) return LINE_KIND::other;
  if (line.size() > kMaxLine || line.find('\0') != std::string::npos) return LINE_KIND::damaged;
  if (!line.empty() && line.back() == '\r') line.pop_back();  // edited elsewhere
  size_t at = sizeof kPaletteWord - 1;
  for (;;) {
    while (at < line.size() && line[at] == ' ') ++at;
    if (at == line.size()) return LINE_KIND::damaged;  // no path
    if (line[at] == '/') break;
    const size_t end = std::min(line.find(' ', at), line.size());
    const std::string field = line.substr(at, end - at);
    const size_t eq = field.find('=');
    if (eq == std::string::npos) return LINE_KIND::damaged;
    const std::string name = field.substr(0, eq), value = field.substr(eq + 1);
    if (name == "protected" && !parse_list(value, out->protect)) return LINE_KIND::damaged;
    if (name == "not-for-matching" && !parse_list(value, out->not_for_matching))
      return LINE_KIND::damaged;
    at = end;
  }
  out->path = line.substr(at);
  return LINE_KIND::palette;
}

// The line keeping the marks in use for path, or "" when no entry is marked.
std::string line_for(const std::string& path) {
  const std::string p = list_text(colour_protected), m = list_text(colour_not_for_matching);
  if (p.empty() && m.empty()) return "";
  std::string line = "palette";
  if (!p.empty()) line += " protected=" + p;
  if (!m.empty()) line += " not-for-matching=" + m;
  return line + " " + path;
}

struct SETTINGS {
  bool exists = false;
  std::string bytes;
  std::vector<std::string> lines;
};

// The settings file's lines (none for a missing file); false when it cannot be read whole (too
// large, not a file, unreadable), with the reason in why.
bool read_settings(const std::string& file, SETTINGS* s, std::string* why) {
  struct stat st;
  if (stat(file.c_str(), &st) != 0) {
    if (errno == ENOENT) return true;
    *why = std::strerror(errno);
    return false;
  }
  s->exists = true;
  errno = 0;
  FILE* f = open_quietly(file.c_str(), "rb");
  if (f == nullptr) {
    const char* text = file_error_text(errno);
    *why = text != nullptr ? text : "cannot be read";
    return false;
  }
  const long size = get_filesize(f);
  if (size > kMaxSettingsBytes) {
    std::fclose(f);
    *why = "larger than 1 MiB";
    return false;
  }
  std::string bytes(static_cast<size_t>(size > 0 ? size : 0) + 1, '\0');
  const size_t got = std::fread(&bytes[0], 1, bytes.size(), f);
  const bool failed = std::ferror(f) != 0;
  std::fclose(f);
  if (failed) {
    *why = "cannot be read";
    return false;
  }
  // Grown since its size was taken: what was read is not the whole file, and no base to rewrite.
  if (got == bytes.size()) {
    *why = "changed while it was read";
    return false;
  }
  bytes.resize(got);
  for (size_t at = 0; at < bytes.size();) {
    const size_t end = std::min(bytes.find('\n', at), bytes.size());
    s->lines.push_back(bytes.substr(at, end - at));
    at = end + 1;
  }
  s->bytes = std::move(bytes);
  return true;
}

void report_failure(const std::string& file, const std::string& why) {
  std::fprintf(stderr, "QorPicG: the palette's marks cannot be kept in %s (%s)\n", file.c_str(),
               why.c_str());
  write_log_entry("The palette's marks cannot be kept in %s (%s), palette_marks_changed()",
                  file.c_str(), why.c_str());
  if (failure_shown) return;
  failure_shown = true;
  do_error_message("Settings Error", "Error Saving Settings File '%s'!\n%s", file.c_str(),
                   why.c_str());
}

// Writes the marks in use as the line for path, the file's other lines kept as they are; true
// when the file holds them (also when nothing needed writing).
bool keep_marks(const std::string& path, std::string* file, std::string* why) {
  *file = settings_file();
  const std::string mine = line_for(path);
  // Without marks there is nothing to keep where no file can be read: a person who never marks
  // an entry hears nothing of the settings file.
  if (file->empty()) {
    *why = "neither XDG_CONFIG_HOME nor HOME names a folder";
    return mine.empty();
  }
  if (path.empty() || path.find_first_of("\r\n") != std::string::npos) {
    *why = "the palette's path cannot be written on one line";
    return mine.empty();
  }
  SETTINGS s;
  if (!read_settings(*file, &s, why)) return mine.empty();
  if (!s.exists && mine.empty()) return true;
  std::string text;
  if (!s.exists) text = "# QorPicG settings: one line per palette whose entries carry marks\n";
  for (const std::string& line : s.lines) {
    PALETTE_LINE p;
    // The palette's own lines are taken out (the one in use is written last); every other line
    // stays as it is, damaged ones too, for the person who mends them.
    if (parse_line(line, &p) == LINE_KIND::palette && p.path == path) continue;
    text += line + "\n";
  }
  if (!mine.empty()) text += mine + "\n";
  if (s.exists && text == s.bytes) return true;
  errno = 0;
  if (!make_user_folders(file->substr(0, file->rfind('/')))) {
    *why = std::strerror(errno != 0 ? errno : ENOTDIR);
    return false;
  }
  // A settings file linked from elsewhere (a folder of dotfiles) is written where it lies.
  char real[PATH_MAX];
  const std::string target = s.exists && realpath(file->c_str(), real) != nullptr ? real : *file;
  errno = 0;
  FILE* f = open_replace_exact(target.c_str(), "wb");
  if (f == nullptr || std::fwrite(text.data(), 1, text.size(), f) != text.size()) {
    const int err = errno;
    if (f != nullptr) abort_replace(f);
    *why = std::strerror(err != 0 ? err : EIO);
    return false;
  }
  if (!close_replace(f)) {
    *why = std::strerror(errno != 0 ? errno : EIO);
    return false;
  }
  return true;
}

void keep_marks_for(const std::string& path) {
  std::string file, why;
  if (keep_marks(path, &file, &why)) {
    failure_shown = false;
    return;
  }
  report_failure(file.empty() ? "the settings folder" : file, why);
}

}  // namespace

std::string settings_file() {
  const std::string folder = user_folder("XDG_CONFIG_HOME", ".config");
  return folder.empty() ? "" : folder + "/settings";
}

void palette_marks_load_file(const char* name) {
  failure_shown = false;  // another palette: a failure to keep its marks is news
  std::memset(colour_protected, 0, sizeof colour_protected);
  std::memset(colour_not_for_matching, 0, sizeof colour_not_for_matching);
  marks_key = absolute_path(name);
  const std::string file = settings_file();
  SETTINGS s;
  std::string why;
  if (file.empty() || marks_key.empty()) return;
  if (!read_settings(file, &s, &why)) {
    write_log_entry("Settings file %s not read (%s), palette_marks_load()", file.c_str(),
                    why.c_str());
    return;
  }
  for (size_t i = 0; i < s.lines.size(); ++i) {
    PALETTE_LINE p;
    const LINE_KIND kind = parse_line(s.lines[i], &p);
    if (kind == LINE_KIND::damaged)
      write_log_entry("Settings file %s, line %d is damaged and skipped, palette_marks_load()",
                      file.c_str(), static_cast<int>(i + 1));
    if (kind != LINE_KIND::palette || p.path != marks_key) continue;
    // The last line for the palette holds.
    std::memcpy(colour_protected, p.protect, sizeof colour_protected);
    std::memcpy(colour_not_for_matching, p.not_for_matching, sizeof colour_not_for_matching);
  }
}

void palette_marks_load() { palette_marks_load_file(qorpal_filename); }

void palette_marks_changed() {
  if (marks_key.empty()) marks_key = absolute_path(qorpal_filename);
  keep_marks_for(marks_key);
  update_title();
}

void palette_marks_saved() {
  marks_key = absolute_path(qorpal_filename);
  keep_marks_for(marks_key);
}
