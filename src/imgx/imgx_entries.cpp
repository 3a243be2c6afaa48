// Lists of palette entries as a person types them ("0,224-255"): for the entries matching leaves
// out.
#include <string>

#include "imgx.h"

namespace imgx {

namespace {

// An item of the list as a message shows it: short, and only printable characters, since it comes
// from the command line as it was typed.
std::string shown(const std::string& item) {
  constexpr size_t MOST = 24;
  std::string s;
  for (size_t i = 0; i < item.size() && i < MOST; ++i) {
    const unsigned char c = static_cast<unsigned char>(item[i]);
    s += c >= 0x20 && c < 0x7F ? static_cast<char>(c) : '?';
  }
  if (item.size() > MOST) s += "...";
  return "'" + s + "'";
}

bool all_digits(const std::string& s) {
  if (s.empty()) return false;
  for (const char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

// A run of digits as an entry, or -1 when past 255 (any number of digits: it stops counting there).
int entry_of(const std::string& digits) {
  int v = 0;
  for (const char c : digits) {
    v = v * 10 + (c - '0');
    if (v > 255) return -1;
  }
  return v;
}

// One item, an index or a range: into *entries, or false with the reason.
bool take_item(const std::string& item, ENTRIES* entries, std::string* error) {
  const size_t dash = item.find('-');
  const std::string first = item.substr(0, dash);
  const std::string last = dash == std::string::npos ? first : item.substr(dash + 1);
  if (!all_digits(first) || !all_digits(last)) {
    *error = shown(item) +
             " is neither an entry nor a range (give numbers 0 to 255 and ranges such as 224-255)";
    return false;
  }
  const int a = entry_of(first), b = entry_of(last);
  if (a < 0 || b < 0) {
    *error = shown(a < 0 ? first : last) + " is no palette entry (0 to 255)";
    return false;
  }
  if (a > b) {
    *error = "the range " + shown(item) + " runs backwards (give " + std::to_string(b) + "-" +
             std::to_string(a) + ")";
    return false;
  }
  for (int k = a; k <= b; ++k) entries->set(static_cast<size_t>(k));
  return true;
}

}  // namespace

bool parse_entries(const std::string& text, ENTRIES* entries, std::string* error) {
  if (text.empty()) {
    *error = "an empty list of entries (give indices and ranges such as 0,224-255)";
    return false;
  }
  ENTRIES named;
  for (size_t from = 0;;) {
    const size_t comma = text.find(',', from);
    const std::string item =
        text.substr(from, comma == std::string::npos ? std::string::npos : comma - from);
    if (item.empty()) {
      *error = "an empty item in the list " + shown(text) + " (two commas, or one at an end)";
      return false;
    }
    if (!take_item(item, &named, error)) return false;
    if (comma == std::string::npos) break;
    from = comma + 1;
  }
  *entries = named;
  return true;
}

}  // namespace imgx
