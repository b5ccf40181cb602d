#include "fenk_common/json.h"

namespace fenk_common {
namespace {

// Thrown from the reader's callback to stop at the first level past the limit; caught
// below, so it never leaves this file.
struct TooDeep {};

}  // namespace

std::expected<nlohmann::json, std::string> parse_json(std::string_view text) {
  auto limit = [](int depth, nlohmann::json::parse_event_t event, nlohmann::json&) {
    if ((event == nlohmann::json::parse_event_t::object_start ||
         event == nlohmann::json::parse_event_t::array_start) &&
        static_cast<std::size_t>(depth) >= kMaxJsonDepth) {
      throw TooDeep{};
    }
    return true;
  };
  try {
    return nlohmann::json::parse(text.begin(), text.end(), limit, true, false);
  } catch (const TooDeep&) {
    return std::unexpected(std::string("nesting deeper than ") + std::to_string(kMaxJsonDepth));
  } catch (const nlohmann::json::exception& e) {
    return std::unexpected(std::string(e.what()));
  }
}

std::string compact_json(const nlohmann::json& value) {
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace fenk_common
