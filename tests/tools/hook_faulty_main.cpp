// A tarv whose hook command can be made to fail on request, for the fail-closed tests:
// TARV_TEST_FAULT="<kind>@<stage>" with kind segv, abort, throw or terminate, and stage
// one of the hook command's named stages (before-gate, after-gate, decided, post).
// Only this test program sets the seam; the shipped binary never does.
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <stdexcept>
#include <string>

#include "cli/cli.h"
#include "cli/cmd_hook.h"

namespace {

void inject(const char* stage) {
  const char* spec = std::getenv("TARV_TEST_FAULT");
  if (spec == nullptr) return;
  std::string text = spec;
  auto at = text.find('@');
  if (at == std::string::npos || text.substr(at + 1) != stage) return;
  std::string kind = text.substr(0, at);
  if (kind == "segv") std::raise(SIGSEGV);
  if (kind == "abort") std::abort();
  if (kind == "throw") throw std::runtime_error("injected fault");
  if (kind == "terminate") std::terminate();
}

}  // namespace

int main(int argc, char** argv) {
  std::signal(SIGPIPE, SIG_IGN);
  tarv::hook::hook_fault_point = inject;
  return tarv::main(argc, argv);
}
