#pragma once
// Building the tool server from the environment, and what the serving set-up announces.

#include <fenk_mcp/server.h>

#include <expected>
#include <memory>
#include <string>

#include "cli/cmd_error.h"
#include "guards/profiles.h"
#include "server/server.h"

namespace tarv {

/// What the server announces at the handshake: "tarv" 0.1.0, the instructions and the tools
/// capability without list changes.
fenk_mcp::ServerInfo server_info();

/// Builds the tool server from the environment in its fixed order, writing its choices to
/// standard error. Errors: the audit log's, the workspace's (the operating system's text),
/// or "TARV_POLICY_FILE: {}".
std::expected<std::shared_ptr<server::TarvServer>, CmdError> build_server();

/// The ceiling profile of `TARV_MAX_PROFILE`, or none (with a warning for an unknown name).
const Profile* max_profile();

/// Serves over HTTP on the address `addr` (`TARV_HTTP_ADDR` exactly as set, not blank).
CmdTask serve_http(std::string addr, fenk_mcp::ServerInfo info);

}  // namespace tarv
