#pragma once
// The subcommands that the dispatch table names. Each reads the process arguments and
// the environment itself.

#include <string>

#include "cli/cmd_error.h"

namespace tarv {

/// `tarv` and `tarv serve`: serves MCP over the transport the environment selects.
CmdTask serve_from_env();

/// `tarv hook`: gates one harness tool call; ends the process itself.
[[noreturn]] void cmd_hook();

CmdResult cmd_hookd();
CmdResult cmd_init();
CmdResult cmd_verify();
CmdResult cmd_audit();
CmdResult cmd_report();
CmdResult cmd_export();
CmdResult cmd_profiles();
CmdResult cmd_anchor();
CmdResult cmd_anchor_keygen();
CmdResult cmd_tamper_test();

namespace demo {
CmdTask run();
CmdTask run_workflow();
}  // namespace demo

namespace mission {
CmdTask run_json();
CmdTask run_example_json(std::string name);
}  // namespace mission

}  // namespace tarv
