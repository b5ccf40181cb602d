#pragma once
// MCP over the older HTTP+SSE transport: a client holds one GET of "/sse" open as its
// event stream and posts every frame to "/messages"; the listener serves one session at
// a time through the ordinary server loop.

#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <cstddef>
#include <memory>

#include "fenk_mcp/auth.h"
#include "fenk_mcp/error.h"
#include "fenk_mcp/http_timeouts.h"
#include "fenk_mcp/server.h"

namespace fenk_mcp::transport::http_sse {

/// Binds `address` and serves `server` there, one session at a time, until binding or
/// accepting fails. Completes only with that failure (`ServerError::Transport` with
/// "bind {address}: {os text}" or "accept: {os text}").
/// Connections that stay silent or send too slowly are closed after `timeouts`; connections
/// are held up to `max_connections` as over Streamable HTTP.
boost::asio::awaitable<ServerError> serve_http_sse_authenticated(
    boost::asio::ip::tcp::endpoint address, std::shared_ptr<McpServer> server, ServerInfo info,
    std::shared_ptr<const Authenticator> authenticator, HttpTimeouts timeouts = {},
    std::size_t max_connections = 0);

/// As above on a listener that is already bound.
boost::asio::awaitable<ServerError> serve_with_listener(
    boost::asio::ip::tcp::acceptor listener, std::shared_ptr<McpServer> server, ServerInfo info,
    std::shared_ptr<const Authenticator> authenticator, HttpTimeouts timeouts = {},
    std::size_t max_connections = 0);

}  // namespace fenk_mcp::transport::http_sse
