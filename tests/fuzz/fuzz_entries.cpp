// Lists of palette entries as typed on the command line (--exclude): any bytes are taken or refused
// with a reason, never read past; a list taken, written back as its entries one by one, names the
// same entries.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "imgx.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  const std::string text(reinterpret_cast<const char*>(data), size);
  imgx::ENTRIES entries;
  std::string error;
  if (!imgx::parse_entries(text, &entries, &error)) {
    if (error.empty() || error.size() > 200) std::abort();
    return 0;
  }
  if (entries.none()) std::abort();
  std::string again;
  for (size_t k = 0; k < 256; ++k)
    if (entries[k]) again += (again.empty() ? "" : ",") + std::to_string(k);
  imgx::ENTRIES back;
  if (!imgx::parse_entries(again, &back, &error) || back != entries) std::abort();
  return 0;
}
