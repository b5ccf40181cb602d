#include "fenk_mcp/frame.h"

#include <fmt/core.h>

#include <array>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include "fenk_common/json.h"

namespace fenk_mcp {
namespace {

using nlohmann::json;

std::expected<Frame, McpWireError> malformed() {
  return std::unexpected(McpWireError::malformed_frame());
}

// Reads an error's "data" by its "kind": an object with the variant's fields as string
// members, or the positional form [kind, field...]. None when anything is off.
std::optional<McpWireError> error_from_data(const json& data) {
  std::optional<std::string> kind;
  std::array<std::optional<std::string>, 2> fields;
  auto read_fields = [&](auto&& field_at, std::initializer_list<std::string_view> names) -> bool {
    std::size_t i = 0;
    for (auto name : names) {
      const json* v = field_at(name, i);
      if (v == nullptr || !v->is_string()) return false;
      fields[i++] = v->get<std::string>();
    }
    return true;
  };
  const json* kind_value = nullptr;
  if (data.is_object()) {
    auto it = data.find("kind");
    if (it != data.end()) kind_value = &*it;
  } else if (data.is_array() && !data.empty()) {
    kind_value = &data[0];
  } else {
    return std::nullopt;
  }
  if (kind_value == nullptr || !kind_value->is_string()) return std::nullopt;
  kind = kind_value->get<std::string>();

  auto field_at = [&](std::string_view name, std::size_t index) -> const json* {
    if (data.is_object()) {
      auto it = data.find(name);
      return it == data.end() ? nullptr : &*it;
    }
    return index + 1 < data.size() ? &data[index + 1] : nullptr;
  };
  // The positional form holds exactly the kind and the variant's fields.
  auto fits = [&](std::size_t count) { return !data.is_array() || data.size() == count + 1; };

  if (*kind == "MalformedFrame") return McpWireError::malformed_frame();
  if (*kind == "Transport" || *kind == "HandshakeRefused" || *kind == "InternalError") {
    if (!fits(1) || !read_fields(field_at, {"reason"})) return std::nullopt;
    if (*kind == "Transport") return McpWireError::transport(*fields[0]);
    if (*kind == "HandshakeRefused") return McpWireError::handshake_refused(*fields[0]);
    return McpWireError::internal_error(*fields[0]);
  }
  if (*kind == "UnsupportedVersion") {
    if (!fits(2) || !read_fields(field_at, {"peer", "supported_range"})) return std::nullopt;
    return McpWireError::unsupported_version(*fields[0], *fields[1]);
  }
  if (*kind == "UnknownMethod") {
    if (!fits(1) || !read_fields(field_at, {"name"})) return std::nullopt;
    return McpWireError::unknown_method(*fields[0]);
  }
  if (*kind == "InvalidParams") {
    if (!fits(2) || !read_fields(field_at, {"method", "reason"})) return std::nullopt;
    return McpWireError::invalid_params(*fields[0], *fields[1]);
  }
  return std::nullopt;
}

json error_data(const McpWireError& error) {
  json data = json::object();
  data["kind"] = std::string(error.kind_name());
  std::visit(
      [&](const auto& e) {
        using T = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<T, McpWireError::Transport> ||
                      std::is_same_v<T, McpWireError::HandshakeRefused> ||
                      std::is_same_v<T, McpWireError::InternalError>) {
          data["reason"] = e.reason;
        } else if constexpr (std::is_same_v<T, McpWireError::UnsupportedVersion>) {
          data["peer"] = e.peer;
          data["supported_range"] = e.supported_range;
        } else if constexpr (std::is_same_v<T, McpWireError::UnknownMethod>) {
          data["name"] = e.name;
        } else if constexpr (std::is_same_v<T, McpWireError::InvalidParams>) {
          data["method"] = e.method;
          data["reason"] = e.reason;
        }
      },
      error.value);
  return data;
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The code unit of the `\uXXXX` escape at `at` (the backslash), when there is one.
std::optional<unsigned> unicode_escape_at(std::string_view text, std::size_t at) {
  if (at + 6 > text.size() || text[at] != '\\' || text[at + 1] != 'u') return std::nullopt;
  unsigned unit = 0;
  for (std::size_t i = at + 2; i < at + 6; ++i) {
    int h = hex_value(text[i]);
    if (h < 0) return std::nullopt;
    unit = unit * 16 + static_cast<unsigned>(h);
  }
  return unit;
}

// The text with every surrogate escape that has no partner (a high one not followed by a
// low one, a low one not after a high one) written as `\ufffd`; none when it has no such
// escape. Only escapes inside strings are looked at.
std::optional<std::string> without_lone_surrogates(std::string_view text) {
  std::string out;
  bool changed = false;
  bool in_string = false;
  std::size_t copied = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (!in_string) {
      in_string = c == '"';
      continue;
    }
    if (c == '"') {
      in_string = false;
      continue;
    }
    if (c != '\\') continue;
    auto unit = unicode_escape_at(text, i);
    if (!unit) {
      ++i;  // a two-character escape: its second character cannot end the string
      continue;
    }
    if (*unit >= 0xD800 && *unit <= 0xDBFF) {
      auto next = unicode_escape_at(text, i + 6);
      if (next && *next >= 0xDC00 && *next <= 0xDFFF) {
        i += 11;  // the pair
        continue;
      }
    } else if (*unit < 0xDC00 || *unit > 0xDFFF) {
      i += 5;
      continue;
    }
    out.append(text.substr(copied, i - copied));
    out += "\\ufffd";
    copied = i + 6;
    changed = true;
    i += 5;
  }
  if (!changed) return std::nullopt;
  out.append(text.substr(copied));
  return out;
}

}  // namespace

