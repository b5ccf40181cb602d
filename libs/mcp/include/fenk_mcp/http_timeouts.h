#pragma once
// How long the HTTP transports wait on a client, so that clients which connect and then
// send slowly or not at all cannot hold connections (and descriptors) for ever.

#include <chrono>

namespace fenk_mcp::transport {

/// The waits of one HTTP connection. An open event stream has no limit: it carries
/// keep-alives, and its client only reads.
struct HttpTimeouts {
  /// From the first byte of a request until its header and body have arrived.
  std::chrono::milliseconds request{30'000};
  /// A connection with no request started: a new one, or a kept-alive one between
  /// requests.
  std::chrono::milliseconds idle{60'000};
};

}  // namespace fenk_mcp::transport
