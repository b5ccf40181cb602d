#include <csignal>

#include "cli/cli.h"

int main(int argc, char** argv) {
  // A write to a closed pipe or socket must be an ordinary write error.
  std::signal(SIGPIPE, SIG_IGN);
  return tarv::main(argc, argv);
}