json request_id_to_value(const RequestId& id) {
  if (const auto* n = std::get_if<std::int64_t>(&id)) return json(*n);
  return json(std::get<std::string>(id));
}

std::optional<RequestId> request_id_from_value(const json& value) {
  if (value.is_number_integer()) {
    if (value.is_number_unsigned()) {
      auto u = value.get<std::uint64_t>();
      if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
        return std::nullopt;
      }
      return RequestId(static_cast<std::int64_t>(u));
    }
    return RequestId(value.get<std::int64_t>());
  }
  if (value.is_string()) return RequestId(value.get<std::string>());
  return std::nullopt;
}

std::optional<RequestId> cancelled_request_id(const json& params) {
  if (!params.is_object()) return std::nullopt;
  auto it = params.find("requestId");
  if (it == params.end()) return std::nullopt;
  return request_id_from_value(*it);
}

std::expected<Frame, McpWireError> Frame::parse(std::string_view text) {
  auto value = fenk_common::parse_json(text);
  if (!value) return malformed();
  return from_value(std::move(*value));
}

std::expected<Frame, McpWireError> Frame::from_value(json value) {
  if (!value.is_object() || value.empty()) return malformed();
  auto version = value.find("jsonrpc");
  if (version == value.end() || !version->is_string() || *version != "2.0") return malformed();

  auto method = value.find("method");
  auto id = value.find("id");
  const bool has_id = id != value.end() && !id->is_null();
  auto result = value.find("result");
  auto error = value.find("error");

  if (method != value.end()) {
    if (!method->is_string()) return malformed();
    auto known = method_from_wire(method->get_ref<const std::string&>());
    if (!known) return std::unexpected(McpWireError::unknown_method(method->get<std::string>()));
    auto params_it = value.find("params");
    json params = params_it == value.end() ? json(nullptr) : std::move(*params_it);
    if (has_id) {
      auto request_id = request_id_from_value(*id);
      if (!request_id) return malformed();
      return Frame(Request{std::move(*request_id), *known, std::move(params)});
    }
    if (!is_notification(*known)) return malformed();
    return Frame(Notification{*known, std::move(params)});
  }

  if (result != value.end() || error != value.end()) {
    if (!has_id) return malformed();
    auto request_id = request_id_from_value(*id);
    if (!request_id) return malformed();
    if (result != value.end()) return Frame::result(std::move(*request_id), std::move(*result));
    auto decoded = decode_error_object(*error);
    if (!decoded) return malformed();
    return Frame::error(std::move(*request_id), std::move(*decoded));
  }
  return malformed();
}

