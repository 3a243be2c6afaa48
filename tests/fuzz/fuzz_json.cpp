// The manifest's JSON parser over any text: it ends, never reads beyond the text, and a value it
// accepts keeps its members and items within what the text could hold.
#include <cstdint>
#include <string>

#include "qorpic_json.h"

namespace {

size_t count(const qorpic::JSON& j) {
  size_t n = 1;
  for (const qorpic::JSON& item : j.items) n += count(item);
  for (const auto& m : j.members) n += count(m.second);
  return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  qorpic::JSON j;
  std::string error;
  if (qorpic::parse_json(text, &j, &error)) {
    if (count(j) > size + 1) __builtin_trap();  // each value takes at least one character
    long v = 0;
    j.integer("index", -100, 100, &v);
  } else if (error.empty()) {
    __builtin_trap();
  }
  return 0;
}
