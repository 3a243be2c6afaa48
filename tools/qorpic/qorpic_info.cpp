// qorpic info: what each file holds, as text or JSON.
#include <cstdio>
#include <string>

#include "qorpic.h"

namespace qorpic {

namespace {

std::string json_string(const std::string& s) {
  std::string out = "\"";
  for (const char ch : s) {
    const unsigned char c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\u%04x", c);
          out += buf;
        } else {
          out += ch;
        }
    }
  }
  return out + "\"";
}

std::string json_pictures(const QORPIC_ARRAY& set) {
  std::string out = "[";
  bool first = true;
  for (int i = 0; i < set.num_pics; ++i) {
    const QOR_PICTURE* p = set.pics[i];
    if (p == nullptr) continue;
    char buf[256];
    std::snprintf(buf, sizeof buf,
                  "%s{\"index\": %d, \"width\": %u, \"height\": %u, \"x_offset\": %d, "
                  "\"y_offset\": %d, \"null_bytes\": %u, \"image_size\": %u, \"compressed\": %s}",
                  first ? "" : ", ", i, p->width, p->height, p->x_offset, p->y_offset,
                  p->null_bytes, p->image_size, p->rle ? "true" : "false");
    out += buf;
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
  bool json = false;
  std::vector<std::string> files;
  bool options = true;
  for (const std::string& a : args) {
    if (options && a == "--") {
      options = false;
    } else if (options && a == "--json") {
      json = true;
    } else if (options && a.size() > 1 && a[0] == '-') {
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
  int status = 0;
  for (const std::string& file : files) {
    QORPIC_ARRAY set;
    const boolean ok = load_set(file.c_str(), set, nullptr, nullptr);
    if (json) {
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
    if (!ok) status = 1;
  }
  return status;
}

}  // namespace qorpic
