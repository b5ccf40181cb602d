#pragma once
// The interface of a pluggable loader for documents named by a `src`. None ships with
// the system: without one, every `src` fails to load.

#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace fenk_statecharts::resource {

/// Fetches the text of a document by its `src`. Shared by every session of one tree,
/// which call it one after another, never re-entrantly.
class ResourceLoader {
 public:
  virtual ~ResourceLoader() = default;
  /// A short name of the loader, for diagnostics.
  virtual std::string loader_name() const = 0;
  /// The document text, no content (nullopt), or a failure with its own text.
  virtual std::expected<std::optional<std::string>, std::string> load(std::string_view src) = 0;
};

}  // namespace fenk_statecharts::resource
