#pragma once
// The protocol error that travels to the peer, and the error that ends a server loop.

#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>

namespace fenk_mcp {

/// A JSON-RPC protocol error: one of seven variants, each with its JSON-RPC code, a full
/// display text for logs, a shorter wire message for the peer (which never carries a
/// `reason` or the supported range) and a diagnostic form for operators.
class McpWireError {
 public:
  /// The transport failed (read, write, closed). Code -32000.
  struct Transport {
    std::string reason;
    bool operator==(const Transport&) const = default;
  };
  /// The text is not a JSON-RPC frame. Code -32700.
  struct MalformedFrame {
    bool operator==(const MalformedFrame&) const = default;
  };
  /// The peer asked for a protocol version this library does not speak. Code -32001.
  struct UnsupportedVersion {
    std::string peer;
    std::string supported_range;
    bool operator==(const UnsupportedVersion&) const = default;
  };
  /// The initialize handshake was refused. Code -32002.
  struct HandshakeRefused {
    std::string reason;
    bool operator==(const HandshakeRefused&) const = default;
  };
  /// A method name outside the known list. Code -32601.
  struct UnknownMethod {
    std::string name;
    bool operator==(const UnknownMethod&) const = default;
  };
  /// The params of a method did not read. Code -32602.
  struct InvalidParams {
    std::string method;
    std::string reason;
    bool operator==(const InvalidParams&) const = default;
  };
  /// Anything else that went wrong on the server's side. Code -32603.
  struct InternalError {
    std::string reason;
    bool operator==(const InternalError&) const = default;
  };

  using Variant = std::variant<Transport, MalformedFrame, UnsupportedVersion, HandshakeRefused,
                               UnknownMethod, InvalidParams, InternalError>;

  /// Wraps one variant: `McpWireError err = McpWireError::UnknownMethod{"foo"};`.
  template <class T>
  requires std::is_constructible_v<Variant, T&&> &&
      (!std::is_same_v<std::remove_cvref_t<T>, McpWireError>)McpWireError(T&& variant)
      : value(std::forward<T>(variant)) {}

  static McpWireError transport(std::string reason) { return Transport{std::move(reason)}; }
  static McpWireError malformed_frame() { return MalformedFrame{}; }
  static McpWireError unsupported_version(std::string peer, std::string supported_range) {
    return UnsupportedVersion{std::move(peer), std::move(supported_range)};
  }
  static McpWireError handshake_refused(std::string reason) {
    return HandshakeRefused{std::move(reason)};
  }
  static McpWireError unknown_method(std::string name) { return UnknownMethod{std::move(name)}; }
  static McpWireError invalid_params(std::string method, std::string reason) {
    return InvalidParams{std::move(method), std::move(reason)};
  }
  static McpWireError internal_error(std::string reason) {
    return InternalError{std::move(reason)};
  }

  /// True when the error holds variant T.
  template <class T>
  bool is() const {
    return std::holds_alternative<T>(value);
  }
  /// The variant's fields, or nullptr when the error holds another variant.
  template <class T>
  const T* get_if() const {
    return std::get_if<T>(&value);
  }

  /// The JSON-RPC code of the variant.
  std::int64_t code() const;
  /// The variant's name, e.g. "UnknownMethod" (the "kind" written in an error's data).
  std::string_view kind_name() const;
  /// The full text for logs, e.g. `unknown method: "foo"`.
  std::string display() const;
  /// The text sent to the peer as the error's "message".
  std::string wire_message() const;
  /// The operator's form, e.g. `InvalidParams { method: "tools/call", reason: "..." }`.
  std::string diagnostic() const;

  bool operator==(const McpWireError&) const = default;

  Variant value;
};

/// The error that ends a server loop: the peer broke the protocol, or the transport
/// failed.
class ServerError {
 public:
  /// The peer broke the protocol so that the loop cannot go on.
  struct Protocol {
    std::string reason;
    bool operator==(const Protocol&) const = default;
  };
  /// The transport failed, or the initialize params did not read.
  struct Transport {
    McpWireError error;
    bool operator==(const Transport&) const = default;
  };
  using Variant = std::variant<Protocol, Transport>;

  static ServerError protocol(std::string reason) {
    return ServerError{Protocol{std::move(reason)}};
  }
  static ServerError transport(McpWireError error) {
    return ServerError{Transport{std::move(error)}};
  }

  /// "protocol error: {reason}" or "transport error: {wire error's display text}".
  std::string display() const;
  /// `Protocol { reason: "..." }` or `Transport(<wire error's diagnostic form>)`.
  std::string diagnostic() const;

  bool operator==(const ServerError&) const = default;

  Variant value;
};

}  // namespace fenk_mcp
