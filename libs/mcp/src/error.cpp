#include "fenk_mcp/error.h"

#include <fmt/core.h>

#include "fenk_common/diagnostic.h"
#include "fenk_common/quote.h"

namespace fenk_mcp {
namespace {

template <class... Ts>
struct Overloaded : Ts... {
  using Ts::operator()...;
};
template <class... Ts>
Overloaded(Ts...) -> Overloaded<Ts...>;  // clang 16 lacks aggregate deduction

// Indexed by the variant's position.
constexpr std::int64_t kCodes[] = {-32000, -32700, -32001, -32002, -32601, -32602, -32603};
constexpr std::string_view kKinds[] = {"Transport",        "MalformedFrame", "UnsupportedVersion",
                                       "HandshakeRefused", "UnknownMethod",  "InvalidParams",
                                       "InternalError"};
static_assert(std::size(kCodes) == std::variant_size_v<McpWireError::Variant>);

}  // namespace

std::int64_t McpWireError::code() const { return kCodes[value.index()]; }

std::string_view McpWireError::kind_name() const { return kKinds[value.index()]; }

std::string McpWireError::display() const {
  return std::visit(
      Overloaded{
          [](const Transport& e) { return fmt::format("transport: {}", e.reason); },
          [](const MalformedFrame&) { return std::string("malformed frame"); },
          [](const UnsupportedVersion& e) {
            return fmt::format("unsupported protocol version {} (supported: {})",
                               fenk_common::quoted(e.peer), e.supported_range);
          },
          [](const HandshakeRefused& e) { return fmt::format("handshake refused: {}", e.reason); },
          [](const UnknownMethod& e) {
            return fmt::format("unknown method: {}", fenk_common::quoted(e.name));
          },
          [](const InvalidParams& e) {
            return fmt::format("invalid params for {}: {}", fenk_common::quoted(e.method),
                               e.reason);
          },
          [](const InternalError& e) { return fmt::format("internal error: {}", e.reason); },
      },
      value);
}

std::string McpWireError::wire_message() const {
  return std::visit(
      Overloaded{
          [](const Transport&) { return std::string("transport error"); },
          [](const MalformedFrame&) { return std::string("malformed frame"); },
          [](const UnsupportedVersion& e) {
            return fmt::format("unsupported protocol version: {}", fenk_common::quoted(e.peer));
          },
          [](const HandshakeRefused&) { return std::string("handshake refused"); },
          [](const UnknownMethod& e) {
            return fmt::format("unknown method: {}", fenk_common::quoted(e.name));
          },
          [](const InvalidParams& e) {
            return fmt::format("invalid params for method {}", fenk_common::quoted(e.method));
          },
          [](const InternalError&) { return std::string("internal error"); },
      },
      value);
}

std::string McpWireError::diagnostic() const {
  using fenk_common::diagnostic_record;
  const auto name = kind_name();
  return std::visit(
      Overloaded{
          [&](const Transport& e) {
            return diagnostic_record(name, {{"reason", e.reason}});
          },
          [&](const MalformedFrame&) { return diagnostic_record(name, {}); },
          [&](const UnsupportedVersion& e) {
            return diagnostic_record(name,
                                     {{"peer", e.peer}, {"supported_range", e.supported_range}});
          },
          [&](const HandshakeRefused& e) {
            return diagnostic_record(name, {{"reason", e.reason}});
          },
          [&](const UnknownMethod& e) {
            return diagnostic_record(name, {{"name", e.name}});
          },
          [&](const InvalidParams& e) {
            return diagnostic_record(name, {{"method", e.method}, {"reason", e.reason}});
          },
          [&](const InternalError& e) {
            return diagnostic_record(name, {{"reason", e.reason}});
          },
      },
      value);
}

std::string ServerError::display() const {
  if (const auto* p = std::get_if<Protocol>(&value)) {
    return fmt::format("protocol error: {}", p->reason);
  }
  return fmt::format("transport error: {}", std::get<Transport>(value).error.display());
}

std::string ServerError::diagnostic() const {
  if (const auto* p = std::get_if<Protocol>(&value)) {
    return fenk_common::diagnostic_record("Protocol", {{"reason", p->reason}});
  }
  return fenk_common::diagnostic_wrap("Transport", std::get<Transport>(value).error.diagnostic());
}

}  // namespace fenk_mcp
