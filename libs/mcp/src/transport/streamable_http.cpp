/*
 * Answers MCP messages over HTTP on /mcp: POST delivers one frame, GET opens a session's event
 * stream and DELETE ends the session. The serve functions at the end build a single Shared, and
 * handle_request checks each request against it in a fixed order: origin and host, path, token,
 * then method. An initialize request creates a session and returns its id in a header, by which
 * later requests name it. Until the client sends its initialized notification, other notifications
 * and requests posted to that session are refused. Sessions are looked up by id together with the
 * caller's subject.
 */
#include "fenk_mcp/streamable_http.h"

#include <boost/asio/this_coro.hpp>
#include <variant>

#include "fenk_common/utf8.h"
#include "fenk_mcp/frame.h"
#include "fenk_mcp/initialize.h"
#include "http_headers.h"
#include "http_responses.h"
#include "http_server.h"
#include "push_hub.h"
#include "session_calls.h"

namespace fenk_mcp::transport::streamable_http {

namespace asio = boost::asio;
using http::Request;
using http::Response;
using http::status_only;

namespace {

/// What every connection shares.
struct Shared {
  std::shared_ptr<McpServer> server;
  ServerInfo info;
  std::shared_ptr<const Authenticator> authenticator;
  // The methods used here are const and work on state behind a pointer, so sessions can be added
  // and removed although the handlers see Shared as const.
  StreamableSessions sessions;
  asio::ip::address bound;
};

/// The GET stream of one session, fed by its push hub.
class PushStream final : public http::ChunkSource {
 public:
  PushStream(std::shared_ptr<PushHub> hub, std::uint64_t last_id)
      : state_(std::move(hub), last_id) {}
  // An empty chunk is passed on as nullopt, so the caller never receives an empty string.
  asio::awaitable<std::optional<std::string>> next() override {
    std::string chunk = co_await state_.next();
    if (chunk.empty()) co_return std::nullopt;
    co_return chunk;
  }

