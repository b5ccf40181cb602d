/*
 * Serves MCP over two HTTP routes: GET /sse opens a session and streams its frames, and POST
 * /messages feeds frames into it. A GET claims the listener's one session slot with a new pipe and
 * spawns a task that runs the server loop over it. A later POST finds that pipe through the slot
 * and is told only that its frame was queued, since the answer travels on the event stream. The
 * slot, the session's transport and the stream share the pipe, and each reports its own end to it,
 * which is how the others learn to stop.
 */
#include "fenk_mcp/http_sse.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/this_coro.hpp>
#include <mutex>

#include "fenk_common/utf8.h"
#include "fenk_mcp/frame.h"
#include "http_headers.h"
#include "http_responses.h"
#include "http_server.h"
#include "sse_pipe.h"

namespace fenk_mcp::transport::http_sse {

namespace asio = boost::asio;
using http::Request;
using http::Response;
using http::status_only;
using namespace std::chrono_literals;

namespace {

/// The listener's one session slot.
struct SessionState {
  // Guards both fields below, which are set together when a session opens. It is never held across
  // a suspension.
  std::mutex mu;
  // Null while the slot is free; `principal` may then still name the previous session's owner, so
  // test this first.
  std::shared_ptr<SsePipe> active;
  Principal principal;  ///< of the GET that opened the active session
};

// Handed to the request handlers and the session task as const: only the slot behind `state`
// changes, under its own mutex.
struct Shared {
  std::shared_ptr<McpServer> server;
  ServerInfo info;
  std::shared_ptr<const Authenticator> authenticator;
  asio::any_io_executor io;
  asio::ip::address bound;
  std::shared_ptr<SessionState> state = std::make_shared<SessionState>();
};

/// The session's end of its channels, as the server loop drives it.
class HttpSseServerTransport final : public Transport {
 public:
  HttpSseServerTransport(std::shared_ptr<SsePipe> pipe, Principal principal)
      : pipe_(std::move(pipe)), principal_(std::move(principal)) {}
  // Runs when the server loop lets go of its transport: posts are refused from then on, while the
  // event stream still sends what is queued before it ends.
  ~HttpSseServerTransport() override { pipe_->session_ended(); }

  asio::awaitable<RecvResult> recv() override {
    // Two layers to unwrap: no value at all means the input is over, while a value holding an
    // error is a posted text that failed to parse but named its id, so the session can still
    // answer it.
    std::optional<SsePipe::Incoming> posted = co_await pipe_->recv();
    if (!posted) co_return std::optional<Frame>{};
    if (!*posted) co_return std::unexpected(RecvFault::from(std::move(posted->error())));
    co_return std::optional<Frame>{std::move(**posted)};
  }
  asio::awaitable<SendResult> send(Frame frame) override {
    // Suspends while the outbound queue is full, so a slow client holds the session back instead
    // of growing memory.
    bool queued = co_await pipe_->send(std::move(frame));
    if (queued) co_return SendResult{};
    co_return std::unexpected(McpWireError::transport("peer dropped"));
  }
  std::optional<Principal> principal() const override { return principal_; }

 private:
  std::shared_ptr<SsePipe> pipe_;
  Principal principal_;
};

/// The event stream of a session: the endpoint announcement, then its frames.
class EventStream final : public http::ChunkSource {
 public:
  explicit EventStream(std::shared_ptr<SsePipe> pipe) : pipe_(std::move(pipe)) {}
  // Dropping the stream is how a departed client ends the session: `recv` hands out the frames
  // already posted and then reports the end of input.
  ~EventStream() override { pipe_->stream_gone(); }
  asio::awaitable<std::optional<std::string>> next() override {
    if (!announced_) {
      // Standard HTTP+SSE clients wait for this event before they post anything.
      announced_ = true;
      co_return "event: endpoint\ndata: /messages\n\n";
    }
    co_return co_await pipe_->next_events(20s);
  }

