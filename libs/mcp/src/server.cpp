#include "fenk_mcp/server.h"

#include <fmt/core.h>

#include <boost/asio/this_coro.hpp>

namespace fenk_mcp {

boost::asio::awaitable<std::expected<InitializeResult, McpWireError>> McpServer::initialize_result(
    InitializeParams params, ServerInfo info) {
  // MCP's negotiation: a server that cannot speak the client's version answers with the
  // newest it does speak, and the client decides whether to go on.
  std::string version = is_supported_protocol_version(params.protocol_version)
                            ? std::move(params.protocol_version)
                            : std::string(kProtocolVersion);
  co_return InitializeResult{std::move(version), std::move(info.capabilities),
                             std::move(info.server_info), std::move(info.instructions)};
}

boost::asio::awaitable<std::expected<void, McpWireError>> McpServer::handle_notification(
    McpMethod, nlohmann::json) {
  co_return std::expected<void, McpWireError>{};
}

namespace server {
namespace {

// Arguments of an awaited call are built as named values first: GCC 12 destroys a
// temporary that is converted into a coroutine's by-value parameter twice.

using Outcome = std::expected<void, ServerError>;

Outcome protocol(std::string reason) { return std::unexpected(ServerError::protocol(reason)); }
Outcome transport_failed(McpWireError error) {
  return std::unexpected(ServerError::transport(std::move(error)));
}

}  // namespace

boost::asio::awaitable<McpOutcome> answer_request(McpServer& server, RequestContext context,
                                                  McpMethod method, nlohmann::json params) {
  // MCP's base protocol has every party answer ping, whatever it serves.
  if (method == McpMethod::Ping) co_return nlohmann::json::object();
  co_return co_await server.handle_request_in_context(std::move(context), method,
                                                      std::move(params));
}

boost::asio::awaitable<SendResult> send_response(std::shared_ptr<TransportHandle> transport,
                                                 Frame frame) {
  co_return co_await transport->send(std::move(frame));
}

boost::asio::awaitable<Outcome> handshake(std::shared_ptr<McpServer> server,
                                          std::shared_ptr<TransportHandle> transport,
                                          ServerInfo info) {
  auto first = co_await transport->recv();
  if (!first) co_return transport_failed(std::move(first.error().error));
  if (!*first) co_return protocol("peer closed before initialize");
  auto* request = std::get_if<Request>(&(*first)->value);
  if (request == nullptr) co_return protocol("first frame must be a request");
  if (request->method != McpMethod::Initialize) {
    co_return protocol(
        fmt::format("first frame must be initialize, got {}", wire_name(request->method)));
  }

  auto params = InitializeParams::from_value(request->params);
  if (!params) {
    co_return transport_failed(McpWireError::invalid_params("initialize", params.error()));
  }
  auto result = co_await server->initialize_result(std::move(*params), std::move(info));
  McpOutcome outcome = result ? McpOutcome(result->to_value()) : std::unexpected(result.error());
  const bool refused = !outcome.has_value();
  Frame answer = Response{request->id, std::move(outcome)};
  auto sent = co_await send_response(transport, std::move(answer));
  if (!sent) co_return transport_failed(std::move(sent.error()));
  if (refused) co_return protocol("initialize handshake refused");

  auto second = co_await transport->recv();
  if (!second) co_return transport_failed(std::move(second.error().error));
  if (!*second) co_return protocol("peer closed before notifications/initialized");
  const Frame& frame = **second;
  if (const auto* n = std::get_if<Notification>(&frame.value)) {
    if (n->method == McpMethod::NotificationsInitialized) co_return Outcome{};
    co_return protocol(
        fmt::format("expected notifications/initialized, got {}", wire_name(n->method)));
  }
  if (const auto* r = std::get_if<Request>(&frame.value)) {
    co_return protocol(
        fmt::format("expected notifications/initialized, got request {}", wire_name(r->method)));
  }
  co_return protocol("expected notifications/initialized, got response");
}

boost::asio::awaitable<Outcome> dispatch_loop(std::shared_ptr<McpServer> server,
                                              std::shared_ptr<TransportHandle> transport,
                                              RequestContext context) {
  for (;;) {
    auto received = co_await transport->recv();
    if (!received) {
      RecvFault& fault = received.error();
      if (fault.is_transport()) co_return transport_failed(std::move(fault.error));
      // An unusable text does not end the session: a request (or a text whose kind
      // cannot be told) is answered with the error, a notification is dropped.
      const bool notification = fault.error.is<McpWireError::UnknownMethod>() && !fault.id;
      if (notification) continue;
      Frame answer = Frame::error(fault.id, fault.error);
      auto sent = co_await send_response(transport, std::move(answer));
      if (!sent) co_return transport_failed(std::move(sent.error()));
      continue;
    }
    if (!*received) co_return Outcome{};
    Frame& frame = **received;

    if (auto* n = std::get_if<Notification>(&frame.value)) {
      if (n->method == McpMethod::NotificationsInitialized) continue;
      // A notification's failure has nowhere to go: the peer expects no answer.
      (void)co_await server->handle_notification(n->method, std::move(n->params));
      continue;
    }
    auto* request = std::get_if<Request>(&frame.value);
    if (request == nullptr) continue;  // responses from the peer: nothing asked for them

    McpOutcome outcome;
    if (request->method == McpMethod::Initialize) {
      outcome = std::unexpected(McpWireError::handshake_refused("initialize already completed"));
    } else {
      outcome =
          co_await answer_request(*server, context, request->method, std::move(request->params));
    }
    Frame answer = Response{request->id, std::move(outcome)};
    auto sent = co_await send_response(transport, std::move(answer));
    if (!sent) co_return transport_failed(std::move(sent.error()));
  }
}

boost::asio::awaitable<Outcome> run_with_transport(std::shared_ptr<McpServer> server,
                                                   std::shared_ptr<TransportHandle> transport,
                                                   ServerInfo info) {
  auto shaken = co_await handshake(server, transport, std::move(info));
  if (!shaken) co_return shaken;
  auto principal = co_await transport->principal();
  RequestContext context{principal ? std::move(*principal) : Principal{}, std::nullopt};
  co_return co_await dispatch_loop(std::move(server), std::move(transport), std::move(context));
}

boost::asio::awaitable<Outcome> run(std::shared_ptr<McpServer> server,
                                    std::unique_ptr<Transport> transport, ServerInfo info) {
  auto executor = co_await boost::asio::this_coro::executor;
  auto handle = std::make_shared<TransportHandle>(executor, std::move(transport));
  co_return co_await run_with_transport(std::move(server), std::move(handle), std::move(info));
}

}  // namespace server
}  // namespace fenk_mcp
