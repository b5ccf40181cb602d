#pragma once
// Who is calling: the authenticated principal, the context a transport passes with each
// request, and the interface that turns a bearer token into a principal.

#include <expected>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fenk_mcp/cancel.h"

namespace fenk_mcp {

/// The authenticated caller. An empty subject marks the anonymous caller, which the tool
/// server treats as no principal at all.
struct Principal {
  std::string subject;
  /// In the order the authenticator gave them; duplicates allowed.
  std::vector<std::string> scopes;
  std::map<std::string, nlohmann::json> claims;

  /// True when some scope equals the text byte for byte (whole entry, case-sensitive).
  bool has_scope(std::string_view scope) const;
  /// True for the anonymous caller (empty subject).
  bool is_anonymous() const { return subject.empty(); }

  bool operator==(const Principal&) const = default;
};

/// What a transport hands over with each request. The default context has the anonymous
/// principal, no session id and no cancellation.
struct RequestContext {
  Principal principal;
  /// The Streamable HTTP session of the request; none on other transports.
  std::optional<std::string> session_id;
  /// Cancelled when the request's answer is no longer wanted: the peer cancelled it, or
  /// its connection or session ended. None where nothing can cancel it.
  std::shared_ptr<CancelSignal> cancel;
  /// Cancelled when the peer will send nothing more but may still read answers (the end
  /// of standard input). None on other transports, whose end means the peer is gone
  /// (`cancel` says so).
  std::shared_ptr<CancelSignal> input_ended;
  /// Cancelled when the caller's session ends (a Streamable HTTP session, an HTTP+SSE
  /// stream, a run over standard input and output). The same object for every request of
  /// one session, so it also names the session to a server that keeps state per session.
  /// None without a transport.
  std::shared_ptr<CancelSignal> session_ended;
  bool operator==(const RequestContext&) const = default;
};

/// An authenticator's refusal. Transports answer every refusal alike (401 with the
/// challenge) and never show the detail to the client.
struct AuthError {
  /// None for a refusal without detail.
  std::optional<std::string> detail;
  bool operator==(const AuthError&) const = default;
};

/// Turns the bearer token of an HTTP request into a principal or a refusal. Shared by
/// every connection and called concurrently; implementations guard their own state.
class Authenticator {
 public:
  virtual ~Authenticator() = default;
  /// Decides one request; `bearer` is the token without its scheme, none when the request
  /// carried no token.
  virtual std::expected<Principal, AuthError> authenticate(
      std::optional<std::string_view> bearer) const = 0;
  /// The scheme named in the www-authenticate header of a 401 answer.
  virtual std::string challenge() const { return "Bearer"; }
  /// The protected-resource metadata document (JSON text) served at
  /// "/.well-known/oauth-protected-resource"; none answers that path with 404.
  virtual std::optional<std::string> resource_metadata() const { return std::nullopt; }
};

/// The authenticator that accepts every request, with or without a token, as the
/// anonymous principal. It never refuses.
class AllowAnonymous final : public Authenticator {
 public:
  std::expected<Principal, AuthError> authenticate(
      std::optional<std::string_view> bearer) const override;
};

}  // namespace fenk_mcp
