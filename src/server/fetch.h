#pragma once
// Retrieval behind `http_fetch`. The egress allowlist decides before a fetcher is asked;
// the fetcher only says what became of an allowed URL.

#include <cstdint>
#include <string>
#include <variant>

namespace tarv::fetch {

/// The URL was acknowledged but nothing was retrieved.
struct NotRetrieved {};
/// Retrieval failed or was refused, with the reason.
struct Refused {
  std::string text;
};
/// A response: status code and body.
struct Fetched {
  uint16_t status = 0;
  std::string body;
};

/// What a fetcher did with one URL.
using FetchOutcome = std::variant<NotRetrieved, Refused, Fetched>;

/// Retrieves allowed URLs. Implementations are shared by all request tasks and must be
/// safe to call from several threads.
class Fetcher {
 public:
  virtual ~Fetcher() = default;
  /// Retrieves `url` (already allowed by the egress policy).
  virtual FetchOutcome get(const std::string& url) const = 0;
};

/// The fetcher of this build: it retrieves nothing and acknowledges every URL, so an
/// allowed fetch is recorded without any traffic leaving the machine.
class AckFetcher final : public Fetcher {
 public:
  FetchOutcome get(const std::string& url) const override;
};

}  // namespace tarv::fetch
