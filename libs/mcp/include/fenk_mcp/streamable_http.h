#pragma once
// MCP over Streamable HTTP: one endpoint "/mcp" where every POST carries one frame and
// gets its answer in its own response, a GET opens the session's event stream and a
// DELETE ends the session.

#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <cstddef>
#include <memory>

#include "fenk_mcp/auth.h"
#include "fenk_mcp/error.h"
#include "fenk_mcp/http_timeouts.h"
#include "fenk_mcp/server.h"
#include "fenk_mcp/streamable_sessions.h"

namespace fenk_mcp::transport::streamable_http {

/// Binds `addr` and serves `server` there until binding or accepting fails. Completes
/// only with that failure: a `Transport` wire error "bind {addr}: {os text}" or
/// "accept: {os text}". Notifications pushed through `sessions` reach the sessions'
/// event streams. Must run on a multi-threaded-safe executor (each connection gets a
/// strand of its own). Connections that stay silent or send too slowly are closed after
/// `timeouts`. At most `max_connections` connections are held (0: derived from the
/// descriptor limit); at that ceiling a new one displaces the longest-waiting connection
/// with no request in progress, and is answered 503 when every one has a request in
/// progress.
boost::asio::awaitable<McpWireError> serve_streamable_http_authenticated_with_sessions(
    boost::asio::ip::tcp::endpoint addr, std::shared_ptr<McpServer> server, ServerInfo info,
    std::shared_ptr<const Authenticator> authenticator, StreamableSessions sessions,
    HttpTimeouts timeouts = {}, std::size_t max_connections = 0);

/// As above on a listener that is already bound (a test binds port 0 and reads the port).
boost::asio::awaitable<McpWireError> serve_with_listener(
    boost::asio::ip::tcp::acceptor listener, std::shared_ptr<McpServer> server, ServerInfo info,
    std::shared_ptr<const Authenticator> authenticator, StreamableSessions sessions,
    HttpTimeouts timeouts = {}, std::size_t max_connections = 0);

}  // namespace fenk_mcp::transport::streamable_http
