#include "fenk_mcp/server.h"

#include <fmt/core.h>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/experimental/concurrent_channel.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <exception>
#include <map>
#include <mutex>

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

namespace {

// Frames read ahead of the one being handled. Beyond them the reader waits, and a
// cancellation behind them is seen only once the loop has caught up.
constexpr std::size_t kReadAhead = 256;

/// One received frame, with the cancellation of a request.
struct Item {
  RecvResult received;
  std::shared_ptr<CancelSignal> cancel;
};

/// What the reader and the handling loop of one run share.
struct ReadAhead {
  explicit ReadAhead(const boost::asio::any_io_executor& ex) : items(ex, kReadAhead) {}
  boost::asio::experimental::concurrent_channel<void(boost::system::error_code, Item)> items;
  /// Cancelled when the peer is gone (its end of input where nothing can be read after it,
  /// a failed read) or the loop ends.
  std::shared_ptr<CancelSignal> session = std::make_shared<CancelSignal>();
  /// Cancelled when the peer's input ends but its output stays open.
  std::shared_ptr<CancelSignal> input_ended = std::make_shared<CancelSignal>();
  std::mutex mu;
  /// The requests read and not yet answered.
  std::multimap<RequestId, std::shared_ptr<CancelSignal>> open;

  void cancel_request(const RequestId& id) {
    std::vector<std::shared_ptr<CancelSignal>> named;
    {
      std::lock_guard lock(mu);
      for (auto [it, end] = open.equal_range(id); it != end; ++it) named.push_back(it->second);
    }
    for (auto& c : named) c->cancel();
  }
  void answered(const RequestId& id, const std::shared_ptr<CancelSignal>& cancel) {
    std::lock_guard lock(mu);
    for (auto [it, end] = open.equal_range(id); it != end; ++it) {
      if (it->second == cancel) {
        open.erase(it);
        return;
      }
    }
  }
};

// Reads frames while the loop handles earlier ones, so that a cancellation, or the end of
// the peer's side, reaches the request that is running. Frames still go to the loop in
// the order read.
boost::asio::awaitable<void> read_ahead(std::shared_ptr<TransportHandle> transport,
                                        std::shared_ptr<ReadAhead> ahead) {
  for (;;) {
    RecvResult got = std::optional<Frame>{};
    try {
      got = co_await transport->recv();
    } catch (const std::exception& e) {
      // The loop learns of it as of any other failure of the channel.
      got = std::unexpected(RecvFault::transport(e.what()));
    }
    Item item{std::move(got), nullptr};
    const bool ended = item.received ? !*item.received : item.received.error().is_transport();
    if (item.received && *item.received) {
      Frame& frame = **item.received;
      if (auto* request = std::get_if<Request>(&frame.value)) {
        item.cancel = CancelSignal::linked({ahead->session});
        std::lock_guard lock(ahead->mu);
        ahead->open.emplace(request->id, item.cancel);
      } else if (auto* n = std::get_if<Notification>(&frame.value);
                 n != nullptr && n->method == McpMethod::NotificationsCancelled) {
        if (auto id = cancelled_request_id(n->params)) ahead->cancel_request(*id);
      }
    }
    if (ended) {
      bool input_only = item.received && transport->reads_after_input_ends();
      (input_only ? ahead->input_ended : ahead->session)->cancel();
    }
    auto [ec] = co_await ahead->items.async_send(boost::system::error_code{}, std::move(item),
                                                 boost::asio::as_tuple(boost::asio::use_awaitable));
    if (ec || ended) co_return;
  }
}

}  // namespace

boost::asio::awaitable<Outcome> dispatch_loop(std::shared_ptr<McpServer> server,
                                              std::shared_ptr<TransportHandle> transport,
                                              RequestContext context) {
  auto ahead = std::make_shared<ReadAhead>(co_await boost::asio::this_coro::executor);
  boost::asio::co_spawn(ahead->items.get_executor(), read_ahead(transport, ahead),
                        boost::asio::detached);
  // However the loop ends, its session has: what still runs for it stops, and the reader
  // stops at its next frame.
  struct Ended {
    std::shared_ptr<ReadAhead> ahead;
    ~Ended() {
      ahead->session->cancel();
      ahead->items.close();
    }
  } ended{ahead};

  for (;;) {
    auto [ec, item] =
        co_await ahead->items.async_receive(boost::asio::as_tuple(boost::asio::use_awaitable));
    if (ec) co_return Outcome{};
    auto& received = item.received;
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
      RequestContext in_context = context;
      in_context.cancel = item.cancel;
      in_context.input_ended = ahead->input_ended;
      in_context.session_ended = ahead->session;
      outcome = co_await answer_request(*server, std::move(in_context), request->method,
                                        std::move(request->params));
    }
    ahead->answered(request->id, item.cancel);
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
  RequestContext context{principal ? std::move(*principal) : Principal{}, std::nullopt, nullptr,
                         nullptr, nullptr};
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
