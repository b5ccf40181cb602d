#pragma once
// The front door: the runtime, the subcommand table and the exit status.

#include "cli/cmd_error.h"

namespace tarv {

/// Builds the runtime, runs the main task on it and returns the exit status.
int main(int argc, char** argv);

/// The main task: reads the arguments and runs exactly one subcommand.
CmdTask dispatch();

/// The help text printed by -h, help and --help.
std::string help_text();

}  // namespace tarv
