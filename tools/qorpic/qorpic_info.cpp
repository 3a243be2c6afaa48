// qorpic info: what each file holds, as text or JSON.
#include <cstdio>
#include <string>

#include "qorpic.h"
#include "qorpic_json.h"

namespace qorpic {

namespace {

// Lists the pictures of each game file that collect_inputs finds, either as text or as one JSON
// object per line. Both printers skip empty slots but show the slot index, so numbers can have
// gaps. cmd_info settles all options before it loads anything, then goes through the files one by
// one; a file that fails to load is reported and counted, and the run goes on. The exit status is
// 1 if anything failed.
std::string json_pictures(const QORPIC_ARRAY& set) {
  std::string out = "[";
  bool first = true;
  for (int i = 0; i < set.num_pics; ++i) {
    const QOR_PICTURE* p = set.pics[i];
    if (p == nullptr) continue;
    char buf[256];
    // The buffer suffices: the fixed text with "false" takes 117 characters and seven 32-bit
    // numbers at most 11 each, 194 in all.
    std::snprintf(buf, sizeof buf,
                  "%s{\"index\": %d, \"width\": %u, \"height\": %u, \"x_offset\": %d, "
                  "\"y_offset\": %d, \"null_bytes\": %u, \"image_size\": %u, \"compressed\": %s}",
                  first ? "" : ", ", i, p->width, p->height, p->x_offset, p->y_offset,
                  p->null_bytes, p->image_size, p->rle ? "true" : "false");
    out += buf;
    // Cleared only after an object was written, because slot 0 may be empty and i would then
    // misplace the comma.
    first = false;
  }
  return out + "]";
}

void print_text(const std::string& file, const QORPIC_ARRAY& set) {
  std::printf("%s: %d picture%s\n", file.c_str(), set.num_pics, set.num_pics == 1 ? "" : "s");
  for (int i = 0; i < set.num_pics; ++i) {
    const QOR_PICTURE* p = set.pics[i];
    if (p == nullptr) continue;
    std::printf("  %03d  %3u x %-3u  offsets %d, %d  null_bytes %u  image_size %u  compressed %s\n",
                i, p->width, p->height, p->x_offset, p->y_offset, p->null_bytes, p->image_size,
                p->rle ? "yes" : "no");
  }
}

}  // namespace

int cmd_info(const std::vector<std::string>& args) {
  bool json = false, recursive = false, follow = false;
  std::vector<std::string> files;
  bool options = true;
  for (const std::string& a : args) {
    if (options && a == "--") {
      options = false;
    } else if (options && (a == "--json" || a == "-r" || a == "-L")) {
      (a == "-r" ? recursive : a == "-L" ? follow : json) = true;
    } else if (options && a.size() > 1 && a[0] == '-') {
      // A lone "-" does not get here: it counts as a file name, as does everything after "--".
      complain("info: unknown option '" + a + "'; see qorpic --help");
      return 1;
    } else {
      files.push_back(a);
    }
  }
  if (files.empty()) {
    complain("info: no file given; see qorpic --help");
    return 1;
  }
  std::vector<INPUT> inputs;
  int failures = 0;
  collect_inputs(files, recursive, follow, ".", &inputs, &failures);
  // Inputs that could not be collected count as failed too.
  int failed = failures;
  long pictures = 0;
  for (const INPUT& in : inputs) {
    const std::string& file = in.path;
    QORPIC_ARRAY set;
    const boolean ok = load_game_file(file, set, nullptr, nullptr);
    if (json) {
      // A failed file still gets its line, with an error member ahead of the pictures.
      std::string line = "{\"file\": " + json_string(file);
      if (!ok)
        line += ", \"error\": {\"code\": " + std::to_string(qor_error_code) +
                ", \"message\": " + json_string(qor_error_msgs[qor_error_code]) + "}";
      line += ", \"pictures\": " + json_pictures(set) + "}";
      std::printf("%s\n", line.c_str());
    } else if (ok) {
      print_text(file, set);
    } else {
      complain(load_failure(file));
    }
    if (ok) pictures += set.num_pics;
    if (!ok) ++failed;
  }
  // A run over more than one file ends with the count, as batch work does.
  if (inputs.size() > 1 || failures > 0)
    std::fprintf(stderr, "qorpic: %zu file%s, %ld picture%s, %d failed\n", inputs.size(),
                 inputs.size() == 1 ? "" : "s", pictures, pictures == 1 ? "" : "s", failed);
  return failed > 0 ? 1 : 0;
}

}  // namespace qorpic
