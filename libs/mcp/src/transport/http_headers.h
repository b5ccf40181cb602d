#pragma once
// Readers of the request headers that both MCP HTTP transports consult, the Origin
// check against DNS rebinding, and session ids.

#include <boost/asio/ip/address.hpp>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace fenk_mcp::transport::http {

/// The bearer token of an "authorization" value: the value must hold only tabs and
/// 0x20..0x7E and begin with exactly "Bearer " or "bearer "; the token is the rest
/// trimmed of white space and may be empty. No token otherwise.
std::optional<std::string> bearer_of(std::optional<std::string_view> authorization);

/// The session id of an "mcp-session-id" value: visible ASCII and tabs only, trimmed;
/// empty counts as none.
std::optional<std::string> session_id_of(std::optional<std::string_view> value);

/// A "last-event-id" value as an unsigned 64-bit decimal (optional "+", digits only,
/// no overflow), checked and trimmed like a session id; none for anything else.
std::optional<std::uint64_t> last_event_id_of(std::optional<std::string_view> value);

/// True when a request may proceed by its "origin" header: no header at all, or an
/// origin whose host is a loopback name or address (localhost, 127.0.0.0/8, [::1]) or
/// the address the listener is bound to. Any other origin (including "null") is a web
/// page reaching a local server through the browser and must be refused.
bool origin_allowed(std::optional<std::string_view> origin, const boost::asio::ip::address& bound);

/// True when a request may proceed by its "host" header. On a listener bound to a
/// loopback address the host must be "localhost", "127.0.0.1" or "[::1]" (letters in any
/// case), with or without a port: a page whose own name resolves to 127.0.0.1 (DNS
/// rebinding) sends that name, and no Origin on a same-origin request. A missing header
/// is refused there too. On any other listener the header is not checked.
bool host_allowed(std::optional<std::string_view> host, const boost::asio::ip::address& bound);

/// A fresh session id: 128 bits from the operating system's random source as 32
/// lower-case hex digits; none when the random source fails.
std::optional<std::string> new_session_id();

}  // namespace fenk_mcp::transport::http
