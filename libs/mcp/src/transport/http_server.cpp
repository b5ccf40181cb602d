// The one place that speaks HTTP/1.1 through Beast; the transports above it see only
// the plain `Request` and `Response` of http_server.h.
#include "http_server.h"

#include <fmt/format.h>
#include <sys/socket.h>

#include <array>
#include <atomic>
#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>
#include <cerrno>
#include <chrono>

#include "connection_table.h"

namespace fenk_mcp::transport::http {

namespace asio = boost::asio;
namespace bhttp = boost::beast::http;
using boost::system::error_code;
using tcp = asio::ip::tcp;
using namespace asio::experimental::awaitable_operators;
using namespace std::chrono_literals;

namespace {

constexpr auto kNoThrow = asio::as_tuple(asio::use_awaitable);
constexpr std::size_t kHeaderLimit = 16 * 1024;
// What a refused upload may still send after our answer before we close on it.
constexpr std::size_t kDrainLimit = 64 * 1024 * 1024;
// Bytes a client may pipeline behind a streamed response before we stop buffering them.
constexpr std::size_t kPipelineLimit = 1024 * 1024;

std::string endpoint_text(const tcp::endpoint& ep) {
  if (ep.address().is_v6()) return fmt::format("[{}]:{}", ep.address().to_string(), ep.port());
  return fmt::format("{}:{}", ep.address().to_string(), ep.port());
}

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

bool transient_accept_error(const error_code& ec) {
  return ec == asio::error::connection_aborted || ec == asio::error::no_descriptors ||
         ec == asio::error::no_buffer_space || ec == asio::error::no_memory ||
         ec == asio::error::connection_reset || ec == asio::error::try_again ||
         ec == asio::error::interrupted || ec.value() == ENFILE || ec.value() == EPROTO;
}

// Closes after a refused or unread upload: stop sending, then swallow what the client is
// still sending for a moment, so that closing does not reset the connection before the
// client has read our answer.
asio::awaitable<void> lingering_close(tcp::socket& sock) {
  error_code ec;
  sock.shutdown(tcp::socket::shutdown_send, ec);
  auto drain = [&sock]() -> asio::awaitable<void> {
    std::array<char, 16 * 1024> scratch;
    std::size_t total = 0;
    for (;;) {
      auto [rec, n] = co_await sock.async_read_some(asio::buffer(scratch), kNoThrow);
      if (rec) co_return;
      total += n;
      if (total > kDrainLimit) co_return;
    }
  };
  asio::steady_timer timer(sock.get_executor());
  timer.expires_after(2s);
  co_await (drain() || timer.async_wait(kNoThrow));
  sock.close(ec);
}

// Completes when the client closes its side or the connection fails. Bytes the client
// sends meanwhile (a pipelined request) are kept for the next read.
asio::awaitable<void> watch_peer(tcp::socket& sock, boost::beast::flat_buffer& buf) {
  for (;;) {
    if (buf.size() > kPipelineLimit) co_return;
    auto [ec, n] = co_await sock.async_read_some(buf.prepare(4096), kNoThrow);
    if (ec) co_return;
    buf.commit(n);
  }
}

// Sends the pieces of a streamed body; true when the source ended the body.
asio::awaitable<bool> pump(tcp::socket& sock, ChunkSource& source, bool chunked) {
  for (;;) {
    auto piece = co_await source.next();
    if (!piece) co_return true;
    if (piece->empty()) continue;
    error_code ec;
    if (chunked) {
      std::tie(ec, std::ignore) =
          co_await asio::async_write(sock, bhttp::make_chunk(asio::buffer(*piece)), kNoThrow);
    } else {
      std::tie(ec, std::ignore) = co_await asio::async_write(sock, asio::buffer(*piece), kNoThrow);
    }
    if (ec) co_return false;
  }
}

// Writes a response; false when the connection cannot carry another request.
asio::awaitable<bool> write_response(tcp::socket& sock, boost::beast::flat_buffer& buf,
                                     Response res, unsigned version, bool keep_alive) {
  if (!res.stream) {
    bhttp::response<bhttp::string_body> out{static_cast<bhttp::status>(res.status), version};
    for (auto& [name, value] : res.headers) out.set(name, value);
    out.body() = std::move(res.body);
    if (!keep_alive) out.keep_alive(false);
    out.prepare_payload();
    auto [ec, n] = co_await bhttp::async_write(sock, out, kNoThrow);
    co_return !ec && keep_alive;
  }

  // HTTP/1.0 has no chunked bodies: the stream then ends with the connection.
  bool chunked = version >= 11;
  if (!chunked) keep_alive = false;
  bhttp::response<bhttp::empty_body> head{static_cast<bhttp::status>(res.status), version};
  for (auto& [name, value] : res.headers) head.set(name, value);
  if (chunked) head.chunked(true);
  if (!keep_alive) head.keep_alive(false);
  bhttp::response_serializer<bhttp::empty_body> sr{head};
  auto [ec, n] = co_await bhttp::async_write_header(sock, sr, kNoThrow);
  if (ec) co_return false;

  std::unique_ptr<ChunkSource> source = std::move(res.stream);
  auto outcome = co_await (pump(sock, *source, chunked) || watch_peer(sock, buf));
  // Drop the source at once: its owner learns from that that nobody reads any more.
  source.reset();
  if (outcome.index() != 0 || !std::get<0>(outcome)) co_return false;
  if (chunked) {
    std::tie(ec, std::ignore) =
        co_await asio::async_write(sock, bhttp::make_chunk_last(), kNoThrow);
    if (ec) co_return false;
  }
  co_return keep_alive;
}

// Closes the connection when `deadline` passes. The request loop moves the deadline as
// it goes and sets it to never while nothing is owed by the client; closing the socket
// ends whatever read is pending.
asio::awaitable<void> watchdog(tcp::socket& sock, asio::steady_timer& deadline) {
  for (;;) {
    co_await deadline.async_wait(kNoThrow);
    auto cancelled = (co_await asio::this_coro::cancellation_state).cancelled();
    if (cancelled != asio::cancellation_type::none) co_return;
    // A wait also ends when the deadline moves; only a deadline that has passed counts.
    if (deadline.expiry() <= asio::steady_timer::clock_type::now()) {
      error_code ignored;
      sock.shutdown(tcp::socket::shutdown_both, ignored);
      sock.close(ignored);
      co_return;
    }
  }
}

// True when the request names its host more than once: the host checks read the first
// one, and a proxy in front may act on another.
bool ambiguous_host(const bhttp::request<bhttp::string_body>& msg) {
  int hosts = 0;
  for (const auto& field : msg) {
    if (boost::beast::iequals(field.name_string(), "host")) ++hosts;
  }
  return hosts > 1;
}

asio::awaitable<void> serve_requests(tcp::socket& sock, std::shared_ptr<const Handler> handler,
                                     asio::steady_timer& deadline, HttpTimeouts timeouts,
                                     ConnectionTable::Slot& slot) {
  boost::beast::flat_buffer buf;
  for (;;) {
    if (buf.size() == 0) {
      // No request under way: the client gets the idle time to begin one.
      deadline.expires_after(timeouts.idle);
      auto [ec, n] = co_await sock.async_read_some(buf.prepare(4096), kNoThrow);
      if (ec) break;
      buf.commit(n);
    }
    // From its first byte, the request has a fixed time to arrive whole.
    deadline.expires_after(timeouts.request);
    bhttp::request_parser<bhttp::string_body> parser;
    parser.header_limit(kHeaderLimit);
    // No limit while the header is read, so that a declared length past ours still gives
    // a whole request (answered 413) instead of a parse error.
    parser.body_limit(boost::none);
    auto [ec, n] = co_await bhttp::async_read_header(sock, buf, parser, kNoThrow);
    BodyState state = BodyState::complete;
    if (ec) break;  // the client went away or did not speak HTTP: end the connection quietly
    parser.body_limit(kMaxBody);

    auto& msg = parser.get();
    if (state == BodyState::complete && !parser.is_done()) {
      auto length = parser.content_length();
      if (length && *length > kMaxBody) {
        state = BodyState::too_large;
      } else {
        auto expect = msg[bhttp::field::expect];
        if (boost::beast::iequals(expect, "100-continue")) {
          bhttp::response<bhttp::empty_body> cont{bhttp::status::continue_, msg.version()};
          auto [cec, cn] = co_await bhttp::async_write(sock, cont, kNoThrow);
          if (cec) break;
        }
        std::tie(ec, n) = co_await bhttp::async_read(sock, buf, parser, kNoThrow);
        if (ec == bhttp::error::body_limit) {
          state = BodyState::too_large;
        } else if (ec) {
          state = BodyState::unreadable;
        }
      }
    }

    Request req;
    req.method = std::string(msg.method_string());
    req.target = std::string(msg.target());
    std::string_view target = req.target;
    req.path = std::string(target.substr(0, target.find('?')));
    if (req.path.empty()) req.path = "/";
    for (const auto& field : msg) {
      req.headers.emplace_back(lower(field.name_string()), std::string(field.value()));
    }
    req.body_state = state;
    if (state == BodyState::complete) req.body = std::move(msg.body());

    unsigned version = msg.version();
    bool body_consumed = state == BodyState::complete;
    bool keep_alive = msg.keep_alive() && body_consumed;
    // Until here the connection could give way to a newer one; a request that has arrived
    // whole is answered, however long that takes. A displaced one is being closed.
    if (!slot.begin_request()) break;
    // The client owes nothing while we answer; a streamed answer may last for hours.
    deadline.expires_at(asio::steady_timer::time_point::max());

    Response res;
    bool failed = false;
    if (ambiguous_host(msg)) {
      res = status_only(400);
      keep_alive = false;
    } else if (body_consumed) {
      // While the handler works, whatever the client sends is kept for the next request,
      // and a client that goes away is noticed at once, so that work done only for its
      // answer can stop.
      bool answered = false;
      asio::steady_timer parked(sock.get_executor(), asio::steady_timer::time_point::max());
      auto gone = req.client_gone;
      // The kernel knows of a closed side before the watch below is scheduled to read it.
      req.client_left = [&sock, gone] {
        char c;
        ssize_t n = ::recv(sock.native_handle(), &c, 1, MSG_PEEK | MSG_DONTWAIT);
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
          gone->cancel();
        }
        return gone->cancelled();
      };
      auto answer = [&]() -> asio::awaitable<void> {
        try {
          res = co_await (*handler)(std::move(req));
        } catch (const std::exception&) {
          failed = true;
        }
        answered = true;
        error_code ignored;
        sock.cancel(ignored);
        parked.cancel();
      };
      auto watch = [&]() -> asio::awaitable<void> {
        while (!answered) {
          if (buf.size() > kPipelineLimit) {
            co_await parked.async_wait(kNoThrow);
            co_return;
          }
          auto [rec, got] = co_await sock.async_read_some(buf.prepare(4096), kNoThrow);
          if (rec) {
            if (!answered) gone->cancel();
            co_return;
          }
          buf.commit(got);
        }
      };
      co_await (answer() && watch());
    } else {
      try {
        res = co_await (*handler)(std::move(req));
      } catch (const std::exception&) {
        failed = true;
      }
    }
    // A failure inside the handler ends this connection only.
    if (failed) break;
    bool again = co_await write_response(sock, buf, std::move(res), version, keep_alive);
    if (!again) {
      if (!body_consumed) co_await lingering_close(sock);
      break;
    }
    slot.end_request();
  }
}

void close_now(tcp::socket& sock) {
  error_code ignored;
  sock.shutdown(tcp::socket::shutdown_both, ignored);
  sock.close(ignored);
}

asio::awaitable<void> serve_conn(std::shared_ptr<tcp::socket> owned,
                                 std::shared_ptr<const Handler> handler, HttpTimeouts timeouts,
                                 std::unique_ptr<ConnectionTable::Slot> slot) {
  tcp::socket& sock = *owned;
  asio::steady_timer deadline(sock.get_executor());
  deadline.expires_at(asio::steady_timer::time_point::max());
  co_await (serve_requests(sock, std::move(handler), deadline, timeouts, *slot) ||
            watchdog(sock, deadline));
  close_now(sock);
}

asio::awaitable<void> serve_conn_quietly(std::shared_ptr<tcp::socket> sock,
                                         std::shared_ptr<const Handler> handler,
                                         HttpTimeouts timeouts,
                                         std::unique_ptr<ConnectionTable::Slot> slot) {
  try {
    co_await serve_conn(std::move(sock), std::move(handler), timeouts, std::move(slot));
  } catch (...) {
    // Failures of one connection are reported nowhere and touch no other connection.
  }
}

// Connections being refused at once, beyond those held: each keeps its descriptor for at
// most the refusal's few seconds, and past this many a newcomer is closed unanswered.
constexpr std::size_t kMaxRefusing = 64;
constexpr auto kRefusalWait = 1s;

// Every held connection carries a request in progress (long calls, open event streams):
// none of them is closed for a newcomer, which gets 503 once its request header is in and
// then the connection closes.
asio::awaitable<void> refuse_conn(tcp::socket sock) {
  auto answer = [&sock]() -> asio::awaitable<void> {
    boost::beast::flat_buffer buf;
    bhttp::request_parser<bhttp::empty_body> parser;
    parser.header_limit(kHeaderLimit);
    parser.body_limit(boost::none);
    auto [ec, n] = co_await bhttp::async_read_header(sock, buf, parser, kNoThrow);
    if (ec) co_return;
    bhttp::response<bhttp::empty_body> out{bhttp::status::service_unavailable,
                                           parser.get().version()};
    out.keep_alive(false);
    out.prepare_payload();
    std::tie(ec, n) = co_await bhttp::async_write(sock, out, kNoThrow);
  };
  asio::steady_timer timer(sock.get_executor());
  timer.expires_after(kRefusalWait);
  co_await (answer() || timer.async_wait(kNoThrow));
  // What the client still sends (its body) is read off briefly, so that our answer is not
  // lost to a reset.
  co_await lingering_close(sock);
}

asio::awaitable<void> refuse_conn_quietly(tcp::socket sock,
                                          std::shared_ptr<std::atomic<std::size_t>> refusing) {
  try {
    co_await refuse_conn(std::move(sock));
  } catch (...) {
  }
  refusing->fetch_sub(1);
}

}  // namespace

