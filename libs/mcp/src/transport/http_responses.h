#pragma once
// The responses both MCP HTTP transports build, and the route they share.

#include <string>

#include "fenk_mcp/auth.h"
#include "http_server.h"

namespace fenk_mcp::transport::http {

/// The path of the protected-resource metadata document.
inline constexpr std::string_view kMetadataPath = "/.well-known/oauth-protected-resource";

/// `status` with "content-type: application/json" and the text as body.
Response json_response(unsigned status, std::string text);
/// 401 with "www-authenticate" set to the authenticator's challenge and an empty body.
Response challenge_response(const Authenticator& authenticator);
/// The metadata route: 200 with the authenticator's document, or 404 when it has none.
Response metadata_response(const Authenticator& authenticator);

}  // namespace fenk_mcp::transport::http
