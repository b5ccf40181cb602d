/*
 * Loads a role policy in stages and works out which capabilities a principal gets from it. Reading
 * a file checks its encoding and passes the text on to the parsing step, which builds the role
 * map; the first fault ends the load with an error text. Granting then tests each loaded role
 * against the principal and merges the sets of the roles it holds.
 */
#include "guards/policy_config.h"

#include <fmt/core.h>

#include <cerrno>
#include <cstring>
#include <nlohmann/json.hpp>

#include "base/file_text.h"
#include "base/json_error_text.h"
#include "fenk_common/json.h"
#include "fenk_common/utf8.h"

namespace tarv {
namespace {

// The reader's description of the fault, without the library's tag or an excerpt of the
// file. The bounded reader keeps only the text of its exception, so a syntax fault is
// read once more (it stops at the same place) to describe it.
std::string reader_message(std::string_view text, const std::string& bounded_error) {
  // A message without the library's tag is returned as it stands, with no second parse.
  if (!bounded_error.starts_with("[json.exception.")) return bounded_error;
  try {
    [[maybe_unused]] auto again = nlohmann::json::parse(text);
  } catch (const nlohmann::json::exception& e) {
    return json_error_text(e);
  }
  // Reached when the second parse accepts text that the bounded reader refused; the first message
  // is then the only description.
  return bounded_error;
}

}  // namespace

std::expected<PolicyConfig, std::string> PolicyConfig::from_file(const std::string& path) {
  auto text = read_whole_file(path);
  if (!text) {
    return std::unexpected(
        fmt::format("cannot read policy file {}: {}", path, std::strerror(text.error())));
  }
  if (!fenk_common::is_valid_utf8(*text)) {
    return std::unexpected(
        fmt::format("cannot read policy file {}: stream did not contain valid UTF-8", path));
  }
  return from_text(*text);
}

std::expected<PolicyConfig, std::string> PolicyConfig::from_text(std::string_view text) {
  auto parsed = fenk_common::parse_json(text);
  if (!parsed)
    return std::unexpected("invalid policy JSON: " + reader_message(text, parsed.error()));
  const nlohmann::json& doc = *parsed;
  // The lookup runs only on an object. For other JSON the end iterator stands in, and the test
  // below stops at is_object before it could be dereferenced.
  auto roles_it = doc.is_object() ? doc.find("roles") : doc.end();
  if (!doc.is_object() || roles_it == doc.end() || !roles_it->is_object()) {
    return std::unexpected(std::string("policy file must have a top-level \"roles\" object"));
  }
  PolicyConfig config;
  for (const auto& [role, list] : roles_it->items()) {  // objects iterate in key order
    if (!list.is_array()) {
      return std::unexpected(
          fmt::format("role \"{}\" must map to an array of capability strings", role));
    }
    // An empty list is accepted: the role loads with no capabilities and still counts as a defined
    // role.
    CapabilitySet caps;
    for (const auto& entry : list) {
      if (!entry.is_string()) {
        return std::unexpected(
            fmt::format("role \"{}\": capability entries must be strings", role));
      }
      const auto& name = entry.get_ref<const std::string&>();
      auto cap = Capability::parse(name);
      if (!cap)
        return std::unexpected(fmt::format("role \"{}\": unknown capability \"{}\"", role, name));
      caps.insert(*cap);
    }
    config.roles.emplace(role, std::move(caps));
  }
  if (config.roles.empty()) return std::unexpected(std::string("policy file defines no roles"));
  return config;
}

CapabilitySet PolicyConfig::grants_for(const PrincipalRef& principal) const {
  CapabilitySet out;
  for (const auto& [role, caps] : roles) {
    // Overlaps collapse in the set: roles granting fs.read and fs.read plus fs.write together
    // yield two capabilities.
    if (policyconfig::principal_holds_role(principal, role)) out.insert(caps.begin(), caps.end());
  }
  return out;
}

bool policyconfig::principal_holds_role(const PrincipalRef& principal, std::string_view role) {
  return holds_name(principal, role);
}

}  // namespace tarv
