// The scenario runner: reads a .scn script, runs a program's entry point on the script backend
// in a child process inside a fresh working directory, and judges the run by the script's checks.
#pragma once

#include <string>
#include <vector>

#include "boolean.h"

namespace scenario {

struct Command {
  int line = 0;
  std::string verb;               // "click", "expect", ...
  std::vector<std::string> args;  // words and unquoted texts
};

struct Script {
  std::string path;               // of the .scn file
  std::vector<Command> commands;  // in file order
  std::vector<std::string> errors;
};

// Reads a script; errors name their line. Texts in double quotes are one argument each.
Script parse(const std::string& path, const std::string& text);
bool read_script(const std::string& path, Script* script);

struct Options {
  std::string data_dir;  // the data fallback; empty for none
  std::string out_dir;   // where dumps go; empty: the current directory
  bool keep = false;     // keep the working directory
  bool keep_on_failure = true;
  unsigned real_time_limit_s = 120;
  // Reads the script's `argument` words as the program's command line, in the working directory,
  // before entry runs: -1 goes on to entry, anything else is the exit status.
  int (*command_line)(int argc, char** argv) = nullptr;
};

// Runs entry under the script; prints what failed to standard error; returns 0 when every check
// passed, 1 otherwise.
// entry returns the exit status of a normal end.
int run(const Script& script, const Options& options, int (*entry)());

}  // namespace scenario