json Frame::to_value(const Frame& frame) {
  json out = json::object();
  out["jsonrpc"] = "2.0";
  std::visit(
      [&](const auto& kind) {
        using T = std::decay_t<decltype(kind)>;
        if constexpr (std::is_same_v<T, Request>) {
          out["id"] = request_id_to_value(kind.id);
          out["method"] = std::string(wire_name(kind.method));
          out["params"] = kind.params;
        } else if constexpr (std::is_same_v<T, Notification>) {
          out["method"] = std::string(wire_name(kind.method));
          out["params"] = kind.params;
        } else {
          out["id"] = kind.id ? request_id_to_value(*kind.id) : json(nullptr);
          if (kind.outcome) {
            out["result"] = *kind.outcome;
          } else {
            out["error"] = encode_error_object(kind.outcome.error());
          }
        }
      },
      frame.value);
  return out;
}

std::string Frame::serialise(const Frame& frame) {
  return fenk_common::compact_json(to_value(frame));
}

json encode_error_object(const McpWireError& error) {
  json out = json::object();
  out["code"] = error.code();
  out["data"] = error_data(error);
  out["message"] = error.wire_message();
  return out;
}

std::expected<McpWireError, McpWireError> decode_error_object(const json& value) {
  auto fail = [] { return std::unexpected(McpWireError::malformed_frame()); };
  if (!value.is_object()) return fail();
  if (auto data = value.find("data"); data != value.end()) {
    if (auto from_data = error_from_data(*data)) return std::move(*from_data);
  }
  auto code_it = value.find("code");
  if (code_it == value.end() || !code_it->is_number_integer()) return fail();
  if (code_it->is_number_unsigned() &&
      code_it->get<std::uint64_t>() >
          static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
    return fail();
  }
  const std::int64_t code = code_it->get<std::int64_t>();
  auto message_it = value.find("message");
  std::string message = message_it != value.end() && message_it->is_string()
                            ? message_it->get<std::string>()
                            : std::string();
  switch (code) {
    case -32700:
      return McpWireError::malformed_frame();
    case -32603:
      return McpWireError::internal_error(std::move(message));
    case -32602:
      return McpWireError::invalid_params("", std::move(message));
    case -32601:
      return McpWireError::unknown_method(std::move(message));
    case -32002:
      return McpWireError::handshake_refused(std::move(message));
    case -32001:
      return McpWireError::unsupported_version(std::move(message), "");
    case -32000:
      return McpWireError::transport(std::move(message));
    default:
      return McpWireError::internal_error(fmt::format("peer error code {}: {}", code, message));
  }
}

std::expected<Frame, FrameFault> parse_incoming(std::string_view text) {
  auto frame = Frame::parse(text);
  if (frame) return std::move(*frame);
  if (!frame.error().is<McpWireError::UnknownMethod>()) {
    // A lone surrogate escape is the one fault of a string that leaves the rest of the
    // text readable: a request holding one is answered, by its id, as invalid params (the
    // JSON reader refuses the text, so it would otherwise be answered with a null id that
    // no client waits for).
    if (auto repaired = without_lone_surrogates(text)) {
      auto again = parse_incoming(*repaired);
      if (again) {
        if (auto* request = std::get_if<Request>(&again->value)) {
          return std::unexpected(
              FrameFault{McpWireError::invalid_params(std::string(wire_name(request->method)),
                                                      "a string holds a lone surrogate escape"),
                         std::move(request->id)});
        }
      } else if (again.error().id) {
        return std::unexpected(std::move(again.error()));
      }
    }
    return std::unexpected(FrameFault{std::move(frame.error()), std::nullopt});
  }
  // Only an unknown method gets this far, so the text was a JSON object; read it again
  // for the id (a rare path, not worth threading through the classifier).
  auto value = fenk_common::parse_json(text);
  auto id = value->find("id");
  if (id == value->end() || id->is_null()) {
    return std::unexpected(FrameFault{std::move(frame.error()), std::nullopt});
  }
  auto request_id = request_id_from_value(*id);
  if (!request_id) {
    return std::unexpected(FrameFault{McpWireError::malformed_frame(), std::nullopt});
  }
  return std::unexpected(FrameFault{std::move(frame.error()), std::move(request_id)});
}

}  // namespace fenk_mcp
