#pragma once
// The hook gate's configuration files (the user's "config.json" and a project's
// ".tarv.json"), read with the files they extend, checked into layers, and the two ways
// of combining layers: one over another, and one narrowed by a ceiling.

#include <expected>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "guards/capability.h"
#include "hook/hook_mode.h"

namespace tarv {

/// The user's configuration file: $XDG_CONFIG_HOME/tarv/config.json, else
/// $HOME/.config/tarv/config.json (empty values count as unset); none without either.
std::optional<std::filesystem::path> user_config_path();

namespace config {

/// Where the files that a resolution reaches through "extends" may lie. Empty roots
/// mean anywhere; otherwise a base must resolve to a path under one of them.
struct ExtendsScope {
  std::vector<std::filesystem::path> roots;
};

struct Effective;

/// One configuration file after reading and merging its bases; values as written.
struct Config {
  std::vector<std::string> extends;  // empty in every result of resolution
  std::optional<std::string> mode;
  std::optional<std::string> profile;
  std::optional<std::vector<std::string>> capabilities;
  std::optional<std::vector<std::string>> egress;

  /// Reads the file and everything it extends; the error text names what failed.
  static std::expected<Config, std::string> resolve(const std::filesystem::path& path,
                                                    const ExtendsScope& scope = {});

  /// One file of a resolution. `visited` is shared by the whole resolution and grows
  /// with every file read: a file reached twice fails as a cycle.
  static std::expected<Config, std::string> resolve_guarded(
      const std::filesystem::path& path, std::vector<std::filesystem::path>& visited,
      const ExtendsScope& scope);

  /// Checks the values and gives the layer they describe, or the first fault.
  std::expected<Effective, std::string> to_effective() const;
};

/// One checked layer. An absent field says nothing; a present empty one allows nothing.
struct Effective {
  std::optional<CapabilitySet> capabilities;
  std::optional<std::vector<std::string>> egress;  // normalised hosts, order and repeats kept
  std::optional<hook::Mode> mode;

  /// Each field from `upper` when it has one, else from `lower`.
  static Effective over(const Effective& upper, const Effective& lower);
  /// `layer` narrowed by `ceiling`: capabilities intersected, hosts filtered, the
  /// stricter mode; a field absent on one side takes the other side's value.
  static Effective clamp_to(const Effective& layer, const Effective& ceiling);

  friend bool operator==(const Effective&, const Effective&) = default;
};

/// Reads `key` of a JSON object as a list of texts: none when absent or null, the list
/// for an array of strings, an error naming the key otherwise.
std::expected<std::optional<std::vector<std::string>>, std::string> string_array(
    const nlohmann::json& object, const char* key);

/// Each setting from `upper` when it has it, else from `base`; lists are replaced whole.
Config overlay(const Config& base, const Config& upper);

}  // namespace config
}  // namespace tarv