std::optional<std::string_view> Request::header(std::string_view name) const {
  for (const auto& [n, v] : headers) {
    if (n == name) return std::string_view(v);
  }
  return std::nullopt;
}

Response status_only(unsigned status) {
  Response r;
  r.status = status;
  return r;
}

std::expected<tcp::acceptor, std::string> bind_listener(const asio::any_io_executor& ex,
                                                        const tcp::endpoint& endpoint) {
  tcp::acceptor acceptor(ex);
  error_code ec;
  auto fail = [&] {
    return std::unexpected(fmt::format("bind {}: {}", endpoint_text(endpoint), ec.message()));
  };
  acceptor.open(endpoint.protocol(), ec);
  if (ec) return fail();
  acceptor.set_option(tcp::acceptor::reuse_address(true), ec);
  if (ec) return fail();
  acceptor.bind(endpoint, ec);
  if (ec) return fail();
  acceptor.listen(tcp::acceptor::max_listen_connections, ec);
  if (ec) return fail();
  return acceptor;
}

asio::awaitable<std::string> serve_listener(tcp::acceptor acceptor,
                                            std::shared_ptr<const Handler> handler,
                                            HttpTimeouts timeouts, std::size_t max_connections) {
  auto table =
      ConnectionTable::create(max_connections != 0 ? max_connections : default_connection_cap());
  auto refusing = std::make_shared<std::atomic<std::size_t>>(0);
  asio::steady_timer pause(acceptor.get_executor());
  for (;;) {
    auto [ec, sock] =
        co_await acceptor.async_accept(asio::make_strand(acceptor.get_executor()), kNoThrow);
    if (ec) {
      if (!transient_accept_error(ec)) co_return fmt::format("accept: {}", ec.message());
      pause.expires_after(50ms);
      co_await pause.async_wait(kNoThrow);
      continue;
    }
    error_code ignored;
    sock.set_option(tcp::no_delay(true), ignored);
    auto ex = sock.get_executor();
    auto owned = std::make_shared<tcp::socket>(std::move(sock));
    // A displaced connection is closed on its own strand; the socket outlives its task for
    // as long as the close is pending.
    auto slot = table->admit([ex, owned] { asio::post(ex, [owned] { close_now(*owned); }); });
    if (slot) {
      asio::co_spawn(ex, serve_conn_quietly(std::move(owned), handler, timeouts, std::move(slot)),
                     asio::detached);
    } else if (refusing->fetch_add(1) < kMaxRefusing) {
      asio::co_spawn(ex, refuse_conn_quietly(std::move(*owned), refusing), asio::detached);
    } else {
      refusing->fetch_sub(1);
      close_now(*owned);
    }
  }
}

}  // namespace fenk_mcp::transport::http