 private:
  SseState state_;
};

Response json_with_session(std::string text, const std::string& session_id) {
  Response r = http::json_response(200, std::move(text));
  r.headers.emplace_back("mcp-session-id", session_id);
  return r;
}

// A JSON-RPC error travels with HTTP status 200; the failure is in the body, under the request's
// id.
Response error_response(RequestId id, McpWireError error) {
  return http::json_response(200, Frame::serialise(Frame::error(std::move(id), std::move(error))));
}

// The session is inserted only after the server has accepted the parameters, so a refused
// initialize leaves nothing in the table. 503 is left for a table at its cap where each session
// has an open stream or a busy call, since insert otherwise evicts one.
asio::awaitable<Response> handle_initialize(const Shared& s, const Principal& principal,
                                            fenk_mcp::Request request) {
  auto params = InitializeParams::from_value(request.params);
  if (!params) {
    co_return error_response(request.id,
                             McpWireError::invalid_params("initialize", params.error()));
  }
  auto result = co_await s.server->initialize_result(std::move(*params), s.info);
  if (!result) co_return error_response(request.id, std::move(result.error()));

  auto session_id = http::new_session_id();
  if (!session_id) {
    co_return error_response(
        request.id, McpWireError::internal_error("the random source for session ids failed"));
  }
  // A full table refuses new sessions rather than grow without bound.
  if (!s.sessions.insert(*session_id, principal.subject)) co_return status_only(503);
  Frame answer = Frame::result(request.id, result->to_value());
  co_return json_with_session(Frame::serialise(answer), *session_id);
}

asio::awaitable<Response> handle_post(const Shared& s, Request req, const Principal& principal,
                                      const std::optional<std::string>& session_id) {
  if (req.body_state == http::BodyState::unreadable) co_return status_only(400);
  if (req.body_state == http::BodyState::too_large) co_return status_only(413);
  if (!fenk_common::is_valid_utf8(req.body)) co_return status_only(400);
  auto frame = parse_incoming(req.body);
  if (!frame) {
    // A request that names its id is answered as on every transport: with its JSON-RPC
    // error (an unknown method, unreadable params), by that id.
    FrameFault& fault = frame.error();
    if (fault.id) co_return error_response(std::move(*fault.id), std::move(fault.error));
    co_return status_only(400);
  }

  // A client's response is acknowledged and dropped without a session lookup, so it gets 202 even
  // with no session id.
  if (std::holds_alternative<fenk_mcp::Response>(frame->value)) co_return status_only(202);

  if (auto* note = std::get_if<Notification>(&frame->value)) {
    if (!session_id) co_return status_only(400);
    // Handled ahead of the initialized check below, because this message is what sets that flag.
    // Sending it twice gives 202 both times.
    if (note->method == McpMethod::NotificationsInitialized) {
      co_return status_only(s.sessions.mark_initialized(*session_id, principal.subject) ? 202
                                                                                        : 404);
    }
    auto view = s.sessions.find(*session_id, principal.subject);
    if (!view) co_return status_only(404);
    if (!view->initialized) co_return status_only(400);
    // Only calls of this session are searched, so the same request id in another session is
    // untouched. The id has to be read here, before the params are moved into the server's
    // handler, which sees the cancellation too.
    if (note->method == McpMethod::NotificationsCancelled) {
      if (auto id = cancelled_request_id(note->params)) view->calls->cancel(*id);
    }
    (void)co_await s.server->handle_notification(note->method, std::move(note->params));
    co_return status_only(202);
  }

  auto& request = std::get<fenk_mcp::Request>(frame->value);
  // Initialize needs no session: an id sent along with it is ignored and a new session is made.
  if (request.method == McpMethod::Initialize) {
    co_return co_await handle_initialize(s, principal, std::move(request));
  }
  if (!session_id) co_return status_only(400);
  // A 404 covers both an unknown id and one that belongs to another subject. A successful lookup
  // also marks the session as the most recently used, which puts it last in line for eviction.
  auto view = s.sessions.find(*session_id, principal.subject);
  if (!view) co_return status_only(404);
  if (!view->initialized) {
    co_return error_response(request.id,
                             McpWireError::handshake_refused("session not initialized"));
  }
  auto call = view->calls->open(request.id, std::move(req.client_gone));
  // Tool calls take a running slot of their session; one whose client cancelled it or
  // went away, or whose session ended, before it got one never runs.
  if (request.method == McpMethod::ToolsCall) {
    bool admitted = co_await view->calls->admit(*call);
    if (!admitted || req.client_left()) {
      co_return error_response(request.id, McpWireError::transport("request cancelled"));
    }
  }
  RequestContext context{principal, *session_id, call->cancel(), nullptr, view->calls->ended()};
  auto outcome = co_await server::answer_request(*s.server, std::move(context), request.method,
                                                 std::move(request.params));
  // Lets go of the call as soon as the outcome is known, not at the end of the coroutine after the
  // answer has been serialised.
  call.reset();
  // The frame is a named local: g++ 12 mishandles brace-initialised temporaries in
  // coroutine statements.
  Frame answer = fenk_mcp::Response{std::move(request.id), std::move(outcome)};
  co_return http::json_response(200, Frame::serialise(answer));
}

Response handle_get(const Shared& s, const Principal& principal,
                    const std::optional<std::string>& session_id,
                    std::optional<std::uint64_t> last_event_id) {
  if (!session_id) return status_only(400);
  auto view = s.sessions.find(*session_id, principal.subject);
  if (!view) return status_only(404);
  // Claiming the stream comes after the other checks, so a request refused with 400 or 404 never
  // takes it. A refused claim gives 409.
  if (!view->hub->try_open_get()) return status_only(409);
  Response r;
  r.status = 200;
  r.headers.emplace_back("content-type", "text/event-stream");
  r.headers.emplace_back("cache-control", "no-cache");
  // Without a last event id the stream starts from 0; with an id of 7 it is given 7.
  r.stream = std::make_unique<PushStream>(view->hub, last_event_id.value_or(0));
  return r;
}

// Removal also ends the session's calls. A repeated DELETE finds nothing and gets 404 instead of
// 204.
Response handle_delete(const Shared& s, const Principal& principal,
                       const std::optional<std::string>& session_id) {
  if (!session_id) return status_only(400);
  return status_only(s.sessions.remove(*session_id, principal.subject) ? 204 : 404);
}

// The shared pointer is taken by value so that the coroutine keeps Shared alive until the request
// is answered. The handlers take references to it, to the principal and to the session id, which
// stay valid because they are awaited or called from here.
asio::awaitable<Response> handle_request(std::shared_ptr<const Shared> s, Request req) {
  // Checked before anything else: a browser page must not reach a local server at all.
  if (!http::origin_allowed(req.header("origin"), s->bound) ||
      !http::host_allowed(req.header("host"), s->bound)) {
    co_return status_only(403);
  }
  // Served ahead of the token check, so a client that has no token yet can read it.
  if (req.path == http::kMetadataPath && req.method == "GET") {
    co_return http::metadata_response(*s->authenticator);
  }
  if (req.path != "/mcp") co_return status_only(404);

  auto token = http::bearer_of(req.header("authorization"));
  // A missing token is passed on as nullopt, leaving the authenticator to decide whether the
  // caller gets a principal. The view points into `token`, which outlives the call.
  auto principal = s->authenticator->authenticate(token ? std::optional<std::string_view>(*token)
                                                        : std::nullopt);
  if (!principal) co_return http::challenge_response(*s->authenticator);

  auto session_id = http::session_id_of(req.header("mcp-session-id"));
  if (req.method == "POST")
    co_return co_await handle_post(*s, std::move(req), *principal, session_id);
  if (req.method == "GET") {
    co_return handle_get(*s, *principal, session_id,
                         http::last_event_id_of(req.header("last-event-id")));
  }
  if (req.method == "DELETE") co_return handle_delete(*s, *principal, session_id);
  co_return status_only(405);
}

}  // namespace

asio::awaitable<McpWireError> serve_with_listener(
    asio::ip::tcp::acceptor listener, std::shared_ptr<McpServer> server, ServerInfo info,
    std::shared_ptr<const Authenticator> authenticator, StreamableSessions sessions,
    HttpTimeouts timeouts, std::size_t max_connections) {
  boost::system::error_code ec;
  // Read before the listener is moved into serve_listener; only the address is kept, for the
  // origin and host checks.
  auto local = listener.local_endpoint(ec);
  auto shared = std::make_shared<const Shared>(Shared{std::move(server), std::move(info),
                                                      std::move(authenticator), std::move(sessions),
                                                      local.address()});
  // The lambda is not a coroutine itself: it hands a copy of the pointer to handle_request, so a
  // running request does not depend on the lambda's captures.
  auto handler = std::make_shared<const http::Handler>(
      [shared](Request req) { return handle_request(shared, std::move(req)); });
  co_return McpWireError::transport(
      co_await http::serve_listener(std::move(listener), handler, timeouts, max_connections));
}

asio::awaitable<McpWireError> serve_streamable_http_authenticated_with_sessions(
    asio::ip::tcp::endpoint addr, std::shared_ptr<McpServer> server, ServerInfo info,
    std::shared_ptr<const Authenticator> authenticator, StreamableSessions sessions,
    HttpTimeouts timeouts, std::size_t max_connections) {
  auto listener = http::bind_listener(co_await asio::this_coro::executor, addr);
  // A failed bind comes back as the same error type as a server that stopped later, so callers
  // have one result to handle.
  if (!listener) co_return McpWireError::transport(std::move(listener.error()));
  co_return co_await serve_with_listener(std::move(*listener), std::move(server), std::move(info),
                                         std::move(authenticator), std::move(sessions), timeouts,
                                         max_connections);
}

}  // namespace fenk_mcp::transport::streamable_http
