#include "sandbox.h"

namespace tarv::sandbox {

std::expected<SandboxOutcome, std::string> run_javascript(const std::string&,
                                                          const SandboxLimits&) {
  // The JavaScript engine is not part of this build yet; refusing is the only honest answer.
  return std::unexpected(std::string("the sandbox engine is not built in this version"));
}

}  // namespace tarv::sandbox
