#pragma once
// The two TypeScript shims that `tarv init` drops into harnesses without a hook setting:
// an OpenCode plugin and a Pi extension. Each is one fixed text, so an installed copy is
// recognised byte for byte.

#include <string_view>

namespace tarv {

/// The OpenCode plugin: gates "tool.execute.before" through `tarv hook --harness
/// opencode` (exit status 2 refuses the call) and reports results after each tool.
extern const std::string_view kOpencodePlugin;

/// The Pi extension: gates "tool_call" through `tarv hook --harness pi` (exit status 2
/// blocks) and reports "tool_result" texts.
extern const std::string_view kPiExtension;

}  // namespace tarv
