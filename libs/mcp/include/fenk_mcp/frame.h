#pragma once
// JSON-RPC 2.0 frames: parsing a text into one of the three kinds of message, and
// writing a frame back as compact JSON text.

#include <cstdint>
#include <expected>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>

#include "fenk_mcp/error.h"
#include "fenk_mcp/method.h"

namespace fenk_mcp {

/// A JSON-RPC id: a signed 64-bit integer or a text, kept exactly as received (the text
/// "7" is not the number 7). Null is not an id.
using RequestId = std::variant<std::int64_t, std::string>;

/// The id as JSON: an integer or a string.
nlohmann::json request_id_to_value(const RequestId& id);
/// Reads an id: a JSON integer within the signed 64-bit range, or a JSON string.
std::optional<RequestId> request_id_from_value(const nlohmann::json& value);
/// The request that the params of a "notifications/cancelled" name in "requestId"; none
/// when they name none.
std::optional<RequestId> cancelled_request_id(const nlohmann::json& params);

/// A call that expects an answer.
struct Request {
  RequestId id;
  McpMethod method;
  /// Null when the frame had no "params".
  nlohmann::json params;
  bool operator==(const Request&) const = default;
};

/// The answer to a request: a success value or a protocol error (an "error frame").
struct Response {
  /// The id of the request answered. Only an answer to a text whose id could not be read
  /// has none; it is written as "id": null. Parsed responses always have one.
  std::optional<RequestId> id;
  std::expected<nlohmann::json, McpWireError> outcome;
  bool operator==(const Response&) const = default;
};

/// A message that expects no answer.
struct Notification {
  McpMethod method;
  /// Null when the frame had no "params".
  nlohmann::json params;
  bool operator==(const Notification&) const = default;
};

/// One JSON-RPC 2.0 message. Building and writing a frame cannot fail; parsing reports
/// every fault as a value.
struct Frame {
  using Variant = std::variant<Request, Response, Notification>;

  template <class T>
  requires std::is_constructible_v<Variant, T&&> &&
      (!std::is_same_v<std::remove_cvref_t<T>, Frame>)Frame(T&& kind)
      : value(std::forward<T>(kind)) {}

  /// A success response.
  static Frame result(std::optional<RequestId> id, nlohmann::json value) {
    return Response{std::move(id), std::move(value)};
  }
  /// An error frame.
  static Frame error(std::optional<RequestId> id, McpWireError error) {
    return Response{std::move(id), std::unexpected(std::move(error))};
  }

  /// Parses the text of one frame: exactly one JSON value, optionally surrounded by white
  /// space. Any reader failure is `MalformedFrame` (its message dropped); otherwise the
  /// value is classified by `from_value`.
  static std::expected<Frame, McpWireError> parse(std::string_view text);
  /// Classifies a JSON value into a frame: `MalformedFrame` for every fault of shape,
  /// `UnknownMethod` for a method name outside the known list (decided before the id).
  static std::expected<Frame, McpWireError> from_value(nlohmann::json value);
  /// The frame as a JSON value; members are sorted by name at every level.
  static nlohmann::json to_value(const Frame& frame);
  /// The frame as compact JSON text, without a trailing newline.
  static std::string serialise(const Frame& frame);

  bool operator==(const Frame&) const = default;

  Variant value;
};

/// Reads the value of an "error" member into a wire error: its "data" when that names a
/// variant with all its fields, else by its integer "code" and "message". Fails with
/// `MalformedFrame` when there is no usable code.
std::expected<McpWireError, McpWireError> decode_error_object(const nlohmann::json& value);

/// The error object written for a wire error: {"code", "data", "message"}.
nlohmann::json encode_error_object(const McpWireError& error);

/// What made an incoming text unusable, with what a server needs to answer it.
struct FrameFault {
  /// `MalformedFrame`, or `UnknownMethod` for a method name outside the known list.
  McpWireError error;
  /// For `UnknownMethod`: the id of the request, none when the text was a notification
  /// (which is not answered). For `MalformedFrame`: always none (answered with a null id).
  std::optional<RequestId> id;
};

/// `Frame::parse`, and on failure the id a reply needs: an unknown method in a request
/// with a readable id keeps that id; one whose id is present but unreadable counts as a
/// malformed frame.
std::expected<Frame, FrameFault> parse_incoming(std::string_view text);

}  // namespace fenk_mcp
