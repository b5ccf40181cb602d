#pragma once
// A small HTTP/1.1 server for the MCP transports: it accepts connections, reads each
// request whole (bodies up to `kMaxBody` bytes), hands it to a handler and writes the
// handler's response, streamed when the handler asks for an event stream. Nothing in
// this header needs the HTTP library, so only its one source file pays its compile cost.

#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <cstddef>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "fenk_mcp/cancel.h"
#include "fenk_mcp/http_timeouts.h"

namespace fenk_mcp::transport::http {

/// The largest request body that is read; a larger one reaches the handler as
/// `BodyState::too_large` (and is never stored).
inline constexpr std::size_t kMaxBody = 4 * 1024 * 1024;

enum class BodyState { complete, too_large, unreadable };

/// One request as the handler sees it.
struct Request {
  std::string method;  ///< as sent, e.g. "GET"
  std::string target;  ///< the request target as sent
  std::string path;    ///< the target without its query; "/" when empty
  /// Header fields in the order received, names in lower case.
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  BodyState body_state = BodyState::complete;
  /// Cancelled when the client closes its side of the connection (or the connection
  /// fails) before the handler has answered: nobody may be left to read the answer.
  std::shared_ptr<CancelSignal> client_gone = std::make_shared<CancelSignal>();
  /// Asks the connection, without waiting, whether the client has closed its side by now,
  /// and if so cancels `client_gone` before answering true. Valid while the handler runs.
  std::function<bool()> client_left = [] { return false; };

  /// The value of the first header of that (lower-case) name.
  std::optional<std::string_view> header(std::string_view name) const;
};

/// A response body produced piece by piece, for server-sent events. Each piece is sent
/// as soon as it is produced. The source is dropped when the stream ends or the client
/// goes away, whichever comes first.
class ChunkSource {
 public:
  virtual ~ChunkSource() = default;
  /// The next piece; none ends the body. Called on the connection's strand, one call at
  /// a time; a pending call is cancelled when the client goes away.
  virtual boost::asio::awaitable<std::optional<std::string>> next() = 0;
};

/// One response. With `stream` set the body is sent chunked from it and `body` is unused.
struct Response {
  unsigned status = 200;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  std::unique_ptr<ChunkSource> stream;
};

/// A response with a status and an empty body.
Response status_only(unsigned status);

/// Answers one request; runs on the connection's strand.
using Handler = std::function<boost::asio::awaitable<Response>(Request)>;

/// Binds a listener on `endpoint`; the error is "bind {address}: {os text}".
std::expected<boost::asio::ip::tcp::acceptor, std::string> bind_listener(
    const boost::asio::any_io_executor& ex, const boost::asio::ip::tcp::endpoint& endpoint);

/// Accepts connections and serves each on a strand of its own until accepting fails
/// for good; completes with "accept: {os text}". Transient accept failures (a client
/// that gave up, descriptors or memory running out) are retried after a short pause.
/// A connection is closed when a request does not arrive whole within
/// `timeouts.request` of its first byte, or no request starts within `timeouts.idle`;
/// never while the handler works or a streamed body is being sent.
/// At most `max_connections` connections are held (0: `default_connection_cap()`, from the
/// descriptor limit). At that ceiling a new connection displaces the one that has waited
/// longest with no request in progress (idle, or its request not yet whole); when every
/// one has a request in progress, the newcomer is answered 503 and closed.
/// A request that names its host more than once is answered 400 and its connection closed.
boost::asio::awaitable<std::string> serve_listener(boost::asio::ip::tcp::acceptor acceptor,
                                                   std::shared_ptr<const Handler> handler,
                                                   HttpTimeouts timeouts = {},
                                                   std::size_t max_connections = 0);

}  // namespace fenk_mcp::transport::http