 private:
  std::shared_ptr<SsePipe> pipe_;
  bool announced_ = false;
};

// The pointers and the principal are taken by value because this task is detached and outlives the
// request that started it.
asio::awaitable<void> session_task(std::shared_ptr<const Shared> s, std::shared_ptr<SsePipe> pipe,
                                   Principal principal) {
  // Whatever the server loop throws is swallowed, because the cleanup below must still run: a slot
  // left claimed would answer every later GET with 409.
  try {
    // The run's outcome, success or not, is reported nowhere: the stream just ends.
    (void)co_await server::run(s->server, std::make_unique<HttpSseServerTransport>(pipe, principal),
                               s->info);
  } catch (...) {
  }
  pipe->session_ended();
  // The pipe's mutex is taken inside the slot's here, by `slot_released`. Keep that order; the
  // pipe itself knows nothing of the slot's mutex.
  std::lock_guard lock(s->state->mu);
  if (s->state->active == pipe) {
    s->state->active.reset();
    pipe->slot_released();
  }
}

Response handle_sse(const std::shared_ptr<const Shared>& s, const Principal& principal) {
  auto pipe = std::make_shared<SsePipe>();
  {
    // Test and claim happen under one lock, so of two simultaneous GETs one gets the session and
    // the other 409.
    std::lock_guard lock(s->state->mu);
    if (s->state->active) return status_only(409);
    s->state->active = pipe;
    s->state->principal = principal;
  }
  // The session runs on a strand of its own, apart from the connection's, because the pipe's
  // waiting operations need one. The slot is already claimed, so the task can release it however
  // early it ends.
  asio::co_spawn(asio::make_strand(s->io), session_task(s, pipe, principal), asio::detached);
  Response r;
  r.status = 200;
  r.headers.emplace_back("content-type", "text/event-stream");
  r.headers.emplace_back("cache-control", "no-cache");
  r.headers.emplace_back("connection", "keep-alive");
  r.stream = std::make_unique<EventStream>(std::move(pipe));
  return r;
}

// Takes references because the caller awaits it directly, which keeps `s` and `principal` alive in
// the caller's frame. Do not spawn it detached.
asio::awaitable<Response> handle_post(const Shared& s, Request req, const Principal& principal) {
  if (req.body_state == http::BodyState::unreadable) co_return status_only(400);
  if (req.body_state == http::BodyState::too_large) co_return status_only(413);
  if (!fenk_common::is_valid_utf8(req.body)) co_return status_only(400);
  auto frame = parse_incoming(req.body);
  // A request that names its id goes to the session, which answers it on the stream as
  // every transport does: with its JSON-RPC error, by that id.
  if (!frame && !frame.error().id) co_return status_only(400);

  std::shared_ptr<SsePipe> pipe;
  {
    // No session open gives 428: the client has to GET /sse first.
    std::lock_guard lock(s.state->mu);
    if (!s.state->active) co_return status_only(428);
    // A valid token is not enough: the poster must be the same subject that opened the stream, or
    // it could inject frames into another user's session.
    if (s.state->principal.subject != principal.subject) {
      co_return http::challenge_response(*s.authenticator);
    }
    // Copied out so that the lock is gone before `post`, which may wait for room; the copy also
    // keeps the pipe alive if the session ends meanwhile.
    pipe = s.state->active;
  }
  // The session can end between the lookup above and the queueing, or while this waits for room;
  // both give 503.
  if (co_await pipe->post(std::move(frame)) == SsePipe::Posted::closed) co_return status_only(503);
  co_return status_only(202);
}

asio::awaitable<Response> handle_http_request(std::shared_ptr<const Shared> s, Request req) {
  // Checked before anything else: a browser page must not reach a local server at all.
  if (!http::origin_allowed(req.header("origin"), s->bound) ||
      !http::host_allowed(req.header("host"), s->bound)) {
    co_return status_only(403);
  }
  bool get = req.method == "GET";
  // Answered before authentication, so that a client without a token can read it.
  if (get && req.path == http::kMetadataPath) co_return http::metadata_response(*s->authenticator);
  bool open = get && req.path == "/sse";
  bool post = req.method == "POST" && req.path == "/messages";
  // A known path with the wrong method also ends here: POST /sse gets 404, not 405.
  if (!open && !post) co_return status_only(404);

  auto token = http::bearer_of(req.header("authorization"));
  // A missing token is passed on as `nullopt` rather than refused here, which leaves the decision
  // to the authenticator.
  auto principal = s->authenticator->authenticate(token ? std::optional<std::string_view>(*token)
                                                        : std::nullopt);
  if (!principal) co_return http::challenge_response(*s->authenticator);
  if (open) co_return handle_sse(s, *principal);
  co_return co_await handle_post(*s, std::move(req), *principal);
}

}  // namespace

asio::awaitable<ServerError> serve_with_listener(asio::ip::tcp::acceptor listener,
                                                 std::shared_ptr<McpServer> server, ServerInfo info,
                                                 std::shared_ptr<const Authenticator> authenticator,
                                                 HttpTimeouts timeouts,
                                                 std::size_t max_connections) {
  boost::system::error_code ec;
  // Address and executor are read now because the listener is moved away below.
  auto local = listener.local_endpoint(ec);
  auto shared = std::make_shared<const Shared>(Shared{std::move(server), std::move(info),
                                                      std::move(authenticator),
                                                      listener.get_executor(), local.address()});
  auto handler = std::make_shared<const http::Handler>(
      [shared](Request req) { return handle_http_request(shared, std::move(req)); });
  // Completes only once accepting has failed for good, so the result is an error in every case.
  auto failure =
      co_await http::serve_listener(std::move(listener), handler, timeouts, max_connections);
  co_return ServerError::transport(McpWireError::transport(std::move(failure)));
}

asio::awaitable<ServerError> serve_http_sse_authenticated(
    asio::ip::tcp::endpoint address, std::shared_ptr<McpServer> server, ServerInfo info,
    std::shared_ptr<const Authenticator> authenticator, HttpTimeouts timeouts,
    std::size_t max_connections) {
  // A failed bind is reported as the same kind of transport error as a failed accept, before any
  // connection is served.
  auto listener = http::bind_listener(co_await asio::this_coro::executor, address);
  if (!listener)
    co_return ServerError::transport(McpWireError::transport(std::move(listener.error())));
  co_return co_await serve_with_listener(std::move(*listener), std::move(server), std::move(info),
                                         std::move(authenticator), timeouts, max_connections);
}

}  // namespace fenk_mcp::transport::http_sse
