// Subcommands whose bodies are not built yet. Each answers a clear error instead of
// pretending to work; the file shrinks as the subcommands land.
#include <cstdio>

#include "commands.h"
#include "process.h"

namespace tarv {
namespace {
CmdError not_built(const char* word) {
  return CmdError::text(std::string("`tarv ") + word + "` is not built yet in this version");
}
}  // namespace

namespace demo {
CmdTask run_workflow() { co_return std::unexpected(not_built("demo-workflow")); }
}  // namespace demo

}  // namespace tarv
