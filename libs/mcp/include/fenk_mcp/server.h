#pragma once
// The contract between the library and a tool server, and the loop that serves one
// server to one peer over a transport.

#include <boost/asio/awaitable.hpp>
#include <expected>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "fenk_mcp/auth.h"
#include "fenk_mcp/capability.h"
#include "fenk_mcp/error.h"
#include "fenk_mcp/frame.h"
#include "fenk_mcp/initialize.h"
#include "fenk_mcp/method.h"
#include "fenk_mcp/transport.h"

namespace fenk_mcp {

/// What a server announces at the handshake. A plain value, copied whole.
struct ServerInfo {
  ServerCapabilities capabilities;
  ImplementationInfo server_info;
  std::optional<std::string> instructions;
  bool operator==(const ServerInfo&) const = default;
};

/// The outcome of a request: the result value or a protocol error.
using McpOutcome = std::expected<nlohmann::json, McpWireError>;

/// The interface a tool server implements. One object is shared by every connection of a
/// process and called from several threads at once; it guards its own state. Every
/// operation takes its arguments by value, so the caller's objects may go away while it
/// runs.
class McpServer {
 public:
  virtual ~McpServer() = default;

  /// Answers "initialize". The default body answers with the supported protocol version
  /// whatever the client asked for (the client decides whether it can speak it) and with
  /// copies of the info's capabilities, identity and instructions.
  virtual boost::asio::awaitable<std::expected<InitializeResult, McpWireError>> initialize_result(
      InitializeParams params, ServerInfo info);

  /// Answers a request for a caller that holds the server directly (no transport).
  virtual boost::asio::awaitable<McpOutcome> handle_request(McpMethod method,
                                                            nlohmann::json params) = 0;

  /// Answers a request that arrived over a transport, with its caller's context.
  virtual boost::asio::awaitable<McpOutcome> handle_request_in_context(RequestContext context,
                                                                       McpMethod method,
                                                                       nlohmann::json params) = 0;

  /// Takes a notification. The default body drops it and succeeds.
  virtual boost::asio::awaitable<std::expected<void, McpWireError>> handle_notification(
      McpMethod method, nlohmann::json params);
};

namespace server {

/// The outcome for one request after the handshake, as every transport gives it: "ping"
/// is answered with an empty object by the library itself; every other method goes to
/// `handle_request_in_context`.
boost::asio::awaitable<McpOutcome> answer_request(McpServer& server, RequestContext context,
                                                  McpMethod method, nlohmann::json params);

/// Serves the server to one peer: the handshake, then frames until the peer closes.
/// Success when the peer closes after a completed handshake, else the error that ended
/// the run. The transport is not used again afterwards.
boost::asio::awaitable<std::expected<void, ServerError>> run(std::shared_ptr<McpServer> server,
                                                             std::unique_ptr<Transport> transport,
                                                             ServerInfo info);

/// `handshake`, then `dispatch_loop` with the context built from the transport.
boost::asio::awaitable<std::expected<void, ServerError>> run_with_transport(
    std::shared_ptr<McpServer> server, std::shared_ptr<TransportHandle> transport, ServerInfo info);

/// The initialize handshake: an "initialize" request, its answer, then
/// "notifications/initialized".
boost::asio::awaitable<std::expected<void, ServerError>> handshake(
    std::shared_ptr<McpServer> server, std::shared_ptr<TransportHandle> transport, ServerInfo info);

/// Reads, handles and answers frames one at a time until the peer closes (success) or
/// the transport fails.
boost::asio::awaitable<std::expected<void, ServerError>> dispatch_loop(
    std::shared_ptr<McpServer> server, std::shared_ptr<TransportHandle> transport,
    RequestContext context);

/// Sends one frame through the handle (locked for that one send).
boost::asio::awaitable<SendResult> send_response(std::shared_ptr<TransportHandle> transport,
                                                 Frame frame);

}  // namespace server
}  // namespace fenk_mcp
