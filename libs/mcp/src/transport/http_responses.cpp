/*
 * Fills in plain Response values for JSON bodies, the 401 challenge and the metadata route, asking
 * the authenticator anew on each call.
 */
#include "http_responses.h"

namespace fenk_mcp::transport::http {

Response json_response(unsigned status, std::string text) {
  Response r;
  r.status = status;
  r.headers.emplace_back("content-type", "application/json");
  r.body = std::move(text);
  return r;
}

Response challenge_response(const Authenticator& authenticator) {
  Response r;
  r.status = 401;
  r.headers.emplace_back("www-authenticate", authenticator.challenge());
  return r;
}

Response metadata_response(const Authenticator& authenticator) {
  auto metadata = authenticator.resource_metadata();
  // Having no document is an ordinary outcome here, answered with a bare status and no JSON body.
  if (!metadata) return status_only(404);
  return json_response(200, std::move(*metadata));
}

}  // namespace fenk_mcp::transport::http
