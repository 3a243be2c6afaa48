// qorpicg_scenario SCRIPT.scn [--data DIR] [--out DIR] [--keep]: runs the editor under a script.
#include <cstdio>
#include <cstring>

#include "machine.h"
#include "qorpicg.h"
#include "scenario.h"

int main(int argc, char** argv) {
  // The runner's own blocks stay out of the program's memory report.
  machine::HeapExempt exempt;
  scenario::Options options;
  options.command_line = qorpicg_command_line;
  const char* path = nullptr;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--data") == 0 && i + 1 < argc)
      options.data_dir = argv[++i];
    else if (std::strcmp(argv[i], "--out") == 0 && i + 1 < argc)
      options.out_dir = argv[++i];
    else if (std::strcmp(argv[i], "--keep") == 0)
      options.keep = true;
    else if (path == nullptr)
      path = argv[i];
    else
      path = nullptr, i = argc;
  }
  if (path == nullptr) {
    std::fprintf(stderr, "usage: qorpicg_scenario SCRIPT.scn [--data DIR] [--out DIR] [--keep]\n");
    return 2;
  }
  scenario::Script script;
  if (!scenario::read_script(path, &script)) {
    std::fprintf(stderr, "%s: cannot read the script\n", path);
    return 2;
  }
  return scenario::run(script, options, qorpicg_main);
}
