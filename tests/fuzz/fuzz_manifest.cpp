// The manifest reader over any text: it ends, and a manifest it accepts comes back the same
// through the writer (names of any bytes included), with every name inside the manifest's folder.
#include <cstdint>
#include <string>

#include "qorpic.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  qorpic::MANIFEST m;
  std::string error;
  if (!qorpic::parse_manifest(text, &m, &error)) {
    if (error.empty()) __builtin_trap();
    return 0;
  }
  if (m.pictures.empty()) __builtin_trap();
  for (const qorpic::MANIFEST_PIC& p : m.pictures) {
    const std::string framed = "/" + p.image + "/";
    if (p.image.empty() || p.image[0] == '/' || framed.find("/../") != std::string::npos ||
        p.image.find('\\') != std::string::npos || p.image.find('\0') != std::string::npos)
      __builtin_trap();
  }
  const std::string written = qorpic::manifest_text(m);
  qorpic::MANIFEST back;
  if (!qorpic::parse_manifest(written, &back, &error)) __builtin_trap();
  if (qorpic::manifest_text(back) != written) __builtin_trap();
  return 0;
}
