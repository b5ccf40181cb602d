/*
 * Turns configuration files into checked layers and combines such layers. A resolution goes depth
 * first: a file is read and its keys checked, each base is resolved the same way and overlaid on
 * the one before, and the file's own settings go on top. The merged values are still plain text;
 * only to_effective turns them into modes, capabilities and hosts, so a bad value that a higher
 * file replaces is not reported. Failures come back as text in std::expected.
 */
#include "hook/hook_config.h"

#include <fcntl.h>
#include <fenk_common/text.h>
#include <fmt/core.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/json_error_text.h"
#include "base/process.h"
#include "guards/profiles.h"

namespace tarv {

namespace fs = std::filesystem;
using nlohmann::json;

std::optional<fs::path> user_config_path() {
  auto xdg = env_text("XDG_CONFIG_HOME");
  if (xdg && !xdg->empty()) return fs::path(*xdg) / "tarv" / "config.json";
  auto home = env_text("HOME");
  if (home && !home->empty()) return fs::path(*home) / ".config" / "tarv" / "config.json";
  return std::nullopt;
}

namespace config {
namespace {

// read_own reads these keys one by one and its error text lists them again, so a new key has to be
// added in all three places.
constexpr const char* kKnownKeys[] = {"extends", "mode", "profile", "capabilities", "egress"};

// The whole file as text, or the system's description of why it cannot be read.
std::expected<std::string, std::string> read_text(const fs::path& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::unexpected(std::string(std::strerror(errno)));
  std::string text;
  char buf[16384];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      // close() may overwrite errno, so the read error is saved first.
      int err = errno;
      ::close(fd);
      return std::unexpected(std::string(std::strerror(err)));
    }
    text.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  return text;
}

fs::path canonical_or_given(const fs::path& path) {
  std::error_code ec;
  fs::path canonical = fs::canonical(path, ec);
  return ec ? path : canonical;
}

// Compares whole path elements rather than characters: /home/ab does not lie under /home/a,
// because "ab" differs from "a". The disk is not consulted, so links and ".." must be resolved
// beforehand.
bool lies_under(const fs::path& path, const fs::path& root) {
  auto p = path.begin();
  for (auto r = root.begin(); r != root.end(); ++r, ++p) {
    if (r->empty()) continue;  // a trailing separator of the root
    if (p == path.end() || *p != *r) return false;
  }
  return true;
}

std::expected<std::optional<std::string>, std::string> optional_string(const json& object,
                                                                       const char* key) {
  auto it = object.find(key);
  if (it == object.end() || it->is_null()) return std::nullopt;
  if (!it->is_string()) return std::unexpected(fmt::format("\"{}\" must be a string", key));
  return it->get<std::string>();
}

// The file's own settings, before its bases are merged in.
std::expected<Config, std::string> read_own(const json& value) {
  // Without this check null or an empty array would have no keys to reject and would pass as an
  // empty config.
  if (!value.is_object()) return std::unexpected(std::string("config must be a JSON object"));
  for (const auto& [key, _] : value.items()) {  // nlohmann keeps keys in byte order
    bool known = false;
    for (const char* k : kKnownKeys) known = known || key == k;
    if (!known) {
      return std::unexpected(fmt::format(
          "unknown config key \"{}\" (known: extends, mode, profile, capabilities, egress)", key));
    }
  }
  Config own;
  auto extends = string_array(value, "extends");
  if (!extends) return std::unexpected(extends.error());
  if (*extends) own.extends = std::move(**extends);
  auto mode = optional_string(value, "mode");
  if (!mode) return std::unexpected(mode.error());
  own.mode = std::move(*mode);
  auto profile = optional_string(value, "profile");
  if (!profile) return std::unexpected(profile.error());
  own.profile = std::move(*profile);
  auto capabilities = string_array(value, "capabilities");
  if (!capabilities) return std::unexpected(capabilities.error());
  own.capabilities = std::move(*capabilities);
  auto egress = string_array(value, "egress");
  if (!egress) return std::unexpected(egress.error());
  own.egress = std::move(*egress);
  return own;
}

}  // namespace

std::expected<std::optional<std::vector<std::string>>, std::string> string_array(const json& object,
                                                                                 const char* key) {
  auto it = object.find(key);
  if (it == object.end() || it->is_null()) return std::nullopt;
  if (!it->is_array()) {
    return std::unexpected(fmt::format("\"{}\" must be an array of strings", key));
  }
  std::vector<std::string> list;
  for (const json& entry : *it) {
    if (!entry.is_string()) {
      return std::unexpected(fmt::format("\"{}\" entries must be strings", key));
    }
    list.push_back(entry.get<std::string>());
  }
  // An empty array gives a present empty list, which replaces a base's list in overlay, whereas
  // null leaves the base's list in force.
  return list;
}

Config overlay(const Config& base, const Config& upper) {
  Config out;
  out.mode = upper.mode ? upper.mode : base.mode;
  out.profile = upper.profile ? upper.profile : base.profile;
  out.capabilities = upper.capabilities ? upper.capabilities : base.capabilities;
  out.egress = upper.egress ? upper.egress : base.egress;
  return out;
}

std::expected<Config, std::string> Config::resolve(const fs::path& path,
                                                   const ExtendsScope& scope) {
  std::vector<fs::path> visited;
  return resolve_guarded(path, visited, scope);
}

std::expected<Config, std::string> Config::resolve_guarded(const fs::path& path,
                                                           std::vector<fs::path>& visited,
                                                           const ExtendsScope& scope) {
  // Comparing canonical paths lets a file be recognised under another spelling or through a link.
  fs::path canonical = canonical_or_given(path);
  for (const fs::path& seen : visited) {
    if (seen == canonical) {
      return std::unexpected(fmt::format("`extends` cycle through {}", path.string()));
    }
  }
  // Entered before the bases are followed, so a file that extends itself is caught, and not
  // removed afterwards: if a extends b and c and both extend d, the second visit to d fails too.
  visited.push_back(canonical);

  auto text = read_text(path);
  if (!text) return std::unexpected(fmt::format("reading {}: {}", path.string(), text.error()));
  auto value = read_json(*text);
  if (!value) return std::unexpected(fmt::format("invalid config JSON: {}", value.error()));
  auto own = read_own(*value);
  if (!own) return own;

  Config base;
  // Relative entries start at the folder of the path as given, not at the process's working
  // directory: "../base.json" in /w/p/.tarv.json becomes /w/p/../base.json. For a file reached
  // through a link, the link's folder counts.
  fs::path folder = path.has_parent_path() ? path.parent_path() : fs::path(".");
  for (const std::string& entry : own->extends) {
    fs::path next = folder / entry;  // an absolute entry stands for itself
    if (!scope.roots.empty()) {
      // Bases of a file the agent can edit must not pull settings in from elsewhere.
      std::error_code ec;
      // Links and ".." are resolved before the comparison, so an entry is judged by where it
      // leads. A missing file is tolerated here and gives its error when it is read.
      fs::path where = fs::weakly_canonical(next, ec);
      bool inside = false;
      for (const fs::path& root : scope.roots) inside = inside || (!ec && lies_under(where, root));
      if (!inside) {
        return std::unexpected(fmt::format(
            "`extends` entry {} lies outside the workspace and the user configuration folder",
            next.string()));
      }
    }
    // The scope is passed down, so bases of bases are held to the same roots; the first file of a
    // resolution is not checked against them.
    auto resolved = resolve_guarded(next, visited, scope);
    if (!resolved) return resolved;
    // Later entries win: with extends [a, b] and a mode in both, b's mode is kept.
    base = overlay(base, *resolved);
  }
  own->extends.clear();
  return overlay(base, *own);
}

std::expected<Effective, std::string> Config::to_effective() const {
  Effective out;
  if (mode) {
    out.mode = hook::parse_mode(*mode);
    if (!out.mode) return std::unexpected(fmt::format("unknown mode \"{}\"", *mode));
  }
  // A list of capabilities outranks a profile, whose name is then not looked up. As overlay merges
  // the two fields separately, the list may come from a base and the profile from the file above
  // it.
  if (capabilities) {
    CapabilitySet set;
    for (const std::string& name : *capabilities) {
      auto cap = Capability::parse(name);
      if (!cap) return std::unexpected(fmt::format("unknown capability \"{}\"", name));
      set.insert(*cap);
    }
    out.capabilities = std::move(set);
  } else if (profile) {
    const Profile* found = profile::by_name(*profile);
    if (found == nullptr) return std::unexpected(fmt::format("unknown profile \"{}\"", *profile));
    out.capabilities = found->capability_set();
  }
  if (egress) {
    std::vector<std::string> hosts;
    for (const std::string& entry : *egress) {
      // " API.Example.com " becomes "api.example.com". Blank entries are dropped, but the list
      // stays present, so [" "] allows no host at all.
      auto trimmed = fenk_common::trim_white_space(entry);
      if (!trimmed.empty()) hosts.push_back(fenk_common::ascii_lower(trimmed));
    }
    out.egress = std::move(hosts);
  }
  return out;
}

Effective Effective::over(const Effective& upper, const Effective& lower) {
  return Effective{upper.capabilities ? upper.capabilities : lower.capabilities,
                   upper.egress ? upper.egress : lower.egress,
                   upper.mode ? upper.mode : lower.mode};
}

Effective Effective::clamp_to(const Effective& layer, const Effective& ceiling) {
  Effective out;
  if (layer.capabilities && ceiling.capabilities) {
    out.capabilities = intersect(*layer.capabilities, *ceiling.capabilities);
  } else {
    out.capabilities = layer.capabilities ? layer.capabilities : ceiling.capabilities;
  }
  if (layer.egress && ceiling.egress) {
    std::vector<std::string> kept;
    for (const std::string& host : *layer.egress) {
      std::string folded = fenk_common::ascii_lower(host);
      // Hosts must match in full apart from ASCII case: a ceiling of "example.com" does not keep
      // "api.example.com".
      for (const std::string& allowed : *ceiling.egress) {
        if (fenk_common::ascii_lower(allowed) == folded) {
          kept.push_back(host);
          break;
        }
      }
    }
    out.egress = std::move(kept);
  } else {
    out.egress = layer.egress ? layer.egress : ceiling.egress;
  }
  if (layer.mode && ceiling.mode) {
    // std::max picks the stricter mode only as long as hook::Mode orders its values from looser to
    // stricter.
    out.mode = std::max(*layer.mode, *ceiling.mode);
  } else {
    out.mode = layer.mode ? layer.mode : ceiling.mode;
  }
  return out;
}

}  // namespace config
}  // namespace tarv
